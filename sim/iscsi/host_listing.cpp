/*
 * Lists the iSCSI hosts found in a sysfs tree under a given root, and prints to stdout in one of
 * three depths: a line per host, a block per host, or the block with its sessions. Run opens the
 * class directories and passes their descriptors to the small readers, which turn a missing file
 * into empty text. It collects every session before it prints the first host, so a bad number in a
 * session ends the call with no listing begun. Sessions are joined to hosts by directory identity,
 * not by name.
 */
#include "sim/iscsi/host_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

// Names of their own: unity builds put this file beside sim_iscsi.cpp.
namespace simiscsi::listing {
namespace {

constexpr int kOk = 0, kErrInval = 7, kErrNoObjsFound = 21;

// Owns one descriptor and closes it once, hence no copies. It may hold -1 from a failed open:
// calls made relative to that fail in turn and read as nothing found.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  // Both positions are inclusive, hence the + 1: in "  ab " they are 2 and 3, giving length 2.
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A file that cannot be opened reads the same as an empty one.
std::string ReadFile(int dir, const std::string& path) {
  const int fd = ::openat(dir, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  // A short read of a regular (or sysfs) file is its end: that saves a read per file, and the
  // listing reads some forty of them.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
    // 5000 bytes take two reads, 4096 and 904; a file of exactly 4096 needs a second read that
    // returns 0.
    if (static_cast<size_t>(n) < sizeof buffer) break;
  }
  ::close(fd);
  return text;
}

// The first line, trimmed, as sysfs attributes are read.
std::string ReadLine(int dir, const std::string& path) {
  std::string text = ReadFile(dir, path);
  // Without a newline find gives npos, and resizing to that would throw; the minimum then keeps
  // the whole text.
  text.resize(std::min(text.find('\n'), text.size()));
  return Trim(text);
}

// "PREFIX<decimal>" entries of a class directory, by number.
std::vector<std::pair<uint64_t, std::string>> Numbered(int dir, const char* prefix) {
  std::vector<std::pair<uint64_t, std::string>> found;
  // fdopendir takes over its descriptor and closedir closes it, so the caller's own must be
  // duplicated. Both share one read position: a second listing of the same descriptor would start
  // where this one ended.
  const int fd = ::dup(dir);
  DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) ::close(fd);
    return found;
  }
  const size_t len = std::strlen(prefix);
  while (const dirent* e = ::readdir(d)) {
    const char* digits = e->d_name + len;
    // Only entries with something after the prefix go on; digits may be read only once the prefix
    // has matched.
    if (std::strncmp(e->d_name, prefix, len) != 0 || !*digits) continue;
    uint64_t value = 0;
    bool ok = true;
    for (const char* c = digits; *c && ok; ++c) {
      // The bound is tested before multiplying, so value * 10 + digit cannot pass UINT64_MAX. With
      // 1844674407370955161 so far, a 5 still fits and a 6 is refused. After a refusal the next
      // line may compute nonsense, but the entry is dropped.
      ok = *c >= '0' && *c <= '9' && value <= (UINT64_MAX - static_cast<uint64_t>(*c - '0')) / 10;
      value = value * 10 + static_cast<uint64_t>(*c - '0');
    }
    if (ok) found.emplace_back(value, e->d_name);
  }
  ::closedir(d);
  // Pairs order by number first, so host2 comes before host10.
  std::sort(found.begin(), found.end());
  return found;
}

// The directory a path ends in, as the kernel resolves it (links followed, ".." physical), so
// that two paths name the same SCSI host exactly when their identities are equal.
struct DirId {
  bool ok = false;
  dev_t dev = 0;
  ino_t ino = 0;
  // Device and inode count only when both lookups succeeded; two failed lookups compare equal.
  bool operator==(const DirId& o) const { return ok == o.ok && (!ok || (dev == o.dev && ino == o.ino)); }
};
DirId IdOf(int dir, const std::string& path) {
  struct stat st;
  if (::fstatat(dir, path.c_str(), &st, 0) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}

// An unsigned number as "0" + text reads: its leading digits, nullopt past unsigned long.
std::optional<unsigned long> LeadingNumber(const std::string& text) {
  // The leading zero makes empty text read as 0 and "-1", as "0-1", also as 0, while "3260" stays
  // 3260.
  const std::string digits = "0" + text;
  // strtoul sets errno only on overflow and never clears it, so an older ERANGE would look like a
  // failure here.
  errno = 0;
  const unsigned long value = std::strtoul(digits.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return value;
}

// initiatorName and host stay unset below print level 1, where nothing reads them.
struct Session {
  unsigned sid = 0;
  std::string name, target, iface, transport, initiatorAddress, initiatorName, portalAddress;
  unsigned long port = 0, tpgt = 0;
  DirId host;
};

std::string PortalText(const Session& s) {
  const bool v6 = s.portalAddress.find(':') != std::string::npos;
  // Brackets keep an IPv6 address apart from its port: fe80::1 with 3260 gives [fe80::1]:3260. The
  // cast keeps the low 16 bits of the port.
  return (v6 ? "[" + s.portalAddress + "]" : s.portalAddress) + ":" + std::to_string(static_cast<uint16_t>(s.port));
}

// An iface record's values ("key = value" lines; the built-in default has none of these).
std::vector<std::pair<std::string, std::string>> ReadIface(int root, const std::string& ifaces,
                                                           const std::string& name) {
  std::vector<std::pair<std::string, std::string>> items;
  // The name becomes the last part of a path, so one that would leave the ifaces folder yields no
  // values.
  if (name == "default" || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return items;
  const std::string text = ReadFile(root, ifaces + "/" + name);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string t = Trim(text.substr(start, end - start));
    // Advances before the checks below, so that a skipped line cannot be read again forever.
    start = end + 1;
    const auto eq = t.find('=');
    if (t.empty() || t[0] == '#' || eq == std::string::npos) continue;
    // Splits at the first '=', so "a = b=c" gives "a" and "b=c".
    items.emplace_back(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
  }
  return items;
}

// The first entry with the key wins; a missing key and an empty value look alike.
std::string Value(const std::vector<std::pair<std::string, std::string>>& items, const char* key) {
  for (const auto& [k, v] : items)
    if (k == key) return v.empty() ? "<empty>" : v;
  return "<empty>";
}

void PrintSession(int root, const std::string& ifaces, const Session& s) {
  const auto iface = ReadIface(root, ifaces, s.iface);
  const std::string address =
      s.initiatorAddress.find(':') != std::string::npos ? "[" + s.initiatorAddress + "]" : s.initiatorAddress;
  // The three states are fixed text, not read from sysfs. Each label's two tabs gain a third when
  // printed, which nests them under the target.
  const std::pair<const char*, std::string> lines[] = {
      {"\t\tIface Name: ", s.iface},
      {"\t\tIface Transport: ", s.transport},
      {"\t\tIface Initiatorname: ", s.initiatorName},
      {"\t\tIface IPaddress: ", address},
      {"\t\tIface HWaddress: ", Value(iface, "iface.hwaddress")},
      {"\t\tIface Netdev: ", Value(iface, "iface.net_ifacename")},
      {"\t\tSID: ", std::to_string(s.sid)},
      {"\t\tiSCSI Connection State: ", "LOGGED IN"},
      {"\t\tiSCSI Session State: ", "LOGGED_IN"},
      {"\t\tInternal iscsid Session State: ", "NO CHANGE"},
  };
  // A session holds one portal, read from the persistent attributes, so both lines below show it.
  const std::string portal = PortalText(s);
  const unsigned tpgt = static_cast<uint32_t>(s.tpgt);
  std::printf("\tTarget: %s (non-flash)\n", s.target.c_str());
  std::printf("\t\tCurrent Portal: %s,%u\n", portal.c_str(), tpgt);
  std::printf("\t\tPersistent Portal: %s,%u\n", portal.c_str(), tpgt);
  std::printf("\t\t\t**********\n\t\t\tInterface:\n\t\t\t**********\n");
  for (const auto& [label, value] : lines) std::printf("\t%s%s\n", label, value.c_str());
}

std::string Shown(const std::string& v) { return v.empty() ? std::string("<empty>") : v; }

}  // namespace

int Run(const std::string& rootPath, const std::string& print) {
  // O_PATH is enough here: the descriptor serves only as the base of relative lookups and is never
  // read.
  const Fd root(::open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const Fd hostClass(::openat(root.get(), "sys/class/iscsi_host", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto hosts = Numbered(hostClass.get(), "host");
  if (hosts.empty()) {
    std::fputs("iscsiadm: No iSCSI hosts.\n", stderr);
    return kErrNoObjsFound;
  }
  // Without -P the level is -1. Text that is no number gives 0, which prints host blocks without
  // sessions.
  const int level = print.empty() ? -1 : std::atoi(print.c_str());

  std::vector<Session> sessions;
  const Fd sessionClass(::openat(root.get(), "sys/class/iscsi_session", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const auto& [sid, name] : Numbered(sessionClass.get(), "session")) {
    Session s;
    s.sid = static_cast<unsigned>(sid);
    const int dir = sessionClass.get();
    s.target = ReadLine(dir, name + "/targetname");
    s.iface = ReadLine(dir, name + "/ifacename");
    s.transport = ReadLine(dir, name + "/transport");
    s.initiatorAddress = ReadLine(dir, name + "/initiator_address");
    // Connection 0 of the session: sid 2 reads connection2:0.
    const std::string conn = "sys/class/iscsi_connection/connection" + std::to_string(sid) + ":0";
    s.portalAddress = ReadLine(root.get(), conn + "/persistent_address");
    const auto tpgt = LeadingNumber(ReadLine(dir, name + "/tpgt"));
    const auto port = LeadingNumber(ReadLine(root.get(), conn + "/persistent_port"));
    // Checked at every print level, also where the sessions are not shown.
    if (!tpgt || !port) {
      std::fputs("iscsiadm: stoul\n", stderr);
      return kErrInval;
    }
    s.tpgt = *tpgt;
    s.port = *port;
    if (level >= 1) {
      s.initiatorName = ReadLine(dir, name + "/initiatorname");
      s.host = IdOf(dir, name + "/device/..");
    }
    sessions.push_back(std::move(s));
  }

  struct stat st;
  // Kept relative, since it is opened from the root's descriptor. The release file under that
  // root, not the running machine's, picks the folder.
  const std::string ifaces =
      std::string(::fstatat(root.get(), "etc/redhat-release", &st, 0) == 0 ? "var/lib/iscsi" : "etc/iscsi") +
      "/ifaces";
  for (const auto& [number64, name] : hosts) {
    const unsigned number = static_cast<unsigned>(number64);
    const int dir = hostClass.get();
    // The class entry is a link that the kernel follows before "..", so the two steps up start
    // from the real directory, devices/.../host3/iscsi_host/host3, and end in host3.
    const std::string transport = ReadLine(dir, name + "/../../scsi_host/host" + std::to_string(number) + "/proc_name");
    const std::string address = ReadLine(dir, name + "/ipaddress"), hw = ReadLine(dir, name + "/hwaddress");
    const std::string netdev = ReadLine(dir, name + "/netdev"), iname = ReadLine(dir, name + "/initiatorname");
    if (print.empty()) {
      std::printf("%s: [%u] %s,[%s],%s %s\n", transport.c_str(), number, Shown(address).c_str(), Shown(hw).c_str(),
                  Shown(netdev).c_str(), Shown(iname).c_str());
      continue;
    }
    std::printf("Host Number: %u\n\tState: running\n\tTransport: %s\n\tInitiatorname: %s\n\tIPaddress: %s\n"
                "\tHWaddress: %s\n\tNetdev: %s\n",
                number, transport.c_str(), Shown(iname).c_str(), Shown(address).c_str(), Shown(hw).c_str(),
                Shown(netdev).c_str());
    if (level < 1) continue;
    std::printf("\t*********\n\tSessions:\n\t*********\n");
    // Two levels up from the class entry's real directory and one up from a session's device both
    // end in the SCSI host's directory, which is what makes the identities comparable.
    const DirId host = IdOf(dir, name + "/../..");
    // Sessions keep their ascending sid order within each host.
    for (const auto& s : sessions)
      if (s.host == host) PrintSession(root.get(), ifaces, s);
  }
  // Hosts without any session are still a success.
  return kOk;
}

}  // namespace simiscsi::listing

namespace simiscsi {

int ListHosts(const std::string& root, const std::string& print) { return listing::Run(root, print); }

}  // namespace simiscsi
