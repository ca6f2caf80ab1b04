#pragma once
// The one reader of open-iscsi's node database folder ("nodes/"), for the provider's walkers and
// the simulated host's iscsiadm alike. open-iscsi keeps a target's records in two layouts side by
// side, and a target may hold both at once:
//   nodes/TARGET/ADDRESS,PORT              one record file: a record made without a portal group
//                                          tag ("-m node -o new -p ADDRESS:PORT", the static
//                                          logins of the core and the provider); its iface is
//                                          the one the record names
//   nodes/TARGET/ADDRESS,PORT,TPGT/IFACE   a folder of records by iface: a record whose tag is
//                                          known (discovery, "-o new -p ADDRESS:PORT,TPGT")
// A target found by discovery at one portal and logged in statically at another has a folder and
// a file: a walker that read the files only when there were no folders lost the static record (its
// start mode was never turned off, its portal never shown). A file named with a tag
// ("ADDRESS,PORT,TPGT") is read as a record too, as open-iscsi reads it. Header only: the
// simulated host's programs, built without the product's libraries, read through it as well.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace qvu::noderecords {

// open-iscsi's portal group tag of a record made without one.
constexpr long kNoTag = -1;

// A portal entry's name below a target's folder.
struct PortalName {
  std::string address;  // as open-iscsi writes it: IPv6 without brackets
  uint16_t port = 0;
  long tpgt = kNoTag;
};

// "address,port" or "address,port,tpgt" (an IPv6 address holds colons, never a comma); false for
// anything else (a temporary file beside a record, say).
inline bool ParsePortalName(const std::string& name, PortalName& portal) {
  const auto number = [](const std::string& text, unsigned long most, unsigned long& value) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::stoul(text);
    return value <= most;
  };
  const size_t first = name.find(',');
  if (first == 0 || first == std::string::npos) return false;
  const size_t second = name.find(',', first + 1);
  if (second != std::string::npos && name.find(',', second + 1) != std::string::npos) return false;
  unsigned long port = 0, tpgt = 0;
  const std::string portText = name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (!number(portText, 65535, port) || port == 0) return false;
  if (second != std::string::npos && !number(name.substr(second + 1), 65535, tpgt)) return false;
  portal.address = name.substr(0, first);
  portal.port = static_cast<uint16_t>(port);
  portal.tpgt = second == std::string::npos ? kNoTag : static_cast<long>(tpgt);
  return true;
}

// One node record as its place in the folder tells it.
struct NodeRecord {
  std::string target;
  PortalName portal;
  std::string iface;  // the file's name in a portal folder; what a record file names, else "default"
  std::string file;   // below the nodes folder: "TARGET/ENTRY" or "TARGET/ENTRY/IFACE"
  bool flat = false;  // a record file of the target's folder itself
};

namespace detail {

enum class Kind { kOther, kFile, kFolder };

// Without following a link: open-iscsi's records are plain files and folders.
inline Kind KindAt(int dirFd, const char* name) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::kOther;
  return S_ISREG(st.st_mode) ? Kind::kFile : S_ISDIR(st.st_mode) ? Kind::kFolder : Kind::kOther;
}

struct Entry {
  std::string name;
  Kind kind;
};

// A folder's entries by name (the file system's own order differs from host to host); false when
// the folder cannot be opened, `error` then its errno.
inline bool Entries(const std::string& folder, std::vector<Entry>& entries, int* error = nullptr) {
  entries.clear();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    if (error) *error = errno;
    ::close(fd);
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({name, KindAt(::dirfd(dir), e->d_name)});
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}

inline std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace detail

// The value of the first line of `key` in a record's text ("key = value" lines, "#" comments), as
// open-iscsi reads it; empty when it has none.
inline std::string RecordValueIn(const std::string& text, const std::string& key) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = detail::Trimmed(text.substr(at, end - at));
    at = end + 1;
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
    if (detail::Trimmed(line.substr(0, eq)) == key) return detail::Trimmed(line.substr(eq + 1));
  }
  return {};
}

namespace detail {

// The value of `key` in a record file. open-iscsi's records are a few kilobytes: only the head of
// a larger file is read.
inline std::string RecordValue(const std::string& path, const std::string& key) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return {};
  std::string text(64 * 1024, '\0');
  size_t done = 0;
  for (ssize_t n; done < text.size() && (n = ::read(fd, &text[done], text.size() - done)) > 0;)
    done += static_cast<size_t>(n);
  ::close(fd);
  text.resize(done);
  return RecordValueIn(text, key);
}

}  // namespace detail

// The names of the targets that have a folder in `nodesDir` (a path to open), in name order.
// False when the folder cannot be read; `error` is then its errno (ENOENT: open-iscsi never wrote
// a record).
inline bool Targets(const std::string& nodesDir, std::vector<std::string>& targets, int* error = nullptr) {
  targets.clear();
  std::vector<detail::Entry> entries;
  if (!detail::Entries(nodesDir, entries, error)) return false;
  for (const detail::Entry& e : entries)
    if (e.kind == detail::Kind::kFolder) targets.push_back(e.name);
  return true;
}

// Every record of one target, both layouts, by portal entry and iface name. A target name that
// could leave the folder (a separator, "." or "..") has none.
inline std::vector<NodeRecord> TargetRecords(const std::string& nodesDir, const std::string& target) {
  std::vector<NodeRecord> records;
  if (target.empty() || target.find('/') != std::string::npos || target == "." || target == "..") return records;
  const std::string targetDir = nodesDir + "/" + target;
  std::vector<detail::Entry> portals, ifaces;
  if (!detail::Entries(targetDir, portals)) return records;
  for (const detail::Entry& p : portals) {
    NodeRecord r;
    r.target = target;
    if (!ParsePortalName(p.name, r.portal)) continue;
    if (p.kind == detail::Kind::kFile) {
      r.flat = true;
      r.file = target + "/" + p.name;
      r.iface = detail::RecordValue(nodesDir + "/" + r.file, "iface.iscsi_ifacename");
      if (r.iface.empty()) r.iface = "default";
      records.push_back(r);
    } else if (p.kind == detail::Kind::kFolder && detail::Entries(targetDir + "/" + p.name, ifaces)) {
      for (const detail::Entry& i : ifaces) {
        if (i.kind != detail::Kind::kFile) continue;
        r.iface = i.name;
        r.file = target + "/" + p.name + "/" + i.name;
        records.push_back(r);
      }
    }
  }
  return records;
}

// Whether two address texts name one address: an IPv6 address in any of its forms, bracketed or
// not (open-iscsi names a folder by the address as the target or the user wrote it).
inline bool SameAddress(std::string a, std::string b) {
  for (std::string* text : {&a, &b})
    if (text->size() > 2 && text->front() == '[' && text->back() == ']') *text = text->substr(1, text->size() - 2);
  unsigned char x[16] = {}, y[16] = {};
  for (const int family : {AF_INET, AF_INET6})
    if (::inet_pton(family, a.c_str(), x) == 1 && ::inet_pton(family, b.c_str(), y) == 1)
      return std::equal(x, x + (family == AF_INET ? 4 : 16), y);
  return a == b;
}

// The portal group tag of the target's folder of records at `address`:`port` (any iface's), kNoTag
// when it has none there. open-iscsi writes a record made there without a tag as the portal's
// record file beside that folder, and its next walk of the portal without an iface (a start mode
// set on every record of the target), or a deletion in the folder, takes that file away and fails:
// a record made for another iface at such a portal is to name the folder's tag.
inline long FolderTag(const std::string& nodesDir, const std::string& target, const std::string& address,
                      uint16_t port) {
  for (const NodeRecord& r : TargetRecords(nodesDir, target))
    if (!r.flat && r.portal.port == port && SameAddress(r.portal.address, address)) return r.portal.tpgt;
  return kNoTag;
}

// Every record of the folder, target by target.
inline std::vector<NodeRecord> AllRecords(const std::string& nodesDir) {
  std::vector<NodeRecord> records;
  std::vector<std::string> targets;
  Targets(nodesDir, targets);
  for (const std::string& t : targets) {
    std::vector<NodeRecord> some = TargetRecords(nodesDir, t);
    records.insert(records.end(), some.begin(), some.end());
  }
  return records;
}

}  // namespace qvu::noderecords
