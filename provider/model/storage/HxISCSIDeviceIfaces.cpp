// The device's open-iscsi iface files as general configuration: reading them into the record, and
// creating, updating and deleting them (with the network interface's MTU) as a changed record
// asks. Every iface name and value is checked before any command runs.
#include <cstdlib>

#include "provider/model/storage/HxISCSIDeviceImp.h"
#include "provider/model/parsers/config_files.h"
#include "provider/model/parsers/file_snapshot.h"
#include "src/common/sysroot/host_file.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "src/common/tcpip/iface_results.h"

namespace {

constexpr unsigned kUnknownMtu = 0xFFFFFFFF;
// UpdateIFaceFile's answers when the network interface refused the MTU, and when the program
// that sets it is not on the host (besides 1, 61, 62).
constexpr int kMtuRefusedByInterface = 63;
constexpr int kMtuProgramMissing = 64;

bool IsEmptyValue(const std::string& v) { return v.empty() || strcasecmp(v.c_str(), "<empty>") == 0; }

// open-iscsi keeps an iface's gateway by the family of its address: "iface.gateway" among the
// keys of an IPv4 iface, "iface.ipv6_router" among those of an IPv6 one. iscsiadm refuses either
// on an iface of the other family and drops it when it next writes the record.
const char* GatewayKey(bool ipv4) { return ipv4 ? "iface.gateway" : "iface.ipv6_router"; }

// A value of the key files: empty, "<empty>" or trailing characters give `missing`.
template <class T>
T ParsedOr(const std::string& value, T missing) {
    unsigned long long n = 0;
    if (IsEmptyValue(value) || !hxmodel::ParseUnsigned(value.c_str(), n)) return missing;
    return static_cast<T>(n);
}

// What an iface command prints and whether it failed.
struct IfaceRun {
    bool failed = false;
    std::string output;
    std::string text;  // the command line for traces
};

IfaceRun RunIface(const QarnStringT<char>& iface, const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"iscsiadm", "-m", "iface", "-I", iface.str()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const auto run = hxmodel::RunTool(argv);
    IfaceRun r;
    r.failed = !run.started || hxmodel::IsIscsiadmFailure(run.status, run.output);
    r.output = run.output;
    r.text = hxmodel::TraceText(argv);
    return r;
}

IfaceRun UpdateKey(const QarnStringT<char>& iface, const char* key, const std::string& value) {
    return RunIface(iface, {"-o", "update", "-n", key, "-v", value});
}

// The texts an iface record may carry: one line each, nothing that could end a key.
bool IsUsableRecord(const IFACE_FILE_INFO& info) {
    for (const auto* v : {&info.InitiatorName, &info.IPv4Address, &info.IPv4SubnetMask, &info.DefaultGateway,
                          &info.IPv6Address})
        if (!hxmodel::IsSingleLineValue(v->str())) return false;
    return hxmodel::IsUsableSubnetMask(info.IPv4SubnetMask.str());
}

}  // namespace

bool HxISCSIDeviceImp::IsSupportedLinuxDistro() const {
    const unsigned major = mPlatform.OsInfo.Major, minor = mPlatform.OsInfo.Minor;
    return (major == 5 && minor > 8) || ((major == 6 || major == 11) && minor > 2) || major == 7 || major == 12;
}

bool HxISCSIDeviceImp::IsSupportedCidr() const {
    QarnStringT<char> name(mPlatform.OsInfo.DistroName);
    name.MakeUpper();
    const unsigned major = mPlatform.OsInfo.Major, minor = mPlatform.OsInfo.Minor;
    if (std::strstr(name.c_str(), "RED HAT")) return (major == 5 && minor > 6) || (major == 6 && minor >= 1) || major > 6;
    if (std::strstr(name.c_str(), "SUSE")) return (major == 11 && minor > 1) || major > 11;
    return false;
}

QarnStringT<char> HxISCSIDeviceImp::IfacePath(const QarnStringT<char>& iface) const {
    QarnStringT<char> path;
    path.Format("%s/%s", mPlatform.IfacesDir.c_str(), iface.c_str());
    return path;
}

bool HxISCSIDeviceImp::SubnetMaskToPrefixlen(const char* text, int& prefix) {
    prefix = 0;
    uint8_t bytes[16] = {};
    uint32_t v4 = 0;
    if (IPv4StrToNum(text, v4))
        std::memcpy(bytes, &v4, 4);
    else if (!IPv6StrToNum(text, bytes))
        return false;
    int count = 0;
    size_t i = 0;
    for (; i < 16 && bytes[i] == 255; ++i) count += 8;
    if (i < 16) {
        static constexpr uint8_t kPartial[] = {0, 128, 192, 224, 240, 248, 252, 254};
        int ones = -1;
        for (int k = 0; k < 8; ++k)
            if (bytes[i] == kPartial[k]) ones = k;
        if (ones < 0) return false;
        count += ones;
        for (++i; i < 16; ++i)
            if (bytes[i] != 0) return false;
    }
    prefix = count;
    return true;
}

std::string HxISCSIDeviceImp::PrefixlenToSubnetMask(int prefix, bool ipv4) {
    if (prefix == 0) return "";
    const int cap = ipv4 ? 32 : 128;
    if (prefix > cap) prefix = cap;
    uint8_t bytes[16] = {};
    if (prefix > 0) {
        static constexpr uint8_t kPartial[] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
        std::memset(bytes, 255, static_cast<size_t>(prefix / 8));
        if (prefix % 8) bytes[prefix / 8] = kPartial[prefix % 8];
    }
    QarnStringT<char> text;
    if (ipv4) {
        uint32_t v4 = 0;
        std::memcpy(&v4, bytes, 4);
        IPv4NumToStr(v4, text);
    } else {
        IPv6NumToStr(bytes, text);
    }
    return text.str();
}

int HxISCSIDeviceImp::GetiFaceFileInfo(std::list<HX_ISCSI_IFACE_INFO_R>& ifaces) {
    std::string netName;
    if (!InterfaceName(netName)) return 1;
    std::list<QarnStringT<char>> files;
    if (const int rc = HxUtility::EnumerateDirectories(mPlatform.IfacesDir, kTypeFile, files); rc != 0) {
        QarnDebug::Print(4, "EnumerateDirectories() call in HxISCSIDeviceImp::GetIFaceFileList().Unable to enumerate IFace files, error: %d\n", rc);
        return 1;
    }
    for (const auto& file : files) {
        const QarnStringT<char> path = IfacePath(file);
        bool found = false;
        const std::string transport = ReadKey(path, "iface.transport_name", found);
        if (!found || strcasecmp(transport.c_str(), "vyx2i") != 0) continue;
        bool hwFound = false, netFound = false;
        const std::string hw = ReadKey(path, "iface.hwaddress", hwFound);
        const std::string net = ReadKey(path, "iface.net_ifacename", netFound);
        const bool mine = (hwFound && strcasecmp(hw.c_str(), mMac.c_str()) == 0) ||
                          (netFound && strcasecmp(net.c_str(), netName.c_str()) == 0);
        if (!mine) continue;
        ReadKey(path, "iface.ipaddress", found);
        if (!found) continue;
        ifaces.push_back({file, ""});
    }
    return 0;
}

std::string HxISCSIDeviceImp::IfaceKeys::Key(const char* key, bool& found) const {
    char value[513] = {};
    found = content && hxmodel::FindKeyValue(*content, key, value, sizeof value, "=") == 1;
    return value;
}

HxISCSIDeviceImp::IfaceKeys HxISCSIDeviceImp::ReadIface(const QarnStringT<char>& iface) const {
    return {hxmodel::ReadFileSnapshot(qvu::SysPath(IfacePath(iface).str()))};
}

void HxISCSIDeviceImp::GetMTU(const IfaceKeys& keys, IFACE_FILE_INFO& info) {
    bool found = false;
    const std::string v = keys.Key("iface.mtu", found);
    info.MTU = found ? ParsedOr<uint32_t>(v, kUnknownMtu) : kUnknownMtu;
}

void HxISCSIDeviceImp::GetIfaceVLANInfo(const IfaceKeys& keys, IFACE_FILE_INFO& info) {
    bool found = false;
    const std::string vlan = keys.Key("iface.vlan_id", found);
    info.VLAN_ID = found ? ParsedOr<int32_t>(vlan, -1) : -1;
    const std::string num = keys.Key("iface.iface_num", found);
    info.IFACE_NUM = found ? ParsedOr<int32_t>(num, -1) : -1;
}

void HxISCSIDeviceImp::GetInitiatorName(const IfaceKeys& keys, IFACE_FILE_INFO& info) {
    bool found = false;
    const std::string v = keys.Key("iface.initiatorname", found);
    info.InitiatorName = found && !IsEmptyValue(v) ? v.c_str() : "";
}

void HxISCSIDeviceImp::GetIFaceGateWay(const IfaceKeys& keys, IFACE_FILE_INFO& info) {
    bool found = false;
    const std::string v = keys.Key(GatewayKey(info.isIPv4), found);
    info.DefaultGateway = found && !IsEmptyValue(v) ? v.c_str() : "";
}

int HxISCSIDeviceImp::GetPrefixLenFromIface(const IfaceKeys& keys) {
    bool found = false;
    const std::string address = keys.Key("iface.ipaddress", found);
    if (!found) return -1;
    if (const auto slash = address.find('/'); slash != std::string::npos)
        return static_cast<int>(std::strtol(address.c_str() + slash + 1, nullptr, 10));
    if (!IsSupportedLinuxDistro()) return 0;
    const std::string mask = keys.Key("iface.subnet_mask", found);
    int prefix = 0;
    if (!found || !SubnetMaskToPrefixlen(mask.c_str(), prefix)) return 0;
    return prefix;
}

int HxISCSIDeviceImp::GetGeneralCfgInfo(ISCSI_GENERAL_CFG_EX_INFO& info) {
    info.VLANID = -1;
    info.ProcessRouterAdvertisements = info.IPv4EnableDHCP = info.IPv6EnableDHCP = false;
    info.IPv4Addresses.clear();
    info.IPv4DefaultGateways.clear();
    info.IPv4SubnetMasks.clear();
    info.IPv6Addresses.clear();
    info.IPv6Gateways.clear();
    const bool cidr = IsSupportedCidr();
    for (const auto& [iface, address] : mIfaceAddr) {
        const IfaceKeys keys = ReadIface(iface);
        IFACE_FILE_INFO r;
        const std::string a = address.str();
        if (a.empty()) {
            r.IPCategory = 0;
        } else if (a == "0.0.0.0") {
            r.IPCategory = 1;
        } else if (IsAnyAddress(a)) {
            r.IPCategory = 1;
            r.isIPv4 = false;
        } else {
            const int p = cidr ? GetPrefixLenFromIface(keys) : -1;
            if (IsIPv4Addr(a.c_str())) {
                r.IPv4Address = a.c_str();
                r.IPv4SubnetMask = p == -1 ? "255.255.255.255" : PrefixlenToSubnetMask(p, true).c_str();
                r.IPCategory = 2;
            } else if (IsIPv6Addr(a.c_str())) {
                r.IPv6Address = a.c_str();
                r.prefixlen = p;
                r.IPCategory = 2;
                r.isIPv4 = false;
            }
        }
        if (IsSupportedLinuxDistro()) {
            GetIfaceVLANInfo(keys, r);
            GetIFaceGateWay(keys, r);
            GetInitiatorName(keys, r);
            GetMTU(keys, r);
            info.MTU = r.MTU;
        }
        info.IFACES[iface] = r;
    }
    return 0;
}

int HxISCSIDeviceImp::SetGeneralCfgInfo(const ISCSI_GENERAL_CFG_EX_INFO& info, IFACE_RESULT_MAP& results) {
    for (const auto& [iface, r] : info.IFACES) {
        int rc = 0;
        const char* what = nullptr;
        hxmodel::TakeMissingProgram();  // what came before this iface's change
        switch (r.ModifiedState) {
            case 3: rc = DeleteIFaceFile(iface), what = "DeleteIFaceFile() call in HxISCSIDeviceImp::SetGeneralCfgInfo() Failed to delete the IFACE FILE: [%s]\n"; break;
            case 2: rc = CreateIFaceFile(iface, r), what = "CreateIFaceFile() call in HxISCSIDeviceImp::SetGeneralCfgInfo() Failed to create the IFACE FILE: [%s]\n"; break;
            case 1: rc = UpdateIFaceFile(iface, r), what = "UpdateIFaceFile() call in HxISCSIDeviceImp::SetGeneralCfgInfo() Failed to update the IFACE FILE: [%s]\n"; break;
            default: break;
        }
        if (rc != 0) QarnDebug::Print(4, what, iface.c_str());
        // A change that failed where iscsiadm was not there to start is no refusal of iscsiadm's.
        const bool iscsiadmMissing = hxmodel::TakeMissingProgram() == ifaceresult::kIfaceProgram;
        results[iface] = rc == 0                        ? 0u
                         : rc == 61                     ? ifaceresult::kInUse
                         : rc == 62                     ? ifaceresult::kSessionsMustLogOut
                         : rc == kMtuRefusedByInterface ? ifaceresult::kMtuRefused
                         : rc == kMtuProgramMissing     ? ifaceresult::kMtuProgramMissing
                         : iscsiadmMissing              ? ifaceresult::kIfaceProgramMissing
                                                        : 2006u;
    }
    return 0;
}

// Address and prefix of a static record: IPv4 with the prefix of its mask, IPv6 with its own.
static void StaticAddress(const IFACE_FILE_INFO& r, bool cidr, std::string& address, int& prefix) {
    prefix = 0;
    if (r.isIPv4) {
        address = r.IPv4Address.str();
        if (cidr && !HxISCSIDeviceImp::SubnetMaskToPrefixlen(r.IPv4SubnetMask.c_str(), prefix)) prefix = 0;
    } else {
        address = r.IPv6Address.str();
        if (cidr) prefix = r.prefixlen;
    }
}

int HxISCSIDeviceImp::CreateIFaceFile(const QarnStringT<char>& iface, const IFACE_FILE_INFO& r) {
    if (!hxmodel::IsValidIfaceName(iface.str()) || !IsUsableRecord(r)) return 1;
    // iscsiadm makes no iface whose name exists: once it made this one, the iface is this
    // change's own, and a refusal of the change takes it away again.
    const IfaceRun made = RunIface(iface, {"-o", "new"});
    if (made.failed) {
        QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::CreateIFaceFile() Failed to execute the cmd: [%s], Error: [%s]\n",
                         made.text.c_str(), made.output.c_str());
        return 1;
    }
    // sysfs shows no interface's largest MTU: the interface refuses a larger one only after the
    // first keys are written, so that refusal, as any other, is undone rather than foreseen.
    const uint32_t interfaceMtu = InterfaceMtu();
    const int rc = FillNewIFaceFile(iface, r);
    if (rc == 0) return 0;
    if (DeleteIFaceFile(iface) != 0)
        QarnDebug::Print(4, "DeleteIFaceFile() call in HxISCSIDeviceImp::CreateIFaceFile() Failed to take back the refused IFACE FILE: [%s]\n",
                         iface.c_str());
    SetBackInterfaceMtu(interfaceMtu, "create");
    return rc;
}

int HxISCSIDeviceImp::FillNewIFaceFile(const QarnStringT<char>& iface, const IFACE_FILE_INFO& r) {
    const bool cidr = IsSupportedCidr();
    QarnStringT<char> mac(mMac);
    mac.MakeLower();
    const std::vector<std::string> steps[] = {
        {"-o", "update", "-n", "iface.transport_name", "-v", "vyx2i"},
        {"-o", "update", "-n", "iface.hwaddress", "-v", mac.str()}};
    for (const auto& extra : steps) {
        const IfaceRun run = RunIface(iface, extra);
        if (run.failed) {
            QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::CreateIFaceFile() Failed to execute the cmd: [%s], Error: [%s]\n",
                             run.text.c_str(), run.output.c_str());
            return 1;
        }
    }
    // No address still takes the MTU, VLAN, number and name the create gives.
    if (r.IPCategory == 0) return UpdateIFaceFile(iface, r);
    if (r.IPCategory == 1) {
        if (const int rc = IScsiAdmUpdateIpAddr(iface, r.isIPv4 ? "0.0.0.0" : "::", 0); rc != 0) {
            QarnDebug::Print(4, "IScsiAdmUpdateIpAddr() call in HxISCSIDeviceImp::CreateIFaceFile() Failed to update DHCP address\n");
            return rc;
        }
        return UpdateIFaceFile(iface, r);
    }
    if (r.IPCategory == 2) {
        std::string address;
        int prefix = 0;
        StaticAddress(r, cidr, address, prefix);
        if (address.empty()) return UpdateIFaceFile(iface, r);
        if (const int rc = IScsiAdmUpdateIpAddr(iface, address, prefix); rc != 0) {
            QarnDebug::Print(4, "IScsiAdmUpdateIpAddr() call in HxISCSIDeviceImp::CreateIFaceFile() Failed to update static IP\n");
            return rc;
        }
    }
    return UpdateIFaceFile(iface, r);
}

// The MTU of the network interface and of its network scripts. An MTU the interface's driver
// refuses is a failure of the change: nothing of it is written, and the caller says so; so is a
// host without the program that sets it, told as that. An MTU the interface has already is not
// set again: it needs no program.
HxISCSIDeviceImp::MtuStep HxISCSIDeviceImp::SetMtuOfInterface(uint32_t mtu, uint32_t& previous) {
    previous = 0;
    std::string netName;
    // 0 in an iface sets no MTU of its own: the interface keeps its MTU.
    if (mtu == 0 || !InterfaceName(netName) || !hxmodel::IsValidInterfaceName(netName)) return MtuStep::kSet;
    previous = InterfaceMtu();
    if (previous != mtu) {
        const std::vector<std::string> argv = {ifaceresult::kMtuProgram, netName, "mtu", std::to_string(mtu)};
        const auto run = hxmodel::RunTool(argv);
        if (run.missing) {
            QarnDebug::Print(4, "HxISCSIDeviceImp::SetMtuOfInterface(): [%s] not run: %s is not installed; %s keeps its MTU %u\n",
                             hxmodel::TraceText(argv).c_str(), ifaceresult::kMtuProgram, netName.c_str(), previous);
            return MtuStep::kProgramMissing;
        }
        if (!run.started || run.status != 0) {
            QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::UpdateIFaceFile() Failed to execute the cmd: [%s], Error: [%s]\n",
                             hxmodel::TraceText(argv).c_str(), run.output.c_str());
            return MtuStep::kRefused;
        }
    }
    static constexpr const char* kScripts = "/etc/sysconfig/network-scripts";
    for (const std::string& name : {"ifcfg-" + netName, "ifcfg-Auto_" + netName}) {
        if (!HxUtility::IsPathFileExists(kScripts, name.c_str())) continue;
        KEY_PAIR_INFO pair{"MTU", std::to_string(mtu).c_str()};
        HxUtility::write_key_value((std::string(kScripts) + "/" + name).c_str(), pair, "=", false, true);
    }
    return MtuStep::kSet;
}

void HxISCSIDeviceImp::SetBackInterfaceMtu(uint32_t mtu, const char* change) {
    if (mtu == 0 || InterfaceMtu() == mtu) return;
    uint32_t unused = 0;
    const MtuStep step = SetMtuOfInterface(mtu, unused);
    if (step != MtuStep::kSet)
        QarnDebug::Print(4, "HxISCSIDeviceImp::SetBackInterfaceMtu(): the refused %s could not give the interface back its MTU %u: %s\n",
                         change, mtu,
                         step == MtuStep::kProgramMissing ? "the program that sets it is not installed" : "the interface refused it");
}

uint32_t HxISCSIDeviceImp::InterfaceMtu() const {
    std::string netName;
    if (!InterfaceName(netName) || !hxmodel::IsValidInterfaceName(netName)) return 0;
    // Read afresh each time: sysfs keeps a file's times when its value changes.
    std::string shown;
    return qvu::ReadHostFirstLine(qvu::SysPath("/sys/class/net/" + netName + "/mtu"), shown)
               ? ParsedOr<uint32_t>(shown, 0u)
               : 0u;
}

// The keys a modify may write: what it changed of them is set back when a later step is refused.
static constexpr const char* kModifiedKeys[] = {"iface.mtu",         "iface.vlan_id",   "iface.iface_num", "iface.initiatorname",
                                                "iface.subnet_mask", "iface.ipaddress", "iface.gateway",
                                                "iface.ipv6_router"};

int HxISCSIDeviceImp::UpdateIFaceFile(const QarnStringT<char>& iface, const IFACE_FILE_INFO& r) {
    if (!hxmodel::IsValidIfaceName(iface.str()) || !IsUsableRecord(r)) return 1;
    if (r.ModifiedState != 1) return WriteIFaceFile(iface, r);
    // Whether a session holding the iface lets iscsiadm change it is iscsiadm's to say (it may
    // refuse only some keys): what it refuses after earlier keys were written is set back.
    const IfaceKeys before = ReadIface(iface);
    const uint32_t interfaceMtu = InterfaceMtu();
    const int rc = WriteIFaceFile(iface, r);
    if (rc == 0) return 0;
    const IfaceKeys after = ReadIface(iface);
    for (const char* key : kModifiedKeys) {
        bool was = false, is = false;
        const std::string old = before.Key(key, was);
        if (after.Key(key, is) == old && was == is) continue;
        if (UpdateKey(iface, key, old).failed)
            QarnDebug::Print(4, "HxISCSIDeviceImp::UpdateIFaceFile() could not set back %s of the refused change of [%s]\n", key,
                             iface.c_str());
    }
    SetBackInterfaceMtu(interfaceMtu, "modify");
    return rc;
}

int HxISCSIDeviceImp::WriteIFaceFile(const QarnStringT<char>& iface, const IFACE_FILE_INFO& r) {
    const bool cidr = IsSupportedCidr();
    if (IsSupportedLinuxDistro()) {
        const bool update = r.ModifiedState == 1;
        IFACE_FILE_INFO current;
        if (update) {
            const IfaceKeys keys = ReadIface(iface);
            GetIfaceVLANInfo(keys, current);
            GetInitiatorName(keys, current);
            GetMTU(keys, current);
        }
        auto step = [&](const char* key, const std::string& value, unsigned& code) {
            const IfaceRun run = UpdateKey(iface, key, value);
            if (!run.failed) return true;
            QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::UpdateIFaceFile() Failed to execute the cmd: [%s], Error: [%s]\n",
                             run.text.c_str(), run.output.c_str());
            code = hxmodel::ClassifyIscsiAdmError(run.output, true);
            return false;
        };
        unsigned code = 0;
        int deferred = 0;
        if (r.MTU != kUnknownMtu && (!update || r.MTU != current.MTU)) {
            // The interface first: an MTU its driver refuses leaves the iface as it was.
            uint32_t previous = 0;
            switch (SetMtuOfInterface(r.MTU, previous)) {
                case MtuStep::kSet: break;
                case MtuStep::kRefused: return kMtuRefusedByInterface;
                case MtuStep::kProgramMissing: return kMtuProgramMissing;
            }
            if (!step("iface.mtu", std::to_string(r.MTU), code)) {
                if (code != 61) {
                    // The iface kept its MTU: so does the interface.
                    SetBackInterfaceMtu(previous, "MTU change");
                    return static_cast<int>(code);
                }
                deferred = 61;  // the answer says a session holds the iface; UpdateIFaceFile sets the interface back
            }
            if (deferred) return deferred;
        }
        if (r.VLAN_ID != -1 && (!update || r.VLAN_ID != current.VLAN_ID) &&
            !step("iface.vlan_id", std::to_string(r.VLAN_ID), code))
            return static_cast<int>(code);
        if (r.IFACE_NUM != -1 && (!update || r.IFACE_NUM != current.IFACE_NUM) &&
            !step("iface.iface_num", std::to_string(r.IFACE_NUM), code))
            return static_cast<int>(code);
        if (!r.InitiatorName.IsEmpty() && (!update || r.InitiatorName != current.InitiatorName) &&
            !step("iface.initiatorname", r.InitiatorName.str(), code))
            return static_cast<int>(code);
        if (update) {
            // The prefix travels with the address; a mask kept beside it is cleared.
            bool found = false;
            const std::string mask = ReadKey(IfacePath(iface), "iface.subnet_mask", found);
            int prefix = 0;
            if (found && SubnetMaskToPrefixlen(mask.c_str(), prefix) && prefix > 0) UpdateKey(iface, "iface.subnet_mask", "");
        }
    }
    std::string address;
    int prefix = 0;
    if (r.IPCategory == 1) {
        address = r.isIPv4 ? "0.0.0.0" : "::";
    } else if (r.IPCategory == 2) {
        StaticAddress(r, cidr, address, prefix);
        if (address.empty()) return 0;
    } else {
        return 0;
    }
    if (const int rc = IScsiAdmUpdateIpAddr(iface, address, prefix); rc != 0) {
        QarnDebug::Print(4, r.IPCategory == 1
                                ? "IScsiAdmUpdateIpAddr() call in HxISCSIDeviceImp::UpdateIFaceFile() Failed to update DHCP address\n"
                                : "IScsiAdmUpdateIpAddr() call in HxISCSIDeviceImp::UpdateIFaceFile() Failed to update static IP\n");
        return rc;
    }
    if (r.DefaultGateway.IsEmpty()) return 0;
    if (const int rc = IScsiAdmUpdateGateWay(iface, r.DefaultGateway.str(), r.isIPv4); rc != 0) {
        QarnDebug::Print(4, "IScsiAdmUpdateIpGateWay() call in HxISCSIDeviceImp::UpdateIFaceFile() Failed to update Default GateWay\n");
        return rc;
    }
    return 0;
}

int HxISCSIDeviceImp::IScsiAdmUpdateIpAddr(const QarnStringT<char>& iface, const std::string& address, int prefix) {
    const std::string value = prefix > 0 ? address + "/" + std::to_string(prefix) : address;
    const IfaceRun run = UpdateKey(iface, "iface.ipaddress", value);
    if (!run.failed) return 0;
    QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::IScsiAdmUpdateIpAddr() Failed to execute the cmd: [%s], Error: [%s]\n",
                     run.text.c_str(), run.output.c_str());
    return static_cast<int>(hxmodel::ClassifyIscsiAdmError(run.output, false));
}

int HxISCSIDeviceImp::IScsiAdmUpdateGateWay(const QarnStringT<char>& iface, const std::string& gateway, bool ipv4) {
    const IfaceRun run = UpdateKey(iface, GatewayKey(ipv4), gateway);
    if (!run.failed) return 0;
    QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::IScsiAdmUpdateGateWay() Failed to execute the cmd: [%s], Error: [%s]\n",
                     run.text.c_str(), run.output.c_str());
    return static_cast<int>(hxmodel::ClassifyIscsiAdmError(run.output, false));
}

int HxISCSIDeviceImp::DeleteIFaceFile(const QarnStringT<char>& iface) {
    if (!hxmodel::IsValidIfaceName(iface.str())) return 1;
    const IfaceRun run = RunIface(iface, {"-o", "delete"});
    if (!run.failed) return 0;
    QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::DeleteIFaceFile() Failed to execute the cmd: [%s], Error: [%s]\n",
                     run.text.c_str(), run.output.c_str());
    return static_cast<int>(hxmodel::ClassifyIscsiAdmError(run.output, false));
}
