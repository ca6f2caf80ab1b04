#pragma once
// One iSCSI offload function: its initiator portals (one per iface address), its send-targets
// discovery portals and the sessions that run over its ifaces, and logins and logouts through
// open-iscsi. Open-iscsi knows the function only by its iface files (transport "vyx2i"), matched by
// the function's MAC address or network interface name.
// The operations live in files by subject: this class's own file (refresh, portals, sessions,
// login), HxISCSIDeviceIfaces.cpp, HxISCSIDeviceDiscovery.cpp and HxISCSIDeviceInfo.cpp.
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include "provider/model/adapter/HxHost.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/model/system/HxUtility.h"
#include "provider/core/support/QarnCallReading.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/model/parsers/sg3_output.h"
#include "provider/model/storage/storage_children.h"
#include "provider/model/storage/storage_tool.h"
#include "src/common/iscsiadm/login_keys.h"
#include "src/common/iscsiadm/node_records.h"
#include "src/common/sysroot/qvu_sysroot.h"

class HxISCSIDeviceImp : public HxQarnObjImp {
public:
    static constexpr unsigned char kTypeDir = 4, kTypeFile = 8, kTypeLink = 10;

    static std::string ReadKey(const QarnStringT<char>& path, const char* key, bool& found) {
        char value[513] = {};
        found = HxUtility::read_key_value(path, key, value, sizeof value, "=") == 1;
        return value;
    }

    static bool IsAnyAddress(const std::string& a) {
        return a == "0.0.0.0" || a == "::" || a == "0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0";
    }

    explicit HxISCSIDeviceImp(HxQarnObj* api) : HxQarnObjImp(api) {
        std::memset(&mAdapterInfo, 0, sizeof mAdapterInfo);
        HxUtility::getISCIDistroProperties(HxUtility::getDistroType(), mPlatform);
    }
    ~HxISCSIDeviceImp() override {
        mDiscovery.Clear();
        mPortals.Clear();
        ClearSessionList();
    }

    int SetIdAndHandle(const char* id, unsigned iscsi, unsigned function, const char* mac) {
        mId = id ? id : "";
        mHandle = iscsi;
        mFunctionHandle = function;
        mMac = mac ? mac : "";
        return mpApiObj->refresh(0xFFFFFFFF);
    }

    int refresh(unsigned int) override {
        std::memset(&mAdapterInfo, 0, sizeof mAdapterInfo);
        mAdapterInfo.version = HX_ADAPTER_INFO_EX_VERSION;
        const unsigned rc = HxapiGetPhyNic(mHandle, &mAdapterInfo);
        if (rc != 0) {
            QarnDebug::Print(4, "HxapiGetPhyNic() call in HxISCSIDeviceImp::refresh()failed return code = %lu\r\n",
                             static_cast<unsigned long>(rc));
            mAdapterInfo.version = 0;
            return 1;
        }
        EnumInitiatorPortals();
        mDiscovery.Clear();
        mDiscoveryReadIn = 0;
        ClearSessionList();
        if (mRefreshed) {
            if (const int r = EnumSessions(); r != 0) return r;
            if (const int r = EnumDiscoveryPortals(); r != 0) return r;
        }
        GetDefaultNegotiationValues();
        GetBootCfg();
        mRefreshed = true;
        return 0;
    }

    // The boot block in host order; a failed second read leaves none.
    int GetBootCfg() {
        uint32_t size = 0;
        if (HxapiGetIscsiCfg(mHandle, nullptr, &size) != 0) return 31;
        std::vector<uint8_t> block(size);
        if (size == 0 || HxapiGetIscsiCfg(mHandle, block.data(), &size) != 0 || size != block.size()) {
            mBoot.clear();
            return 31;
        }
        hxmodel::SwapBootWords(block);
        mBoot = std::move(block);
        return 0;
    }

    int GetBootCfgInfo(ISCSI_BOOT_CFG_INFO& info) {
        info.Valid = 0;
        return mBoot.empty() ? 1 : hxmodel::DecodeIscsiBootBlock(mBoot, info);
    }

    int ReadBootCfgInfo(ISCSI_BOOT_CFG_INFO& info) {
        info.Valid = 0;
        return GetBootCfg() != 0 ? 1 : GetBootCfgInfo(info);
    }

    int SetBootCfgInfo(const ISCSI_BOOT_CFG_INFO& info) {
        std::vector<uint8_t> wire;
        if (mBoot.empty() || hxmodel::EncodeIscsiBootBlock(info, mBoot, wire) != 0) return 1;
        return HxapiSetIscsiCfg(mHandle, wire.data(), static_cast<uint32_t>(wire.size())) == 0 ? 0 : 1;
    }

    // The text after the last "_" of the id: the service name ends with the interface name.
    bool InterfaceName(std::string& name) const {
        std::string id = mId.str();
        id = id.substr(0, id.find('#'));
        const auto at = id.rfind('_');
        if (at == std::string::npos) return false;
        name = hxmodel::TrimSpaces(id.substr(at + 1));
        return !name.empty();
    }

    int EnumInitiatorPortals() {
        std::string netName;
        if (!InterfaceName(netName)) return 1;
        mPortals.Clear();
        mAddrIface.clear();
        mIfaceAddr.clear();
        std::list<QarnStringT<char>> files;
        const int rc = HxUtility::EnumerateDirectories(mPlatform.IfacesDir, kTypeFile, files);
        if (rc != 0 || files.empty()) {
            QarnDebug::Print(4, "EnumerateDirectories() call in HxISCSIDeviceImp::EnumInitiatorPortals().Unable to enumerate IFace files, error: %d\n", rc);
            return 1;
        }
        for (const auto& file : files) {
            QarnStringT<char> path;
            path.Format("%s/%s", mPlatform.IfacesDir.c_str(), file.c_str());
            bool found = false;
            if (strcasecmp(ReadKey(path, "iface.transport_name", found).c_str(), "vyx2i") != 0 || !found) continue;
            std::string owner = ReadKey(path, "iface.net_ifacename", found);
            if (!found) owner = ReadKey(path, "iface.hwaddress", found);
            if (!found) continue;
            if (owner != netName && strcasecmp(owner.c_str(), mMac.c_str()) != 0) continue;
            std::string address = ReadKey(path, "iface.ipaddress", found);
            if (!found) continue;
            address = address.substr(0, address.find('/'));
            mAddrIface[address.c_str()] = file;
            mIfaceAddr[file] = address.c_str();
            if (address.empty()) continue;
            if (IsAnyAddress(address)) {
                QarnStringT<char> real;
                if (!FindRealIPFromSession(file, real)) continue;
                const bool v4 = address == "0.0.0.0";
                if (v4 ? IsIPv4Addr(real) : IsIPv6Addr(real)) address = real.str();
            }
            uint32_t v4 = 0;
            uint8_t v6[16];
            HxPortal* portal = nullptr;
            if (IPv4StrToNum(address.c_str(), v4))
                portal = new HxPortal(v4);
            else if (IPv6StrToNum(address.c_str(), v6))
                portal = new HxPortal(v6);
            if (!portal) continue;
            portal->SetParent(mpApiObj);
            mPortals.Add(portal);
        }
        return 0;
    }

    // The sessions open-iscsi lists; exit 21 ("No active sessions.") is an empty list. What was
    // read of a session stays known while it is listed again under the same target, portal and
    // iface: every rebuild lists all sessions, and reading each one's record and address again
    // cost every device two programs per session of the host at every request.
    int ListSessions(std::vector<hxmodel::IscsiSessionLine>& sessions) {
        const auto run = hxmodel::SessionListing();
        if (hxmodel::IsIscsiadmNothingFound(run.status, run.output)) {
            mSessionReads.clear();
            return 0;
        }
        if (!run.started || hxmodel::IsIscsiadmFailure(run.status, run.output) || run.output.empty()) {
            QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::EnumSessions()Failed to execute the shell cmd: %s\n",
                             "iscsiadm -m session");
            return 1;
        }
        const int rc = hxmodel::ParseSessionList(run.output, sessions);
        std::map<uint64_t, SessionReads> kept;
        for (const auto& s : sessions) {
            SessionReads& reads = kept[s.SessionId];
            reads.key = SessionKey(s);
            auto known = mSessionReads.find(s.SessionId);
            if (known != mSessionReads.end() && known->second.key == reads.key) reads = known->second;
        }
        mSessionReads.swap(kept);
        return rc;
    }

    // Target, portal and the kernel's iface name of a listed session.
    std::string SessionKey(const hxmodel::IscsiSessionLine& s) const {
        QarnStringT<char> dir;
        dir.Format("%s/session%llu", mPlatform.SessionClassDir.c_str(), static_cast<unsigned long long>(s.SessionId));
        char iface[256] = "";
        HxUtility::readLine(dir, "ifacename", iface, sizeof iface);
        return s.TargetName + '\n' + s.Address + '\n' + std::to_string(s.Port) + '\n' + iface;
    }

    // A session's record, read once for all the keys asked of it.
    bool SessionRecord(uint64_t sid, std::string& record) {
        auto known = mSessionReads.find(sid);
        if (known != mSessionReads.end() && known->second.hasRecord) {
            record = known->second.record;
            return true;
        }
        const auto run = hxmodel::RunTool({"iscsiadm", "-m", "session", "-r", std::to_string(sid)});
        if (!run.started || hxmodel::IsIscsiadmFailure(run.status, run.output)) return false;
        record = run.output;
        if (known != mSessionReads.end()) {
            known->second.record = record;
            known->second.hasRecord = true;
        }
        return true;
    }

    static bool SessionValue(const std::string& record, const char* key, std::string& value) {
        const std::string line = hxmodel::FilterLines(record, key);
        if (line.empty() || !hxmodel::ValueAfterLast(line, '=', value)) return false;
        if (value == "<empty>") value.clear();
        return true;
    }

    bool SessionInitiatorAddress(uint64_t sid, std::string& address) {
        auto known = mSessionReads.find(sid);
        if (known != mSessionReads.end() && known->second.hasAddress) {
            address = known->second.address;
            return true;
        }
        const auto run = hxmodel::RunTool({"iscsiadm", "-m", "session", "-r", std::to_string(sid), "-P1"});
        if (!run.started || hxmodel::IsIscsiadmFailure(run.status, run.output)) return false;
        const std::string line = hxmodel::FilterLines(run.output, "Iface IPaddress");
        if (line.empty() || !hxmodel::ValueAfterFirst(line, ':', address) || address.empty()) return false;
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
        if (known != mSessionReads.end()) {
            known->second.address = address;
            known->second.hasAddress = true;
        }
        return true;
    }

    bool FindRealIPFromSession(const QarnStringT<char>& iface, QarnStringT<char>& address) {
        std::vector<hxmodel::IscsiSessionLine> sessions;
        if (ListSessions(sessions) != 0) return false;
        for (const auto& s : sessions) {
            std::string record, name, found;
            if (!SessionRecord(s.SessionId, record) || !SessionValue(record, "iface.iscsi_ifacename", name) ||
                name != iface.str())
                continue;
            if (!SessionInitiatorAddress(s.SessionId, found)) continue;
            address = found.c_str();
            return true;
        }
        return false;
    }

    int EnumSessions() {
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        std::string netName;
        if (!host || !InterfaceName(netName)) return 1;
        std::vector<hxmodel::IscsiSessionLine> sessions;
        if (ListSessions(sessions) != 0) {
            QarnDebug::Print(1, "Exting HxISCSIDeviceImp::EnumSessions() Error Occured\n");
            return 1;
        }
        std::set<uint64_t> held;
        for (HxISCSISession* s : mSessions.Items()) {
            ISCSI_SESSION_R_INFO info;
            if (s->GetISCSISessionInfo(info) == 0) held.insert(info.SessionId);
        }
        for (const auto& s : sessions) {
            // A session this device already holds is its own: only new ones cost a record read.
            if (held.count(s.SessionId)) continue;
            std::string record, hw, net, iface, initiator;
            if (!SessionRecord(s.SessionId, record) || !SessionValue(record, "iface.hwaddress", hw)) continue;
            if (strcasecmp(hw.c_str(), mMac.c_str()) != 0) {
                if (!SessionValue(record, "iface.net_ifacename", net) || strcasecmp(net.c_str(), netName.c_str()) != 0) {
                    QarnDebug::Print(4, "HxISCSIDeviceImp::EnumSessions() session doesn't belong to this device");
                    continue;
                }
            }
            if (!SessionValue(record, "iface.iscsi_ifacename", iface)) continue;
            if (!SessionInitiatorAddress(s.SessionId, initiator)) continue;
            ISCSI_SESSION_ARGS a;
            if (IPv6StrToNum(s.Address.c_str(), a.TargetIPv6)) {
                a.IsIPv4 = false;
                if (!IPv6StrToNum(initiator.c_str(), a.InitiatorIPv6)) std::memset(a.InitiatorIPv6, 0, 16);
            } else if (IPv4StrToNum(s.Address.c_str(), a.TargetIPv4)) {
                a.IsIPv4 = true;
                if (!IPv4StrToNum(initiator.c_str(), a.InitiatorIPv4)) a.InitiatorIPv4 = 0;
            } else {
                QarnDebug::Print(4, "HxISCSIDeviceImp::EnumSessions() TargetAddress[%s] is neither IPv4 nor IPv6",
                                 s.Address.c_str());
                return 1;
            }
            VyxAutoRefCountObjPtr<HxISCSITarget> target;
            if (host->GetISCSITarget(s.TargetName.c_str(), target, true) != 0) {
                QarnDebug::Print(4, "HxISCSIDeviceImp::EnumSessions() HxHost->GetISCSITarget(%s) returned error %u",
                                 s.TargetName.c_str(), 1u);
                continue;
            }
            a.HasConnection = true;
            a.TargetName = s.TargetName.c_str();
            a.SessionId = s.SessionId;
            a.ConnectionId = s.SessionId;
            a.TargetPort = s.Port;
            a.Iface = iface.c_str();
            auto* session = new HxISCSISession(a);
            session->SetParent(mpApiObj);
            mSessions.Add(session);
            target->AddSession(s.SessionId, 0, true);
            target->refresh(0xFFFFFFFF);
        }
        mSessionsReadIn = qarn_call_reading::Current();
        return 0;
    }

    int ClearSessionList() {
        mSessionsReadIn = 0;
        for (auto it = mSessions.Items().rbegin(); it != mSessions.Items().rend(); ++it) (*it)->DetachFromTarget();
        mSessions.Clear();
        return 0;
    }

    // Once per reading call: its first count or fill lists the sessions, the others use that.
    int BuildTargetsAndSessions() {
        if (mSessionsReadIn != 0 && mSessionsReadIn == qarn_call_reading::Current()) return 0;
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        if (!host) return 1;
        host->EnumISCSITargets(false);
        return EnumSessions();
    }

    // No send-targets folder, or an empty one, is an empty discovery list.
    int EnumDiscoveryPortals() {
        mDiscoveryEnumerated = true;
        mDiscovery.Clear();
        std::list<QarnStringT<char>> entries;
        if (HxUtility::EnumerateDirectories(mPlatform.SendTargetsDir, kTypeDir, entries) != 0 || entries.empty()) {
            QarnDebug::Print(1, "In HxISCSIDeviceImp::EnumDiscoveryPortals(),No Send Targets are Founds\n");
            return 0;
        }
        struct Found {
            std::string entry, address, iface;
            unsigned short port;
        };
        std::vector<Found> found;
        std::set<std::string> unlinked;  // portals kept by open-iscsi that linked no record of the device
        for (const auto& e : entries) {
            const std::string entry = e.str();
            const auto comma = entry.find(',');
            if (comma == std::string::npos) continue;
            const std::string address = hxmodel::TrimSpaces(entry.substr(0, comma));
            const auto port = static_cast<unsigned short>(std::strtoul(entry.substr(comma + 1).c_str(), nullptr, 10));
            QarnStringT<char> dir;
            dir.Format("%s/%s", mPlatform.SendTargetsDir.c_str(), e.c_str());
            std::list<QarnStringT<char>> links;
            if (HxUtility::EnumerateDirectories(dir, kTypeLink, links) != 0) continue;
            std::string iface;
            for (const auto& l : links) {
                QarnStringT<char> linkPath;
                linkPath.Format("%s/%s", dir.c_str(), l.c_str());
                char target[1024];
                if (!HxUtility::readSymLink(linkPath, target, sizeof target)) continue;
                QarnStringT<char> nodeDir = target[0] == '/' ? QarnStringT<char>(target) : QarnStringT<char>();
                if (nodeDir.IsEmpty()) nodeDir.Format("%s/%s", dir.c_str(), target);
                std::list<QarnStringT<char>> files;
                if (HxUtility::EnumerateDirectories(nodeDir, kTypeFile, files) != 0) continue;
                for (const auto& f : files) {
                    QarnStringT<char> path;
                    path.Format("%s/%s", nodeDir.c_str(), f.c_str());
                    if (IsDevicesRecord(path)) {
                        iface = f.str();
                        break;
                    }
                }
                if (!iface.empty()) break;
            }
            if (iface.empty() && HxUtility::IsPathFileExists(dir.c_str(), "st_config")) unlinked.insert(entry);
            found.push_back({entry, address, iface, port});
        }
        // A discovery that found only records already there links none; the portal is the
        // device's all the same when the device holds a record at the portal itself.
        const std::map<std::string, std::string> atPortals = RecordsAtPortals(unlinked);
        for (Found& p : found) {
            if (p.iface.empty()) {
                const auto it = atPortals.find(p.entry);
                if (it == atPortals.end()) continue;
                p.iface = it->second;
            }
            uint8_t v6[16];
            uint32_t v4 = 0;
            HxPortal* portal = nullptr;
            if (IPv6StrToNum(p.address.c_str(), v6))
                portal = new HxPortal(v6, p.port, 0, p.iface.c_str());
            else if (IPv4StrToNum(p.address.c_str(), v4))
                portal = new HxPortal(v4, p.port, 0, p.iface.c_str());
            else {
                mDiscovery.Clear();
                return 1;
            }
            portal->SetParent(mpApiObj);
            mDiscovery.Add(portal);
        }
        BindTargetsToDiscoveryPortals();
        return 0;
    }

    // A node record file of the device: the offload transport on the device's hardware address.
    bool IsDevicesRecord(const QarnStringT<char>& path) const {
        bool found = false;
        return strcasecmp(ReadKey(path, "iface.transport_name", found).c_str(), "vyx2i") == 0 &&
               strcasecmp(ReadKey(path, "iface.hwaddress", found).c_str(), mMac.c_str()) == 0;
    }

    // For each discovery portal of `entries` ("address,port"), the iface of a node record of the
    // device whose target portal it is; one walk of the node records for all of them, so that a
    // host of many targets and portals costs what its records do.
    std::map<std::string, std::string> RecordsAtPortals(const std::set<std::string>& entries) const {
        std::map<std::string, std::string> ifaces;
        if (entries.empty()) return ifaces;
        // A static login's record file counts as much as a discovered folder's.
        for (const auto& r : qvu::noderecords::AllRecords(qvu::SysPath(mPlatform.NodesDir.str()))) {
            const std::string entry = r.portal.address + "," + std::to_string(r.portal.port);
            if (!entries.count(entry) || ifaces.count(entry)) continue;
            if (IsDevicesRecord(QarnStringT<char>((mPlatform.NodesDir.str() + "/" + r.file).c_str())))
                ifaces[entry] = r.iface;
        }
        return ifaces;
    }

    int BindTargetsToDiscoveryPortals() {
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        if (!host || host->EnumISCSITargets(false) != 0) return 1;
        // The list as one moment has it: a target that another call removes meanwhile would
        // shift the later ones by an index. Its folder may be gone by the time it is read: it
        // then has no records to bind.
        std::vector<VyxAutoRefCountObjPtr<HxISCSITarget>> targets;
        if (host->GetISCSITargets(targets) != 0) return 1;
        for (const auto& target : targets) {
            const std::string name = target->GetId();
            for (const auto& r : qvu::noderecords::TargetRecords(qvu::SysPath(mPlatform.NodesDir.str()), name)) {
                const QarnStringT<char> path((mPlatform.NodesDir.str() + "/" + r.file).c_str());
                bool t = false, h = false, a = false, po = false;
                const std::string transport = ReadKey(path, "iface.transport_name", t);
                const std::string hw = ReadKey(path, "iface.hwaddress", h);
                const std::string address = ReadKey(path, "node.discovery_address", a);
                const std::string port = ReadKey(path, "node.discovery_port", po);
                if (!t || !h || !a || !po || transport != "vyx2i" || strcasecmp(hw.c_str(), mMac.c_str()) != 0)
                    continue;
                uint8_t v6[16];
                uint32_t v4 = 0;
                const bool isV6 = IPv6StrToNum(address.c_str(), v6);
                if (!isV6 && !IPv4StrToNum(address.c_str(), v4)) return 1;
                const auto portNumber = static_cast<unsigned short>(std::strtoul(port.c_str(), nullptr, 10));
                for (HxPortal* d : mDiscovery.Items())
                    if (isV6 ? d->IsMatch(v6, portNumber) : d->IsMatch(v4, portNumber)) {
                        target->AddDiscoveryPortal(d->GetId());
                        d->AddTarget(name.c_str());
                    }
            }
        }
        return 0;
    }

    // `tag`: the portal group tag the words name (a record's creation at a portal where the
    // target has a folder of records, which the record is to join: see FolderTag).
    static std::vector<std::string> NodeArgs(const std::string& iface, const std::string& target,
                                             const std::string& address, uint16_t port,
                                             long tag = qvu::noderecords::kNoTag) {
        const std::string portal = hxmodel::FormatPortal(address, port);
        return {"iscsiadm", "-m", "node", "-I", iface, "-T", target, "-p",
                tag == qvu::noderecords::kNoTag ? portal : portal + "," + std::to_string(tag)};
    }

    // Runs one step of a login; the trace shows the command with every CHAP secret masked.
    static bool Step(std::vector<std::string> argv, const std::vector<std::string>& extra) {
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto run = hxmodel::RunTool(argv);
        if (run.started && !hxmodel::IsIscsiadmFailure(run.status, run.output)) return true;
        std::set<size_t> masked;
        for (size_t i = 3; i < argv.size(); ++i)
            if (argv[i - 1] == "-v" && argv[i - 3] == "-n" && qvu::loginkeys::IsSecretKey(argv[i - 2])) masked.insert(i);
        QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::LoginToISCSITargetEx() Failed to execute the cmd: [%s], Error: [%s]\n",
                         hxmodel::TraceText(argv, masked).c_str(), run.output.c_str());
        return false;
    }

    // `fresh`: the node's words for its creation, when open-iscsi holds none of it yet.
    static int LoginEx(const std::vector<std::string>& node, const std::vector<std::string>& fresh,
                       IscsiAuthTypes auth, const std::string& user,
                       const std::string& secret, const std::string& userIn, const std::string& secretIn,
                       bool headerDigest, bool dataDigest, bool persist, const std::string& distro) {
        // A node that open-iscsi does not know yet ("No records found", exit 21) is created first.
        // One that it knows is read with its secrets (-S) before anything is written: a login that
        // fails gives it back every key it wrote.
        std::vector<std::string> shown = node;
        shown.insert(shown.end(), {"-o", "show", "-S"});
        const auto show = hxmodel::RunTool(shown);
        const bool created = strncasecmp(show.output.c_str(), "iscsiadm: no records found", 26) == 0 &&
                             (show.status == 0 || show.status == 21);
        if (created) {
            QarnDebug::Print(1, "iscsi node does not exist. Creating new one...\n");
            if (!Step(fresh, {"-o", "new"})) return 1;
        }
        const bool held = !created && show.started && !hxmodel::IsIscsiadmFailure(show.status, show.output);
        auto update = [&](const char* key, const std::string& value) {
            return Step(node, {"-o", "update", "-n", key, "-v", value});
        };
        const bool chap = auth != ISCSI_AUTH_NONE, mutual = auth == ISCSI_AUTH_MUTUAL_CHAP;
        // open-iscsi starts a record at boot when either start mode is automatic: both follow persist.
        const char* startup = persist ? "automatic" : "manual";
        const bool ok =
            update("node.startup", startup) && update("node.conn[0].startup", startup) &&
            update("node.session.auth.authmethod", chap ? "CHAP" : "None") &&
            update("node.session.auth.username", chap ? user : "") &&
            update("node.session.auth.password", chap ? secret : "") &&
            update("node.session.auth.username_in", mutual ? userIn : "") &&
            update("node.session.auth.password_in", mutual ? secretIn : "") &&
            // "None" goes on every distribution: a digest an earlier login wrote (the core's road
            // writes one on Red Hat too) would otherwise stay on for a login that asked for none.
            // A digest asked for where logins go without one never gets here (Login refuses it).
            (!dataDigest || HxUtility::DistroTakesDataDigest(distro.c_str())) &&
            update("node.conn[0].iscsi.DataDigest", dataDigest ? "CRC32C" : "None") &&
            update("node.conn[0].iscsi.HeaderDigest", headerDigest ? "CRC32C" : "None") && Step(node, {"--login"});
        if (ok) return 0;
        // A refused login (a wrong secret above all) leaves the record as it found it.
        if (created) {
            Step(node, {"-o", "delete"});
        } else if (held) {
            std::vector<std::string> back{"-o", "update"};
            const auto words = qvu::loginkeys::WriteBackWords(qvu::loginkeys::HeldLoginKeys(show.output));
            back.insert(back.end(), words.begin(), words.end());
            if (!words.empty() && !Step(node, back))
                QarnDebug::Print(4, "HxISCSIDeviceImp::LoginEx() the record's earlier login settings could not be written back\n");
        }
        return 1;
    }

    // Every portal of the target's records, in either layout: one update a portal sets each of
    // its records there.
    void SetStartModes(const std::string& target, bool persist) {
        std::set<std::pair<std::string, uint16_t>> portals;
        for (const auto& r : qvu::noderecords::TargetRecords(qvu::SysPath(mPlatform.NodesDir.str()), target)) {
            if (!portals.emplace(r.portal.address, r.portal.port).second) continue;
            const std::string address = r.portal.address;
            const uint16_t port = r.portal.port;
            const std::vector<std::string> argv = {"iscsiadm", "-m", "node", "-T", target, "-p",
                                                   hxmodel::FormatPortal(address, port), "-o", "update",
                                                   "-n", "node.startup", "-v", persist ? "automatic" : "manual",
                                                   "-n", "node.conn[0].startup", "-v", persist ? "automatic" : "manual"};
            const auto run = hxmodel::RunTool(argv);
            if (!run.started || hxmodel::IsIscsiadmFailure(run.status, run.output))
                QarnDebug::Print(4, "ExecShellCmd() call in HxISCSITargetImp::RemovePersistentLogins()Failed to remove persistency, cmd is: %s, Error: %s\r\n",
                                 hxmodel::TraceText(argv).c_str(), run.output.c_str());
        }
    }

    int Login(HxPortal* portal, IscsiAuthTypes auth, const QarnStringT<char>& user, const QarnStringT<char>& secret,
              const QarnStringT<char>& userIn, const QarnStringT<char>& secretIn, const QarnStringT<char>& iface,
              bool headerDigest, bool dataDigest, bool persist) {
        OS_INFO os;
        HxUtility::getOSInfo(os);
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        if (!host || !portal) return 1;
        auto* target = dynamic_cast<HxISCSITarget*>(portal->GetParent());
        ISCSI_TARGET_R_INFO tinfo;
        PORTAL_R_INFO pinfo;
        if (!target || target->GetISCSITargetInfo(tinfo) != 0 || portal->GetPortalInfo(pinfo) != 0) return 1;
        // Every name and value is checked before anything runs or is written.
        const std::string name = tinfo.Name.str();
        if (!hxmodel::IsValidTargetName(name) || (!iface.IsEmpty() && !hxmodel::IsValidIfaceName(iface.str())) ||
            auth > ISCSI_AUTH_MUTUAL_CHAP)
            return 1;
        for (const auto* v : {&user, &secret, &userIn, &secretIn})
            if (!hxmodel::IsSingleLineValue(v->str())) return 1;
        QarnStringT<char> address;
        const bool v4 = pinfo.IPv4Address != 0;
        if (v4)
            IPv4NumToStr(pinfo.IPv4Address, address);
        else
            IPv6NumToStr(pinfo.IPv6Address, address);
        const auto port = static_cast<uint16_t>(pinfo.Port);
        const std::string distro = os.DistroName.str();
        // A data digest this distribution's logins go without is refused before anything runs,
        // never left out of a login that then succeeds.
        if (dataDigest && !HxUtility::DistroTakesDataDigest(distro.c_str())) {
            QarnDebug::Print(4, "HxISCSIDeviceImp::LoginToISCSITarget() a data digest is not written on %s\n", distro.c_str());
            return 1;
        }
        // A record made for this login at a portal where the target has a folder of records (found
        // by discovery through another iface) goes into that folder: made without its tag, it would
        // sit beside the folder, and the start modes set below would take it away.
        const long tag = qvu::noderecords::FolderTag(qvu::SysPath(mPlatform.NodesDir.str()), name, address.str(), port);
        auto login = [&](const std::string& through) {
            return LoginEx(NodeArgs(through, name, address.str(), port), NodeArgs(through, name, address.str(), port, tag),
                           auth, user.str(), secret.str(), userIn.str(), secretIn.str(), headerDigest, dataDigest,
                           persist, distro);
        };
        // No iface name goes straight to the device's address-from-DHCP iface.
        if (!iface.IsEmpty() && login(iface.str()) == 0) {
            SetStartModes(name, persist);
            if (persist) target->AddPersistency(iface, address, port);
            EnumInitiatorPortals();
            EnumSessions();
            return 0;
        }
        // Once more through the device's address-from-DHCP iface, never another one.
        const std::string dhcp = DhcpIface(v4);
        if (dhcp.empty() || dhcp == iface.str()) return 1;
        if (login(dhcp) != 0) return 1;
        if (persist) target->AddPersistency(dhcp.c_str(), address, port);
        EnumInitiatorPortals();
        EnumSessions();
        return 0;
    }

    // The first iface (in address order) whose configured address is the family's any-address:
    // its address comes from DHCP. Empty when the device has none.
    std::string DhcpIface(bool ipv4) const {
        for (const auto& [addr, name] : mAddrIface)
            if (ipv4 ? addr.str() == "0.0.0.0" : (addr.str() == "::" || addr.str() == "0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0"))
                return name.str();
        return {};
    }

    int Logout(const char* id) {
        VyxAutoRefCountObjPtr<HxISCSISession> session;
        if (mSessions.Find(id, session) != 0) return 1;
        ISCSI_SESSION_R_INFO info;
        if (session->GetISCSISessionInfo(info) != 0) return 1;
        const std::vector<std::string> argv = {"iscsiadm", "-m", "session", "-r", std::to_string(info.SessionId), "-u"};
        const auto run = hxmodel::RunTool(argv);
        if (!run.started || hxmodel::IsIscsiadmFailure(run.status, run.output)) {
            QarnDebug::Print(4, "ExecShellCmd() call in HxISCSIDeviceImp::Logout()Failed to execute the cmd: %s, Error: %s\n",
                             hxmodel::TraceText(argv).c_str(), run.output.c_str());
            return 1;
        }
        EnumInitiatorPortals();
        session->DetachFromTarget();
        mSessions.Remove(session.get());
        return 0;
    }

    int GetSession(const char* id, VyxAutoRefCountObjPtr<HxISCSISession>& h, bool rebuild) {
        if (rebuild)
            if (const int r = BuildTargetsAndSessions(); r != 0) return r;
        return mSessions.Find(id, h);
    }
    int GetSession(unsigned short index, VyxAutoRefCountObjPtr<HxISCSISession>& h, bool rebuild) {
        if (rebuild)
            if (const int r = BuildTargetsAndSessions(); r != 0) return r;
        return mSessions.At(index, h);
    }
    unsigned GetSessionCount(bool rebuild) {
        if (rebuild && BuildTargetsAndSessions() != 0) return 0;
        return mSessions.Count();
    }
    int GetDiscoveryPortal(const char* id, VyxAutoRefCountObjPtr<HxPortal>& h, bool enumerate) {
        if (enumerate)
            if (const int r = EnumDiscoveryPortalsOncePerReading(); r != 0) return r;
        return mDiscovery.Find(id, h);
    }
    int GetDiscoveryPortal(unsigned short index, VyxAutoRefCountObjPtr<HxPortal>& h, bool enumerate) {
        if (enumerate)
            if (const int r = EnumDiscoveryPortalsOncePerReading(); r != 0) return r;
        return mDiscovery.At(index, h);
    }
    // Always a fresh enumeration, whatever the flag: callers pass false and rely on it.
    unsigned GetDiscoveryPortalCount(bool) {
        if (EnumDiscoveryPortalsOncePerReading() != 0) return 0;
        return mDiscovery.Count();
    }
    // A reading call (QarnCallReading.h) reads the portals and the records they found once, at
    // its first count or fetch: each reading walks every target's node records.
    int EnumDiscoveryPortalsOncePerReading() {
        const uint64_t reading = qarn_call_reading::Current();
        if (reading != 0 && reading == mDiscoveryReadIn) return 0;
        const int r = EnumDiscoveryPortals();
        mDiscoveryReadIn = r == 0 ? reading : 0;
        return r;
    }

    // Iface files and general configuration (HxISCSIDeviceIfaces.cpp).
    bool IsSupportedLinuxDistro() const;
    bool IsSupportedCidr() const;
    QarnStringT<char> IfacePath(const QarnStringT<char>& iface) const;
    int GetiFaceFileInfo(std::list<HX_ISCSI_IFACE_INFO_R>& ifaces);
    int GetGeneralCfgInfo(ISCSI_GENERAL_CFG_EX_INFO& info);
    int SetGeneralCfgInfo(const ISCSI_GENERAL_CFG_EX_INFO& info, IFACE_RESULT_MAP& results);
    // Makes the iface and fills it; a change refused at any step after the iface was made leaves
    // no iface behind (the interface's MTU as it was).
    int CreateIFaceFile(const QarnStringT<char>& iface, const IFACE_FILE_INFO& info);
    int FillNewIFaceFile(const QarnStringT<char>& iface, const IFACE_FILE_INFO& info);
    // A modify of an existing iface (state 1) that a step refuses sets back the keys and the
    // interface's MTU it changed; a create's iface is taken back by CreateIFaceFile.
    int UpdateIFaceFile(const QarnStringT<char>& iface, const IFACE_FILE_INFO& info);
    int WriteIFaceFile(const QarnStringT<char>& iface, const IFACE_FILE_INFO& info);
    int DeleteIFaceFile(const QarnStringT<char>& iface);
    int IScsiAdmUpdateIpAddr(const QarnStringT<char>& iface, const std::string& address, int prefix);
    int IScsiAdmUpdateGateWay(const QarnStringT<char>& iface, const std::string& gateway, bool ipv4);
    // An iface file read once for all the keys that one request asks of it.
    struct IfaceKeys {
        std::shared_ptr<const std::string> content;  // null when the file cannot be read
        std::string Key(const char* key, bool& found) const;  // as ReadKey
    };
    IfaceKeys ReadIface(const QarnStringT<char>& iface) const;
    static void GetMTU(const IfaceKeys& keys, IFACE_FILE_INFO& info);
    static void GetIfaceVLANInfo(const IfaceKeys& keys, IFACE_FILE_INFO& info);
    static void GetInitiatorName(const IfaceKeys& keys, IFACE_FILE_INFO& info);
    static void GetIFaceGateWay(const IfaceKeys& keys, IFACE_FILE_INFO& info);
    int GetPrefixLenFromIface(const IfaceKeys& keys);
    // A dotted or IPv6 mask as a prefix length (false for a mask with a gap), and back; prefix 0
    // is the empty text, longer prefixes are cut to the family's width.
    static bool SubnetMaskToPrefixlen(const char* text, int& prefix);
    static std::string PrefixlenToSubnetMask(int prefix, bool ipv4);
    // How setting the network interface's MTU ended: set (an MTU the interface has already needs
    // no program), refused by the interface (nothing of it changed), or not tried because the
    // program that sets it (ifaceresult::kMtuProgram) is not on the host. `previous` is the MTU
    // the interface had, 0 when unknown.
    enum class MtuStep { kSet, kRefused, kProgramMissing };
    MtuStep SetMtuOfInterface(uint32_t mtu, uint32_t& previous);
    // Gives the interface back the MTU it had before a refused change, when it no longer has it.
    void SetBackInterfaceMtu(uint32_t mtu, const char* change);
    // The MTU the network interface has now (sysfs), 0 when unknown.
    uint32_t InterfaceMtu() const;

    // Send-targets discovery portals (HxISCSIDeviceDiscovery.cpp).
    int AddDiscoveryPortal(const QarnStringT<char>& address, unsigned short port, uint8_t auth,
                           const QarnStringT<char>& user, const QarnStringT<char>& secret,
                           const QarnStringT<char>& userIn, const QarnStringT<char>& secretIn,
                           const QarnStringT<char>& iface);
    int AddDiscoveryPortalEx(const std::string& iface, const std::string& address, unsigned short port,
                             uint8_t auth, const std::string& user, const std::string& secret,
                             const std::string& userIn, const std::string& secretIn);
    int RemoveDiscoveryPortal(const char* id);

    // Negotiation defaults, runtime and statistics records, ping (HxISCSIDeviceInfo.cpp).
    int GetDefaultNegotiationValues();
    int GetNegotiationInfo(ISCSI_NEGOTIATION_R_INFO& info);
    int GetISCSIStatsInfo(ISCSI_STATS_R_INFO& info);
    int GetISCSIInfo(ISCSI_R_INFO& info);
    int GetISCSIDriverInfo(ISCSI_R_INFO& info);

    // Every facade call holds it: a request reading the device's lists and a job rebuilding them
    // take turns, so no list changes under a reader.
    std::recursive_mutex mLock;
    StorageChildren<HxPortal> mPortals;
    StorageChildren<HxPortal> mDiscovery;
    StorageChildren<HxISCSISession> mSessions;
    unsigned mHandle = 0;
    unsigned mFunctionHandle = 0;
    QarnStringT<char> mId;
    QarnStringT<char> mMac;
    HX_ADAPTER_INFO_EX mAdapterInfo;
    bool mRefreshed = false;
    bool mDiscoveryEnumerated = false;
    ISCSI_PLATFORM_INFO mPlatform;
    struct SessionReads {
        std::string key;  // SessionKey when read
        bool hasRecord = false;
        std::string record;
        bool hasAddress = false;
        std::string address;
    };
    std::map<uint64_t, SessionReads> mSessionReads;  // by session number, the sessions last listed
    uint64_t mSessionsReadIn = 0;   // the reading call whose listing the sessions are (0: none)
    uint64_t mDiscoveryReadIn = 0;  // the same for the discovery portals
    std::map<QarnStringT<char>, QarnStringT<char>> mAddrIface;
    std::map<QarnStringT<char>, QarnStringT<char>> mIfaceAddr;
    std::vector<uint8_t> mBoot;
    ISCSI_NEGOTIATION_R_INFO mNegotiation;
};
