// The generated file-system view holds what the core's discovery and the provider's Linux
// routines read, found the way they find it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/hxapi/src/fc_sysfs.h"
#include "src/common/testing/sim_host.h"

namespace fs = std::filesystem;

namespace {

// Tests only read below this root. A test that changes files works on a RootCopy instead.
fs::path DefaultRoot() { return qvutest::ReadOnlyHost("default").root(); }

// Gives the line without its newline. A file that cannot be opened gives an empty string, as an
// empty file does, so a comparison with a non-empty text fails without an exception.
std::string FirstLine(const fs::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

// Paths below sys/devices/pci0000:00 named `name`, as `find -name` lists them (no symlinks).
std::vector<fs::path> FindNamed(const fs::path& top, const std::string& name) {
  std::vector<fs::path> out;
  // The iterator lists symlinks but does not descend into them, so a directory is reached by its
  // real path alone. It throws when `top` does not exist, and the test then fails with that
  // exception.
  for (const auto& e : fs::recursive_directory_iterator(top))
    if (e.path().filename() == name) out.push_back(e.path());
  return out;
}

// Compares the class folder's list first, then goes from each host's name down the device tree to
// its iscsi_host entry, and from there back up to the PCI function that carries it.
TEST(SimRootTest, IscsiHostsLeadToTheirPciFunctions) {
  struct Row {
    const char* host;
    const char* pci;  // the PCI function directory's name
    const char* subsysVendor;
    const char* subsysDevice;
    const char* hwaddress;
    const char* netdev;
  };
  const Row rows[] = {
      {"host3", "0000:03:00.0", "0xf1a5", "0x2001", "02:a7:c3:20:16:11", "eth2"},
      {"host4", "0000:03:00.1", "0xf1a5", "0x2001", "02:a7:c3:20:16:13", "eth3"},
      {"host5", "0000:05:00.0", "0xf1a6", "0x5a31", "02:a7:c3:5a:31:11", "eth4"},
      {"host7", "0000:05:00.1", "0xf1a6", "0x5a31", "02:a7:c3:5a:31:15", "eth5"},
  };
  std::vector<std::string> listed;
  for (const auto& e : fs::directory_iterator(DefaultRoot() / "sys/class/iscsi_host"))
    listed.push_back(e.path().filename());
  // A directory iterator promises no order, so the names are sorted before they are compared.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"host3", "host4", "host5", "host7"}));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.host);
    // The host's name can match at two levels, as in host3/iscsi_host/host3. Only the lower entry
    // has "iscsi_host" in its path, and that is the one with the attributes.
    std::vector<fs::path> hits;
    for (const auto& p : FindNamed(DefaultRoot() / "sys/devices/pci0000:00", r.host))
      if (p.string().find("iscsi_host") != std::string::npos) hits.push_back(p);
    // hits[0] is read next, so this must be an ASSERT. It ends the whole test, and the rows after
    // the failing one are not checked.
    ASSERT_EQ(hits.size(), 1u);
    const fs::path ih = hits[0];
    EXPECT_EQ(FirstLine(ih / "netdev"), r.netdev);
    EXPECT_EQ(FirstLine(ih / "hwaddress"), r.hwaddress);
    // The PCI function's directory is the path before the host's own directory.
    const std::string rel = ih.lexically_relative(DefaultRoot()).string();
    // For host3 the path ends in 0000:03:00.0/host3/iscsi_host/host3 and is cut before the first
    // "/host", which leaves 0000:03:00.0 as the last directory. "/iscsi_host" does not match, as
    // its slash is not followed by "host". Searching the relative path keeps a "/host" in the
    // root's own location from matching.
    const fs::path fn = DefaultRoot() / rel.substr(0, rel.find("/host"));
    EXPECT_EQ(fn.filename(), r.pci);
    EXPECT_EQ(FirstLine(fn / "subsystem_vendor"), r.subsysVendor);
    EXPECT_EQ(FirstLine(fn / "subsystem_device"), r.subsysDevice);
    // The vendor is the same for all rows, also where the subsystem vendor is 0xf1a6, so a mix-up
    // of the two files shows on host5 and host7.
    EXPECT_EQ(FirstLine(fn / "vendor"), "0xf1a5");
    // Compares what the two paths resolve to, so the class entry may be a symlink but has to lead
    // to this very directory.
    EXPECT_TRUE(fs::equivalent(DefaultRoot() / "sys/class/iscsi_host" / r.host, ih));
    EXPECT_TRUE(fs::exists(DefaultRoot() / "sys/bus/pci/devices" / r.pci / "subsystem_device"));
  }
}

TEST(SimRootTest, FcHostsCarryTheirSymbolicNameAndWorldWideNames) {
  struct Row {
    const char* host;
    const char* portName;
    const char* nodeName;
  };
  const Row rows[] = {{"host6", "0x200002a7c35a3112", "0x100002a7c35a3112"},
                      {"host8", "0x200002a7c35a3116", "0x100002a7c35a3116"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.host);
    std::vector<fs::path> hits;
    // Starts from the attribute file and checks the two directories above it, so only
    // fc_host/HOST/symbolic_name counts.
    for (const auto& p : FindNamed(DefaultRoot() / "sys/devices", "symbolic_name"))
      if (p.parent_path().filename() == r.host && p.parent_path().parent_path().filename() == "fc_host")
        hits.push_back(p);
    ASSERT_EQ(hits.size(), 1u);
    const std::string name = FirstLine(hits[0]);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(name.rfind("vyx", 0), 0u) << name;
    EXPECT_NE(name.find(' '), std::string::npos);
    EXPECT_EQ(FirstLine(hits[0].parent_path() / "port_name"), r.portName);
    EXPECT_EQ(FirstLine(hits[0].parent_path() / "node_name"), r.nodeName);
    EXPECT_TRUE(fs::exists(DefaultRoot() / "sys/class/fc_host" / r.host / "port_state"));
  }
}

TEST(SimRootTest, SlotsNetworkDevicesAndSystemFilesArePresent) {
  struct File {
    const char* path;
    const char* firstLine;
  };
  // The paths must stay without a leading slash: joining an absolute path to the root would drop
  // the root and read the machine's own file.
  const File files[] = {
      {"sys/bus/pci/slots/1/address", "0000:02:00"},
      {"sys/bus/pci/slots/3/address", "0000:05:00"},
      {"sys/class/net/eth4/address", "02:a7:c3:5a:31:10"},
      {"sys/class/net/eth1/operstate", "down"},
      {"sys/class/net/eth4/mtu", "9000"},
      {"sys/bus/scsi/devices/6:0:0:1/vendor", "ARDENT"},
      {"sys/bus/scsi/devices/5:0:1:0/model", "iSCSI Disk"},
      {"sys/class/fc_remote_ports/rport-6:0-0/port_name", "0x502a7d203ba01234"},
      {"sys/class/fc_remote_ports/rport-6:0-0/port_id", "0x010b00"},
      {"sys/class/fc_host/host6/port_id", "0x010a06"},
      {"sys/class/fc_host/host6/statistics/rx_words", "0x44aa200"},
      {"sys/class/fc_host/host6/device/fc_host/host6/fabric_name", "0x100002a7d40a0b0c"},
      {"etc/redhat-release", "Red Hat Enterprise Linux Server release 6.4 (Santiago)"},
      {"etc/iscsi/initiatorname.iscsi", "InitiatorName=iqn.1994-05.com.redhat:qvu-sim-01"},
      {"lib/modules/simulated/vyx2fc.ko", "version=2.3.10"},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(FirstLine(DefaultRoot() / f.path), f.firstLine);
  }
  std::ifstream mounts(DefaultRoot() / "proc/mounts");
  std::string line;
  // The flag keeps its value once set, so the sysfs line may stand anywhere in the table.
  bool sysfs = false;
  while (std::getline(mounts, line)) sysfs |= line.rfind("sysfs /sys sysfs ", 0) == 0;
  EXPECT_TRUE(sysfs);
}

TEST(SimRootTest, EmptyHostHasTheClassFoldersButNoHosts) {
  const fs::path root = qvutest::ReadOnlyHost("empty").root();
  EXPECT_TRUE(fs::is_directory(root / "sys/class/iscsi_host"));
  EXPECT_TRUE(fs::is_empty(root / "sys/class/iscsi_host"));
  // is_empty throws for a missing folder, so this line also proves that the fc_host folder exists.
  EXPECT_TRUE(fs::is_empty(root / "sys/class/fc_host"));
  EXPECT_FALSE(fs::exists(root / "sys/bus/pci/slots"));
}

}  // namespace

namespace {

// A private copy of the default host's sysfs view, removed at the end.
struct RootCopy {
  fs::path dir;
  RootCopy() {
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // string literal.
    char templ[] = "/tmp/qvu-vport-XXXXXX";
    dir = mkdtemp(templ);
    fs::create_directories(dir / "root");
    // Links are copied as links. Followed, each linked directory would be copied again in place of
    // its link, and a change made by one path would not show by the other.
    fs::copy(DefaultRoot() / "sys", dir / "root/sys", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  ~RootCopy() { fs::remove_all(dir); }
  fs::path root() const { return dir / "root"; }
  // Replaces the file's content with exactly `text`, adding no newline. The temporary stream
  // closes at the end of the statement, so the request is in the file before ApplyVportRequests
  // looks for it.
  void Write(const char* file, const std::string& text) const {
    std::ofstream(root() / "sys/class/fc_host/host6" / file, std::ios::trunc) << text;
  }
  std::vector<std::string> Listed(const char* cls) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root() / "sys/class" / cls)) names.push_back(e.path().filename());
    // Names sort as text, so "host10" comes before "host6" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace

// What the kernel does with the FC transport's control files: a new NPIV host below the physical
// host, found the way the model finds one, and gone again after vport_delete.
TEST(SimRootTest, VportControlFilesMakeAndRemoveNpivHosts) {
  RootCopy copy;
  const fs::path root = copy.root();
  // The request is the port name, a colon and the node name, each of 16 hex digits without "0x".
  // The host's files then show them in lower case with "0x" in front.
  copy.Write("vport_create", "210102A7C35A3112:110102A7C35A3112");
  hxsim::ApplyVportRequests(root);
  EXPECT_EQ(copy.Listed("fc_host"), (std::vector<std::string>{"host10", "host6", "host8", "host9"}));
  EXPECT_EQ(copy.Listed("fc_vports"), (std::vector<std::string>{"vport-6:0-0", "vport-6:0-1"}));
  const fs::path fh = root / "sys/class/fc_host/host10";
  EXPECT_EQ(FirstLine(fh / "port_name"), "0x210102a7c35a3112");
  EXPECT_EQ(FirstLine(fh / "node_name"), "0x110102a7c35a3112");
  EXPECT_EQ(FirstLine(fh / "port_type"), "NPIV VPORT");
  // The new port takes over the state of the physical host it was made on.
  EXPECT_EQ(FirstLine(fh / "port_state"), FirstLine(root / "sys/class/fc_host/host6/port_state"));
  EXPECT_EQ(FirstLine(root / "sys/class/fc_host/host6/device/vport-6:0-1/fc_vports/vport-6:0-1/port_name"),
            "0x210102a7c35a3112");
  EXPECT_EQ(FirstLine(root / "sys/class/scsi_host/host10/proc_name"),
            FirstLine(root / "sys/class/scsi_host/host6/proc_name"));
  EXPECT_EQ(FirstLine(root / "sys/class/fc_host/host6/npiv_vports_inuse"), "2");
  // A handled request leaves its control file empty. The refused texts below are cleared in the
  // same way.
  EXPECT_EQ(fs::file_size(root / "sys/class/fc_host/host6/vport_create"), 0u);

  // Refused texts and a port that exists already change nothing, and are answered all the same.
  for (const char* text : {"210102A7C35A3112", "210102A7C35A311:110102A7C35A3112", "2101G2A7C35A3112:110102A7C35A3112",
                           "210102a7c35a3112:110102a7c35a3112"}) {
    // The texts in turn lack the node name, have a port name of 15 digits, hold the non-hex digit
    // G, and repeat the port made above in lower case.
    copy.Write("vport_create", text);
    hxsim::ApplyVportRequests(root);
    // The four are host6, host8, host9 and the host10 made above.
    EXPECT_EQ(copy.Listed("fc_host").size(), 4u) << text;
    EXPECT_EQ(fs::file_size(root / "sys/class/fc_host/host6/vport_create"), 0u) << text;
  }
  copy.Write("vport_delete", "2199A7C300009999:1199A7C300009999");  // no such port
  hxsim::ApplyVportRequests(root);
  EXPECT_EQ(copy.Listed("fc_host").size(), 4u);

  // The trailing newline, as echo would write it, must not keep the port from being found.
  copy.Write("vport_delete", "210102A7C35A3112:110102A7C35A3112\n");
  hxsim::ApplyVportRequests(root);
  EXPECT_EQ(copy.Listed("fc_host"), (std::vector<std::string>{"host6", "host8", "host9"}));
  EXPECT_EQ(copy.Listed("fc_vports"), (std::vector<std::string>{"vport-6:0-0"}));
  EXPECT_EQ(copy.Listed("scsi_host").size(), 7u);
  // Removal has to clear the port's own directory below the physical host as well as the class
  // entries, and to take the count of ports in use back from 2 to 1.
  EXPECT_FALSE(fs::exists(root / "sys/class/fc_host/host6/device/vport-6:0-1"));
  EXPECT_EQ(FirstLine(root / "sys/class/fc_host/host6/npiv_vports_inuse"), "1");
  EXPECT_EQ(fs::file_size(root / "sys/class/fc_host/host6/vport_delete"), 0u);
}
