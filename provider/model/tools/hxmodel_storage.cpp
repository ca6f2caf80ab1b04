#include "hxmodel_storage.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "HxFunction.h"
#include "HxHost.h"
#include "HxPhysicalAdapter.h"
#include "HxPhysicalPort.h"
#include "HxStorage.h"
#include "QarnIpAddr.h"
#include "iscsi_text.h"

namespace {

const char* Origin(uint32_t type) {
    return type == TARGET_SEND_TARGETS ? "send-targets" : type == TARGET_STATIC ? "static" : "other-discovery";
}

std::string PortalText(const PORTAL_R_INFO& p) {
    QarnStringT<char> a;
    if (p.IPv4Address != 0)
        IPv4NumToStr(p.IPv4Address, a);
    else
        IPv6NumToStr(p.IPv6Address, a);
    return hxmodel::FormatPortal(a.str(), static_cast<uint16_t>(p.Port));
}

const char* AuthText(uint32_t method) { return method == 2 ? "mutual-chap" : method == 1 ? "chap" : "none"; }

// Every function of the host, in adapter, port and function order.
template <typename Fn>
void ForEachFunction(HxHost& host, Fn&& fn) {
    for (unsigned short a = 0; a < host.GetPhyAdaptersCount(); ++a) {
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        if (host.GetPhyAdapter(a, adapter) != 0) continue;
        for (unsigned short p = 0; p < adapter->GetPhyPortsCount(); ++p) {
            VyxAutoRefCountObjPtr<HxPhysicalPort> port;
            if (adapter->GetPhyPort(p, port) != 0) continue;
            for (unsigned short f = 0; f < port->GetFunctionCount(); ++f) {
                VyxAutoRefCountObjPtr<HxFunction> function;
                if (port->GetFunction(f, function) == 0) fn(*function);
            }
        }
    }
}

void ListDevice(HxISCSIDevice& device) {
    std::printf("iSCSI device %s MAC %s\n", device.GetId(), device.GetMac());
    for (unsigned short i = 0; i < device.GetPortalCount(); ++i) {
        VyxAutoRefCountObjPtr<HxPortal> p;
        if (device.GetPortal(i, p) != 0) continue;
        PORTAL_R_INFO info;
        p->GetPortalInfo(info);
        std::printf("initiator-portal %s device %s\n", p->GetId(), device.GetId());
    }
    const unsigned discovery = device.GetDiscoveryPortalCount(true);
    for (unsigned short i = 0; i < discovery; ++i) {
        VyxAutoRefCountObjPtr<HxPortal> p;
        if (device.GetDiscoveryPortal(i, p, false) != 0) continue;
        std::printf("discovery-portal %s device %s iface %s targets %u\n", p->GetId(), device.GetId(), p->GetIface(),
                    p->GetTargetsCount());
    }
    const unsigned sessions = device.GetSessionCount(true);
    for (unsigned short i = 0; i < sessions; ++i) {
        VyxAutoRefCountObjPtr<HxISCSISession> s;
        if (device.GetSession(i, s, false) != 0) continue;
        ISCSI_SESSION_R_INFO info;
        s->GetISCSISessionInfo(info);
        ISCSI_CONNECTION_R_INFO conn;
        VyxAutoRefCountObjPtr<HxISCSIConnection> c;
        if (s->GetConnection(0, c) == 0) c->GetISCSIConnectionInfo(conn);
        std::printf("session %s device %s target %s initiator %s portal %s iface %s auth %s header-digest %s "
                    "data-digest %s erl %u\n",
                    s->GetId(), device.GetId(), info.TargetName.c_str(), PortalText(info.InitiatorPortal).c_str(),
                    PortalText(info.TargetPortal).c_str(), s->GetIface(), AuthText(conn.AuthMethod),
                    conn.HeaderDigest ? "on" : "off", conn.DataDigest ? "on" : "off", info.ErrorRecoveryLevel);
    }
}

void ListTarget(HxISCSITarget& target) {
    ISCSI_TARGET_R_INFO info;
    target.GetISCSITargetInfo(info);
    std::printf("target %s origin %s portals %u discovery-portals %u sessions %u persistent %s\n", target.GetId(),
                Origin(info.TargetType), target.GetPortalsCount(), target.GetDiscoveryPortalsCount(),
                target.GetISCSISessionsCount(), info.Persistent ? "yes" : "no");
    for (unsigned short i = 0; i < target.GetPortalsCount(); ++i) {
        VyxAutoRefCountObjPtr<HxPortal> p;
        if (target.GetPortal(i, p) == 0) std::printf("target-portal %s target %s\n", p->GetId(), target.GetId());
    }
    for (unsigned short i = 0; i < target.GetPersistentLoginCount(); ++i) {
        ISCSI_PERSISTENT_LOGIN_INFO p;
        if (target.GetPersistentLogin(i, p) != 0) continue;
        PORTAL_R_INFO portal;
        portal.IPv4Address = p.IPv4Address;
        std::memcpy(portal.IPv6Address, p.IPv6Address, 16);
        portal.Port = p.Port;
        std::printf("persistent-login %s portal %s iface %s\n", target.GetId(), PortalText(portal).c_str(),
                    p.Iface.c_str());
    }
    for (unsigned short i = 0; i < target.GetISCSILunCountNoRescan(); ++i) {
        VyxAutoRefCountObjPtr<HxISCSILun> lun;
        if (target.GetLun(i, lun) != 0) continue;
        LUN_R_INFO l;
        lun->GetISCSILunInfo(l);
        std::printf("lun %s unit %u type %u vendor \"%s\" product \"%s\" revision \"%s\" capacity %llu node %s "
                    "valid %u\n",
                    lun->GetId(), l.SCSIUnitNumber, l.DeviceType, l.VendorID.c_str(), l.ProductID.c_str(),
                    l.ProductRevision.c_str(), static_cast<unsigned long long>(l.Capacity),
                    l.DeviceName.IsEmpty() ? "-" : l.DeviceName.c_str(), l.valid);
    }
}

bool FindDevice(HxHost& host, const char* id, VyxAutoRefCountObjPtr<HxISCSIDevice>& out) {
    ForEachFunction(host, [&](HxFunction& f) {
        VyxAutoRefCountObjPtr<HxISCSIDevice> d;
        if (out.IsNull() && f.GetISCSIDevice(d) == 0 && std::strcmp(d->GetId(), id) == 0) out = d;
    });
    return !out.IsNull();
}

int Report(int result) {
    std::printf("result %d\n", result);
    return result == 0 ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: hxmodel iscsi login DEVICE TARGET ADDRESS:PORT IFACE [--chap USER] [--persist]\n"
                 "       hxmodel iscsi logout DEVICE SESSION\n"
                 "       hxmodel iscsi add-target NAME ADDRESS:PORT [IFACE]\n"
                 "       hxmodel iscsi remove-target NAME\n");
    return 2;
}

int Login(HxHost& host, const std::vector<std::string>& a) {
    if (a.size() < 4) return Usage();
    std::string user;
    bool persist = false;
    for (size_t i = 4; i < a.size(); ++i) {
        if (a[i] == "--persist")
            persist = true;
        else if (a[i] == "--chap" && i + 1 < a.size())
            user = a[++i];
        else
            return Usage();
    }
    std::string address;
    uint16_t port = 0;
    if (!hxmodel::IsValidTargetName(a[1]) || !hxmodel::ParsePortalText(a[2], address, port) ||
        !hxmodel::IsValidIfaceName(a[3]))
        return Report(1);
    std::string secret;
    if (!user.empty()) {
        std::getline(std::cin, secret);
        if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    }
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    VyxAutoRefCountObjPtr<HxISCSITarget> target;
    if (!FindDevice(host, a[0].c_str(), device) || host.GetISCSITarget(a[1].c_str(), target, true) != 0)
        return Report(1);
    if (target->AddPortal(address.c_str(), port) != 0) return Report(1);
    VyxAutoRefCountObjPtr<HxPortal> portal;
    for (unsigned short i = 0; portal.IsNull() && i < target->GetPortalsCount(); ++i) {
        VyxAutoRefCountObjPtr<HxPortal> p;
        uint32_t v4 = 0;
        uint8_t v6[16];
        if (target->GetPortal(i, p) != 0) continue;
        if ((IPv4StrToNum(address.c_str(), v4) && p->IsMatch(v4, port)) ||
            (IPv6StrToNum(address.c_str(), v6) && p->IsMatch(v6, port)))
            portal = p;
    }
    if (portal.IsNull()) return Report(1);
    const QarnStringT<char> u(user.c_str()), s(secret.c_str()), none, iface(a[3].c_str());
    return Report(device->LoginToISCSITarget(portal, user.empty() ? ISCSI_AUTH_NONE : ISCSI_AUTH_CHAP, u, s, none, none,
                                             iface, false, false, persist, false));
}

}  // namespace

int RunStorageListing() {
    {
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        if (!host) return 1;
        host->EnumISCSITargets(false);
        ForEachFunction(*host, [](HxFunction& f) {
            VyxAutoRefCountObjPtr<HxISCSIDevice> d;
            if (f.GetISCSIDevice(d) == 0) ListDevice(*d);
            VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
            if (f.GetFCoEDevice(fcoe) == 0) std::printf("FCoE device %s MAC %s\n", fcoe->GetId(), fcoe->GetMac());
        });
        for (unsigned short i = 0; i < host->GetISCSITargetsCount(true); ++i) {
            VyxAutoRefCountObjPtr<HxISCSITarget> t;
            if (host->GetISCSITarget(i, t) == 0) ListTarget(*t);
        }
    }
    DestroyHxHost();
    return 0;
}

int RunIscsiCommand(int argc, char** argv) {
    if (argc < 1) return Usage();
    const std::string op = argv[0];
    const std::vector<std::string> a(argv + 1, argv + argc);
    int rc = 2;
    {
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        if (!host) return 1;
        host->EnumISCSITargets(false);
        if (op == "login") {
            rc = Login(*host, a);
        } else if (op == "logout" && a.size() == 2) {
            VyxAutoRefCountObjPtr<HxISCSIDevice> device;
            VyxAutoRefCountObjPtr<HxISCSISession> session;
            if (!FindDevice(*host, a[0].c_str(), device) || device->GetSessionCount(true) == 0)
                rc = Report(1);
            else
                rc = Report(device->Logout(a[1].c_str()));
        } else if (op == "add-target" && (a.size() == 2 || a.size() == 3)) {
            std::string address;
            uint16_t port = 0;
            PORTAL_R_INFO portal;
            if (!hxmodel::ParsePortalText(a[1], address, port) ||
                !(IPv4StrToNum(address.c_str(), portal.IPv4Address) || IPv6StrToNum(address.c_str(), portal.IPv6Address))) {
                rc = Report(1);
            } else {
                portal.Port = port;
                HxISCSITarget* target = nullptr;
                rc = Report(host->AddISCSIStaticTarget(a[0].c_str(), nullptr, &portal, 1, target,
                                                       a.size() == 3 ? a[2].c_str() : nullptr));
            }
        } else if (op == "remove-target" && a.size() == 1) {
            rc = Report(host->RemoveISCSIStaticTarget(a[0].c_str()));
        } else {
            rc = Usage();
        }
    }
    DestroyHxHost();
    return rc;
}
