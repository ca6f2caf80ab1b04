#include "provider/model/storage/host_iscsi_targets.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "provider/model/system/HxUtility.h"
#include "provider/core/support/QarnLogLine.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/model/parsers/sg3_output.h"
#include "provider/model/storage/storage_tool.h"
#include "src/common/iscsiadm/node_records.h"
#include "src/common/iscsiadm/sendtargets_add.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "src/common/text/iscsiadm_complaints.h"

namespace {

constexpr unsigned char kTypeDir = 4, kTypeFile = 8;

bool Succeeded(const hxmodel::ToolRun& run) {
    return run.started && !hxmodel::IsIscsiadmFailure(run.status, run.output);
}

// iscsiadm's exit status for a caller that asked for it: -1 when it did not run or end; a
// complaint after a zero exit is iscsiadm's generic error (1).
void TellStatus(const hxmodel::ToolRun& run, int* iscsiadmStatus) {
    if (iscsiadmStatus) *iscsiadmStatus = !run.started ? -1 : run.status != 0 ? run.status : 1;
}

// The lines of a node listing that hold `key`: one per record of the target (every portal and
// iface), so the offload record need not be the first.
bool NodeLines(const std::string& output, const char* key, std::string& lines) {
    lines = hxmodel::FilterLines(output, key);
    return !lines.empty();
}

// The value of the last of those lines, "#" comment dropped, trimmed.
bool LastValue(const std::string& lines, std::string& value) {
    const auto end = lines.find_last_not_of("\r\n");
    const auto start = end == std::string::npos ? 0 : lines.find_last_of('\n', end);
    const std::string last = lines.substr(start == std::string::npos ? 0 : start + 1);
    return hxmodel::ValueAfterLast(last, '=', value) && !value.empty();
}

// The records of a listing that iscsiadm did read. A record it refused (one grown past any real
// record's size, say) is said in the provider's log with iscsiadm's reason, and leaves the
// target's other records standing: the whole target is not dropped for one bad file.
void ReadableRecords(const std::string& target, hxmodel::ToolRun& run) {
    const std::vector<std::string> refused = qvu::IscsiadmComplaints(run.output);
    if (refused.empty()) return;
    for (const std::string& line : refused) {
        // Said of another target's record while iscsiadm looked for this one's: that target's
        // own listing logs it.
        const std::string named = qvu::RecordNamedIn(line).target;
        if (named.empty() || named == target)
            qarnlog::Line("iSCSI target %s: a node record was not read: %s", target.c_str(), line.c_str());
    }
    run.output = qvu::WithoutIscsiadmComplaints(run.output);
}

// Two address texts name the same address (IPv6 in any spelling, or the same IPv4 address).
bool SameAddress(const std::string& a, const std::string& b) {
    uint8_t a6[16], b6[16];
    if (IPv6StrToNum(a.c_str(), a6)) return IPv6StrToNum(b.c_str(), b6) && std::memcmp(a6, b6, sizeof a6) == 0;
    uint32_t a4 = 0, b4 = 0;
    return IPv4StrToNum(a.c_str(), a4) && IPv4StrToNum(b.c_str(), b4) && a4 == b4;
}

// Whether open-iscsi logs the record in at start ("--loginall=automatic"): it takes a record whose
// node or connection start mode is automatic.
bool StartsAtBoot(const QarnStringT<char>& path) {
    for (const char* key : {"node.startup", "node.conn[0].startup"}) {
        char value[513];
        if (HxUtility::read_key_value(path, key, value, sizeof value, "=") == 1 && strcasecmp(value, "automatic") == 0)
            return true;
    }
    return false;
}

}  // namespace

// Whether open-iscsi lists a session to the target. A listing that cannot be read counts as one:
// the answer guards the deletion of the target's records.
bool HostISCSITargets::HasSession(const std::string& name) const {
    const auto run = hxmodel::RunTool({"iscsiadm", "-m", "session"});
    if (hxmodel::IsIscsiadmNothingFound(run.status, run.output)) return false;
    std::vector<hxmodel::IscsiSessionLine> sessions;
    if (!Succeeded(run) || hxmodel::ParseSessionList(run.output, sessions) != 0) return true;
    for (const auto& s : sessions)
        if (s.TargetName == name) return true;
    return false;
}

// Whether a record of the target was found through a send-targets portal that open-iscsi still
// keeps: any of its records, in either layout.
bool HostISCSITargets::HasDiscoveryPortal(const std::string& name) const {
    std::list<QarnStringT<char>> portals;
    HxUtility::EnumerateDirectories(mPlatform.SendTargetsDir, kTypeDir, portals);
    if (portals.empty()) return false;
    for (const auto& r : qvu::noderecords::TargetRecords(qvu::SysPath(mPlatform.NodesDir.str()), name)) {
        const QarnStringT<char> record((mPlatform.NodesDir.str() + "/" + r.file).c_str());
        char type[513] = {}, address[513] = {}, port[513] = {};
        if (HxUtility::read_key_value(record, "node.discovery_type", type, sizeof type, "=") != 1 ||
            std::strcmp(type, "send_targets") != 0 ||
            HxUtility::read_key_value(record, "node.discovery_address", address, sizeof address, "=") != 1 ||
            HxUtility::read_key_value(record, "node.discovery_port", port, sizeof port, "=") != 1)
            continue;
        for (const auto& p : portals) {
            QarnStringT<char> listedAddress;
            unsigned short listedPort = 0;
            if (HxUtility::GetPortalIPAndPort(p, listedAddress, listedPort) &&
                std::to_string(listedPort) == hxmodel::TrimSpaces(port) &&
                SameAddress(listedAddress.str(), hxmodel::TrimSpaces(address)))
                return true;
        }
    }
    return false;
}

// The first offload iface in name order, a port's first iface ("vyx2i.<mac>_0") before any other:
// qvucli lists a port's targets from the records of that iface, so a node made here is one it
// shows. The directory's own order is the file system's and differs from host to host.
bool HostISCSITargets::OffloadIface(QarnStringT<char>& iface) const {
    std::list<QarnStringT<char>> files;
    if (HxUtility::EnumerateDirectories(mPlatform.IfacesDir, "vyx2i", kTypeFile, files) != 0 || files.empty()) return false;
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.str());
    std::sort(names.begin(), names.end());
    const auto first = std::find_if(names.begin(), names.end(), [](const std::string& n) {
        return n.size() > 2 && n.compare(n.size() - 2, 2, "_0") == 0;
    });
    iface = (first != names.end() ? *first : names.front()).c_str();
    return true;
}

// A later enumeration finds the same records again; each persistent login is kept once.
static void AddPersistencyOnce(HxISCSITarget* target, const char* iface, const char* address, unsigned short port) {
    uint32_t v4 = 0;
    uint8_t v6[16] = {};
    if (!IPv6StrToNum(address, v6) && !IPv4StrToNum(address, v4)) return;
    for (unsigned short i = 0; i < target->GetPersistentLoginCount(); ++i) {
        ISCSI_PERSISTENT_LOGIN_INFO p;
        if (target->GetPersistentLogin(i, p) == 0 && p.Iface == iface && p.Port == port && p.IPv4Address == v4 &&
            std::memcmp(p.IPv6Address, v6, 16) == 0)
            return;
    }
    target->AddPersistency(iface, address, port);
}

// Every record of the target counts, a record file beside folders of records included: a portal
// that only a static login's record names is the target's all the same, and its start mode is one
// that a removal of the persistent logins turns off.
void HostISCSITargets::ReadPortals(HxISCSITarget* target, const QarnStringT<char>& name) {
    for (const auto& r : qvu::noderecords::TargetRecords(qvu::SysPath(mPlatform.NodesDir.str()), name.str())) {
        const char* address = r.portal.address.c_str();
        if (target->AddPortal(address, r.portal.port) != 0) continue;
        const QarnStringT<char> path((mPlatform.NodesDir.str() + "/" + r.file).c_str());
        if (StartsAtBoot(path)) AddPersistencyOnce(target, r.iface.c_str(), address, r.portal.port);
    }
}

// One record listing of a target: its records' transports and the discovery of the last.
bool HostISCSITargets::ReadTargetKeys(const std::string& name, NodeKeys& keys) const {
    auto run = hxmodel::RunTool({"iscsiadm", "-m", "node", "-T", name});
    ReadableRecords(name, run);
    std::string discoveries;
    if (!Succeeded(run) || !NodeLines(run.output, "iface.transport_name", keys.transports)) return false;
    return NodeLines(run.output, "node.discovery_type", discoveries) && LastValue(discoveries, keys.discovery);
}

// Every record of the database in one listing, by target: what each target's own listing would
// answer, for one program however many targets there are. False when the listing failed as a
// whole (the targets are then listed one by one).
bool HostISCSITargets::ReadAllTargetKeys(std::map<std::string, NodeKeys>& keys) const {
    auto run = hxmodel::RunTool({"iscsiadm", "-m", "node", "-o", "show"});
    for (const std::string& line : qvu::IscsiadmComplaints(run.output)) {
        const std::string named = qvu::RecordNamedIn(line).target;
        qarnlog::Line("iSCSI target %s: a node record was not read: %s", named.empty() ? "?" : named.c_str(),
                      line.c_str());
    }
    run.output = qvu::WithoutIscsiadmComplaints(run.output);
    if (!Succeeded(run)) return false;
    keys = hxmodel::ParseNodeRecordKeys(run.output);
    return true;
}

int HostISCSITargets::EnumISCSITargets() {
    hxmodel::MissingProgramScope watch;
    const int rc = ReadTargets();
    // A host without iscsiadm has listed nothing: the next ask reads again, and is told so too.
    if (watch.Missed()) mEnumerated = false;
    return rc;
}

int HostISCSITargets::ReadTargets() {
    mStale = false;
    if (mClearDue.exchange(false)) ClearISCSITargetList();
    mEnumerated = true;
    std::list<QarnStringT<char>> names;
    const int listed = HxUtility::EnumerateDirectories(mPlatform.NodesDir, kTypeDir, names);
    // No node database yet (open-iscsi never wrote a record) is an empty one.
    if (listed == ENOENT) return 0;
    if (listed != 0) {
        QarnDebug::Print(4, "EnumerateDirectories() call in HxHostImp::EnumISCSITargets() failed\n");
        return 1;
    }
    // Targets not yet in the list are read from one listing of all records when there are
    // several, so that a rebuild costs one program rather than one per target; the list is looked
    // up by name, not walked once per record.
    std::map<std::string, HxISCSITarget*> known;
    for (HxISCSITarget* t : mTargets.Items()) known.emplace(t->GetId(), t);
    std::size_t unknown = 0;
    for (const auto& name : names) unknown += hxmodel::IsValidTargetName(name.str()) && !known.count(name.str());
    std::map<std::string, NodeKeys> all;
    const bool fromListing = unknown > 1 && ReadAllTargetKeys(all);
    for (const auto& name : names) {
        // Names from the node database reach iscsiadm only when they are target names.
        if (!hxmodel::IsValidTargetName(name.str())) continue;
        HxISCSITarget* target = nullptr;
        if (const auto found = known.find(name.str()); found != known.end()) {
            target = found->second;
        } else {
            NodeKeys keys;
            if (fromListing) {
                const auto found = all.find(name.str());
                if (found == all.end() || found->second.discovery.empty()) continue;
                keys = found->second;
            } else if (!ReadTargetKeys(name.str(), keys)) {
                continue;
            }
            if (!(target = AddTarget(name.str(), keys))) continue;
        }
        ReadPortals(target, name);
    }
    return 0;
}

// Only offload targets are the model's: a target with no record on an offload iface is not.
HxISCSITarget* HostISCSITargets::AddTarget(const std::string& name, const NodeKeys& keys) {
    if (keys.transports.find("vyx2i") == std::string::npos) return nullptr;
    const eTargetType origin = keys.discovery == "send_targets" ? TARGET_SEND_TARGETS
                               : keys.discovery == "static"     ? TARGET_STATIC
                                                                : TARGET_OTHER_DISCOVERY;
    auto* target = new HxISCSITarget(name.c_str(), origin);
    target->refresh(0xFFFFFFFF);
    mTargets.Add(target);
    return target;
}

// As a reading of every record would find this one target: a list to be built afresh is emptied
// first (what the reading would do first), a target it keeps is kept, and its portals are read.
// The list stays due, so that the next use of the whole list reads every other target, keeping
// this one as a reading keeps any target it already holds.
void HostISCSITargets::ReadOneTarget(const std::string& name) {
    if (mClearDue.exchange(false)) ClearISCSITargetList();
    VyxAutoRefCountObjPtr<HxISCSITarget> held;
    HxISCSITarget* target = mTargets.Find(name.c_str(), held) == 0 ? held.get() : nullptr;
    NodeKeys keys;
    if (!target && (!ReadTargetKeys(name, keys) || !(target = AddTarget(name, keys)))) return;
    ReadPortals(target, QarnStringT<char>(name.c_str()));
}

// A lookup by an id while the list is due to be read again reads only the records of the target
// the id names (its folder, the target of a LUN id's), not every record: beside a large database
// that reading was the whole cost of a lookup, of a refused add or of a removal. An id that no
// folder names is answered from the list as it is, or as unknown when the list is to be built
// afresh (a reading that starts afresh would find no target for it; false then).
bool HostISCSITargets::ReadForLookup(const std::string& id, bool enumerate) {
    if (!mStale && (!enumerate || mEnumerated)) return true;
    std::string folder;
    if (!NodeFolderFor(id, folder)) return !(mStale && mClearDue);
    ReadOneTarget(folder);
    return true;
}

void HostISCSITargets::MarkStale(bool clear) {
    if (clear) mClearDue = true;
    mStale = true;
}

void HostISCSITargets::EnumerateIfDue(bool enumerate) {
    // After a refresh every user of the list finds it read again, as when the refresh read it.
    if (mStale || (enumerate && !mEnumerated)) EnumISCSITargets();
}

int HostISCSITargets::ClearISCSITargetList() {
    mTargets.Clear();
    return 0;
}

int HostISCSITargets::RefreshISCSITargets() {
    ClearISCSITargetList();
    EnumISCSITargets();
    return static_cast<int>(mTargets.Count());
}

unsigned HostISCSITargets::GetISCSITargetsCount(bool enumerate) {
    EnumerateIfDue(enumerate);
    return mTargets.Count();
}

// Every target a reading of the records finds has a folder of its name in the node database, and
// a LUN id is its target's name, "_" and the LUN number: `folder` is the name of the folder found.
bool HostISCSITargets::NodeFolderFor(const std::string& id, std::string& folder) const {
    auto found = [&](const std::string& name) {
        if (!hxmodel::IsValidTargetName(name)) return false;
        QarnStringT<char> dir;
        dir.Format("%s/%s", mPlatform.NodesDir.c_str(), name.c_str());
        if (!HxUtility::is_path_dir(dir)) return false;
        folder = name;
        return true;
    };
    if (found(id)) return true;
    const size_t at = id.rfind('_');
    return at != std::string::npos && at > 0 && at + 1 < id.size() &&
           id.find_first_not_of("0123456789", at + 1) == std::string::npos && found(id.substr(0, at));
}

int HostISCSITargets::GetISCSITarget(const char* id, VyxAutoRefCountObjPtr<HxISCSITarget>& holder, bool enumerate) {
    if (!id || !ReadForLookup(id, enumerate)) return 1;
    for (HxISCSITarget* t : mTargets.Items()) {
        VyxAutoRefCountObjPtr<HxISCSILun> lun;
        if (std::strcmp(t->GetId(), id) == 0 || t->GetLun(id, lun) == 0) {
            holder = t;
            return 0;
        }
    }
    return 1;
}

int HostISCSITargets::GetISCSITarget(unsigned short index, VyxAutoRefCountObjPtr<HxISCSITarget>& holder,
                                     bool enumerate) {
    EnumerateIfDue(enumerate);
    return mTargets.At(index, holder);
}

int HostISCSITargets::GetHeldTarget(const char* name, VyxAutoRefCountObjPtr<HxISCSITarget>& holder) const {
    return mTargets.Find(name, holder);
}

int HostISCSITargets::HeldTargets(std::vector<VyxAutoRefCountObjPtr<HxISCSITarget>>& held, bool enumerate) {
    EnumerateIfDue(enumerate);
    held = mTargets.Held();
    return 0;
}

int HostISCSITargets::RemoveTarget(const char* id) {
    EnumerateIfDue(false);
    VyxAutoRefCountObjPtr<HxISCSITarget> target;
    if (mTargets.Find(id, target) != 0) return 1;
    HxISCSITarget* t = target.get();
    target = nullptr;
    mTargets.Remove(t);
    return 0;
}

int HostISCSITargets::AddISCSIStaticTarget(const char* name, const PORTAL_R_INFO* portals, unsigned count,
                                           HxISCSITarget*& target, const char* iface) {
    target = nullptr;
    if (count == 0 || !name || !portals) return 1;
    if (!hxmodel::IsValidTargetName(name)) return 1;
    QarnStringT<char> ifaceName;
    if (iface && *iface)
        ifaceName = iface;
    else if (!OffloadIface(ifaceName))
        return 1;
    if (!hxmodel::IsValidIfaceName(ifaceName.str())) return 1;
    auto* t = new HxISCSITarget(name, TARGET_STATIC);
    t->refresh(0xFFFFFFFF);
    for (unsigned i = 0; i < count; ++i) {
        const std::string address = PortalAddressText(portals[i]);
        const auto port = static_cast<uint16_t>(portals[i].Port);
        if (t->AddPortal(address.c_str(), port) != 0) {
            delete t;
            return 1;
        }
        const auto run = hxmodel::RunTool({"iscsiadm", "-m", "node", "-o", "new", "-I", ifaceName.str(), "-T", name,
                                           "-p", hxmodel::FormatPortal(address, port) + ",1"});
        if (!Succeeded(run)) {
            QarnDebug::Print(4, "HxHostImp::AddISCSIStaticTarget() node creation failed: %s\n", run.output.c_str());
            delete t;
            return 1;
        }
    }
    mTargets.Add(t);
    target = t;
    return 0;
}

int HostISCSITargets::ReadTargetAgain(const std::string& name) {
    // A list to be built afresh, or never read, gets every record at its next use anyway.
    if (mClearDue || !mEnumerated || !hxmodel::IsValidTargetName(name)) return 0;
    VyxAutoRefCountObjPtr<HxISCSITarget> held;
    if (mTargets.Find(name.c_str(), held) == 0) {
        HxISCSITarget* old = held.get();
        held = nullptr;
        mTargets.Remove(old);
    }
    std::string folder;
    if (!NodeFolderFor(name, folder) || folder != name) return 0;  // its records are gone
    NodeKeys keys;
    if (!ReadTargetKeys(name, keys)) return 1;
    if (HxISCSITarget* target = AddTarget(name, keys)) ReadPortals(target, QarnStringT<char>(name.c_str()));
    return 0;
}

// Success is the exit status and the "iscsiadm:" rule, not silence.
int HostISCSITargets::RemoveISCSIStaticTarget(const QarnStringT<char>& name) {
    if (!hxmodel::IsValidTargetName(name.str()) || !ReadForLookup(name.str(), false)) return 1;
    for (HxISCSITarget* t : mTargets.Items()) {
        ISCSI_TARGET_R_INFO info;
        if (t->GetISCSITargetInfo(info) != 0) return 1;
        if (info.Name != name) continue;
        // The target's lists hold what the devices bound to this object; a rebuilt list starts
        // empty, so open-iscsi's own sessions and discovery records are asked as well.
        if (t->GetDiscoveryPortalsCount() != 0 || t->GetISCSISessionsCount() != 0 || HasSession(name.str()) ||
            HasDiscoveryPortal(name.str()))
            return 1;
        const auto run = hxmodel::RunTool({"iscsiadm", "-m", "node", "-o", "delete", "-T", name.str()});
        if (!Succeeded(run)) {
            QarnDebug::Print(4, "HxHostImp::RemoveISCSIStaticTarget() %s\n", run.output.c_str());
            return 1;
        }
        mTargets.Remove(t);
        return 0;
    }
    return 1;
}

namespace {

constexpr uint16_t kIsnsPort = 3205;

// An iSNS server as it is given and listed: its address, with the port only where it is not
// iSNS's own; answers the portal open-iscsi's record is kept under.
bool IsnsPortal(const std::string& server, std::string& portal) {
    std::string address;
    uint16_t port = kIsnsPort;
    if (!IsIPv4Addr(server.c_str()) && !IsIPv6Addr(server.c_str()) &&
        !hxmodel::ParsePortalText(server, address, port))
        return false;
    portal = hxmodel::FormatPortal(address.empty() ? server : address, port);
    return true;
}

// iscsiadm as the shared discovery steps run it: a failure that is no question is traced as the
// iSNS add's, with what iscsiadm said.
qvu::sendtargets::Answer AskForIsnsAdd(const std::vector<std::string>& words) {
    std::vector<std::string> argv{"iscsiadm"};
    argv.insert(argv.end(), words.begin(), words.end());
    const auto run = hxmodel::RunTool(argv);
    const bool ok = Succeeded(run);
    const bool question = std::find(words.begin(), words.end(), "show") != words.end() ||
                          std::find(words.begin(), words.end(), "-P") != words.end();
    if (!ok && !question)
        QarnDebug::Print(4, "HxHostImp::ISNSServerAdd() %s: %s\n", hxmodel::TraceText(argv).c_str(), run.output.c_str());
    return {ok, run.started ? run.status : -1, run.output};
}

void TellStatus(const qvu::sendtargets::Answer& failed, int* iscsiadmStatus) {
    if (iscsiadmStatus) *iscsiadmStatus = failed.status < 0 ? -1 : failed.status != 0 ? failed.status : 1;
}

}  // namespace

// The discovery of an iSNS server adds node records for what it announces and leaves every record
// that is there as it is: a discovery without an operation would rewrite the records it finds from
// the defaults (CHAP and start-up settings lost) and delete those no longer announced, logging
// their sessions out. So the announced targets get records on the offload iface only where they
// have none ("-o new"), the server's discovery record is made only when there is none, and a
// failed add takes back only what it made.
int HostISCSITargets::ISNSServerAdd(const QarnStringT<char>& address, int* iscsiadmStatus) {
    QarnStringT<char> distro = mPlatform.OsInfo.DistroName;
    distro.MakeUpper();
    const bool suse = std::strstr(distro.c_str(), "SUSE") != nullptr;
    if (suse && std::strncmp(mPlatform.OsInfo.Version.c_str(), "10.", 3) == 0) return 25;
    // The server must be an address; a name never reaches a command or the daemon's file.
    if (!IsIPv4Addr(address) && !IsIPv6Addr(address)) return 1;
    QarnStringT<char> iface;
    if (!OffloadIface(iface)) return 1;
    if (suse) {
        // There the server is the daemon's setting, which a discovery without a portal asks.
        QarnStringT<char> conf;
        conf.Format("%s/%s", mPlatform.ConfigDir.c_str(), mPlatform.ConfigFile.c_str());
        KEY_PAIR_INFO pair{"isns.address", address};
        if (HxUtility::write_key_value(conf, pair, "=", true, false) != 0) return 1;
        const auto found = AskForIsnsAdd({"-m", "discovery", "-t", "isns", "-I", iface.str(), "-o", "new"});
        if (found.ok) return 0;
        TellStatus(found, iscsiadmStatus);
        return 1;
    }
    std::string portal;
    if (!IsnsPortal(address.str(), portal)) return 1;
    qvu::sendtargets::AddRequest request;
    request.portal = portal, request.record = address.str() + "," + std::to_string(kIsnsPort);
    request.iface = iface.str(), request.kind = qvu::sendtargets::Kind::kIsns;
    request.usage = hxmodel::RunTool({"iscsiadm", "-h"}).output;
    const auto added = qvu::sendtargets::AddPortal(AskForIsnsAdd, request);
    if (added.outcome == qvu::sendtargets::Outcome::kFound) return 0;
    if (!added.left.empty()) hxmodel::NoteLeftBehind("the iSNS server add's undo failed: " + added.left);
    if (added.outcome == qvu::sendtargets::Outcome::kFailed) {
        TellStatus(added.failed, iscsiadmStatus);
        return 1;
    }
    // An iscsiadm without discovery records printed its usage: discover directly, adding new
    // node records alone.
    const auto found = AskForIsnsAdd({"-m", "discovery", "-t", "isns", "-I", iface.str(), "-p", portal, "-o", "new"});
    if (found.ok) return 0;
    TellStatus(found, iscsiadmStatus);
    return 1;
}

unsigned HostISCSITargets::GetISNSServerCount() {
    // open-iscsi's iSNS discovery records are the list, so what one run adds the next one sees.
    // No record at all fails the listing; that is an empty list.
    mISNSServers.clear();
    const auto run = hxmodel::RunTool({"iscsiadm", "-m", "discovery"});
    if (!run.started) return 0;
    static const std::string kVia = " via isns";
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos) end = run.output.size();
        const std::string line = hxmodel::TrimSpaces(run.output.substr(start, end - start));
        start = end + 1;
        if (line.size() <= kVia.size() || line.compare(line.size() - kVia.size(), kVia.size(), kVia) != 0) continue;
        std::string address;
        uint16_t port = 0;
        if (!hxmodel::ParsePortalText(line.substr(0, line.size() - kVia.size()), address, port)) continue;
        mISNSServers.emplace_back(port == kIsnsPort ? address : hxmodel::FormatPortal(address, port));
    }
    return static_cast<unsigned>(mISNSServers.size());
}

int HostISCSITargets::ISNSServerRemove(const QarnStringT<char>& server, int* iscsiadmStatus) {
    std::string portal;
    if (!IsnsPortal(server.str(), portal)) return 1;
    const auto run = hxmodel::RunTool({"iscsiadm", "-m", "discoverydb", "-t", "isns", "-p", portal, "-o", "delete"});
    if (Succeeded(run)) return 0;
    QarnDebug::Print(4, "HxHostImp::ISNSServerRemove() %s\n", run.output.c_str());
    TellStatus(run, iscsiadmStatus);
    return 1;
}

int HostISCSITargets::GetISNSServer(int index, QarnStringT<char>& address) const {
    if (index < 0 || static_cast<size_t>(index) >= mISNSServers.size()) return 1;
    address = mISNSServers[static_cast<size_t>(index)];
    return 0;
}

int HostISCSITargets::GetISCSIInitiatorName(QarnStringT<char>& name) const {
    if (mPlatform.ConfigDir.IsEmpty()) return 1;
    QarnStringT<char> path;
    path.Format("%s/%s", mPlatform.ConfigDir.c_str(), mPlatform.InitiatorNameFile.c_str());
    char value[513];
    if (HxUtility::read_key_value(path, "InitiatorName", value, sizeof value, "=") != 1) return 1;
    name = value;
    return 0;
}

int HostISCSITargets::SetISCSIInitiatorName(const QarnStringT<char>& name) const {
    // An iSCSI name on one line: nothing else may reach the file.
    if (!hxmodel::IsValidTargetName(name.str())) return 1;
    KEY_PAIR_INFO pair{"InitiatorName", name};
    return HxUtility::write_key_value("/etc/iscsi/initiatorname.iscsi", pair, "=", false, true) == 0 ? 0 : 1;
}
