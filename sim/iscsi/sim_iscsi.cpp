/*
 * Keeps the iSCSI state of a simulated host as files under a root folder: node and discovery
 * records in open-iscsi's layout, and sysfs and dev entries for the live sessions. Login checks a
 * node's record against the host's targets and adapters, then writes the session, its connection
 * and its SCSI devices; Logout starts from the session's class entry and removes them. Listings
 * read those files back, so sessions carry over from one process to the next through the tree
 * alone. Free session, disk, tape and generic numbers are found from names already present, so
 * each entry must exist before the next number is sought.
 */
#include "sim/iscsi/sim_iscsi.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/hxapi/src/text_parse.h"
#include "src/common/iscsiadm/node_records.h"

namespace simiscsi {
namespace {

// Goes into the first line of a written record. ParseRecord skips that line as a comment, so the
// version does not affect reading.
constexpr const char* kRecordVersion = "2.1.8";

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  // Text of blanks only must leave here, since substr with npos as its start would throw.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool IsIp(const std::string& text) {
  // Sixteen bytes hold the larger of the two address forms. Host names and bracketed IPv6
  // addresses do not pass.
  unsigned char buf[16];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

// Node keys before the iface's, and after them, in 2.1.8's order; values are the defaults.
const std::pair<const char*, const char*> kNodeHead[] = {
    {"node.name", ""}, {"node.tpgt", "1"}, {"node.startup", "manual"}, {"node.leading_login", "No"},
};
// Every iface key a node record shows, whether or not the iface file sets it; the address
// family of the iface picks the middle block.
const std::pair<const char*, const char*> kIfaceHead[] = {
    {"iface.iscsi_ifacename", "default"}, {"iface.net_ifacename", ""}, {"iface.ipaddress", ""},
    {"iface.prefix_len", "0"}, {"iface.hwaddress", ""}, {"iface.transport_name", "tcp"},
    {"iface.initiatorname", ""}, {"iface.state", ""}, {"iface.vlan_id", "0"}, {"iface.vlan_priority", "0"},
    {"iface.vlan_state", ""}, {"iface.iface_num", "0"}, {"iface.mtu", "0"}, {"iface.port", "0"},
};
// This table has two uses: NewNodeRecord takes the defaults from it, and IsIfaceKeyOfOtherFamily
// takes its keys as the ones foreign to an IPv6 iface. A key added here changes both.
const std::pair<const char*, const char*> kIfaceIPv4[] = {
    {"iface.bootproto", ""}, {"iface.subnet_mask", ""}, {"iface.gateway", ""},
    {"iface.dhcp_alt_client_id_state", ""}, {"iface.dhcp_alt_client_id", ""}, {"iface.dhcp_dns", ""},
    {"iface.dhcp_learn_iqn", ""}, {"iface.dhcp_req_vendor_id_state", ""}, {"iface.dhcp_vendor_id_state", ""},
    {"iface.dhcp_vendor_id", ""}, {"iface.dhcp_slp_da", ""}, {"iface.fragmentation", ""},
    {"iface.gratuitous_arp", ""}, {"iface.incoming_forwarding", ""}, {"iface.tos_state", ""},
    {"iface.tos", "0"}, {"iface.ttl", "0"},
};
// The keys of an IPv6 iface in the place of kIfaceIPv4's.
const char* const kIfaceIPv6Keys[] = {
    "iface.ipv6_autocfg", "iface.linklocal_autocfg", "iface.router_autocfg", "iface.ipv6_linklocal",
    "iface.ipv6_router", "iface.dup_addr_detect_cnt", "iface.flow_label", "iface.gratuitous_neighbor_adv",
    "iface.hop_limit", "iface.nd_reachable_tmo", "iface.nd_rexmit_time", "iface.nd_stale_tmo",
    "iface.router_adv_link_mtu", "iface.traffic_class",
};
// These keys belong to both address families, so the family test does not look at them.
const std::pair<const char*, const char*> kIfaceTail[] = {
    {"iface.delayed_ack", ""}, {"iface.tcp_nagle", ""}, {"iface.tcp_wsf_state", ""}, {"iface.tcp_wsf", "0"},
    {"iface.tcp_timer_scale", "0"}, {"iface.tcp_timestamp", ""}, {"iface.redirect", ""},
    {"iface.def_task_mgmt_timeout", "0"}, {"iface.header_digest", ""}, {"iface.data_digest", ""},
    {"iface.immediate_data", ""}, {"iface.initial_r2t", ""}, {"iface.data_seq_inorder", ""},
    {"iface.data_pdu_inorder", ""}, {"iface.erl", "0"}, {"iface.max_receive_data_len", "0"},
    {"iface.first_burst_len", "0"}, {"iface.max_outstanding_r2t", "0"}, {"iface.max_burst_len", "0"},
    {"iface.chap_auth", ""}, {"iface.bidi_chap", ""}, {"iface.strict_login_compliance", ""},
    {"iface.discovery_auth", ""}, {"iface.discovery_logout", ""},
};
// The order here is the order in the record file. NewNodeRecord replaces the discovery type,
// address and port in place afterwards, so their values here are only placeholders.
const std::pair<const char*, const char*> kNodeTail[] = {
    {"node.discovery_address", ""},
    {"node.discovery_port", "0"},
    {"node.discovery_type", "static"},
    {"node.session.initial_cmdsn", "0"},
    {"node.session.initial_login_retry_max", "8"},
    {"node.session.xmit_thread_priority", "-20"},
    {"node.session.cmds_max", "128"},
    {"node.session.queue_depth", "32"},
    {"node.session.nr_sessions", "1"},
    {"node.session.auth.authmethod", "None"},
    {"node.session.auth.username", ""},
    {"node.session.auth.password", ""},
    {"node.session.auth.username_in", ""},
    {"node.session.auth.password_in", ""},
    {"node.session.auth.chap_algs", "MD5"},
    {"node.session.timeo.replacement_timeout", "120"},
    {"node.session.err_timeo.abort_timeout", "15"},
    {"node.session.err_timeo.lu_reset_timeout", "30"},
    {"node.session.err_timeo.tgt_reset_timeout", "30"},
    {"node.session.err_timeo.host_reset_timeout", "60"},
    {"node.session.iscsi.FastAbort", "Yes"},
    {"node.session.iscsi.InitialR2T", "No"},
    {"node.session.iscsi.ImmediateData", "Yes"},
    {"node.session.iscsi.FirstBurstLength", "262144"},
    {"node.session.iscsi.MaxBurstLength", "16776192"},
    {"node.session.iscsi.DefaultTime2Retain", "0"},
    {"node.session.iscsi.DefaultTime2Wait", "2"},
    {"node.session.iscsi.MaxConnections", "1"},
    {"node.session.iscsi.MaxOutstandingR2T", "1"},
    {"node.session.iscsi.ERL", "0"},
    {"node.session.scan", "auto"},
    {"node.session.reopen_max", "0"},
    {"node.conn[0].address", ""},
    {"node.conn[0].port", "3260"},
    {"node.conn[0].startup", "manual"},
    {"node.conn[0].tcp.window_size", "524288"},
    {"node.conn[0].tcp.type_of_service", "0"},
    {"node.conn[0].timeo.logout_timeout", "15"},
    {"node.conn[0].timeo.login_timeout", "15"},
    {"node.conn[0].timeo.auth_timeout", "45"},
    {"node.conn[0].timeo.noop_out_interval", "5"},
    {"node.conn[0].timeo.noop_out_timeout", "5"},
    {"node.conn[0].iscsi.MaxXmitDataSegmentLength", "0"},
    {"node.conn[0].iscsi.MaxRecvDataSegmentLength", "262144"},
    {"node.conn[0].iscsi.HeaderDigest", "None"},
    {"node.conn[0].iscsi.DataDigest", "None"},
    {"node.conn[0].iscsi.IFMarker", "No"},
    {"node.conn[0].iscsi.OFMarker", "No"},
};

// Lowest free number N (from `first` on) of the names PREFIXN in a directory.
unsigned FreeNumber(const fs::path& dir, const std::string& prefix, unsigned first = 0) {
  // Indexed by number. With session1 and session3 present and first set to 1, slots 1 and 3 are
  // marked and the answer is 2, so gaps left by a logout are used again.
  std::vector<bool> used;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(prefix, 0) != 0) continue;
    uint64_t v = 0;
    // Names that merely share the prefix, such as stdin for st, have no number after it and are
    // passed over. The limit of 4096 keeps one odd name from growing the vector without bound.
    if (!hxsim::ParseDigits(n.substr(prefix.size()), 10, v) || v > 4096) continue;
    if (used.size() <= v) used.resize(v + 1);
    used[v] = true;
  }
  // A missing or empty folder leaves the vector empty, and the answer is then first itself.
  unsigned n = first;
  while (n < used.size() && used[n]) ++n;
  return n;
}

// Disk names as the kernel gives them: sda..sdz, then sdaa..sdzz.
std::string DiskName(unsigned index) {
  // Index 25 gives sdz, 26 gives sdaa, 27 gives sdab and 701 gives sdzz. Above 701 the first
  // letter would run past z, so callers must stay below 26 * 27.
  std::string suffix(1, static_cast<char>('a' + index % 26));
  if (index >= 26) suffix.insert(suffix.begin(), static_cast<char>('a' + index / 26 - 1));
  return "sd" + suffix;
}

unsigned FreeDiskIndex(const fs::path& dev) {
  // The search starts at 1, so sda is not handed out and the first disk of an empty dev folder is
  // sdb. The upper bound is the range of DiskName.
  for (unsigned i = 1; i < 26 * 27; ++i) {
    std::error_code ec;
    if (!fs::exists(dev / DiskName(i), ec)) return i;
  }
  throw std::runtime_error("no free disk name");
}

// Both paths are relative to the root, and the link text is made relative to the link's own
// folder, so it stays inside the simulated tree. A link at sys/class/block/sdb to
// sys/devices/x/block/sdb reads ../../devices/x/block/sdb.
void Link(const fs::path& root, const std::string& at, const std::string& target) {
  const fs::path link = root / at;
  fs::create_directories(link.parent_path());
  std::error_code ec;
  // Creating a link fails when the name exists, so an older entry goes first.
  fs::remove(link, ec);
  fs::create_symlink(fs::path(target).lexically_relative(fs::path(at).parent_path()), link);
}

// This compares path text only and does not resolve links, so both paths must be written from the
// same form of the root.
std::string Rel(const fs::path& root, const fs::path& p) { return p.lexically_relative(root).string(); }

}  // namespace

namespace {

// A plain read rather than a stream: a stand-in reads dozens of these small files per start. The
// path is a plain string: building an fs::path splits it into components, which costs a session
// listing more than reading its files.
std::string ReadFirstLine(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string line;
  char buffer[512];
  // Reading goes on until a newline or the end of the file, so a first line longer than the buffer
  // still comes back whole.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    const auto* end = static_cast<const char*>(std::memchr(buffer, '\n', static_cast<size_t>(n)));
    line.append(buffer, end ? static_cast<size_t>(end - buffer) : static_cast<size_t>(n));
    if (end) break;
  }
  ::close(fd);
  // A missing file and an empty one give the same empty text, so callers cannot tell them apart.
  return Trim(line);
}

}  // namespace

std::string ReadLine(const fs::path& path) { return ReadFirstLine(path.c_str()); }

// Parent folders are made on the way, so Login and CreateScsiDevice can write attributes without
// building the tree first. The old content is replaced.
void WriteLine(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::trunc);
  out << text << "\n";
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The index is brought up to date on lookup, not on change, because items can be filled directly,
// as ParseRecord does. indexed_ counts the items already entered.
const std::pair<std::string, std::string>* Record::Find(const std::string& key) const {
  // Fewer items than were indexed means some were removed, so the stored positions are dropped and
  // built again.
  if (indexed_ > items.size()) {
    index_.clear();
    indexed_ = 0;
  }
  // emplace keeps the entry already there, so for a key that occurs twice the first occurrence is
  // the one found.
  for (; indexed_ < items.size(); ++indexed_) index_.emplace(items[indexed_].first, indexed_);
  const auto at = index_.find(key);
  // The position is checked against the item itself, so an index entry that no longer fits its
  // item counts as not found.
  return at == index_.end() || at->second >= items.size() || items[at->second].first != key ? nullptr
                                                                                               : &items[at->second];
}

// An absent key gives no value, while a key set to empty text gives an empty one. WriteRecord
// leaves empty values out, so after a write and a read the second case turns into the first.
std::optional<std::string> Record::Get(const std::string& key) const {
  const auto* item = Find(key);
  return item ? std::optional<std::string>(item->second) : std::nullopt;
}

void Record::Set(const std::string& key, const std::string& value) {
  if (const auto* item = Find(key)) {
    // Find returns a pointer to const, so its offset is used to reach the writable item. The value
    // changes in place and the key keeps its position in the file.
    items[static_cast<size_t>(item - items.data())].second = value;
    return;
  }
  // The next Find enters this item in the index. Growing the vector can move the items, so a
  // pointer from an earlier Find must not be used after this.
  items.emplace_back(key, value);
}

void ParseRecord(const std::string& text, Record& record) {
  // Whatever the record held before is dropped, including its index.
  record = Record{};
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line counts even without a newline at its end.
    if (end == std::string::npos) end = text.size();
    const std::string t = Trim(text.substr(start, end - start));
    start = end + 1;
    if (t.empty() || t[0] == '#') continue;
    // The split is at the first equals sign, so a value may contain more of them: k = a=b gives
    // the value a=b.
    const auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    // Lines are appended without a search for duplicates; Find then answers with the first.
    record.items.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
  }
}

namespace {

// A record far beyond open-iscsi's size is refused, saying so.
bool Oversized(const fs::path& path, uint64_t size) {
  // A record of exactly the limit is still accepted.
  if (size <= kMaxRecordBytes) return false;
  std::fprintf(stderr, "iscsiadm: record %s is larger than %zu bytes: refused\n", path.c_str(), kMaxRecordBytes);
  return true;
}

}  // namespace

// On false the caller's record is left untouched, because parsing comes only after all checks have
// passed. An empty regular file counts as a record without items.
bool ReadRecord(const fs::path& path, Record& record) {
  // Without waiting on a FIFO or device where a record belongs; regular files only.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // The size is tested before the buffer is allocated, so a huge file costs no memory.
  if (Oversized(path, static_cast<uint64_t>(st.st_size))) {
    ::close(fd);
    return false;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    // A read interrupted by a signal has transferred nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // The file may have become shorter since fstat, so the unread rest of the buffer is cut off
  // before parsing.
  text.resize(done);
  ParseRecord(text, record);
  return true;
}

void WriteRecord(const fs::path& path, const Record& record) {
  std::string text = std::string("# BEGIN RECORD ") + kRecordVersion + "\n";
  // Keys without a value are not written, so an unset key and an empty one look the same on disk.
  for (const auto& [k, v] : record.items)
    if (!v.empty()) text += k + " = " + v + "\n";
  text += "# END RECORD\n";
  fs::create_directories(path.parent_path());
  // A copy of this process's own: open-iscsi writes a record under its lock, so two iscsiadm runs
  // writing one record (a discovery beside a static target's "--op new") both succeed, the later
  // one's record standing; with one shared copy the earlier rename found it gone and failed.
  const fs::path tmp = path.string() + "." + std::to_string(getpid()) + ".tmp";
  // Only the owner may read the file, as a record can hold CHAP passwords.
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + tmp.string());
  // The data is flushed to disk before the rename, so the record's name does not come to stand for
  // content that is still unwritten.
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  close(fd);
  // The rename replaces the old record in one step. If anything fails before it, the old record
  // stands, the copy is removed and the caller gets an exception.
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    throw std::runtime_error("cannot write " + path.string());
  }
}

// A host with etc/redhat-release keeps its databases under var/lib/iscsi and any other under
// etc/iscsi; the configuration folder is the same for both.
Layout LayoutOf(const fs::path& root) {
  Layout l;
  l.root = root;
  l.config = root / "etc/iscsi";
  const fs::path base = fs::exists(root / "etc/redhat-release") ? root / "var/lib/iscsi" : root / "etc/iscsi";
  l.nodes = base / "nodes";
  l.ifaces = base / "ifaces";
  l.sendTargets = base / "send_targets";
  l.isns = base / "isns";
  return l;
}

std::string Portal::Text() const {
  return (ipv6() ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// Commas separate the parts, so an IPv6 address needs no brackets here: fd00::1,3260,1.
// ParsePortal reads this form back.
std::string Portal::DirName() const {
  return address + "," + std::to_string(port) + "," + std::to_string(tpgt);
}

// The result is built in a local value and copied at the end, so a refused text leaves the
// caller's portal as it was.
bool ParsePortal(const std::string& text, Portal& portal, uint16_t defaultPort) {
  // "a,p,t" (record folders), "a:p,t" (command line), "a:p", "[a6]:p", "a".
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  // Empty text yields no parts at all and is refused here.
  if (parts.empty() || parts.size() > 3) return false;
  Portal p;
  p.port = defaultPort;
  std::string head = parts[0], portText;
  if (!head.empty() && head[0] == '[') {
    const auto close = head.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < head.size()) {
      if (head[close + 1] != ':') return false;
      portText = head.substr(close + 2);
    }
    head = head.substr(1, close - 1);
  } else if (std::count(head.begin(), head.end(), ':') == 1) {
    // Exactly one colon means address and port. A bare IPv6 address has at least two and stays
    // whole, so without brackets its port can only follow a comma.
    portText = head.substr(head.find(':') + 1);
    head.resize(head.find(':'));
  }
  p.address = head;
  std::string tpgtText;
  if (parts.size() == 3 || (parts.size() == 2 && portText.empty())) {
    if (!portText.empty()) return false;
    portText = parts[1];
    if (parts.size() == 3) tpgtText = parts[2];
  } else if (parts.size() == 2) {
    tpgtText = parts[1];
  }
  uint64_t v = 0;
  if (!portText.empty()) {
    // Port 0 is refused, while a tag of 0 is allowed below. When the text has no tag, the portal
    // keeps the one it starts with.
    if (!hxsim::ParseDigits(portText, 10, v) || v == 0 || v > 65535) return false;
    p.port = static_cast<uint16_t>(v);
  }
  if (!tpgtText.empty()) {
    if (!hxsim::ParseDigits(tpgtText, 10, v) || v > 65535) return false;
    p.tpgt = static_cast<int32_t>(v);
  }
  // Only literal addresses pass, so a host name is refused even when its port and tag are well
  // formed.
  if (!IsIp(p.address)) return false;
  portal = p;
  return true;
}

// The layout with tags: a folder for each portal and in it one record file for each iface.
fs::path NodePath(const Layout& layout, const std::string& target, const Portal& portal, const std::string& iface) {
  return layout.nodes / target / portal.DirName() / iface;
}

// The layout without tags: the name that would be part of a folder's is a single record file,
// ADDRESS,PORT, and the path does not tell the iface.
fs::path PortalRecordFile(const Layout& layout, const std::string& target, const Portal& portal) {
  return layout.nodes / target / (portal.address + "," + std::to_string(portal.port));
}

// Gives the existing record for a node, or an empty path. When the folder with the tag exists, it
// alone decides: an iface missing from it gives an empty path, even if a file without a tag is
// there too. That file is looked at only if the portal has no tag or the folder is absent.
fs::path HeldNodePath(const Layout& layout, const std::string& target, const Portal& portal, const std::string& iface) {
  std::error_code ec;
  if (portal.tpgt != kNoTag && fs::is_directory(NodePath(layout, target, portal, iface).parent_path(), ec)) {
    const fs::path path = NodePath(layout, target, portal, iface);
    return fs::is_regular_file(path, ec) ? path : fs::path();
  }
  const fs::path file = PortalRecordFile(layout, target, portal);
  return fs::is_regular_file(file, ec) ? file : fs::path();
}

// Returns the path written, which depends on whether the portal has a tag.
fs::path WriteNode(const Layout& layout, const std::string& target, const Portal& portal, const std::string& iface,
                   const Record& record) {
  const fs::path file = PortalRecordFile(layout, target, portal);
  if (portal.tpgt == kNoTag) {
    WriteRecord(file, record);
    return file;
  }
  std::error_code ec;
  // A portal now written with its tag gives up its file without one, so ListNodes does not report
  // the portal from both layouts.
  if (fs::is_regular_file(file, ec)) fs::remove(file, ec);
  const fs::path path = NodePath(layout, target, portal, iface);
  WriteRecord(path, record);
  return path;
}

namespace {

// The node records under one target's folder, both layouts, by portal then iface, each read as it
// is listed from one open file: a record replaced meanwhile (a new file renamed over it) reads
// whole as the old or the new one, and one removed since its folder was read is not listed, as
// open-iscsi reads them. A record file names its iface in the record.
void ListTargetNodes(const Layout& layout, const std::string& target, std::vector<Node>& nodes) {
  for (const auto& found : qvu::noderecords::TargetRecords(layout.nodes.string(), target)) {
    const fs::path path = layout.nodes / found.file;
    if (path.extension() == ".tmp") continue;  // a record being replaced
    Node n;
    n.target = target;
    n.portal.address = found.portal.address;
    n.portal.port = found.portal.port;
    n.portal.tpgt = static_cast<int32_t>(found.portal.tpgt);
    // Such an entry is left out and the listing goes on, so one bad record does not hide the
    // others.
    if (!IsIp(n.portal.address) || !ReadRecord(path, n.record)) continue;  // gone, not a file, or refused (said why)
    // In the layout with tags the file's name is the iface. A file without a tag has to say it
    // inside, and default stands in when it does not.
    n.iface = found.flat ? n.record.Get("iface.iscsi_ifacename").value_or("default") : found.iface;
    n.path = path;
    nodes.push_back(n);
  }
}

}  // namespace

// The order of the nodes is that of the targets as they were read, then that within each target.
std::vector<Node> ListNodes(const Layout& layout) {
  std::vector<Node> nodes;
  std::vector<std::string> targets;
  qvu::noderecords::Targets(layout.nodes.string(), targets);
  for (const auto& t : targets) ListTargetNodes(layout, t, nodes);
  return nodes;
}

// Only a folder name can match: the reader takes no separator, "." or "..".
std::vector<Node> ListNodes(const Layout& layout, const std::string& target) {
  std::vector<Node> nodes;
  ListTargetNodes(layout, target, nodes);
  return nodes;
}

bool IsIfaceKeyOfOtherFamily(const Record& iface, const std::string& key) {
  const bool ipv6 = iface.Get("iface.ipaddress").value_or("").find(':') != std::string::npos;
  if (ipv6) return std::any_of(std::begin(kIfaceIPv4), std::end(kIfaceIPv4), [&](const auto& k) { return key == k.first; });
  return std::find(std::begin(kIfaceIPv6Keys), std::end(kIfaceIPv6Keys), key) != std::end(kIfaceIPv6Keys);
}

// Each key is judged against the full input, not the copy being built, so it does not matter where
// the address stands among the keys.
Record IfaceKeysOfItsFamily(const Record& iface) {
  Record kept;
  for (const auto& [k, v] : iface.items)
    if (!IsIfaceKeyOfOtherFamily(iface, k)) kept.Set(k, v);
  return kept;
}

// Set appends a new key and changes a known one in place. The defaults therefore fix the order of
// the keys, and the later calls only replace values.
Record NewNodeRecord(const std::string& target, const Portal& portal, const Record& iface,
                     const std::string& discoveryType) {
  Record r;
  for (const auto& [k, v] : kNodeHead) r.Set(k, v);
  r.Set("node.name", target);
  r.Set("node.tpgt", std::to_string(portal.tpgt));
  for (const auto& [k, v] : kIfaceHead) r.Set(k, v);
  // open-iscsi reads a node record with the IPv4 set of iface keys whatever the iface's
  // address: a record holding the IPv6 set would make it refuse the whole node database.
  for (const auto& [k, v] : kIfaceIPv4) r.Set(k, v);
  for (const auto& [k, v] : kIfaceTail) r.Set(k, v);
  // The iface's values go in before the node's tail, so a key that the default tables lack still
  // lands in the iface block. Keys without the iface prefix are not taken over.
  for (const auto& [k, v] : iface.items)
    if (k.rfind("iface.", 0) == 0) r.Set(k, v);
  for (const auto& [k, v] : kNodeTail) r.Set(k, v);
  r.Set("node.discovery_type", discoveryType);
  r.Set("node.conn[0].address", portal.address);
  r.Set("node.conn[0].port", std::to_string(portal.port));
  return r;
}

void RecordSendTargets(const Layout& layout, const Portal& discovery, const std::string& target,
                       const Portal& portal, const std::string& iface) {
  const fs::path st = layout.sendTargets / (discovery.address + "," + std::to_string(discovery.port));
  // A discovery record made before (with its CHAP keys) stays as it is.
  Record existing;
  if (!ReadRecord(st / "st_config", existing))
    WriteRecord(st / "st_config", Record{{{"discovery.startup", "manual"}, {"discovery.type", "sendtargets"},
                                          {"discovery.sendtargets.address", discovery.address},
                                          {"discovery.sendtargets.port", std::to_string(discovery.port)}}});
  const fs::path link = st / (target + "," + portal.DirName() + "," + iface);
  std::error_code ec;
  // A repeated discovery finds its earlier link here, which would make the new one fail.
  fs::remove(link, ec);
  // As open-iscsi links them: absolute paths of the host (here: of the simulated root).
  fs::create_symlink("/" + Rel(layout.root, NodePath(layout, target, portal, iface).parent_path()), link, ec);
}

// Fills in only the number and the class folder; ReadSession adds the rest, so a caller can narrow
// the list before paying for the reads. An empty sid means all sessions, and a missing class
// folder gives an empty list.
std::vector<Session> SessionFolders(const fs::path& root, const std::string& sid) {
  std::vector<Session> sessions;
  const std::string dir = root.native() + "/sys/class/iscsi_session";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return sessions;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    uint64_t number = 0;
    if (name.rfind("session", 0) != 0 || !hxsim::ParseDigits(name.substr(7), 10, number)) continue;
    Session s;
    s.sid = static_cast<unsigned>(number);
    // The comparison is of text, so a sid of 01 does not select session1.
    if (!sid.empty() && std::to_string(s.sid) != sid) continue;
    s.classDir = dir + "/" + name;
    sessions.push_back(s);
  }
  ::closedir(d);
  // readdir gives no useful order. Sorting by number puts session10 after session2, which sorting
  // by name would not.
  std::sort(sessions.begin(), sessions.end(), [](const Session& a, const Session& b) { return a.sid < b.sid; });
  return sessions;
}

// The target and the portal's address and port are read for every part. Any part but kName adds
// the transport and the tag, and kAll also the iface and the initiator's address; fields that are
// not read keep their former values.
void ReadSession(const fs::path& root, Session& s, SessionPart part) {
  const std::string dir = s.classDir.native() + "/";
  const auto read = [&](const char* file) { return ReadFirstLine((dir + file).c_str()); };
  if (part == SessionPart::kAll) {
    s.iface = read("ifacename");
    s.initiatorAddress = read("initiator_address");
  }
  if (part != SessionPart::kName) {
    s.transport = read("transport");
    // The leading zero turns a missing file into 0 where stoul would throw on empty text. The base
    // is ten, so 01 is still 1.
    s.portal.tpgt = static_cast<int32_t>(std::stoul("0" + read("tpgt")));
  }
  s.target = read("targetname");
  // The address and port belong to the connection, not the session. Login makes one connection for
  // each session, numbered 0.
  const std::string conn = root.native() + "/sys/class/iscsi_connection/connection" + std::to_string(s.sid) + ":0/";
  s.portal.address = ReadFirstLine((conn + "persistent_address").c_str());
  s.portal.port = static_cast<uint16_t>(std::stoul("0" + ReadFirstLine((conn + "persistent_port").c_str())));
}

std::vector<Session> ListSessions(const fs::path& root) {
  std::vector<Session> sessions = SessionFolders(root);
  for (auto& s : sessions) ReadSession(root, s);
  return sessions;
}

void MakeNode(const fs::path& path, bool block, unsigned major, unsigned minor) {
  fs::create_directories(path.parent_path());
  std::error_code ec;
  // mknod fails on an existing name, so a leftover node or file is removed first.
  fs::remove(path, ec);
  if (mknod(path.c_str(), (block ? S_IFBLK : S_IFCHR) | 0600, makedev(major, minor)) != 0) {
    // Without the right to make nodes (not root), a plain file keeps the name taken.
    if (errno != EPERM) throw std::runtime_error("cannot make " + path.string() + ": " + std::strerror(errno));
    std::ofstream(path).put('\0');
  }
}

// Builds one LUN's device folder, then the links and dev nodes that lead to it. Type 0 gets a
// block disk and type 1 a tape, while every type gets a generic node.
void CreateScsiDevice(const fs::path& root, const std::string& parentRel, uint32_t host, uint32_t channel,
                      uint32_t target, const hxsim::Lun& lun) {
  const std::string hct = std::to_string(host) + ":" + std::to_string(channel) + ":" + std::to_string(target);
  const std::string hctl = hct + ":" + std::to_string(lun.number);
  const std::string dev = parentRel + "/target" + hct + "/" + hctl;
  const fs::path d = root / dev;
  WriteLine(d / "vendor", lun.vendor);
  WriteLine(d / "model", lun.product);
  WriteLine(d / "rev", lun.revision);
  WriteLine(d / "type", std::to_string(lun.type));
  WriteLine(d / "state", "running");
  if (lun.type == 0) {
    // The index is taken from the names in dev, so MakeNode has to run for this disk before the
    // next LUN asks, or both would get the same name.
    const unsigned letter = FreeDiskIndex(root / "dev");
    const std::string disk = DiskName(letter);
    const fs::path b = d / "block" / disk;
    // Written in 512-byte sectors, as sysfs counts them: 262144 blocks of 4096 bytes become
    // 2097152.
    WriteLine(b / "size", std::to_string(lun.blocks * lun.blockSize / 512));
    WriteLine(b / "queue/logical_block_size", std::to_string(lun.blockSize));
    // Each disk takes 16 minor numbers, so sdb has 16 and sdc has 32. The same number must go to
    // MakeNode, since the sg tools match a node to its device by it.
    WriteLine(b / "dev", std::to_string(kDiskMajor) + ":" + std::to_string(letter * 16));
    Link(root, "sys/class/block/" + disk, dev + "/block/" + disk);
    MakeNode(root / "dev" / disk, true, kDiskMajor, letter * 16);
  } else if (lun.type == 1) {
    const unsigned n = FreeNumber(root / "dev", "st");
    const std::string tape = "st" + std::to_string(n);
    WriteLine(d / "scsi_tape" / tape / "dev", std::to_string(kTapeMajor) + ":" + std::to_string(n));
    Link(root, dev + "/tape", dev + "/scsi_tape/" + tape);
    Link(root, "sys/class/scsi_tape/" + tape, dev + "/scsi_tape/" + tape);
    MakeNode(root / "dev" / tape, false, kTapeMajor, n);
  }
  const unsigned g = FreeNumber(root / "dev", "sg");
  const std::string sg = "sg" + std::to_string(g);
  WriteLine(d / "scsi_generic" / sg / "dev", std::to_string(kGenericMajor) + ":" + std::to_string(g));
  Link(root, "sys/class/scsi_generic/" + sg, dev + "/scsi_generic/" + sg);
  MakeNode(root / "dev" / sg, false, kGenericMajor, g);
  // The bus entry, named H:C:T:L, is where the sg tools look for the device, whichever of its
  // nodes they are given.
  Link(root, "sys/bus/scsi/devices/" + hctl, dev);
}

// Finds the adapter function an iface stands for and returns its SCSI host's folder relative to
// the root. The two output parameters are set only when a folder is returned.
std::optional<std::string> HostDirOfIface(const hxsim::Host& host, const fs::path& root, const Record& iface,
                                          uint32_t& hostNumber, const hxsim::Function*& function) {
  const std::string hw = hxsim::NormalizeMac(iface.Get("iface.hwaddress").value_or(""));
  const std::string net = iface.Get("iface.net_ifacename").value_or("");
  for (const auto& a : host.adapters)
    for (const auto& p : a.ports) {
      const hxsim::Function* l2 = nullptr;
      for (const auto& f : p.functions) {
        // This remembers the port's network function, so the match by interface name works only if
        // that function is listed ahead of the iSCSI one.
        if (f.kind == hxsim::FunctionKind::L2) l2 = &f;
        if (f.kind != hxsim::FunctionKind::Iscsi || f.scsiHost.empty()) continue;
        // A hardware address in the iface decides alone. Without one, the iface's network name
        // must equal the interface of the same port's network function; if that name is empty too,
        // nothing matches.
        if (!(hw.empty() ? (l2 && !net.empty() && l2->interface == net) : f.mac == hw)) continue;
        std::error_code ec;
        const fs::path cls = fs::canonical(root / "sys/class/scsi_host" / f.scsiHost, ec);
        if (ec) return std::nullopt;
        uint64_t n = 0;
        // The first four characters are the word host, so host5 gives 5.
        hxsim::ParseDigits(f.scsiHost.substr(4), 10, n);
        hostNumber = static_cast<uint32_t>(n);
        function = &f;
        // The class entry resolves to .../hostN/scsi_host/hostN, and two levels up is the host's
        // own folder. The root is resolved as well, or a link in its path would spoil the relative
        // result.
        return Rel(fs::canonical(root), cls.parent_path().parent_path());
      }
    }
  return std::nullopt;
}

// The tag is left out on purpose of the match: a session holds the target's tag, which can differ
// from the one in the node's record.
bool IsSessionOf(const Session& s, const Node& node) {
  return s.target == node.target && s.portal.address == node.portal.address && s.portal.port == node.portal.port &&
         s.iface == node.iface;
}

bool HasSession(const fs::path& root, const Node& node) {
  for (const auto& s : ListSessions(root))
    if (IsSessionOf(s, node)) return true;
  return false;
}

// All checks come before the first write, so a refused login leaves the tree as it was. The order
// of the checks decides the code returned when several would fail: record, existing session,
// target and adapter, then CHAP.
int Login(const hxsim::Host& host, const Layout& layout, const Node& node, std::string& error, bool multiple) {
  const fs::path& root = layout.root;
  Record rec;
  if (!ReadRecord(node.path, rec)) {
    error = "7 - invalid parameter";
    return kErrInval;
  }
  // This return sets no error text, so the caller has only the code to go by.
  if (!multiple && HasSession(root, node)) return kErrSessExists;
  const hxsim::Target* target = nullptr;
  Portal answered;  // the session's portal group is the target's, whatever the record holds
  for (const auto& t : host.targets) {
    Portal p;
    if (t.kind == "iscsi" && t.name == node.target && ParsePortal(t.portal, p) && p.address == node.portal.address &&
        p.port == node.portal.port)
      target = &t, answered = p;
  }
  uint32_t hostNumber = 0;
  const hxsim::Function* function = nullptr;
  const auto hostDir = HostDirOfIface(host, root, rec, hostNumber, function);
  // An unknown target or portal and an iface without a matching adapter end alike, as a connection
  // that times out.
  if (!target || !hostDir) {
    error = "8 - connection timed out";
    return kErrTransportTimeout;
  }
  const std::string method = rec.Get("node.session.auth.authmethod").value_or("None");
  const std::string user = rec.Get("node.session.auth.username").value_or("");
  const std::string secret = rec.Get("node.session.auth.password").value_or("");
  // Credentials count only when the target has a CHAP user; otherwise whatever the record holds is
  // accepted. When it has one, method, user and secret must all match.
  if (!target->chapUser.empty() &&
      (method != "CHAP" || user != target->chapUser || secret != target->chapSecret)) {
    error = "24 - iSCSI login failed due to authorization failure";
    return kErrLoginAuthFailed;
  }
  // Session numbers start at 1, and the lowest free one is taken, so a number can return after a
  // logout.
  const unsigned sid = FreeNumber(root / "sys/class/iscsi_session", "session", 1);
  const std::string sname = "session" + std::to_string(sid);
  const std::string sessionDev = *hostDir + "/" + sname;
  const fs::path sd = root / sessionDev / "iscsi_session" / sname;
  std::string initiator = rec.Get("iface.ipaddress").value_or("");
  initiator = initiator.substr(0, initiator.find('/'));
  // An iface without an address of its own (DHCP, IPv6 autoconfiguration) uses the one the
  // function holds in the portal's family.
  const std::string functionIp = node.portal.ipv6() ? function->ipv6 : function->ip;
  if ((initiator.empty() || initiator == "0.0.0.0" || initiator == "::") && !functionIp.empty()) initiator = functionIp;
  // Presence only: the simulated kernel keeps no secret.
  auto present = [](const std::string& v) { return v.empty() ? std::string("(null)") : std::string("********"); };
  // WriteRecord drops empty values and a record may lack keys, so each lookup carries a fallback.
  // For the negotiated session settings these equal the defaults in kNodeTail and should be
  // changed together with them.
  const std::pair<const char*, std::string> attrs[] = {
      {"targetname", node.target},
      {"tpgt", std::to_string(answered.tpgt)},
      {"ifacename", node.iface},
      {"transport", rec.Get("iface.transport_name").value_or("tcp")},
      {"initiator_address", initiator},
      {"initiatorname", host.initiatorName},
      {"username", user.empty() ? "(null)" : user},
      {"password", present(secret)},
      {"username_in", rec.Get("node.session.auth.username_in").value_or("").empty()
                          ? "(null)" : *rec.Get("node.session.auth.username_in")},
      {"password_in", present(rec.Get("node.session.auth.password_in").value_or(""))},
      {"initial_r2t", rec.Get("node.session.iscsi.InitialR2T").value_or("No") == "Yes" ? "1" : "0"},
      {"immediate_data", rec.Get("node.session.iscsi.ImmediateData").value_or("Yes") == "Yes" ? "1" : "0"},
      {"max_outstanding_r2t", rec.Get("node.session.iscsi.MaxOutstandingR2T").value_or("1")},
      {"first_burst_len", rec.Get("node.session.iscsi.FirstBurstLength").value_or("262144")},
      {"max_burst_len", rec.Get("node.session.iscsi.MaxBurstLength").value_or("16776192")},
      {"data_seq_in_order", "1"},
      {"data_pdu_in_order", "1"},
      {"erl", rec.Get("node.session.iscsi.ERL").value_or("0")},
      {"recovery_tmo", rec.Get("node.session.timeo.replacement_timeout").value_or("120")},
      {"state", "LOGGED_IN"},
  };
  for (const auto& [k, v] : attrs) WriteLine(sd / k, v);
  // Logout finds the session's folder through this link and does nothing without it.
  Link(root, sessionDev + "/iscsi_session/" + sname + "/device", sessionDev);
  Link(root, "sys/class/iscsi_session/" + sname, sessionDev + "/iscsi_session/" + sname);
  const std::string cname = "connection" + std::to_string(sid) + ":0";
  const std::string connDev = sessionDev + "/" + cname;
  const fs::path cd = root / connDev / "iscsi_connection" / cname;
  // Only the first choice in the record counts: CRC32C,None gives 1 and None,CRC32C gives 0.
  auto digest = [&](const char* key) {
    return rec.Get(key).value_or("None").rfind("CRC32C", 0) == 0 ? "1" : "0";
  };
  WriteLine(cd / "persistent_address", node.portal.address);
  WriteLine(cd / "persistent_port", std::to_string(node.portal.port));
  WriteLine(cd / "address", node.portal.address);
  WriteLine(cd / "port", std::to_string(node.portal.port));
  WriteLine(cd / "header_digest", digest("node.conn[0].iscsi.HeaderDigest"));
  WriteLine(cd / "data_digest", digest("node.conn[0].iscsi.DataDigest"));
  WriteLine(cd / "state", "up");
  Link(root, "sys/class/iscsi_connection/" + cname, connDev + "/iscsi_connection/" + cname);
  // The session number serves as the SCSI target number, so the LUNs of two sessions on one host
  // get different addresses, such as 5:0:1:0 and 5:0:2:0.
  for (const auto& lun : target->luns) CreateScsiDevice(root, sessionDev, hostNumber, 0, sid, lun);
  return kOk;
}

void Logout(const fs::path& root, const Session& session) {
  std::error_code ec;
  // The folder must be resolved before anything is removed, because the path to it runs through
  // the class entry deleted below.
  const fs::path sessionDev = fs::canonical(session.classDir / "device", ec);
  if (ec) return;
  // Class entries and /dev nodes of the session's devices first, then the tree itself.
  for (const auto& e : fs::recursive_directory_iterator(sessionDev, ec)) {
    // is_directory follows links, so links such as tape and device are sorted out separately. The
    // iterator does not descend into them either, which keeps the walk inside the session's
    // folder.
    if (!e.is_directory(ec) || e.is_symlink(ec)) continue;
    const std::string cls = e.path().parent_path().filename().string();
    const std::string name = e.path().filename().string();
    // The parent folder's name tells what an entry is. Under block only the disk itself matches;
    // its queue folder has the disk as parent and is passed over.
    if (cls == "block" || cls == "scsi_generic" || cls == "scsi_tape") {
      fs::remove(root / "dev" / name, ec);
      fs::remove(root / "sys/class" / cls / name, ec);
    } else if (std::count(name.begin(), name.end(), ':') == 3 && cls.rfind("target", 0) == 0) {
      // A device's name has three colons, as in 5:0:1:0, and its parent is the folder target5:0:1.
      fs::remove(root / "sys/bus/scsi/devices" / name, ec);
    }
  }
  // This removes the link in the class folder, not what it points to; the tree itself goes last.
  fs::remove(session.classDir, ec);
  fs::remove(root / "sys/class/iscsi_connection" / ("connection" + std::to_string(session.sid) + ":0"), ec);
  fs::remove_all(sessionDev, ec);
}

}  // namespace simiscsi
