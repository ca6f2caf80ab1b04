/*
 * Prints the storage objects of a host and changes its iSCSI targets and sessions from the command
 * line. The listing walks adapters, ports and functions, prints the iSCSI and FCoE devices it
 * finds there, and then the host's targets. A change command has its arguments checked, opens the
 * host, enumerates the targets and runs one operation, whose model result becomes a printed line
 * and an exit code. Both entry points keep their object pointers in an inner block, so that these
 * are gone before DestroyHxHost runs.
 */
#include "provider/model/tools/hxmodel_storage.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "provider/model/adapter/HxFunction.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/model/parsers/fcoe_text.h"
#include "provider/model/parsers/iscsi_text.h"

namespace {

const char* Origin(uint32_t type) {
    return type == TARGET_SEND_TARGETS ? "send-targets" : type == TARGET_STATIC ? "static" : "other-discovery";
}

std::string PortalText(const PORTAL_R_INFO& p) {
    return hxmodel::FormatPortal(PortalAddressText(p), static_cast<uint16_t>(p.Port));
}

const char* AuthText(uint32_t method) { return method == 2 ? "mutual-chap" : method == 1 ? "chap" : "none"; }

// Every function of the host, in adapter, port and function order.
template <typename Fn>
void ForEachFunction(HxHost& host, Fn&& fn) {
    // An object that cannot be fetched is skipped with what lies below it, and the walk goes on.
    // The pointers last for one turn of their loop, so a callback that keeps an object must hold
    // its own pointer, as FindDevice does with the device.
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
    // Read once into a local, so the call with true is made a single time and not on each turn of
    // the loop; the sessions below follow the same pattern.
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
        // Authentication and digests are taken from connection 0 alone; further connections of the
        // session are not shown.
        if (s->GetConnection(0, c) == 0) c->GetISCSIConnectionInfo(conn);
        std::printf("session %s device %s target %s initiator %s portal %s iface %s auth %s header-digest %s "
                    "data-digest %s erl %u\n",
                    s->GetId(), device.GetId(), info.TargetName.c_str(), PortalText(info.InitiatorPortal).c_str(),
                    PortalText(info.TargetPortal).c_str(), s->GetIface(), AuthText(conn.AuthMethod),
                    conn.HeaderDigest ? "on" : "off", conn.DataDigest ? "on" : "off", info.ErrorRecoveryLevel);
    }
}

const char* SetOrUnset(const QarnStringT<char>& secret) { return secret.IsEmpty() ? "unset" : "set"; }

std::string Wwn(const uint8_t* b) { return hxmodel::WwnText(b, ":"); }

// Reads six bytes from b; the text needs 17 characters and a terminator, well within the buffer.
std::string Mac(const uint8_t* b) {
    char t[32];
    std::snprintf(t, sizeof t, "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
    return t;
}

// One format for both transports: ListTarget passes lun as kind, ListFcTargets fc-lun. An empty
// device name prints as a dash, so the field after node is not blank.
void PrintLun(const char* kind, const char* id, const LUN_R_INFO& l) {
    std::printf("%s %s unit %u type %u vendor \"%s\" product \"%s\" revision \"%s\" capacity %llu node %s valid %u\n",
                kind, id, l.SCSIUnitNumber, l.DeviceType, l.VendorID.c_str(), l.ProductID.c_str(),
                l.ProductRevision.c_str(), static_cast<unsigned long long>(l.Capacity),
                l.DeviceName.IsEmpty() ? "-" : l.DeviceName.c_str(), l.valid);
    if (!l.MissingProgram.IsEmpty())
        std::printf("  %s is missing on the host: the values it reads are unknown\n", l.MissingProgram.c_str());
}

// Boot configuration with the secrets shown as set or unset only.
void ListIscsiBoot(HxISCSIDevice& device) {
    ISCSI_BOOT_CFG_INFO b;
    if (device.GetBootCfgInfo(b) != 0) return;
    std::printf("iscsi-boot %s ip-mode %u boot-to-target %s dhcp-initiator %s address %s initiator %s chap %s "
                "chap-secret %s secondary %s\n",
                device.GetId(), b.IPMode, b.BootToIscsiTarget ? "yes" : "no", b.UseDHCPForInitiator ? "yes" : "no",
                b.IPAddress.IsEmpty() ? "-" : b.IPAddress.c_str(), b.InitiatorName.c_str(),
                b.ChapAuthentication ? "on" : "off", SetOrUnset(b.ChapSecret),
                b.SecondaryDevice.IsEmpty() ? "-" : b.SecondaryDevice.c_str());
    for (int i = 0; i < 2; ++i) {
        const ISCSI_BOOT_TARGET& t = b.Targets[i];
        // A disabled slot is left out but keeps its number: with only the second enabled, the one
        // line printed says 2.
        if (!t.Enabled) continue;
        std::printf("iscsi-boot-target %s %d name %s portal %s lun %u chap-secret %s\n", device.GetId(), i + 1,
                    t.Name.c_str(), hxmodel::FormatPortal(t.Address.str(), t.TCPPort).c_str(), t.LUN,
                    SetOrUnset(t.ChapSecret));
    }
}

void ListFcTargets(HxVNPort& port) {
    const unsigned count = port.GetFCoETargetsCount(true);
    for (unsigned short t = 0; t < count; ++t) {
        VyxAutoRefCountObjPtr<HxFCoETarget> target;
        if (port.GetFCoETarget(t, target, false) != 0) continue;
        _FCOE_TARGET_R_INFO info;
        target->GetFCoETargetInfo(info);
        std::printf("fc-target %s port %s wwnn %s fcid 0x%06x luns %u\n", target->GetId(), port.GetId(),
                    Wwn(info.WWNN).c_str(), info.FCID, target->GetFCoELunCount());
        for (unsigned short l = 0; l < target->GetFCoELunCount(); ++l) {
            VyxAutoRefCountObjPtr<HxFCoELun> lun;
            if (target->GetFCoELun(l, lun) != 0) continue;
            LUN_R_INFO info;
            lun->GetFCoELunInfo(info);
            PrintLun("fc-lun", lun->GetId(), info);
        }
    }
}

void ListFcoe(HxFCoEDevice& fcoe) {
    FCOE_R_INFO info;
    // The result is kept rather than acted on: the device line is printed either way, and its last
    // field tells whether the identity was read.
    const int identity = fcoe.GetFCoEInfo(info);
    std::printf("FCoE device %s MAC %s wwpn %s wwnn %s name \"%s\" driver-loaded %u identity %s\n", fcoe.GetId(),
                fcoe.GetMac(), Wwn(info.Wwpn).c_str(), Wwn(info.Wwnn).c_str(), info.FriendlyName.c_str(),
                info.DriverLoaded, identity == 0 ? "read" : "unread");
    _FCOE_HBA_STATISTICS stats;
    if (fcoe.GetHBAStatistics(stats) == 0)
        std::printf("fcoe-statistics %s rx-frames %llu rx-bytes %llu tx-frames %llu tx-bytes %llu link-failures %llu\n",
                    fcoe.GetId(), static_cast<unsigned long long>(stats.RxFCoEFrames),
                    static_cast<unsigned long long>(stats.RxFCoEBytes),
                    static_cast<unsigned long long>(stats.TxFCoEFrames),
                    static_cast<unsigned long long>(stats.TxFCoEBytes),
                    static_cast<unsigned long long>(stats.LinkFailures));
    for (unsigned short i = 0; i < fcoe.GetVNPortCount(); ++i) {
        VyxAutoRefCountObjPtr<HxVNPort> port;
        if (fcoe.GetVNPort(i, port) != 0) continue;
        VNPORT_R_INFO p;
        port->GetVNPortInfo(p);
        std::printf("vn-port %s device %s type %s parent %s fcid 0x%06x fpma %s fabric %s fcf-mac %s fcf %s speed %llu\n",
                    port->GetId(), fcoe.GetId(), p.PortType == 0 ? "physical" : "npiv", Wwn(p.ParentWwpn).c_str(),
                    p.PortFCID, Mac(p.FPMAMacAddress).c_str(), Wwn(p.FabricName).c_str(),
                    Mac(p.FCFMacAddress).c_str(), Wwn(p.FCFPortWWN).c_str(), static_cast<unsigned long long>(p.Speed));
        ListFcTargets(*port);
    }
    FCOE_BOOT_CFG_INFO b;
    if (fcoe.GetBootCfgInfo(b) != 0) return;
    std::printf("fcoe-boot %s boot-to-target %u fip-vlan %u priority %u wwpn %s chap-secret %s\n", fcoe.GetId(),
                b.BootToFCoETarget, b.FIPVLAN, b.FIPPriority, Wwn(b.WWPN).c_str(), SetOrUnset(b.ChapSecret));
    // Eight target slots, printed from 1: index 3 prints as 4. Disabled slots leave gaps in the
    // numbering.
    for (int i = 0; i < 8; ++i)
        if (b.Targets[i].Enabled)
            std::printf("fcoe-boot-target %s %d wwpn %s lun %u\n", fcoe.GetId(), i + 1, Wwn(b.Targets[i].WWPN).c_str(),
                        b.Targets[i].LUN);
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
        // The login record is copied into a portal record so that PortalText can format it like
        // the portals of a session.
        PORTAL_R_INFO portal;
        portal.IPv4Address = p.IPv4Address;
        std::memcpy(portal.IPv6Address, p.IPv6Address, 16);
        portal.Port = p.Port;
        std::printf("persistent-login %s portal %s iface %s\n", target.GetId(), PortalText(portal).c_str(),
                    p.Iface.c_str());
    }
    for (unsigned short i = 0, n = static_cast<unsigned short>(target.GetISCSILunCountNoRescan()); i < n; ++i) {
        VyxAutoRefCountObjPtr<HxISCSILun> lun;
        if (target.GetLun(i, lun) != 0) continue;
        LUN_R_INFO l;
        lun->GetISCSILunInfo(l);
        PrintLun("lun", lun->GetId(), l);
    }
}

// Finds the first iSCSI device with this id. out must be null on entry: the walk tests it before
// comparing, so a pointer already set would be left as it is and reported as found.
bool FindDevice(HxHost& host, const char* id, VyxAutoRefCountObjPtr<HxISCSIDevice>& out) {
    ForEachFunction(host, [&](HxFunction& f) {
        VyxAutoRefCountObjPtr<HxISCSIDevice> d;
        if (out.IsNull() && f.GetISCSIDevice(d) == 0 && std::strcmp(d->GetId(), id) == 0) out = d;
    });
    return !out.IsNull();
}

// Turns a model result into output and exit code: the exact code is printed, while the process
// sees just 0 or 1, so 2006 prints as result 2006 and exits with 1. Usage keeps 2 for wrong
// arguments.
int Report(int result) {
    std::printf("result %d\n", result);
    return result == 0 ? 0 : 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: hxmodel iscsi login DEVICE TARGET ADDRESS:PORT IFACE [--chap USER [--chap-in USER]] [--persist]\n"
                 "       hxmodel iscsi logout DEVICE SESSION\n"
                 "       hxmodel iscsi add-target NAME ADDRESS:PORT [IFACE]\n"
                 "       hxmodel iscsi remove-target NAME\n");
    return 2;
}

// Takes DEVICE, TARGET, ADDRESS:PORT and IFACE as a[0] to a[3], then the options. It checks these,
// reads the secrets, finds the device and target, adds the portal, looks that portal up again and
// logs in through it. From the name checks on, a step that fails prints result 1 and the login is
// not tried.
int Login(HxHost& host, const std::vector<std::string>& a) {
    if (a.size() < 4) return Usage();
    std::string user, userIn;
    bool persist = false;
    // An option with a value takes the next word through ++i. A --chap or --chap-in at the end of
    // the line has no value, matches no branch and gives the usage text.
    for (size_t i = 4; i < a.size(); ++i) {
        if (a[i] == "--persist")
            persist = true;
        else if (a[i] == "--chap" && i + 1 < a.size())
            user = a[++i];
        else if (a[i] == "--chap-in" && i + 1 < a.size())
            userIn = a[++i];
        else
            return Usage();
    }
    // Mutual CHAP builds on the initiator's own login, so --chap-in without --chap is refused.
    if (!userIn.empty() && user.empty()) return Usage();
    std::string address;
    uint16_t port = 0;
    // Done before standard input is read, so a bad name does not wait for a secret.
    if (!hxmodel::IsValidTargetName(a[1]) || !hxmodel::ParsePortalText(a[2], address, port) ||
        !hxmodel::IsValidIfaceName(a[3]))
        return Report(1);
    // Secrets come on standard input, one a line: the initiator's, then the target's.
    auto readSecret = [] {
        std::string line;
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    };
    // The two reads must stay in this order, since both take the next line of the same input.
    // Without --chap nothing is read; with --chap alone one line is.
    const std::string secret = user.empty() ? std::string() : readSecret();
    const std::string secretIn = userIn.empty() ? std::string() : readSecret();
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    VyxAutoRefCountObjPtr<HxISCSITarget> target;
    if (!FindDevice(host, a[0].c_str(), device) || host.GetISCSITarget(a[1].c_str(), target, true) != 0)
        return Report(1);
    // Added before the search below, which expects to find the given address among the target's
    // portals.
    if (target->AddPortal(address.c_str(), port) != 0) return Report(1);
    VyxAutoRefCountObjPtr<HxPortal> portal;
    for (unsigned short i = 0; portal.IsNull() && i < target->GetPortalsCount(); ++i) {
        VyxAutoRefCountObjPtr<HxPortal> p;
        uint32_t v4 = 0;
        uint8_t v6[16];
        if (target->GetPortal(i, p) != 0) continue;
        // The address text is tried as IPv4 first, and as IPv6 when that does not parse or does
        // not match. The loop ends at the first portal that matches.
        if ((IPv4StrToNum(address.c_str(), v4) && p->IsMatch(v4, port)) ||
            (IPv6StrToNum(address.c_str(), v6) && p->IsMatch(v6, port)))
            portal = p;
    }
    if (portal.IsNull()) return Report(1);
    const QarnStringT<char> u(user.c_str()), s(secret.c_str()), ui(userIn.c_str()), si(secretIn.c_str()),
        iface(a[3].c_str());
    // No user gives no authentication, --chap alone gives CHAP, and both options give mutual CHAP.
    // The fourth case, --chap-in alone, was refused above.
    const IscsiAuthTypes auth = user.empty() ? ISCSI_AUTH_NONE : userIn.empty() ? ISCSI_AUTH_CHAP : ISCSI_AUTH_MUTUAL_CHAP;
    return Report(device->LoginToISCSITarget(portal, auth, u, s, ui, si, iface, false, false, persist, false));
}

}  // namespace

int RunStorageListing() {
    {
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        if (!host) return 1;
        host->EnumISCSITargets(false);
        ForEachFunction(*host, [](HxFunction& f) {
            VyxAutoRefCountObjPtr<HxISCSIDevice> d;
            if (f.GetISCSIDevice(d) == 0) {
                ListDevice(*d);
                ListIscsiBoot(*d);
            }
            VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
            if (f.GetFCoEDevice(fcoe) == 0) ListFcoe(*fcoe);
        });
        // Targets are reached through the host and not through a function, so they are listed
        // after the walk. The vector sits inside the block because its pointers must be gone
        // before DestroyHxHost.
        std::vector<VyxAutoRefCountObjPtr<HxISCSITarget>> targets;
        if (host->GetISCSITargets(targets, true) == 0)
            for (const auto& t : targets) ListTarget(*t);
    }
    DestroyHxHost();
    return 0;
}

// argv[0] is the operation, not the program name: logout DEVICE SESSION arrives as argc 3 and
// gives a vector of two. The word iscsi with nothing after it arrives as argc 0.
int RunIscsiCommand(int argc, char** argv) {
    if (argc < 1) return Usage();
    const std::string op = argv[0];
    const std::vector<std::string> a(argv + 1, argv + argc);
    // Names are checked before the host is even read.
    std::string address;
    uint16_t port = 0;
    // With fewer than four arguments this check is passed over, and Login answers with the usage
    // text.
    if (op == "login" && a.size() >= 4 &&
        (!hxmodel::IsValidTargetName(a[1]) || !hxmodel::ParsePortalText(a[2], address, port) ||
         !hxmodel::IsValidIfaceName(a[3])))
        return Report(1);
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
            // The parsers write straight into the portal record, IPv4 first and IPv6 when that
            // fails, so one condition both checks and fills it.
            if (!hxmodel::ParsePortalText(a[1], address, port) ||
                !(IPv4StrToNum(address.c_str(), portal.IPv4Address) || IPv6StrToNum(address.c_str(), portal.IPv6Address))) {
                rc = Report(1);
            } else {
                portal.Port = port;
                HxISCSITarget* target = nullptr;
                // The portal is passed as an array of one; without an IFACE argument the last
                // parameter is null.
                rc = Report(host->AddISCSIStaticTarget(a[0].c_str(), nullptr, &portal, 1, target,
                                                       a.size() == 3 ? a[2].c_str() : nullptr));
            }
        } else if (op == "remove-target" && a.size() == 1) {
            rc = Report(host->RemoveISCSIStaticTarget(a[0].c_str()));
        } else {
            // An unknown operation or a wrong number of arguments ends here with the host already
            // open, so it sets rc instead of returning and DestroyHxHost still runs.
            rc = Usage();
        }
    }
    DestroyHxHost();
    return rc;
}
