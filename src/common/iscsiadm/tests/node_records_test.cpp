// The node folder's reader takes both of open-iscsi's layouts side by side: a target discovered at
// one portal (a folder of records by iface) and logged in statically at another (the record file
// that Debian's iscsiadm 2.1.8 wrote for "-m node -T T -I IFACE -p 192.168.50.99:3260 --op new",
// kept byte for byte in testdata/static_login_record). Entries that are no record (a temporary
// file, a link, a folder below a portal folder) are left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/common/iscsiadm/node_records.h"
#include "src/common/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qvu::noderecords::kNoTag;

const std::string kTarget = "iqn.2001-05.com.example:storage.secure";
const std::string kIface = "vyx2i.02:a7:c3:5a:31:11_0";

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string RealRecordFile() {
  std::ifstream in(std::string(QVU_ISCSIADM_TESTDATA) + "/static_login_record", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NodeRecords, BothLayoutsOfATargetSideBySide) {
  const qvutest::TempDir dir("qvu-node-records");
  const fs::path nodes = fs::path(dir.path()) / "nodes";
  const fs::path target = nodes / kTarget;
  ASSERT_NE(RealRecordFile().find("node.tpgt = -1\n"), std::string::npos);
  Write(target / "192.168.50.11,3260,1" / kIface, "node.name = " + kTarget + "\n");
  Write(target / "192.168.50.11,3260,1" / "default", "node.name = " + kTarget + "\n");
  Write(target / "192.168.50.99,3260", RealRecordFile());
  Write(target / "fd00:50::99,3260", "node.name = " + kTarget + "\n");   // names no iface
  Write(target / "10.0.0.1,3260,2", "iface.iscsi_ifacename = other\n");  // an older file with its tag
  Write(target / "192.168.50.98,3260.tmp", "");
  Write(target / "192.168.50.11,3260,1" / "below" / "x", "");
  fs::create_symlink(target / "192.168.50.99,3260", target / "192.168.50.97,3260");
  Write(nodes / "iqn.2001-05.com.example:other" / "192.168.50.10,3260,1" / kIface, "");
  Write(nodes / "stray-file", "");

  struct Expected {
    std::string address;
    uint16_t port;
    long tpgt;
    std::string iface, file;
    bool flat;
  };
  const std::vector<Expected> expected = {
      {"10.0.0.1", 3260, 2, "other", kTarget + "/10.0.0.1,3260,2", true},
      {"192.168.50.11", 3260, 1, "default", kTarget + "/192.168.50.11,3260,1/default", false},
      {"192.168.50.11", 3260, 1, kIface, kTarget + "/192.168.50.11,3260,1/" + kIface, false},
      {"192.168.50.99", 3260, kNoTag, kIface, kTarget + "/192.168.50.99,3260", true},
      {"fd00:50::99", 3260, kNoTag, "default", kTarget + "/fd00:50::99,3260", true},
  };
  const auto records = qvu::noderecords::TargetRecords(nodes.string(), kTarget);
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(expected[i].file);
    EXPECT_EQ(records[i].target, kTarget);
    EXPECT_EQ(records[i].portal.address, expected[i].address);
    EXPECT_EQ(records[i].portal.port, expected[i].port);
    EXPECT_EQ(records[i].portal.tpgt, expected[i].tpgt);
    EXPECT_EQ(records[i].iface, expected[i].iface);
    EXPECT_EQ(records[i].file, expected[i].file);
    EXPECT_EQ(records[i].flat, expected[i].flat);
  }
  std::vector<std::string> targets;
  ASSERT_TRUE(qvu::noderecords::Targets(nodes.string(), targets));
  EXPECT_EQ(targets, (std::vector<std::string>{"iqn.2001-05.com.example:other", kTarget}));
  EXPECT_EQ(qvu::noderecords::AllRecords(nodes.string()).size(), expected.size() + 1);
  for (const char* name : {"", ".", "..", "a/b"})
    EXPECT_TRUE(qvu::noderecords::TargetRecords(nodes.string(), name).empty()) << name;
  int error = 0;
  EXPECT_FALSE(qvu::noderecords::Targets((nodes / "none").string(), targets, &error));
  EXPECT_EQ(error, ENOENT);
}

// The tag a record made at a portal names: that of the target's folder of records there (any
// iface's), the address in any of its forms; a record file of the portal, with or without a tag,
// and folders at other portals give none.
TEST(NodeRecords, FolderTagOfAPortal) {
  const qvutest::TempDir dir("qvu-node-records");
  const fs::path nodes = fs::path(dir.path()) / "nodes";
  const fs::path target = nodes / kTarget;
  Write(target / "192.168.50.11,3260,1" / kIface, "node.name = " + kTarget + "\n");
  Write(target / "fd00:50::11,3260,3" / kIface, "node.name = " + kTarget + "\n");
  Write(target / "192.168.50.99,3260", RealRecordFile());
  Write(target / "10.0.0.1,3260,2", "iface.iscsi_ifacename = other\n");
  fs::create_directories(target / "192.168.50.12,3260,4");  // a folder without a record
  const struct {
    const char* address;
    uint16_t port;
    long tag;
  } cases[] = {
      {"192.168.50.11", 3260, 1},        {"fd00:50::11", 3260, 3},      {"[fd00:50::11]", 3260, 3},
      {"FD00:50:0:0:0:0:0:11", 3260, 3}, {"192.168.50.11", 3261, kNoTag}, {"192.168.50.1", 3260, kNoTag},
      {"192.168.50.99", 3260, kNoTag},   {"10.0.0.1", 3260, kNoTag},      {"192.168.50.12", 3260, kNoTag},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qvu::noderecords::FolderTag(nodes.string(), kTarget, c.address, c.port), c.tag) << c.address << ":" << c.port;
  EXPECT_EQ(qvu::noderecords::FolderTag(nodes.string(), "iqn.2001-05.com.example:other", "192.168.50.11", 3260), kNoTag);
}

TEST(NodeRecords, PortalEntryNames) {
  const struct {
    const char* name;
    bool taken;
    const char* address;
    uint16_t port;
    long tpgt;
  } cases[] = {
      {"192.168.50.99,3260", true, "192.168.50.99", 3260, kNoTag},
      {"192.168.50.99,3260,1", true, "192.168.50.99", 3260, 1},
      {"fd00:50::10,3260,65535", true, "fd00:50::10", 3260, 65535},
      {"192.168.50.99,3260,65536", false, "", 0, 0},
      {"192.168.50.99,0", false, "", 0, 0},
      {"192.168.50.99,65536", false, "", 0, 0},
      {"192.168.50.99,3260.tmp", false, "", 0, 0},
      {"192.168.50.99,3260,1,2", false, "", 0, 0},
      {"192.168.50.99,,1", false, "", 0, 0},
      {",3260", false, "", 0, 0},
      {"192.168.50.99", false, "", 0, 0},
      {"192.168.50.99,-1", false, "", 0, 0},
  };
  for (const auto& c : cases) {
    qvu::noderecords::PortalName portal;
    EXPECT_EQ(qvu::noderecords::ParsePortalName(c.name, portal), c.taken) << c.name;
    if (!c.taken) continue;
    EXPECT_EQ(portal.address, c.address) << c.name;
    EXPECT_EQ(portal.port, c.port) << c.name;
    EXPECT_EQ(portal.tpgt, c.tpgt) << c.name;
  }
}

}  // namespace
