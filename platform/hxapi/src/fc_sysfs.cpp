/*
 * Builds and changes a directory tree that looks like the kernel's sysfs view of FC hosts. The
 * tree itself holds the state: host numbers, vport indexes, link state and WWPNs are read back
 * from its files and names at each request. ApplyVportRequests finds control files with text in
 * them, parses the text and passes it to CreatePort or RemovePort, then rewrites the vport count
 * and empties the files. CreatePort ends in WriteNpivHost, which writes attributes through PutText
 * and ties the class folders to the device folders through LinkRelative. Device files belong below
 * the physical host's device directory; class entries are links to them.
 */
#include "platform/hxapi/src/fc_sysfs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/hxapi/src/host_model.h"

namespace fs = std::filesystem;

namespace hxsim {
namespace {

// Pads with zeros to at least width digits and adds no prefix; a value with more digits keeps them
// all.
std::string Hex(uint32_t v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*x", width, v);
  return buf;
}

// A missing or unreadable file gives an empty string, which callers take as "no value" instead of
// an error.
std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The FC transport's counters, as the kernel shows them (hexadecimal).
void WriteFcStatistics(const fs::path& root, const std::string& dir, uint32_t seed, bool up) {
  // The seed is the host number, so hosts differ but a rewrite gives the same figures. Host 5 with
  // its link up shows tx_frames 5 * 180000 = 900000, written as 0xdbba0; with the link down the
  // traffic counters are 0.
  const std::pair<const char*, uint64_t> counters[] = {
      {"tx_frames", up ? 180000ull * seed : 0},  {"rx_frames", up ? 240000ull * seed : 0},
      {"tx_words", up ? 9000000ull * seed : 0},  {"rx_words", up ? 12000000ull * seed : 0},
      {"lip_count", 0},                          {"nos_count", 0},
      {"error_frames", 0},                       {"dumped_frames", 0},
      {"link_failure_count", up ? 1u : 0u},      {"loss_of_sync_count", 2},
      {"loss_of_signal_count", 0},               {"prim_seq_protocol_err_count", 0},
      {"invalid_tx_word_count", 0},              {"invalid_crc_count", 0},
      {"fcp_input_requests", up ? 5000ull * seed : 0}, {"fcp_output_requests", up ? 3000ull * seed : 0},
      {"fcp_control_requests", 40},              {"fcp_input_megabytes", up ? 700ull * seed : 0},
      {"fcp_output_megabytes", up ? 400ull * seed : 0}, {"seconds_since_last_reset", 86400},
  };
  for (const auto& [name, value] : counters) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx\n", static_cast<unsigned long long>(value));
    PutText(root, dir + "/" + name, text);
  }
}

// "WWPN:WWNN" as 16 hex digits each, lower-cased; false for anything else.
bool ParseVportText(std::string text, std::string& wwpn, std::string& wwnn) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  // 16 digits, a colon and 16 digits make 33 characters, so the colon must stand at index 16.
  if (text.size() != 33 || text[16] != ':') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 16) continue;
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    // Lower case matters because CreatePort and RemovePort compare this text with port_name
    // character by character.
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  // The outputs are set only after the whole text has passed, so a refused text leaves them
  // untouched.
  wwpn = text.substr(0, 16);
  wwnn = text.substr(17);
  return true;
}

// "0x2100..." as written in port_name, without the prefix.
std::string WwnOf(const fs::path& file) {
  // A missing port_name gives an empty text here, which never equals a parsed WWPN of 16 digits.
  std::string text = FirstLine(file);
  if (text.rfind("0x", 0) == 0) text.erase(0, 2);
  return text;
}

// Skips the four letters of "host", so "host12" gives 12. The name must have at least four
// characters; without digits after them the answer is 0.
uint32_t NumberOf(const std::string& hostName) {
  return static_cast<uint32_t>(std::strtoul(hostName.c_str() + 4, nullptr, 10));
}

// The root-relative path of what a class link points to.
std::string Resolved(const fs::path& root, const std::string& link) {
  std::error_code ec;
  // For a broken link target is empty. The second call may clear ec again, but an empty path has
  // no relative form to an absolute base, so the answer is still empty.
  const fs::path target = fs::canonical(root / link, ec);
  const fs::path base = fs::canonical(root, ec);
  return ec ? std::string() : target.lexically_relative(base).string();
}

void Empty(const fs::path& file) {
  // Control files are write-only for their owner, as in the kernel: truncating needs no read.
  std::ofstream(file, std::ios::trunc).close();
}

// Adds an NPIV port below physicalHost with the next free host number and vport index. It returns
// without a change when the device link does not resolve or the WWPN is already in use.
void CreatePort(const fs::path& root, const std::string& physicalHost, const std::string& wwpn,
                const std::string& wwnn) {
  const std::string fh = "sys/class/fc_host/" + physicalHost;
  const std::string physicalDir = Resolved(root, fh + "/device");
  if (physicalDir.empty()) return;
  uint32_t highest = 0;
  std::error_code ec;
  // Looks through all SCSI hosts, not just FC ones, because they share one numbering: with host0
  // to host6 present the new one becomes host7.
  for (const auto& e : fs::directory_iterator(root / "sys/class/scsi_host", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("host", 0) == 0) highest = std::max(highest, NumberOf(name));
    // A WWPN names one port, so a repeated create request, or one naming a physical port's WWPN,
    // adds nothing.
    if (name.rfind("host", 0) == 0 && WwnOf(root / "sys/class/fc_host" / name / "port_name") == wwpn) return;
  }
  const uint32_t physical = NumberOf(physicalHost);
  const std::string prefix = "vport-" + std::to_string(physical) + ":0-";
  // Takes the lowest free index, so a gap is filled: with 0-0 and 0-2 present the new vport is
  // 0-1.
  size_t index = 0;
  while (fs::exists(root / physicalDir / (prefix + std::to_string(index)))) ++index;
  FcHostView v;
  v.wwpn = wwpn;
  v.wwnn = wwnn;
  v.number = highest + 1;
  v.linkUp = FirstLine(root / fh / "port_state") == "Online";
  // strtoul stops at the blank: "10 Gbit" gives 10, stored as 10000 Mbps. supported_speeds is
  // read, not speed, since speed says "unknown" while the link is down.
  v.speedMbps = static_cast<uint32_t>(std::strtoul(FirstLine(root / fh / "supported_speeds").c_str(), nullptr, 10)) * 1000;
  const std::string driver = FirstLine(root / "sys/class/scsi_host" / physicalHost / "proc_name");
  WriteNpivHost(root, physicalDir, physical, index, driver, v);
}

void RemovePort(const fs::path& root, const std::string& physicalHost, const std::string& wwpn) {
  const std::string physicalDir = Resolved(root, "sys/class/fc_host/" + physicalHost + "/device");
  if (physicalDir.empty()) return;
  // The colon ends the host number, so that "vport-5:" does not match a vport of host 51.
  const std::string prefix = "vport-" + std::to_string(NumberOf(physicalHost)) + ":";
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root / physicalDir, ec)) {
    const std::string vport = e.path().filename().string();
    if (vport.rfind(prefix, 0) != 0 || WwnOf(e.path() / "fc_vports" / vport / "port_name") != wwpn) continue;
    // The NPIV host's name is not in the request; it is found as the hostN folder inside the
    // vport's directory. This must happen before that directory is deleted.
    for (const auto& sub : fs::directory_iterator(e.path(), ec)) {
      const std::string host = sub.path().filename().string();
      if (host.rfind("host", 0) != 0) continue;
      // Removes the class link itself, not what it points to; left behind, it would dangle once
      // the device tree is gone.
      fs::remove(root / "sys/class/scsi_host" / host, ec);
      fs::remove(root / "sys/class/fc_host" / host, ec);
    }
    fs::remove(root / "sys/class/fc_vports" / vport, ec);
    fs::remove_all(e.path(), ec);
    // Leaves at the first match, so the outer iterator is not advanced after its directory has
    // changed.
    return;
  }
}

// Counts the vport folders on disk, so the number stays right after creates, deletes and refused
// requests alike.
size_t CountVports(const fs::path& root, const std::string& physicalHost) {
  const std::string physicalDir = Resolved(root, "sys/class/fc_host/" + physicalHost + "/device");
  const std::string prefix = "vport-" + std::to_string(NumberOf(physicalHost)) + ":";
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root / physicalDir, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
  return n;
}

}  // namespace

void PutText(const fs::path& root, const std::string& rel, const std::string& text) {
  const fs::path path = root / rel;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void LinkRelative(const fs::path& root, const std::string& at, const std::string& target) {
  const fs::path link = root / at;
  fs::create_directories(link.parent_path());
  // create_symlink fails on an existing name, so an old link goes first; removing an absent name
  // is no error.
  fs::remove(link);
  // Relative to the folder that holds the link: at sys/class/fc_host/host6, the target
  // sys/devices/x/host6 becomes ../../devices/x/host6.
  fs::create_symlink(fs::path(target).lexically_relative(fs::path(at).parent_path()), link);
}

void WriteFcHostAttributes(const fs::path& root, const std::string& fh, const FcHostView& v) {
  PutText(root, fh + "/symbolic_name", v.symbolicName + "\n");
  PutText(root, fh + "/port_name", "0x" + v.wwpn + "\n");
  PutText(root, fh + "/node_name", "0x" + v.wwnn + "\n");
  PutText(root, fh + "/port_state", std::string(v.linkUp ? "Online" : "Linkdown") + "\n");
  PutText(root, fh + "/speed", v.linkUp ? std::to_string(v.speedMbps / 1000) + " Gbit\n" : "unknown\n");
  // Written whatever the link state, because CreatePort reads the speed back from here. The
  // division drops fractions of a gigabit.
  PutText(root, fh + "/supported_speeds", std::to_string(v.speedMbps / 1000) + " Gbit\n");
  PutText(root, fh + "/supported_classes", "Class 3\n");
  // Host 5 gets 0x010a00 + 5, shown as 0x010a05; the width of 6 keeps the leading zero.
  PutText(root, fh + "/port_id", "0x" + Hex(FcInitiatorPortId(v.number), 6) + "\n");
  PutText(root, fh + "/fabric_name", std::string(v.linkUp ? "0x100002a7d40a0b0c" : "0x0") + "\n");
  WriteFcStatistics(root, fh + "/statistics", v.number, v.linkUp);
}

std::string WriteNpivHost(const fs::path& root, const std::string& physicalDir, uint32_t physical, size_t index,
                          const std::string& driver, const FcHostView& port) {
  const std::string vport = "vport-" + std::to_string(physical) + ":0-" + std::to_string(index);
  // Below this directory lie fc_vports/vport-P:0-I, hostN/scsi_host/hostN and hostN/fc_host/hostN.
  // RemovePort relies on that layout to find the WWPN and the host name.
  const std::string vdir = physicalDir + "/" + vport;
  const std::string fv = vdir + "/fc_vports/" + vport;
  PutText(root, fv + "/port_name", "0x" + port.wwpn + "\n");
  PutText(root, fv + "/node_name", "0x" + port.wwnn + "\n");
  PutText(root, fv + "/vport_state", "Active\n");
  PutText(root, fv + "/vport_type", "NPIV\n");
  PutText(root, fv + "/roles", "FCP Initiator\n");
  LinkRelative(root, "sys/class/fc_vports/" + vport, fv);
  const std::string scsiHost = "host" + std::to_string(port.number);
  const std::string dir = vdir + "/" + scsiHost;
  PutText(root, dir + "/scsi_host/" + scsiHost + "/proc_name", driver + "\n");
  LinkRelative(root, "sys/class/scsi_host/" + scsiHost, dir + "/scsi_host/" + scsiHost);
  const std::string fh = dir + "/fc_host/" + scsiHost;
  // A copy, because the symbolic name is made here and replaces whatever the caller set.
  FcHostView v = port;
  v.symbolicName = "NPIV port " + std::to_string(index) + " over " + scsiHost;
  WriteFcHostAttributes(root, fh, v);
  PutText(root, fh + "/port_type", "NPIV VPORT\n");
  LinkRelative(root, fh + "/device", dir);
  // Linked after the attributes are written, so a new host appears in the class folder with its
  // files in place.
  LinkRelative(root, "sys/class/fc_host/" + scsiHost, fh);
  return dir;
}

// True when DIR/NAME/FILE is a regular file with something in it.
bool Pending(int dir, const char* name, const char* file) {
  char rel[512];
  // snprintf answers the length the whole path needs, so a path that would be cut counts as no
  // request.
  if (std::snprintf(rel, sizeof rel, "%s/%s", name, file) >= static_cast<int>(sizeof rel)) return false;
  struct stat st {};
  return fstatat(dir, rel, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void ApplyVportRequests(const fs::path& root) {
  // Every device refresh asks, and there is seldom a request: look with plain system calls and
  // leave the path objects to the requests themselves.
  DIR* dir = opendir((root.native() + "/sys/class/fc_host").c_str());
  if (!dir) return;
  std::vector<std::string> hosts;
  while (const dirent* d = readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    // Names are looked up relative to the open folder, which spares building a full path for each
    // host.
    if (Pending(dirfd(dir), d->d_name, "vport_create") || Pending(dirfd(dir), d->d_name, "vport_delete"))
      hosts.emplace_back(d->d_name);
  }
  closedir(dir);
  // By host number, whatever order the folder lists them in: new NPIV hosts are numbered in turn.
  std::sort(hosts.begin(), hosts.end(), [](const std::string& a, const std::string& b) {
    // Shorter names first, then by text: host9 comes before host10, which plain text order would
    // reverse.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  std::error_code ec;
  for (const std::string& host : hosts) {
    const fs::path hostDir = root / "sys/class/fc_host" / host;
    const fs::path create = hostDir / "vport_create", remove = hostDir / "vport_delete";
    // For a missing file file_size answers the largest value, which is above 0, so ec must be
    // checked as well, and after the call.
    const bool created = fs::file_size(create, ec) > 0 && !ec;
    const bool removed = fs::file_size(remove, ec) > 0 && !ec;
    if (!created && !removed) continue;
    std::string wwpn, wwnn;
    try {
      // Create runs before delete: when both files name the same new WWPN, the port is made and
      // then removed.
      if (created && ParseVportText(FirstLine(create), wwpn, wwnn)) CreatePort(root, host, wwpn, wwnn);
      if (removed && ParseVportText(FirstLine(remove), wwpn, wwnn)) RemovePort(root, host, wwpn);
      PutText(root, "sys/class/fc_host/" + host + "/npiv_vports_inuse", std::to_string(CountVports(root, host)) + "\n");
    } catch (const std::exception&) {
      // A view that cannot be written stays as it was; the request is still answered.
    }
    // Done outside the try, so a malformed or failed request is not tried again at the next
    // refresh.
    if (created) Empty(create);
    if (removed) Empty(remove);
  }
}

}  // namespace hxsim
