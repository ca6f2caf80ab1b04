// Adding and removing the device's send-targets discovery portals: open-iscsi's discovery record
// with its CHAP keys, send-targets discovery through one of the device's ifaces, and the removal
// of a portal with the targets only it kept. Secrets reach iscsiadm as arguments and never a trace.
#include "provider/model/storage/HxISCSIDeviceImp.h"

namespace {

constexpr const char* kAddTrace =
    "ExecShellCmd() call in HxISCSIDeviceImp::AddDiscoveryPortalEx() Failed to execute the cmd: [%s], Error: [%s]\n";

bool IsSecretKey(const std::string& key) { return key.find("password") != std::string::npos; }

// One iscsiadm command of the add; the trace masks the value of a secret key.
bool AddStep(const std::vector<std::string>& argv, std::string* output = nullptr) {
    const auto run = hxmodel::RunTool(argv);
    if (output) *output = run.output;
    if (run.started && !hxmodel::IsIscsiadmFailure(run.status, run.output)) return true;
    std::set<size_t> masked;
    for (size_t i = 1; i + 2 < argv.size(); ++i)
        if (argv[i] == "-n" && IsSecretKey(argv[i + 1]) && argv[i + 2] == "-v") masked.insert(i + 3);
    QarnDebug::Print(4, kAddTrace, hxmodel::TraceText(argv, masked).c_str(), run.output.c_str());
    return false;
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
    std::string usage, created;
    if (!AddStep({"iscsiadm", "-h"}, &usage)) return 1;
    std::vector<std::string> record = {"iscsiadm", "-m", "discoverydb", "-t", "st", "-p", portal};
    auto with = [](std::vector<std::string> argv, const std::vector<std::string>& extra) {
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    };
    const std::vector<std::string> discover = {"iscsiadm", "-m", "discovery", "-t", "st", "-I", iface, "-p", portal};
    if (!AddStep(with(record, {"-o", "new"}), &created)) return 1;
    if (created == usage) {
        // An iscsiadm without discovery records printed its usage: discover directly, and only
        // when the portal asks for a login write the CHAP keys on its discovery record.
        std::string output;
        if (AddStep(discover, &output)) return 0;
        if (output.find("iscsiadm: Login") == std::string::npos) return 1;
        record = {"iscsiadm", "-m", "discovery", "-p", portal};
    }
    const bool chap = auth != 0, mutual = auth == 2;
    const std::pair<const char*, std::string> keys[] = {
        {"discovery.sendtargets.auth.authmethod", chap ? "CHAP" : "None"},
        {"discovery.sendtargets.auth.username", chap ? user : ""},
        {"discovery.sendtargets.auth.password", chap ? secret : ""},
        {"discovery.sendtargets.auth.username_in", mutual ? userIn : ""},
        {"discovery.sendtargets.auth.password_in", mutual ? secretIn : ""}};
    for (const auto& [key, value] : keys)
        if (!AddStep(with(record, {"-o", "update", "-n", key, "-v", value}))) return 1;
    return AddStep(discover) ? 0 : 1;
}

int HxISCSIDeviceImp::RemoveDiscoveryPortal(const char* id) {
    QarnDebug::Print(1, "Entering HxISCSIDeviceImp::RemoveDiscoveryPortal()\r\n");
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
    std::vector<std::string> orphans;
    for (unsigned i = 0, n = portal->GetTargetsCount(); i < n && i <= 0xFFFF; ++i) {
        QarnStringT<char> name;
        VyxAutoRefCountObjPtr<HxISCSITarget> target;
        if (portal->GetTarget(static_cast<unsigned short>(i), name) != 0 ||
            host->GetISCSITarget(name.c_str(), target, true) != 0)
            continue;
        uint32_t portalsLeft = 0, sessionsLeft = 0;
        if (target->RemoveDiscoveryPortal(id, portalsLeft, sessionsLeft) != 0) {
            QarnDebug::Print(4, "HxISCSIDeviceImp::RemoveDiscoveryPortal() Target->RemoveDiscoveryPortal(%s) failed", id);
            return 1;
        }
        if (portalsLeft == 0 && sessionsLeft == 0) orphans.push_back(name.str());
    }
    PORTAL_R_INFO info;
    if (portal->GetPortalInfo(info) != 0) {
        QarnDebug::Print(4, "HxISCSIDeviceImp::RemoveDiscoveryPortal() pPortal->GetPortalInfo() failed");
        return 1;
    }
    // The record is named by the bare address (no brackets for IPv6) and the port.
    const std::string record = PortalAddressText(info) + "," + std::to_string(info.Port);
    const std::vector<std::string> argv = {"iscsiadm", "-m", "discovery", "-o", "delete", "-p", record};
    const auto run = hxmodel::RunTool(argv);
    if (!run.started || hxmodel::IsIscsiadmFailure(run.status, run.output)) {
        QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::RemoveDiscoveryPortal()Failed to execute the cmd: %s, Error: %s\n",
                         hxmodel::TraceText(argv).c_str(), run.output.c_str());
        return 1;
    }
    for (const auto& name : orphans) host->RemoveTarget(name.c_str());
    mDiscovery.Remove(portal.get());
    QarnDebug::Print(1, "Leaving HxISCSIDeviceImp::RemoveDiscoveryPortal()\r\n");
    return 0;
}
