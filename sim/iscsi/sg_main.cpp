// Stand-ins of sg3-utils' sg_inq and sg_readcap (1.46) for simulated hosts: they answer for the
// block, tape and generic nodes of the simulated SCSI devices from sysfs, in the tools' own lines.
// SG_TOOL_READCAP selects sg_readcap at build time.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/iscsi/sim_iscsi.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace {

#ifdef SG_TOOL_READCAP
constexpr const char* kTool = "sg_readcap";
#else
constexpr const char* kTool = "sg_inq";
#endif

// Returns the process's exit code, so main can return it directly. On Linux a missing path
// (ENOENT, 2) exits with 52, and a node that no simulated device claims (ENXIO, 6) with 56. The
// errno value comes in as a parameter, so the printing here cannot change it.
int OpenError(const std::string& device, int err) {
  std::fprintf(stderr, "%s: error opening file: %s: %s\n", kTool, device.c_str(), std::strerror(err));
  std::fprintf(stderr, "%s failed: %s\n", kTool, std::strerror(err));
  return 50 + err;  // SG_LIB_OS_BASE_ERR + errno, as the tools exit
}

// Each name serves both as a subfolder of a SCSI device and as a folder of sys/class, so both
// lookups share this list.
constexpr const char* kNodeClasses[] = {"block", "scsi_generic", "scsi_tape"};

// The SCSI device directory whose block, tape or generic node has this device number, by a walk
// of every device.
bool FindDeviceByWalk(const simiscsi::fs::path& root, const std::string& want, simiscsi::fs::path& deviceDir,
                      std::string& node) {
  std::error_code ec;
  // With the error_code form a missing folder makes an empty loop, not an exception; a disk has no
  // scsi_tape folder, for example.
  for (const auto& d : simiscsi::fs::directory_iterator(root / "sys/bus/scsi/devices", ec)) {
    for (const char* cls : kNodeClasses) {
      for (const auto& n : simiscsi::fs::directory_iterator(d.path() / cls, ec)) {
        // An unreadable dev file reads as an empty line, which cannot match because the wanted
        // text contains a colon.
        if (simiscsi::ReadLine(n.path() / "dev") != want) continue;
        deviceDir = d.path();
        node = n.path().filename().string();
        return true;
      }
    }
  }
  return false;
}

// The same device found through the class entry named as the node (sys/class/CLASS/NAME, the
// kernel's names under /dev): read once, whatever the number of devices. The entry counts only
// when its device is the one the bus lists under the same name.
bool FindDeviceByName(const simiscsi::fs::path& root, const std::string& name, const std::string& want,
                      simiscsi::fs::path& deviceDir, std::string& node) {
  // These names would lead to the class folder itself or its parent instead of an entry in it.
  if (name.empty() || name == "." || name == "..") return false;
  std::error_code ec;
  for (const char* cls : kNodeClasses) {
    const simiscsi::fs::path entry = root / "sys/class" / cls / name;
    // A mismatch only moves on to the next class. Once the number matches, a failed check below
    // ends the lookup and leaves the answer to the walk.
    if (simiscsi::ReadLine(entry / "dev") != want) continue;
    // ".../H:C:T:L/CLASS/NAME": the device folder is two levels up.
    const simiscsi::fs::path real = simiscsi::fs::canonical(entry, ec);
    // An entry nested deeper, such as .../block/sda/sda1, has sda as its parent folder and is
    // turned down here.
    if (ec || real.parent_path().filename() != cls) return false;
    const simiscsi::fs::path device = real.parent_path().parent_path();
    const simiscsi::fs::path listed = root / "sys/bus/scsi/devices" / device.filename();
    if (!simiscsi::fs::equivalent(listed, device, ec) || ec) return false;
    // The bus path is handed out, not the resolved one, so the result has the same form as the
    // walk's.
    deviceDir = listed;
    node = name;
    return true;
  }
  return false;
}

// The number is compared as text in the form of the sysfs dev file, such as 8:16. The lookup by
// name fails for a path whose last part is not the kernel's name, such as a symbolic link with
// another name; stat has followed the link, so the walk still finds the device by number and sets
// node to the kernel's name.
bool FindDevice(const simiscsi::fs::path& root, const std::string& path, dev_t rdev, simiscsi::fs::path& deviceDir,
                std::string& node) {
  const std::string want = std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
  return FindDeviceByName(root, simiscsi::fs::path(path).filename().string(), want, deviceDir, node) ||
         FindDeviceByWalk(root, want, deviceDir, node);
}

// The result has exactly the given width: longer text is cut and shorter text filled with blanks,
// so a three-letter vendor gets five blanks at width 8.
[[maybe_unused]] std::string Pad(const std::string& text, size_t width) {
  std::string s = text.substr(0, width);
  s.resize(width, ' ');
  return s;
}

[[maybe_unused]] const char* TypeName(unsigned pdt) {
  static const char* const kNames[] = {
      "disk", "tape", "printer", "processor", "write once optical disk", "cd/dvd", "scanner",
      "optical memory device", "medium changer", "communications", "unknown (0xa)", "unknown (0xb)",
      "storage array controller", "enclosure services device", "simplified direct access device",
      "optical card reader/writer device", "bridge controller commands", "object based storage"};
  // The index is the type number itself, so the order of the table matters. It covers 0 to 17, and
  // higher values read as unknown.
  return pdt < sizeof kNames / sizeof kNames[0] ? kNames[pdt] : "unknown";
}

#ifndef SG_TOOL_READCAP
// What sg_inq prints for the standard INQUIRY data the simulated target answers (36 bytes:
// SPC-4, response format 2, CmdQue, removable medium for tapes).
void PrintInquiry(const simiscsi::fs::path& dev) {
  // A missing or non-numeric type file gives 0, which prints as a disk.
  const unsigned pdt = static_cast<unsigned>(std::strtoul(simiscsi::ReadLine(dev / "type").c_str(), nullptr, 10));
  std::printf("standard INQUIRY:\n");
  std::printf("  PQual=0  PDT=%u  RMB=%d  LU_CONG=0  hot_pluggable=0  version=0x06  [SPC-4]\n", pdt, pdt == 1);
  std::printf("  [AERC=0]  [TrmTsk=0]  NormACA=0  HiSUP=0  Resp_data_format=2\n");
  std::printf("  SCCS=0  ACC=0  TPGS=0  3PC=0  Protect=0  [BQue=0]\n");
  std::printf("  EncServ=0  MultiP=0  [MChngr=0]  [ACKREQQ=0]  Addr16=0\n");
  std::printf("  [RelAdr=0]  WBus16=0  Sync=0  [Linked=0]  [TranDis=0]  CmdQue=1\n");
  std::printf("    length=36 (0x24)   Peripheral device type: %s\n", TypeName(pdt));
  std::printf(" Vendor identification: %s\n", Pad(simiscsi::ReadLine(dev / "vendor"), 8).c_str());
  std::printf(" Product identification: %s\n", Pad(simiscsi::ReadLine(dev / "model"), 16).c_str());
  std::printf(" Product revision level: %s\n", Pad(simiscsi::ReadLine(dev / "rev"), 4).c_str());
}

#else
int PrintCapacity(const simiscsi::fs::path& dev, const std::string& node, const std::string& device) {
  // Tape nodes are turned away by name. The generic node of a tape passes this test and is caught
  // below, where its device has no block folder.
  if (node.rfind("sd", 0) != 0 && node.rfind("sg", 0) != 0) {
    std::fprintf(stderr, "READ CAPACITY (10) failed: Illegal request, invalid opcode\n");
    return 5;
  }
  std::error_code ec;
  simiscsi::fs::path disk;
  for (const auto& b : simiscsi::fs::directory_iterator(dev / "block", ec)) disk = b.path();
  if (disk.empty()) {
    std::fprintf(stderr, "READ CAPACITY (10) failed: Illegal request, invalid opcode\n");
    std::fprintf(stderr, "%s failed on %s\n", kTool, device.c_str());
    return 5;
  }
  // The size file counts 512-byte sectors whatever the logical block length, so it has to be
  // converted below.
  const uint64_t sectors = std::strtoull(simiscsi::ReadLine(disk / "size").c_str(), nullptr, 10);
  uint64_t blockLen = std::strtoull(simiscsi::ReadLine(disk / "queue/logical_block_size").c_str(), nullptr, 10);
  if (blockLen == 0) blockLen = 512;
  // For example, 2097152 sectors with 4096-byte blocks give 262144 blocks, a last LBA of 262143
  // and 1073741824 bytes.
  const uint64_t blocks = sectors * 512 / blockLen;
  const uint64_t bytes = blocks * blockLen;
  std::printf("Read Capacity results:\n");
  // The extra lines belong to disks whose block count no longer fits in 32 bits. With 512-byte
  // blocks they start at 4294967296 blocks, which is 2 TiB.
  if (blocks > 0xFFFFFFFFull) {
    std::printf("   Protection: prot_en=0, p_type=0, p_i_exponent=0\n");
    std::printf("   Logical block provisioning: lbpme=0, lbprz=0\n");
  }
  std::printf("   Last LBA=%llu (0x%llx), Number of logical blocks=%llu\n",
              static_cast<unsigned long long>(blocks - 1), static_cast<unsigned long long>(blocks - 1),
              static_cast<unsigned long long>(blocks));
  std::printf("   Logical block length=%llu bytes\n", static_cast<unsigned long long>(blockLen));
  if (blocks > 0xFFFFFFFFull) {
    std::printf("   Logical blocks per physical block exponent=0\n");
    std::printf("   Lowest aligned LBA=0\n");
  }
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double gb = static_cast<double>(bytes) / 1e9;
  std::printf("Hence:\n");
  std::printf("   Device size: %llu bytes, %.1f MiB, %.2f GB", static_cast<unsigned long long>(bytes), mib, gb);
  // A 2 TiB disk shows 2199.02 GB and then 2.20 TB; one of 2000 GB or less gets no TB figure.
  if (gb > 2000.0) std::printf(", %.2f TB", gb / 1000.0);
  std::printf("\n");
  return 0;
}
#endif

}  // namespace

// The root is checked before any device is touched, so an unset root or the real one ends the run
// with exit code 1.
int main(int argc, char** argv) {
  const char* root = std::getenv("QVU_SYSROOT");
  if (!root || !*root || std::strcmp(root, "/") == 0) {
    std::fprintf(stderr, "%s: this stand-in runs only on a simulated host (QVU_SYSROOT)\n", kTool);
    return 1;
  }
  if (const std::string fault = qvu::RootFault(root); !fault.empty()) {
    std::fprintf(stderr, "%s: %s\n", kTool, fault.c_str());
    return 1;
  }
  std::string device;
  // Arguments that start with a dash are ignored, and the last of the others is the device.
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') device = argv[i];
  if (device.empty()) {
    std::fprintf(stderr, "missing device name!\n");
    return 1;
  }
  // Paths are those of the simulated root, given with or without its prefix.
  std::string path = device;
  // With the root /tmp/h, /dev/sdb becomes /tmp/h/dev/sdb, while a path that already starts with
  // the root stays as it is. A relative path is also left alone and resolves from the current
  // folder.
  if (path.rfind(root, 0) != 0 && !path.empty() && path[0] == '/') path = std::string(root) + path;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return OpenError(device, errno);
  simiscsi::fs::path dev;
  std::string node;
  // The device number is only meaningful for block and character nodes, so the type test comes
  // first. A plain file standing in for a node ends here with ENXIO.
  if (!(S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) || !FindDevice(root, path, st.st_rdev, dev, node))
    return OpenError(device, ENXIO);
#ifdef SG_TOOL_READCAP
  return PrintCapacity(dev, node, device);
#else
  PrintInquiry(dev);
  return 0;
#endif
}
