// The fabric file that gen-root writes must give the vendor library exactly the fabric that
// host.xml gives it, and a file that is not whole or not current must never be used.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/hbaapi/src/fabric_file.h"
#include "platform/hxapi/src/file_util.h"
#include "platform/hbaapi/src/sim_fabric.h"
#include "src/common/testing/sim_host.h"

namespace fs = std::filesystem;

namespace {

// Parses host.xml directly, without LoadFabric's choice of source, so its answer can serve as the
// expected value. The adapters come back as the return value and the faults through the pointer.
hbasim::Fabric FromHostXml(const std::string& hostXml) {
  hbasim::Fabric f;
  f.hbas = hbasim::LoadFabricFrom(hostXml, &f.faults);
  return f;
}

// A file that is missing or cannot be opened gives an empty string, which ParseFabricFile refuses,
// so callers see a failed parse and no exception.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, closed at the end of the statement, so the text is on disk before a
// caller reads it back or changes its time stamp. Old content is replaced.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Texts with every byte the format escapes, WWNs with every nibble, numbers at their limits.
hbasim::Fabric Awkward() {
  hbasim::Fabric f;
  hbasim::SimHba& h = f.hbas.emplace_back();
  h.name = "qvusim-a b";
  h.manufacturer = "100% =ok";
  // The text holds a NUL byte in its middle. Building the string from the array's size less one
  // keeps that byte and drops only the closing NUL; a plain C string would end at the first.
  static const char kDescription[] = "tab\there\nnew line\x7f\x01 \xc3\xa9\0nul";
  h.description = std::string(kDescription, sizeof kDescription - 1);
  h.driverName = "=";  // a text that looks like the empty one's marker
  h.model = "%41";     // not decoded twice
  hbasim::SimPort& p = h.ports.emplace_back();
  // The loop gives the port name the bytes 00 8A 02 8C 04 8E 06 90. No two bytes are equal, so a
  // swapped or shifted byte shows up in the comparison.
  for (int i = 0; i < 8; ++i) p.portWwn[i] = static_cast<uint8_t>(0x01 * i + 0x89 * (i & 1)), p.nodeWwn[i] = 0xFF;
  p.fcId = 0xFFFFFFFF, p.online = true, p.speedMbps = 10000, p.scsiHost = "host6";
  hbasim::SimTarget& t = p.targets.emplace_back();
  t.portWwn[7] = 0xAB, t.fcId = 0x010b00, t.scsiTarget = 3, t.scsi = false;
  // Mixes an empty text between filled ones with the largest 64-bit number and a 255-byte serial,
  // so neither an empty field nor a wide one can shift its neighbours unnoticed.
  t.luns.push_back({257, "V", "P", "", 0xFFFFFFFFFFFFFFFFull, 4096, "/dev/sdb", 7, 31, std::string(255, 'S')});
  t.luns.push_back({});
  h.ports.emplace_back();  // a port without targets, then another adapter
  // Growing a container can move its elements, so the references taken above are not used from
  // here on.
  f.hbas.emplace_back().name = "second";
  f.faults.push_back({"inquiry", false, {1, 2, 3, 4, 5, 6, 7, 8}, -1, 3, 27, 6, 200, false});
  // 4294967296 is one more than 32 bits can hold and the record above carries -1, so this field
  // must survive as a signed 64-bit number.
  f.faults.push_back({"mapping", true, {}, 4294967296ll, 0, 0, 0, 0, true});
  return f;
}

TEST(FabricFileTest, ReadsBackWhatItWrites) {
  // The first case is a fabric with no adapters and no faults: it must parse to an empty fabric,
  // not be refused.
  const hbasim::Fabric cases[] = {{}, Awkward()};
  for (const auto& fabric : cases) {
    const std::string text = hbasim::FabricFileText(fabric);
    const auto back = hbasim::ParseFabricFile(text);
    // Must be an ASSERT: the next line dereferences the optional, which is not allowed when the
    // parse failed.
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, fabric) << text;
  }
}

// Every host, and the file gen-root left in each generated root: the same fabric as host.xml.
TEST(FabricFileTest, GeneratedRootsHoldTheirHostsFabric) {
  int hosts = 0;
  for (const auto& dir : fs::directory_iterator(HBA_HOSTS_DIR)) {
    const fs::path xml = dir.path() / "host.xml";
    // Entries of the hosts directory without a host.xml are no hosts and are not counted.
    if (!fs::exists(xml)) continue;
    ++hosts;
    SCOPED_TRACE(xml.string());
    const hbasim::Fabric expected = FromHostXml(xml.string());
    const auto generated =
        hbasim::ParseFabricFile(Slurp(fs::path(qvutest::ReadOnlyHost(dir.path().filename()).root()) / hbasim::kFabricFile));
    ASSERT_TRUE(generated);
    EXPECT_EQ(*generated, expected);
  }
  // Without this the test would pass without comparing anything if the directory held no hosts.
  EXPECT_GE(hosts, 2);
}

TEST(FabricFileTest, RefusesFilesThatAreNotWholeOrNotThisFormat) {
  // Begins as a complete text; the "cut short" case takes off its last four characters, the
  // closing "end" and newline, leaving whole record lines without the end mark.
  const std::string good = hbasim::FabricFileText(Awkward());
  const std::string header = "qvu-hba-fabric 1\n";
  const std::string hba = "hba =a =b =c =d =e =f =g =h =i =j\n";
  const std::string port = "port 0011223344556677 8899AABBCCDDEEFF 1 1 10000 =host6 =\n";
  const std::string target = "target 0011223344556677 8899AABBCCDDEEFF 1 0 1\n";
  // Proves that the building blocks are accepted together, so a refusal below comes from the one
  // thing that case changes.
  ASSERT_TRUE(hbasim::ParseFabricFile(header + hba + port + target + "end\n"));
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 4)},
      {"no end line", header + hba},
      {"line after end", header + "end\n" + hba},
      {"no newline at the end", header + "end"},
      {"other version", "qvu-hba-fabric 2\nend\n"},
      {"no header", hba + "end\n"},
      {"unknown record", header + "switch =x\nend\n"},
      {"port before any hba", header + port + "end\n"},
      {"target before any port", header + hba + target + "end\n"},
      {"lun before any target", header + hba + port + "lun 0 1 512 0 0 = = = = =\nend\n"},
      {"field missing", header + "hba =a =b\nend\n"},
      {"field too many", header + hba.substr(0, hba.size() - 1) + " =k\nend\n"},
      {"double space", header + "hba =a  =b =c =d =e =f =g =h =i =j\nend\n"},
      {"trailing space", header + "end \n"},
      {"text without =", header + "hba a =b =c =d =e =f =g =h =i =j\nend\n"},
      {"bad escape", header + "hba =%G0 =b =c =d =e =f =g =h =i =j\nend\n"},
      {"escape cut short", header + "hba =a% =b =c =d =e =f =g =h =i =j\nend\n"},
      {"short WWN", header + hba + "port 00112233 8899AABBCCDDEEFF 1 1 10000 =host6 =\nend\n"},
      {"WWN not hex", header + hba + "port 00112233445566XY 8899AABBCCDDEEFF 1 1 10000 =h =\nend\n"},
      {"flag 2", header + hba + "port 0011223344556677 8899AABBCCDDEEFF 1 2 10000 =h =\nend\n"},
      {"number too large", header + hba + "port 0011223344556677 8899AABBCCDDEEFF 4294967296 1 1 =h =\nend\n"},
      {"negative number", header + hba + "port 0011223344556677 8899AABBCCDDEEFF -1 1 1 =h =\nend\n"},
      {"number with sign", header + hba + "port 0011223344556677 8899AABBCCDDEEFF +1 1 1 =h =\nend\n"},
      {"qualifier past a byte", header + hba + port + target + "lun 0 1 512 256 0 = = = = =\nend\n"},
  };
  // EXPECT lets the loop go on after a failure, and the label names each text that was wrongly
  // accepted.
  for (const auto& c : cases) EXPECT_FALSE(hbasim::ParseFabricFile(c.text)) << c.what;
}

// LoadFabric takes the root's file only while the root's marker names QVU_SIM_HOST and is not
// older than it; otherwise it reads host.xml.
class LoadFabricTest : public ::testing::Test {
 protected:
  // Builds a root whose fabric file differs from host.xml in one adapter name. The copy of
  // host.xml must exist before it is parsed, and the marker before a test calls After, which reads
  // the marker's time.
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's directory.
    dir_ = fs::path(::testing::TempDir()) / ("hba_fabric_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "root");
    xml_ = dir_ / "host.xml";
    fs::copy_file(fs::path(HBA_HOSTS_DIR) / "minimal/host.xml", xml_);
    hbasim::Fabric marked = FromHostXml(xml_.string());
    ASSERT_FALSE(marked.hbas.empty());
    marked.hbas[0].name = "from-the-root-file";  // tells which source answered
    Write(dir_ / "root" / hbasim::kFabricFile, hbasim::FabricFileText(marked));
    Mark(xml_.string());
    setenv("QVU_SIM_HOST", xml_.c_str(), 1);
    setenv("QVU_SYSROOT", (dir_ / "root").c_str(), 1);
  }
  // Both variables belong to the whole process, so leaving them set would steer later tests to a
  // deleted directory.
  void TearDown() override {
    unsetenv("QVU_SIM_HOST");
    unsetenv("QVU_SYSROOT");
    fs::remove_all(dir_);
  }
  // Rewriting the marker also gives it a new modification time, so a time set earlier with After
  // no longer has the same distance to it.
  void Mark(const std::string& source) {
    Write(dir_ / "root" / hxsim::kRootMarker, "generated from " + source + "\n");
  }
  // Sets PATH's modification time SECONDS after the marker's.
  void After(const fs::path& path, int seconds) {
    fs::last_write_time(path, fs::last_write_time(dir_ / "root" / hxsim::kRootMarker) + std::chrono::seconds(seconds));
  }
  // An empty answer means that no adapter was loaded, which matches neither of the two expected
  // names.
  std::string FirstName() {
    const auto hbas = hbasim::LoadFabric();
    return hbas.empty() ? "" : hbas[0].name;
  }
  fs::path dir_, xml_;
};

TEST_F(LoadFabricTest, ReadsTheRootsFileWhileItIsCurrent) {
  After(xml_, -1);
  EXPECT_EQ(FirstName(), "from-the-root-file");
  After(xml_, 0);  // same time stamp: gen-root ran right after the change
  EXPECT_EQ(FirstName(), "from-the-root-file");
}

TEST_F(LoadFabricTest, ReadsHostXmlWhenTheRootIsStaleForeignOrBroken) {
  // Read before anything is changed; the copied host.xml keeps its own adapter name throughout.
  const std::string fromXml = FromHostXml(xml_.string()).hbas[0].name;
  After(xml_, 1);
  EXPECT_EQ(FirstName(), fromXml) << "host.xml changed after the root was made";
  // Makes host.xml older again, so that in the next step only the name in the marker is wrong.
  After(xml_, -1);
  Mark((dir_ / "other.xml").string());
  EXPECT_EQ(FirstName(), fromXml) << "root made from another host";
  Write(dir_ / "root" / hxsim::kRootMarker, "generated from " + xml_.string() + "\nmore\n");
  EXPECT_EQ(FirstName(), fromXml) << "marker with more text";
  // Restores a valid, current marker, so that the steps after it test the fabric file and not the
  // marker.
  Mark(xml_.string());
  After(xml_, -1);
  Write(dir_ / "root" / hbasim::kFabricFile, "qvu-hba-fabric 1\n");
  EXPECT_EQ(FirstName(), fromXml) << "fabric file cut short";
  fs::remove(dir_ / "root" / hbasim::kFabricFile);
  EXPECT_EQ(FirstName(), fromXml) << "root without a fabric file";
  unsetenv("QVU_SYSROOT");
  EXPECT_EQ(FirstName(), fromXml) << "no simulated root";
}

}  // namespace
