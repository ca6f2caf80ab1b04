// Stand-in of open-iscsi's iscsiadm (2.1.8) for simulated hosts: node, iface and send-targets
// records under $QVU_SYSROOT, sessions in its simulated sysfs. It refuses to run without a
// simulated root, so it can never change the machine's own records.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/hxapi/src/file_util.h"
#include "sim/iscsi/host_listing.h"
#include "platform/hxapi/src/host_model.h"
#include "sim/iscsi/sim_iscsi.h"
#include "platform/hxapi/src/text_parse.h"

using namespace simiscsi;

namespace {

struct Args {
  std::string mode, target, portal, iface, op, name, value, type, sid, print;
  bool hasValue = false, login = false, logout = false, stats = false, rescan = false, help = false,
       discover = false, showSecrets = false;
  // Every -n NAME -v VALUE pair of an update, in order (open-iscsi takes several in one call).
  std::vector<std::pair<std::string, std::string>> pairs;
  // Every -o given, in order: a discovery takes several (`op` keeps the last).
  std::vector<std::string> ops;
};

// Applies the update pairs to a record: every name under `prefix`, no value with a line break;
// nothing changes when one of them is refused.
bool ApplyPairs(const Args& a, const std::string& prefix, Record& r, std::string& refused) {
  for (const auto& [name, value] : a.pairs) {
    if (name.rfind(prefix, 0) != 0 || value.find_first_of("\r\n") != std::string::npos) {
      refused = name;
      return false;
    }
  }
  for (const auto& [name, value] : a.pairs) r.Set(name, value);
  return !a.pairs.empty();
}

const char* const kUsage =
    "iscsiadm -m discoverydb [-hV] [-d debug_level] [-P printlevel] [-t type -p ip:port -I ifaceN ... [-Dl]] | "
    "[[-p ip:port -t type] [-o operation] [-n name] [-v value] [-lD]] \n"
    "iscsiadm -m discovery [-hV] [-d debug_level] [-P printlevel] [-t type -p ip:port -I ifaceN ... [-l]] | "
    "[[-p ip:port] [-l | -D]] [-W]\n"
    "iscsiadm -m node [-hV] [-d debug_level] [-P printlevel] [-L all,manual,automatic,onboot] [-W] [-U all,manual,"
    "automatic,onboot] [-S] [[-T targetname -p ip:port -I ifaceN] [-l | -u | -R | -s]] [[-o  operation ] [-n name] "
    "[-v value]]\n"
    "iscsiadm -m session [-hV] [-d debug_level] [-P  printlevel] [-r sessionid | sysfsdir [-R | -u | -s] [-o operation] "
    "[-n name] [-v value]]\n"
    "iscsiadm -m iface [-hV] [-d debug_level] [-P printlevel] [-I ifacename | -H hostno|MAC] [[-o  operation ] "
    "[-n name] [-v value]] [-C ping [-a ip] [-b packetsize] [-c count] [-i interval]]\n"
    "iscsiadm -m host [-P printlevel] [-H hostno|MAC] [[-C chap [-x chap_tbl_idx]] | [-C flashnode [-A portal_type] "
    "[-x flashnode_idx]] | [-C stats]] [[-o operation] [-n name] [-v value]] \n";

int Fail(int code, const std::string& text) {
  std::fprintf(stderr, "iscsiadm: %s\n", text.c_str());
  return code;
}

bool ParseArgs(int argc, char** argv, Args& a) {
  static const std::map<std::string, std::string Args::*> kValued = {
      {"-m", &Args::mode},   {"--mode", &Args::mode},       {"-T", &Args::target}, {"--targetname", &Args::target},
      {"-p", &Args::portal}, {"--portal", &Args::portal},   {"-I", &Args::iface},  {"--interface", &Args::iface},
      {"-o", &Args::op},     {"--op", &Args::op},           {"-n", &Args::name},   {"--name", &Args::name},
      {"-v", &Args::value},  {"--value", &Args::value},     {"-t", &Args::type},   {"--type", &Args::type},
      {"-r", &Args::sid},    {"--sid", &Args::sid},         {"-P", &Args::print},  {"--print", &Args::print},
  };
  static const std::map<std::string, bool Args::*> kFlags = {
      {"-l", &Args::login},  {"--login", &Args::login},   {"-u", &Args::logout}, {"--logout", &Args::logout},
      {"-s", &Args::stats},  {"--stats", &Args::stats},   {"-R", &Args::rescan}, {"--rescan", &Args::rescan},
      {"-h", &Args::help},   {"--help", &Args::help},     {"-D", &Args::discover}, {"--discover", &Args::discover},
      {"-S", &Args::showSecrets}, {"--show", &Args::showSecrets},
  };
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i], inlineValue;
    bool hasInline = false;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      inlineValue = arg.substr(arg.find('=') + 1);
      arg.resize(arg.find('='));
      hasInline = true;
    } else if (arg.size() > 2 && arg[0] == '-' && arg[1] != '-' && kValued.count(arg.substr(0, 2))) {
      inlineValue = arg.substr(2);  // "-P1", "-r2"
      arg.resize(2);
      hasInline = true;
    }
    if (auto v = kValued.find(arg); v != kValued.end()) {
      if (!hasInline && i + 1 >= argc) return false;
      a.*(v->second) = hasInline ? inlineValue : argv[++i];
      if (v->second == &Args::name) a.pairs.emplace_back(a.name, "");
      if (v->second == &Args::op) a.ops.push_back(a.op);
      if (v->second == &Args::value) {
        a.hasValue = true;
        if (!a.pairs.empty()) a.pairs.back().second = a.value;
      }
    } else if (auto f = kFlags.find(arg); f != kFlags.end()) {
      a.*(f->second) = true;
    } else {
      return false;
    }
  }
  return true;
}

bool Secret(const std::string& key) { return key.find("password") != std::string::npos; }

// Secrets show as "********" unless -S asked to see them.
void PrintRecord(const Record& r, bool showSecrets = false) {
  std::printf("# BEGIN RECORD 2.1.8\n");
  for (const auto& [k, v] : r.items)
    std::printf("%s = %s\n", k.c_str(), v.empty() ? "<empty>" : Secret(k) && !showSecrets ? "********" : v.c_str());
  std::printf("# END RECORD\n");
}

// A node record as 2.1.8 shows it: every key, empty ones included.
Record FullNode(const Node& n) {
  const Record& stored = n.record;
  Record iface;
  for (const auto& [k, v] : stored.items)
    if (k.rfind("iface.", 0) == 0) iface.Set(k, v);
  Record full = NewNodeRecord(n.target, n.portal, iface, "static");
  for (const auto& [k, v] : stored.items) full.Set(k, v);
  return full;
}

bool ReadIface(const Layout& l, const std::string& name, Record& r) {
  if (name == "default" || name.empty()) {
    r = Record{{{"iface.iscsi_ifacename", "default"}, {"iface.transport_name", "tcp"}}};
    return true;
  }
  if (name.find('/') != std::string::npos || name == "." || name == "..") return false;
  return ReadRecord(l.ifaces / name, r);
}

std::string Or(const std::optional<std::string>& v) { return v && !v->empty() ? *v : "<empty>"; }

std::vector<Node> Matching(const Layout& l, const Args& a) {
  std::vector<Node> out;
  Portal want;
  const bool byPortal = !a.portal.empty() && ParsePortal(a.portal, want);
  // A named target's folder is the only one read.
  for (auto& n : a.target.empty() ? ListNodes(l) : ListNodes(l, a.target)) {
    if (byPortal && (n.portal.address != want.address || n.portal.port != want.port)) continue;
    if (!a.iface.empty() && n.iface != a.iface) continue;
    out.push_back(n);
  }
  return out;
}

std::string Bracket(const Portal& p) { return p.address + "," + std::to_string(p.port); }

std::string LoginName(const Node& n) {
  return "[iface: " + n.iface + ", target: " + n.target + ", portal: " + Bracket(n.portal) + "]";
}

std::string SessionName(const Session& s) {
  return "[sid: " + std::to_string(s.sid) + ", target: " + s.target + ", portal: " + Bracket(s.portal) + "]";
}

int Login(const hxsim::Host& host, const Layout& l, const std::vector<Node>& nodes, bool multiple = false) {
  int rc = kOk;
  for (const auto& n : nodes) {
    // A node that already has its session is refused before any login starts.
    if (!multiple && HasSession(l.root, n)) {
      std::fprintf(stderr, "iscsiadm: %s: 1 session requested, but 1 already present.\n", n.iface.c_str());
      rc = kErrSessExists;
      continue;
    }
    std::printf("Logging in to %s%s\n", LoginName(n).c_str(), multiple ? " (multiple)" : "");
    std::string error;
    const int r = simiscsi::Login(host, l, n, error, multiple);
    if (r != kOk) {
      std::fprintf(stderr, "iscsiadm: Could not login to %s.\n", LoginName(n).c_str());
      std::fprintf(stderr, "iscsiadm: initiator reported error (%s)\n", error.c_str());
      rc = r;
    } else {
      std::printf("Login to %s successful.\n", LoginName(n).c_str());
    }
  }
  if (rc != kOk) std::fprintf(stderr, "iscsiadm: Could not log into all portals\n");
  return rc;
}

int Logout(const fs::path& root, const std::vector<Session>& sessions) {
  for (const auto& s : sessions) std::printf("Logging out of session %s\n", SessionName(s).c_str());
  for (const auto& s : sessions) {
    simiscsi::Logout(root, s);
    std::printf("Logout of %s successful.\n", SessionName(s).c_str());
  }
  return kOk;
}

// Deletes node records as open-iscsi does: a session running through a record is logged out
// first, then the record goes, with its empty folders and the send-targets links to it.
void DeleteNodes(const Layout& l, const std::vector<Node>& nodes) {
  const auto sessions = ListSessions(l.root);
  std::error_code ec;
  std::vector<fs::path> discoveryDirs;
  for (const auto& e : fs::directory_iterator(l.sendTargets, ec))
    if (e.is_directory(ec)) discoveryDirs.push_back(e.path());
  for (const auto& n : nodes) {
    std::vector<Session> inUse;
    for (const auto& s : sessions)
      if (IsSessionOf(s, n)) inUse.push_back(s);
    if (!inUse.empty()) Logout(l.root, inUse);
    fs::remove(n.path, ec);
    if (fs::is_empty(n.path.parent_path(), ec) && n.path.parent_path() != l.nodes / n.target)
      fs::remove(n.path.parent_path(), ec);
    if (fs::is_empty(l.nodes / n.target, ec)) fs::remove(l.nodes / n.target, ec);
    const std::string link = n.target + "," + n.portal.DirName() + "," + n.iface;
    for (const auto& dir : discoveryDirs) fs::remove(dir / link, ec);
  }
}

void PrintStats(const Session& s);

// The records of a portal's folder before the record files, in listing order otherwise: the order
// in which 2.1.8 came to them on the hosts its layouts were read from.
std::vector<Node> TaggedFirst(std::vector<Node> nodes) {
  std::stable_partition(nodes.begin(), nodes.end(), [](const Node& n) { return n.portal.tpgt != kNoTag; });
  return nodes;
}

// 2.1.8's walk of the records fails on a record file it listed that a write of the same walk took.
int LostRecordFile(const Layout& l, const fs::path& file) {
  Fail(kErrIdbm, "iface iter could not stat /" + file.lexically_relative(l.root).string() + ".");
  return Fail(kErrIdbm, "Could not execute operation on all records: encountered iSCSI database failure");
}

int NodeMode(const hxsim::Host& host, const Layout& l, const Args& a) {
  if (a.op == "new") {
    Portal p;
    if (a.target.empty() || !ParsePortal(a.portal, p)) return Fail(kErrInval, "Invalid portal or target name");
    if (a.target.find('/') != std::string::npos) return Fail(kErrInval, "Invalid target name");
    const std::string ifaceName = a.iface.empty() ? "default" : a.iface;
    Record iface;
    if (!ReadIface(l, ifaceName, iface)) return Fail(kErrNoObjsFound, "Could not read iface info for " + ifaceName);
    // Without a portal group tag the record is the portal's file, as 2.1.8 writes it.
    if (a.portal.find(',') == std::string::npos) p.tpgt = kNoTag;
    WriteNode(l, a.target, p, ifaceName, NewNodeRecord(a.target, p, iface, "static"));
    std::printf("New iSCSI node [%s:[hw=%s,ip=%s,net_if=%s,iscsi_if=%s] %s,%u,%d %s] added\n",
                iface.Get("iface.transport_name").value_or("tcp").c_str(),
                iface.Get("iface.hwaddress").value_or("").c_str(),
                iface.Get("iface.ipaddress").value_or("").c_str(),
                iface.Get("iface.net_ifacename").value_or("").c_str(), ifaceName.c_str(), p.address.c_str(),
                p.port, static_cast<int>(p.tpgt), a.target.c_str());
    return kOk;
  }
  const auto nodes = Matching(l, a);
  if (nodes.empty()) return Fail(kErrNoObjsFound, "No records found");
  if (a.login) return Login(host, l, nodes);
  if (a.logout || a.stats) {
    std::vector<Session> hit;
    for (const auto& s : ListSessions(l.root))
      for (const auto& n : nodes)
        if (IsSessionOf(s, n)) hit.push_back(s);
    if (hit.empty()) return Fail(kErrNoObjsFound, a.logout ? "No matching sessions found" : "No active sessions.");
    if (a.logout) return Logout(l.root, hit);
    for (const auto& s : hit) PrintStats(s);
    return kOk;
  }
  if (a.op == "update") {
    std::string refused = a.name;
    Record check;
    if (!a.hasValue || !ApplyPairs(a, "node.", check, refused))
      return Fail(kErrInval, "Cannot modify " + refused + ". Invalid param name.");
    fs::path lost;
    for (const auto& n : TaggedFirst(nodes)) {
      Record r;
      if (!ReadRecord(n.path, r)) continue;  // removed meanwhile: not written again
      ApplyPairs(a, "node.", r, refused);
      if (n.portal.tpgt == kNoTag) {
        WriteRecord(n.path, r);
        continue;
      }
      // Written with its tag, a record takes the portal's record file away (2.1.8 moves an
      // untagged record into the new layout so, whatever iface the file named).
      const fs::path file = PortalRecordFile(l, n.target, n.portal);
      if (fs::is_regular_file(file)) lost = file;
      WriteNode(l, n.target, n.portal, n.iface, r);
    }
    return lost.empty() ? kOk : LostRecordFile(l, lost);
  }
  if (a.op == "delete") {
    // Deleting a record of a portal's folder where the portal also has a record file takes the
    // file (2.1.8 looks for the older layout first), and the walk ends there.
    std::vector<Node> deleted;
    for (const auto& n : TaggedFirst(nodes)) {
      const fs::path file = PortalRecordFile(l, n.target, n.portal);
      if (n.portal.tpgt != kNoTag && fs::is_regular_file(file)) {
        DeleteNodes(l, deleted);
        std::error_code ec;
        fs::remove(file, ec);
        return LostRecordFile(l, file);
      }
      deleted.push_back(n);
    }
    DeleteNodes(l, deleted);
    return kOk;
  }
  if (!a.op.empty() && a.op != "show") return Fail(kErrInval, "Invalid operation " + a.op);
  if (a.target.empty() && a.portal.empty() && a.iface.empty() && a.op.empty()) {
    for (const auto& n : nodes)
      std::printf("%s,%u %s\n", n.portal.Text().c_str(), static_cast<uint32_t>(n.portal.tpgt), n.target.c_str());
    return kOk;
  }
  for (const auto& n : nodes) PrintRecord(FullNode(n), a.showSecrets);
  return kOk;
}

int IfaceMode(const Layout& l, const Args& a) {
  if (a.iface.empty()) {
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(l.ifaces, ec))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      Record r;
      if (!ReadRecord(l.ifaces / n, r)) continue;
      std::printf("%s %s,%s,%s,%s,%s\n", n.c_str(), Or(r.Get("iface.transport_name")).c_str(),
                  Or(r.Get("iface.hwaddress")).c_str(), Or(r.Get("iface.ipaddress")).c_str(),
                  Or(r.Get("iface.net_ifacename")).c_str(), Or(r.Get("iface.initiatorname")).c_str());
    }
    std::printf("default tcp,<empty>,<empty>,<empty>,<empty>\n");
    std::printf("iser iser,<empty>,<empty>,<empty>,<empty>\n");
    return kOk;
  }
  Record r;
  const bool exists = ReadIface(l, a.iface, r);
  if (a.op == "new") {
    if (a.iface.find('/') != std::string::npos || a.iface == "." || a.iface == "..")
      return Fail(kErrInval, "Invalid iface name");
    if (exists) return Fail(kErrInval, "Could not create new interface " + a.iface + ".");
    WriteRecord(l.ifaces / a.iface, Record{{{"iface.iscsi_ifacename", a.iface}, {"iface.transport_name", "tcp"}}});
    std::printf("New interface %s added\n", a.iface.c_str());
    return kOk;
  }
  if (!exists) return Fail(kErrNoObjsFound, "Could not read iface " + a.iface + " (6)");
  if (a.op == "update") {
    std::string refused = a.name;
    // Which keys the iface takes is the family of the address it holds when asked. 2.1.8 says
    // it refuses such a key, changes nothing, and still exits 0.
    for (const auto& pair : a.pairs)
      if (IsIfaceKeyOfOtherFamily(r, pair.first)) {
        Fail(kErrInval, "Cannot modify " + pair.first + ". Invalid param name.");
        return Fail(kOk, "Could not update iface " + a.iface + ": invalid parameter");
      }
    if (!ApplyPairs(a, "iface.", r, refused)) return Fail(kErrInval, "Cannot modify " + refused);
    WriteRecord(l.ifaces / a.iface, IfaceKeysOfItsFamily(r));
    std::printf("%s updated.\n", a.iface.c_str());
    return kOk;
  }
  if (a.op == "delete") {
    for (const auto& s : ListSessions(l.root))
      if (s.iface == a.iface) return Fail(kErrSessExists, "Session exists");
    fs::remove(l.ifaces / a.iface);
    std::printf("%s unbound and deleted.\n", a.iface.c_str());
    return kOk;
  }
  PrintRecord(r);
  return kOk;
}

// The discovery records of one kind, "address,port" folder names in order.
std::vector<std::string> DiscoveryRecords(const fs::path& dir, const char* config) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (fs::exists(e.path() / config)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each record's tree: the targets found through it.
void PrintDiscoveryTree(const std::vector<Node>& nodes, const std::vector<std::string>& records) {
  if (records.empty()) std::printf("No targets found.\n");
  for (const auto& r : records) {
    std::printf("DiscoveryAddress: %s\n", r.c_str());
    const auto comma = r.rfind(',');
    for (const auto& n : nodes) {
      const Record& rec = n.record;
      if (rec.Get("node.discovery_address") != r.substr(0, comma) ||
          rec.Get("node.discovery_port") != r.substr(comma + 1))
        continue;
      std::printf("Target: %s\n\tPortal: %s,%d\n\t\tIface Name: %s\n", n.target.c_str(),
                  n.portal.Text().c_str(), n.portal.tpgt, n.iface.c_str());
    }
  }
}

// "-m discovery|discoverydb" without a type: the discovery records, flat or (-P 1 and up) as
// 2.1.8 prints the tree of what each one found.
int ListDiscovery(const Layout& l, const Args& a) {
  const auto records = DiscoveryRecords(l.sendTargets, "st_config");
  const auto isnsRecords = DiscoveryRecords(l.isns, "isns_config");
  if (a.print.empty() || a.print == "0" || a.print == "-1") {
    // 2.1.8 says nothing of an empty list: only its exit status tells.
    if (records.empty() && isnsRecords.empty()) return kErrNoObjsFound;
    for (const auto& [list, kind] : {std::pair{&records, "sendtargets"}, std::pair{&isnsRecords, "isns"}})
      for (const auto& r : *list) {
        const auto comma = r.rfind(',');
        std::printf("%s:%s via %s\n", r.substr(0, comma).c_str(), r.substr(comma + 1).c_str(), kind);
      }
    return kOk;
  }
  const auto nodes = ListNodes(l);
  std::printf("SENDTARGETS:\n");
  PrintDiscoveryTree(nodes, records);
  std::printf("iSNS:\n");
  PrintDiscoveryTree(nodes, isnsRecords);
  std::printf("STATIC:\n");
  bool anyStatic = false;
  for (const auto& n : nodes) {
    if (n.record.Get("node.discovery_type") != "static") continue;
    anyStatic = true;
    std::printf("Target: %s\n\tPortal: %s,%d\n\t\tIface Name: %s\n", n.target.c_str(), n.portal.Text().c_str(),
                n.portal.tpgt, n.iface.c_str());
  }
  if (!anyStatic) std::printf("No targets found.\n");
  std::printf("FIRMWARE:\nNo targets found.\n");
  // The tree is printed all the same; a tree without any record answers "nothing found".
  return records.empty() && isnsRecords.empty() && !anyStatic ? kErrNoObjsFound : kOk;
}

// The node records that a discovery of `type` ("send_targets", "isns") through `source` made;
// only those of `iface` when it is given.
std::vector<Node> FoundThrough(const Layout& l, const std::string& type, const Portal& source,
                               const std::string& iface = {}) {
  std::vector<Node> found;
  for (const auto& n : ListNodes(l)) {
    if (!iface.empty() && n.iface != iface) continue;
    const Record& r = n.record;
    if (r.Get("node.discovery_type") == type && r.Get("node.discovery_address") == source.address &&
        r.Get("node.discovery_port") == std::to_string(source.port))
      found.push_back(n);
  }
  return found;
}

fs::path IsnsRecordDir(const Layout& l, const Portal& server) {
  return l.isns / (server.address + "," + std::to_string(server.port));
}

// An iSNS server's discovery record, kept as open-iscsi keeps it.
void WriteIsnsRecord(const Layout& l, const Portal& server) {
  WriteRecord(IsnsRecordDir(l, server) / "isns_config",
              Record{{{"discovery.startup", "manual"}, {"discovery.type", "isns"},
                      {"discovery.sendtargets.address", server.address},
                      {"discovery.sendtargets.port", std::to_string(server.port)},
                      {"discovery.isns.use_discoveryd", "No"}, {"discovery.isns.discoveryd_poll_inval", "-1"}}});
}

// "-m discoverydb -t isns -p ADDRESS -o new|delete|show": the server's record; a deletion takes
// the nodes found through it along.
int IsnsRecordMode(const Layout& l, const Args& a, const Portal& server) {
  if (a.portal.empty()) return Fail(kErrInval, "Please specify portal as <ipaddr>[:<ipport>]");
  const std::string name = "[" + server.address + "," + std::to_string(server.port) + "]";
  const fs::path dir = IsnsRecordDir(l, server);
  Record r;
  const bool exists = ReadRecord(dir / "isns_config", r);
  if (a.op == "new") {
    if (!exists) WriteIsnsRecord(l, server);
    std::printf("New discovery record for %s added.\n", name.c_str());
    return kOk;
  }
  if (!exists) return Fail(kErrIdbm, "Discovery record " + name + " not found.");
  if (a.op == "delete") {
    DeleteNodes(l, FoundThrough(l, "isns", server));
    std::error_code ec;
    fs::remove_all(dir, ec);
    return kOk;
  }
  if (a.op != "show") return Fail(kErrInval, "Invalid operation " + a.op);
  PrintRecord(r);
  return kOk;
}

// Whether a target of the host names `server` (at iSNS's own port) as the iSNS server that
// announces it: the servers of a simulated host are those.
bool IsnsServerAt(const hxsim::Host& host, const Portal& server) {
  if (server.port != kIsnsPort) return false;
  return std::any_of(host.targets.begin(), host.targets.end(),
                     [&](const hxsim::Target& t) { return t.kind == "iscsi" && t.isnsServer == server.address; });
}

// A send-targets discovery record with the configuration's settings.
Record NewSendTargetsRecord(const Portal& p) {
  return Record{{{"discovery.startup", "manual"}, {"discovery.type", "sendtargets"},
                 {"discovery.sendtargets.address", p.address}, {"discovery.sendtargets.port", std::to_string(p.port)},
                 {"discovery.sendtargets.auth.authmethod", "None"}}};
}

// "-m discovery|discoverydb" with no type, operation, portal or -D: the records, not a discovery.
bool ListsDiscoveryRecords(const Args& a) { return a.type.empty() && a.op.empty() && !a.discover && a.portal.empty(); }

int DiscoveryMode(const hxsim::Host& host, const Layout& l, const Args& a) {
  if (ListsDiscoveryRecords(a)) return ListDiscovery(l, a);
  Portal p;
  const bool isns = a.type == "isns" || a.type == "iSNS";
  if (!isns && a.type != "st" && a.type != "sendtargets" && a.op != "delete") {
    std::fputs(kUsage, stdout);
    return kErrInval;
  }
  if (!a.portal.empty() && !ParsePortal(a.portal, p, isns ? kIsnsPort : 3260))
    return Fail(kErrInval, "Invalid portal " + a.portal);
  if (isns && a.mode == "discoverydb" && !a.discover && !a.op.empty()) return IsnsRecordMode(l, a, p);
  // discoverydb keeps the discovery record itself (st_config): created empty, then its keys;
  // without -D and without an operation (or with "show") it shows the record, never discovers.
  if (!isns && a.mode == "discoverydb" && !a.discover && (a.op.empty() || a.op == "show") && !a.portal.empty()) {
    Record r;
    if (!ReadRecord(l.sendTargets / (p.address + "," + std::to_string(p.port)) / "st_config", r))
      return Fail(kErrIdbm, "Discovery record [" + p.address + "," + std::to_string(p.port) + "] not found.");
    PrintRecord(r, a.showSecrets);
    return kOk;
  }
  if (a.mode == "discoverydb" && !a.discover && (a.op == "new" || a.op == "update")) {
    const fs::path rec = l.sendTargets / (p.address + "," + std::to_string(p.port));
    Record r;
    const bool exists = ReadRecord(rec / "st_config", r);
    if (a.op == "new") {
      // A record that exists is overwritten with the configuration's discovery settings.
      WriteRecord(rec / "st_config", NewSendTargetsRecord(p));
      std::printf("New discovery record for [%s,%u] added.\n", p.address.c_str(), p.port);
      return kOk;
    }
    if (!exists) return Fail(kErrIdbm, "Discovery record [" + p.address + "," + std::to_string(p.port) + "] not found.");
    std::string refused = a.name;
    if (!ApplyPairs(a, "discovery.", r, refused)) return Fail(kErrInval, "Cannot modify " + refused);
    WriteRecord(rec / "st_config", r);
    return kOk;
  }
  // Deleting the discovery record takes every node record found through it, on every iface.
  if (a.op == "delete" && !a.discover) {
    std::error_code ec;
    const fs::path rec = l.sendTargets / (p.address + "," + std::to_string(p.port));
    if (!fs::exists(rec))
      return Fail(kErrIdbm, "Discovery record [" + p.address + "," + std::to_string(p.port) + "] not found.");
    DeleteNodes(l, FoundThrough(l, "send_targets", p));
    fs::remove_all(rec, ec);
    return kOk;
  }
  // A discoverydb discovery without its record makes the record first, and it stays whether
  // the discovery finds anything or not (an iSNS server's as a send-targets portal's).
  if (a.mode == "discoverydb" && a.discover && !a.portal.empty()) {
    if (isns) {
      if (!fs::exists(IsnsRecordDir(l, p) / "isns_config")) WriteIsnsRecord(l, p);
    } else {
      const fs::path config = l.sendTargets / (p.address + "," + std::to_string(p.port)) / "st_config";
      if (!fs::exists(config)) WriteRecord(config, NewSendTargetsRecord(p));
    }
  }
  const std::string ifaceName = a.iface.empty() ? "default" : a.iface;
  Record iface;
  if (!ReadIface(l, ifaceName, iface)) return Fail(kErrNoObjsFound, "Could not read iface info for " + ifaceName);
  // No iSNS server at that address and port: the query gets no answer, which libisns and 2.1.8
  // say so, whatever the records hold.
  if (isns && !a.portal.empty() && !IsnsServerAt(host, p)) {
    std::fputs("socket disconnect, killing socket\nWarning: Timed out while waiting for reply\n", stderr);
    Fail(kErrIsnsQuery, "iSNS discovery failed: Internal error");
    return Fail(kErrIsnsQuery, "Could not perform iSNS discovery: iSNS query failed");
  }
  // An iface bound to a hardware address reaches only the targets behind that function.
  const std::string hw = iface.Get("iface.hwaddress").value_or("");
  std::vector<std::pair<Portal, std::string>> found;
  for (const auto& t : host.targets) {
    Portal tp;
    if (t.kind != "iscsi" || !ParsePortal(t.portal, tp)) continue;
    if (!hw.empty() && hw != "default" && strcasecmp(hw.c_str(), t.via.c_str()) != 0) continue;
    const bool hit = isns ? (!t.isnsServer.empty() && (a.portal.empty() || t.isnsServer == p.address))
                          : tp.address == p.address && tp.port == p.port;
    if (hit) found.emplace_back(tp, t.name);
  }
  if (found.empty()) return Fail(kErrNoObjsFound, "No portals found");
  // What the operations do to the node records: without one, new, update and delete all apply;
  // "new" adds records only for portals without one and leaves existing records unmodified;
  // "update" rewrites existing records from the configuration's defaults; "delete" removes the
  // records of this source and iface whose portals were not returned; "nonpersistent" stores nothing.
  const auto given = [&](const char* op) { return std::find(a.ops.begin(), a.ops.end(), op) != a.ops.end(); };
  const bool all = a.ops.empty(), store = !given("nonpersistent");
  const bool addNew = store && (all || given("new")), update = store && (all || given("update")),
             stale = store && (all || given("delete"));
  const std::string discoveryType = isns ? "isns" : "send_targets";
  std::vector<fs::path> returned;
  for (const auto& [tp, name] : found) {
    // A record held at the portal, in either layout, is the one an update rewrites (into the
    // portal's folder, as the tag is known now) and the one "-o new" leaves as it is.
    const fs::path held = HeldNodePath(l, name, tp, ifaceName);
    returned.push_back(held.empty() ? NodePath(l, name, tp, ifaceName) : held);
    std::printf("%s,%u %s\n", tp.Text().c_str(), static_cast<uint32_t>(tp.tpgt), name.c_str());
    Record old;
    if (!held.empty() && ReadRecord(held, old) ? !update : !addNew) continue;
    Record node = NewNodeRecord(name, tp, iface, discoveryType);
    if (!isns || !a.portal.empty()) {
      node.Set("node.discovery_address", p.address);
      node.Set("node.discovery_port", std::to_string(p.port));
    }
    returned.back() = WriteNode(l, name, tp, ifaceName, node);
    if (!isns) RecordSendTargets(l, p, name, tp, ifaceName);
  }
  if (stale && (!isns || !a.portal.empty())) {
    std::vector<Node> gone;
    for (const auto& n : FoundThrough(l, discoveryType, p, ifaceName))
      if (std::find(returned.begin(), returned.end(), n.path) == returned.end()) gone.push_back(n);
    DeleteNodes(l, gone);
  }
  // A discovery through a server keeps that server's record, as with send-targets.
  if (isns && !a.portal.empty() && !fs::exists(IsnsRecordDir(l, p) / "isns_config")) WriteIsnsRecord(l, p);
  return kOk;
}

// One session as "-P1" and deeper print it; `in` indents the whole tree (host_listing.cpp prints
// the same tree nested in host mode).
void PrintSessionTree(const Layout& l, const Session& s, const char* in = "") {
  Record iface;
  ReadIface(l, s.iface, iface);
  const std::string address =
      s.initiatorAddress.find(':') != std::string::npos ? "[" + s.initiatorAddress + "]" : s.initiatorAddress;
  const std::pair<const char*, std::string> lines[] = {
      {"\t\tIface Name: ", s.iface},
      {"\t\tIface Transport: ", s.transport},
      {"\t\tIface Initiatorname: ", ReadLine(s.classDir / "initiatorname")},
      {"\t\tIface IPaddress: ", address},
      {"\t\tIface HWaddress: ", Or(iface.Get("iface.hwaddress"))},
      {"\t\tIface Netdev: ", Or(iface.Get("iface.net_ifacename"))},
      {"\t\tSID: ", std::to_string(s.sid)},
      {"\t\tiSCSI Connection State: ", "LOGGED IN"},
      {"\t\tiSCSI Session State: ", "LOGGED_IN"},
      {"\t\tInternal iscsid Session State: ", "NO CHANGE"},
  };
  std::printf("%sTarget: %s (non-flash)\n", in, s.target.c_str());
  std::printf("%s\tCurrent Portal: %s,%d\n", in, s.portal.Text().c_str(), s.portal.tpgt);
  std::printf("%s\tPersistent Portal: %s,%d\n", in, s.portal.Text().c_str(), s.portal.tpgt);
  std::printf("%s\t\t**********\n%s\t\tInterface:\n%s\t\t**********\n", in, in, in);
  for (const auto& [label, value] : lines) std::printf("%s%s%s\n", in, label, value.c_str());
}

// Counters grow with the session's devices, so each session answers its own numbers.
void PrintStats(const Session& s) {
  const unsigned long long base = 1000ull * s.sid;
  std::printf("Stats for session %s\n", SessionName(s).c_str());
  std::printf("iSCSI SNMP:\n");
  const std::pair<const char*, unsigned long long> counters[] = {
      {"txdata_octets", base * 4096}, {"rxdata_octets", base * 8192}, {"noptx_pdus", 0},
      {"scsicmd_pdus", base + 17},   {"tmfcmd_pdus", 0},             {"login_pdus", 0},
      {"text_pdus", 0},              {"dataout_pdus", base / 2},      {"logout_pdus", 0},
      {"snack_pdus", 0},             {"noprx_pdus", 0},               {"scsirsp_pdus", base + 17},
      {"tmfrsp_pdus", 0},            {"textrsp_pdus", 0},             {"datain_pdus", base * 2},
      {"logoutrsp_pdus", 0},         {"r2t_pdus", base / 2},          {"async_pdus", 0},
      {"rjt_pdus", 0},               {"digest_err", 0},               {"timeout_err", s.sid - 1},
  };
  for (const auto& [name, value] : counters) std::printf("\t%s: %llu\n", name, value);
  std::printf("iSCSI Extended Statistics:\n");
}

// The node record a session was logged in through.
std::optional<Node> NodeOfSession(const Layout& l, const Session& s) {
  for (const auto& n : ListNodes(l, s.target))
    if (IsSessionOf(s, n)) return n;
  return std::nullopt;
}

int SessionMode(const hxsim::Host& host, const Layout& l, const Args& a) {
  auto sessions = SessionFolders(l.root, a.sid);
  if (!a.sid.empty() && sessions.empty()) return Fail(kErrSessNotFound, "Could not get session info for sid " + a.sid);
  if (sessions.empty()) return Fail(kErrNoObjsFound, "No active sessions.");
  // A logout, rescan or statistics names each session by number, target and portal only; the
  // plain listing adds the transport and portal group; the rest needs the whole session.
  SessionPart part = SessionPart::kAll;
  if (a.op != "new" && (a.logout || a.rescan || a.stats))
    part = SessionPart::kName;
  else if (a.op.empty() && a.print.empty() && a.sid.empty())
    part = SessionPart::kListing;
  for (auto& s : sessions) ReadSession(l.root, s, part);
  if (a.op == "new") {
    // One more session to the same node: a new login beside the one the session id names.
    if (a.sid.empty()) return Fail(kErrInval, "session mode: Option 'op' is only valid with a session id.");
    const auto node = NodeOfSession(l, sessions[0]);
    if (!node) return Fail(kErrNoObjsFound, "Could not read session info.");
    return Login(host, l, {*node}, true);
  }
  if (a.logout) return Logout(l.root, sessions);
  if (a.rescan) {
    for (const auto& s : sessions) std::printf("Rescanning session %s\n", SessionName(s).c_str());
    return kOk;
  }
  if (a.stats) {
    for (const auto& s : sessions) PrintStats(s);
    return kOk;
  }
  if (!a.print.empty()) {
    for (const auto& s : sessions) PrintSessionTree(l, s);
    return kOk;
  }
  if (!a.sid.empty()) {
    const auto node = NodeOfSession(l, sessions[0]);
    if (!node) return Fail(kErrNoObjsFound, "No records found");
    PrintRecord(FullNode(*node), a.showSecrets);
    return kOk;
  }
  for (const auto& s : sessions)
    std::printf("%s: [%u] %s,%u %s (non-flash)\n", s.transport.c_str(), s.sid, s.portal.Text().c_str(),
                static_cast<uint32_t>(s.portal.tpgt), s.target.c_str());
  return kOk;
}

// Every call, one line each, in the simulated root, for tests; secret values never reach it.
void LogCall(const fs::path& root, int argc, char** argv) {
  std::error_code ec;
  fs::create_directories(root / "var/log/hxsim", ec);
  std::string line = "iscsiadm";
  bool secretNext = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const bool afterSecretKey = i >= 2 && Secret(argv[i - 1]);
    if (secretNext && !arg.empty()) arg = "********";  // an emptied secret shows as ''
    else if (arg.rfind("--value=", 0) == 0 && afterSecretKey) arg = "--value=********";
    secretNext = (arg == "-v" || arg == "--value") && afterSecretKey;
    line += ' ';
    line += arg.empty() ? "''" : arg;
  }
  FILE* f = std::fopen((root / "var/log/hxsim/iscsiadm.calls").c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const char* root = std::getenv("QVU_SYSROOT");
  if (!root || !*root || std::strcmp(root, "/") == 0)
    return Fail(kErrInval, "this stand-in runs only on a simulated host (QVU_SYSROOT)");
  if (const std::string fault = qvu::RootFault(root); !fault.empty()) return Fail(kErrInval, fault);
  LogCall(root, argc, argv);
  Args a;
  if (!ParseArgs(argc, argv, a) || a.help || a.mode.empty()) {
    std::fputs(kUsage, stdout);
    return a.help ? kOk : kErrInval;
  }
  try {
    const Layout l = LayoutOf(root);
    if (a.mode == "iface") return IfaceMode(l, a);
    if (a.mode == "host") return ListHosts(root, a.print);
    const char* hostXml = std::getenv("QVU_SIM_HOST");
    hxsim::Host host;
    // Only a login or a discovery needs the host's targets; every other call, the listing of
    // the discovery records included, starts without reading them.
    const bool discovering = (a.mode == "discovery" || a.mode == "discoverydb") && !ListsDiscoveryRecords(a);
    const bool needsHost =
        discovering || (a.mode == "node" && a.login) || (a.mode == "session" && a.op == "new");
    if (needsHost && hostXml && *hostXml) host = hxsim::ParseHostXml(hostXml);
    if (a.mode == "session") return SessionMode(host, l, a);
    if (a.mode == "node") return NodeMode(host, l, a);
    if (a.mode == "discovery" || a.mode == "discoverydb") return DiscoveryMode(host, l, a);
    std::fputs(kUsage, stdout);
    return kErrInval;
  } catch (const std::exception& e) {
    return Fail(kErrInval, e.what());
  }
}
