// Adding and removing the device's send-targets discovery portals: open-iscsi's discovery record
// with its CHAP keys, send-targets discovery through one of the device's ifaces, and the removal
// of a portal with the targets only it kept. Secrets reach iscsiadm as arguments and never a trace.
#include <algorithm>

#include "provider/model/storage/HxISCSIDeviceImp.h"
#include "provider/model/storage/storage_tool.h"
#include "src/common/iscsiadm/node_records.h"
#include "src/common/iscsiadm/sendtargets_add.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace {

constexpr const char* kAddTrace =
    "ExecShellCmd() call in HxISCSIDeviceImp::AddDiscoveryPortalEx() Failed to execute the cmd: [%s], Error: [%s]\n";

bool IsSecretKey(const std::string& key) { return key.find("password") != std::string::npos; }

// One iscsiadm command of the add; the trace masks the value of a secret key. A question whose
// "not found" is an answer (a record shown, a tree listed) is not traced.
bool AddStep(const std::vector<std::string>& argv, std::string* output = nullptr, int* status = nullptr,
             bool question = false) {
    const auto run = hxmodel::RunTool(argv);
    if (output) *output = run.output;
    if (status) *status = run.status;
    if (run.started && !hxmodel::IsIscsiadmFailure(run.status, run.output)) return true;
    if (question) return false;
    std::set<size_t> masked;
    for (size_t i = 1; i + 2 < argv.size(); ++i)
        if (argv[i] == "-n" && IsSecretKey(argv[i + 1]) && argv[i + 2] == "-v") masked.insert(i + 3);
    QarnDebug::Print(4, kAddTrace, hxmodel::TraceText(argv, masked).c_str(), run.output.c_str());
    return false;
}

// One iscsiadm delete of the removal; a failure is traced with what iscsiadm said.
bool RemoveStep(const std::vector<std::string>& argv) {
    const auto run = hxmodel::RunTool(argv);
    if (run.started && !hxmodel::IsIscsiadmFailure(run.status, run.output)) return true;
    QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::RemoveDiscoveryPortal()Failed to execute the cmd: %s, Error: %s\n",
                     hxmodel::TraceText(argv).c_str(), run.output.c_str());
    return false;
}

// A node record of the device that a discovery portal found: target, the target portal's address
// and port and the iface, as the record's place in the node folder names them.
struct FoundRecord {
    std::string target, address, iface;
    unsigned short port = 0;
};

bool SameAddress(const std::string& a, const std::string& b) {
    uint8_t a6[16], b6[16];
    if (IPv6StrToNum(a.c_str(), a6)) return IPv6StrToNum(b.c_str(), b6) && std::memcmp(a6, b6, sizeof a6) == 0;
    uint32_t a4 = 0, b4 = 0;
    return IPv4StrToNum(a.c_str(), a4) && IPv4StrToNum(b.c_str(), b4) && a4 == b4;
}

// The device's node records (offload transport, the device's hardware address) of `targets`
// whose discovery address and port are the portal's.
std::vector<FoundRecord> RecordsFoundThrough(const ISCSI_PLATFORM_INFO& platform, const QarnStringT<char>& mac,
                                             const std::vector<std::string>& targets, const PORTAL_R_INFO& portal) {
    std::vector<FoundRecord> found;
    const std::string portalAddress = PortalAddressText(portal);
    for (const auto& name : targets) {
        for (const auto& r : qvu::noderecords::TargetRecords(qvu::SysPath(platform.NodesDir.str()), name)) {
            const QarnStringT<char> path((platform.NodesDir.str() + "/" + r.file).c_str());
            bool t = false, h = false, a = false, po = false;
            const std::string transport = HxISCSIDeviceImp::ReadKey(path, "iface.transport_name", t);
            const std::string hw = HxISCSIDeviceImp::ReadKey(path, "iface.hwaddress", h);
            const std::string discoveryAddress = HxISCSIDeviceImp::ReadKey(path, "node.discovery_address", a);
            const std::string discoveryPort = HxISCSIDeviceImp::ReadKey(path, "node.discovery_port", po);
            if (t && h && a && po && transport == "vyx2i" && strcasecmp(hw.c_str(), mac.c_str()) == 0 &&
                SameAddress(discoveryAddress, portalAddress) && discoveryPort == std::to_string(portal.Port))
                found.push_back({name, r.portal.address, r.iface, r.portal.port});
        }
    }
    return found;
}

// Whether a session runs through one of `records` (same target, target portal and iface):
// open-iscsi logs out the session of a node record it deletes. A session listing that cannot be
// read counts as one.
bool SessionThrough(const ISCSI_PLATFORM_INFO& platform, const std::vector<FoundRecord>& records) {
    if (records.empty()) return false;
    const auto run = hxmodel::RunTool({"iscsiadm", "-m", "session"});
    if (hxmodel::IsIscsiadmNothingFound(run.status, run.output)) return false;
    std::vector<hxmodel::IscsiSessionLine> sessions;
    if (!run.started || hxmodel::IsIscsiadmFailure(run.status, run.output) ||
        hxmodel::ParseSessionList(run.output, sessions) != 0)
        return true;
    for (const auto& s : sessions) {
        QarnStringT<char> dir;
        dir.Format("%s/session%llu", platform.SessionClassDir.c_str(), static_cast<unsigned long long>(s.SessionId));
        char iface[256] = "";
        HxUtility::readLine(dir, "ifacename", iface, sizeof iface);
        for (const auto& r : records)
            if (s.TargetName == r.target && s.Port == r.port && SameAddress(s.Address, r.address) && r.iface == iface)
                return true;
    }
    return false;
}

// iscsiadm as the shared send-targets steps run it, each failure traced as the add's.
const qvu::sendtargets::Iscsiadm& Asker() {
    static const qvu::sendtargets::Iscsiadm ask = [](const std::vector<std::string>& words) {
        std::vector<std::string> argv{"iscsiadm"};
        argv.insert(argv.end(), words.begin(), words.end());
        std::string output;
        int status = -1;
        const bool question = std::find(words.begin(), words.end(), "show") != words.end() ||
                              std::find(words.begin(), words.end(), "-P") != words.end();
        const bool ok = AddStep(argv, &output, &status, question);
        return qvu::sendtargets::Answer{ok, status, output};
    };
    return ask;
}

}  // namespace

int HxISCSIDeviceImp::AddDiscoveryPortal(const QarnStringT<char>& address, unsigned short port, uint8_t auth,
                                         const QarnStringT<char>& user, const QarnStringT<char>& secret,
                                         const QarnStringT<char>& userIn, const QarnStringT<char>& secretIn,
                                         const QarnStringT<char>& iface) {
    // Names and values are checked before anything runs or is written. No iface name leaves
    // the choice to the device: its address-from-DHCP iface.
    if (!iface.IsEmpty() && !hxmodel::IsValidIfaceName(iface.str())) return 1;
    for (const auto* v : {&user, &secret, &userIn, &secretIn})
        if (!hxmodel::IsSingleLineValue(v->str())) return 1;
    uint8_t v6[16];
    uint32_t v4 = 0;
    const bool isV6 = IPv6StrToNum(address.c_str(), v6);
    if (!isV6 && !IPv4StrToNum(address.c_str(), v4)) return 1;
    // A device rebuilt since its last enumeration still knows the portals open-iscsi keeps.
    if (!mDiscoveryEnumerated) EnumDiscoveryPortals();
    for (HxPortal* d : mDiscovery.Items())
        if (isV6 ? d->IsMatch(v6, port) : d->IsMatch(v4, port)) return 1;
    // The address as the portal text forms it: the parsed form, not the caller's spelling.
    QarnStringT<char> text;
    if (isV6)
        IPv6NumToStr(v6, text);
    else
        IPv4NumToStr(v4, text);
    const std::string a = text.str();
    if (iface.IsEmpty() ||
        AddDiscoveryPortalEx(iface.str(), a, port, auth, user.str(), secret.str(), userIn.str(), secretIn.str()) != 0) {
        // Once more through the device's address-from-DHCP iface, never another one.
        const std::string dhcp = DhcpIface(!isV6);
        if (dhcp.empty() || strcasecmp(dhcp.c_str(), iface.c_str()) == 0) return 1;
        if (AddDiscoveryPortalEx(dhcp, a, port, auth, user.str(), secret.str(), userIn.str(), secretIn.str()) != 0)
            return 1;
    }
    EnumDiscoveryPortals();
    return 0;
}

int HxISCSIDeviceImp::AddDiscoveryPortalEx(const std::string& iface, const std::string& address, unsigned short port,
                                           uint8_t auth, const std::string& user, const std::string& secret,
                                           const std::string& userIn, const std::string& secretIn) {
    const std::string portal = hxmodel::FormatPortal(address, port);
    std::string usage;
    if (!AddStep({"iscsiadm", "-h"}, &usage)) return 1;
    const bool chap = auth != 0, mutual = auth == 2;
    const qvu::sendtargets::Keys keys = {{"discovery.sendtargets.auth.authmethod", chap ? "CHAP" : "None"},
                                         {"discovery.sendtargets.auth.username", chap ? user : ""},
                                         {"discovery.sendtargets.auth.password", chap ? secret : ""},
                                         {"discovery.sendtargets.auth.username_in", mutual ? userIn : ""},
                                         {"discovery.sendtargets.auth.password_in", mutual ? secretIn : ""}};
    // The discovery record is shared by every port: one that exists keeps its keys unless the
    // caller gives CHAP for it, and a failed add leaves it as it was (a record made here goes).
    qvu::sendtargets::AddRequest request;
    request.portal = portal, request.record = address + "," + std::to_string(port), request.iface = iface;
    request.usage = usage;
    (chap ? request.chap : request.newRecordKeys) = keys;
    const auto added = qvu::sendtargets::AddPortal(Asker(), request);
    if (added.outcome == qvu::sendtargets::Outcome::kFound) return 0;
    if (!added.left.empty()) hxmodel::NoteLeftBehind("the portal add's undo failed: " + added.left);
    if (added.outcome == qvu::sendtargets::Outcome::kFailed) return 1;
    // An iscsiadm without discovery records printed its usage: discover directly, adding new
    // node records alone, and only when the portal asks for a login and the caller gave CHAP
    // write the keys on its discovery record.
    std::string output;
    const std::vector<std::string> discover = {"iscsiadm", "-m", "discovery", "-t", "st", "-I", iface,
                                               "-p", portal, "-o", "new"};
    if (AddStep(discover, &output)) return 0;
    if (output.find("iscsiadm: Login") == std::string::npos || !chap) return 1;
    for (const auto& [key, value] : keys)
        if (!AddStep({"iscsiadm", "-m", "discovery", "-p", portal, "-o", "update", "-n", key, "-v", value})) return 1;
    return AddStep(discover) ? 0 : 1;
}

int HxISCSIDeviceImp::RemoveDiscoveryPortal(const char* id) {
    QarnDebug::Print(1, "Entering HxISCSIDeviceImp::RemoveDiscoveryPortal()\r\n");
    hxmodel::MissingProgramScope watch;
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (!host) return 1;
    if (!mDiscoveryEnumerated && EnumDiscoveryPortals() != 0) {
        QarnDebug::Print(4, "HxISCSIDeviceImp::RemoveDiscoveryPortal() EnumDiscoveryPortals() failed");
        return 1;
    }
    VyxAutoRefCountObjPtr<HxPortal> portal;
    if (mDiscovery.Find(id, portal) != 0) {
        QarnDebug::Print(4, "HxISCSIDeviceImp::RemoveDiscoveryPortal() cannot find discovery portal %s", id ? id : "");
        return 1;
    }
    PORTAL_R_INFO info;
    if (portal->GetPortalInfo(info) != 0) {
        QarnDebug::Print(4, "HxISCSIDeviceImp::RemoveDiscoveryPortal() pPortal->GetPortalInfo() failed");
        return 1;
    }
    std::vector<std::string> names;
    for (unsigned i = 0, n = portal->GetTargetsCount(); i < n && i <= 0xFFFF; ++i) {
        QarnStringT<char> name;
        if (portal->GetTarget(static_cast<unsigned short>(i), name) == 0) names.push_back(name.str());
    }
    // The send-targets record and what other ports found through it are shared: the device
    // deletes only its own node records of the portal, and none that a session runs through
    // (open-iscsi would log that session out), so a portal in use stays whole.
    const std::vector<FoundRecord> records = RecordsFoundThrough(mPlatform, mMac, names, info);
    if (SessionThrough(mPlatform, records)) {
        QarnDebug::Print(4, "HxISCSIDeviceImp::RemoveDiscoveryPortal() discovery portal %s is in use by a session\n", id);
        return 1;
    }
    std::vector<std::string> orphans;
    for (const auto& name : names) {
        VyxAutoRefCountObjPtr<HxISCSITarget> target;
        if (host->GetISCSITarget(name.c_str(), target, true) != 0) continue;
        uint32_t portalsLeft = 0, sessionsLeft = 0;
        if (target->RemoveDiscoveryPortal(id, portalsLeft, sessionsLeft) != 0) {
            QarnDebug::Print(4, "HxISCSIDeviceImp::RemoveDiscoveryPortal() Target->RemoveDiscoveryPortal(%s) failed", id);
            return 1;
        }
        if (portalsLeft == 0 && sessionsLeft == 0) orphans.push_back(name);
    }
    for (const auto& r : records) {
        if (!RemoveStep({"iscsiadm", "-m", "node", "-T", r.target, "-p", hxmodel::FormatPortal(r.address, r.port), "-I",
                         r.iface, "-o", "delete"}))
            return 1;
    }
    // The record is named by the bare address (no brackets for IPv6) and the port; it goes once
    // nothing found through it is left.
    const std::string record = PortalAddressText(info) + "," + std::to_string(info.Port);
    const bool inUse = qvu::sendtargets::AnythingFoundThrough(Asker(), record);
    // Without iscsiadm nothing was asked and the record stays: the portal is not removed.
    if (watch.Missed()) return 1;
    if (!inUse && !RemoveStep({"iscsiadm", "-m", "discovery", "-o", "delete", "-p", record})) return 1;
    for (const auto& name : orphans) host->RemoveTarget(name.c_str());
    mDiscovery.Remove(portal.get());
    QarnDebug::Print(1, "Leaving HxISCSIDeviceImp::RemoveDiscoveryPortal()\r\n");
    return 0;
}
