// The iscsiadm stand-in's record operations as open-iscsi documents them, on a fresh copy of the
// default host (array1 logged in through a record that discovery of 192.168.50.10 made): a
// discovery with "-o new" leaves existing node records unmodified, "-o update" rewrites them from
// the defaults, "-o show" of a discovery record only shows it, "--op=new" overwrites it with the
// defaults, and deleting a node record or the discovery record it was found through logs out the
// session using it first.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/process/run_program.h"
#include "src/common/testing/run_checked.h"
#include "src/common/testing/temp_dir.h"
#include "tests/e2e/real_iscsiadm.h"

// Names of their own: unity builds put this file beside the other host tests.
namespace iscsiadmops {
namespace {

namespace fs = std::filesystem;

const std::string kIface = "vyx2i.02:a7:c3:5a:31:11_0";
const std::string kArray1 = "iqn.2001-05.com.example:storage.array1";
const std::string kArray10 = "iqn.2001-05.com.example:storage.array10";

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class IscsiadmOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { Generate(); }

  void Generate() {
    const qvu::ProcessResult made = qvutest::RunToEnd(
        {"/usr/bin/env", "QVU_SIM_BIN=" + std::string(HXSIM_BIN_DIRS), std::string(HXSIM_TOOL), "gen-root",
         Host(), root_.string()});
    ASSERT_EQ(made.exitStatus, 0) << made.output;
  }

  // A second copy of the host for Debian's iscsiadm beside the stand-in's, which stays root_.
  fs::path RootForTheRealTool() {
    const fs::path standIn = root_;
    root_ = fs::path(dir_.path()) / "real-root";
    Generate();
    const fs::path real = root_;
    root_ = standIn;
    return real;
  }

  static std::string Host() { return std::string(HXSIM_HOSTS_DIR) + "/default/host.xml"; }

  int Iscsiadm(const std::vector<std::string>& words) { return IscsiadmRun(words, false).exitStatus; }

  qvu::ProcessResult IscsiadmRun(const std::vector<std::string>& words, bool withErrors = true) {
    const std::string bin = HXSIM_BIN_DIRS;
    std::vector<std::string> argv{"/usr/bin/env", "QVU_SYSROOT=" + root_.string(), "QVU_SIM_HOST=" + Host(),
                                  bin.substr(0, bin.find(':')) + "/iscsiadm"};
    argv.insert(argv.end(), words.begin(), words.end());
    return qvutest::RunToEnd(argv, qvutest::Options(withErrors));
  }

  fs::path Record(const std::string& target) const {
    return root_ / "var/lib/iscsi/nodes" / target / "192.168.50.10,3260,1" / kIface;
  }

  // Whether array1's session (the host's first) still runs.
  bool Array1Session() const {
    return ReadText(root_ / "sys/class/iscsi_session/session1/targetname").rfind(kArray1, 0) == 0;
  }

  qvutest::TempDir dir_{"qvu_iscsiadm_ops"};
  fs::path root_ = fs::path(dir_.path()) / "root";
};

TEST_F(IscsiadmOpsTest, DiscoveryKeepsOrRewritesExistingRecordsAsItsOperationsSay) {
  ASSERT_TRUE(Array1Session());
  // A setting of array1's record that the defaults do not have.
  ASSERT_EQ(Iscsiadm({"-m", "node", "-T", kArray1, "-I", kIface, "-o", "update", "-n",
                      "node.session.iscsi.ImmediateData", "-v", "No"}),
            0);
  const std::string written = ReadText(Record(kArray1));
  const std::vector<std::string> discovery{"-m", "discoverydb", "-D", "-t", "st", "-I", kIface, "-p",
                                           "192.168.50.10:3260"};
  auto with = [&](std::vector<std::string> ops) {
    std::vector<std::string> argv = discovery;
    argv.insert(argv.end(), ops.begin(), ops.end());
    return argv;
  };
  ASSERT_EQ(Iscsiadm(with({"-o", "new"})), 0);
  EXPECT_EQ(ReadText(Record(kArray1)), written);  // existing records are not modified
  EXPECT_TRUE(fs::exists(Record(kArray10)));       // new ones are added
  ASSERT_EQ(Iscsiadm(with({"-o", "nonpersistent"})), 0);
  EXPECT_EQ(ReadText(Record(kArray1)), written);
  ASSERT_EQ(Iscsiadm(with({"-o", "update"})), 0);
  const std::string updated = ReadText(Record(kArray1));
  EXPECT_NE(updated.find("node.session.iscsi.ImmediateData = Yes\n"), std::string::npos) << updated;
  EXPECT_TRUE(Array1Session());
}

TEST_F(IscsiadmOpsTest, DiscoveryRecordShownOrOverwrittenWithTheDefaults) {
  // Showing a record discovers nothing: one that does not exist is not found, and no node
  // record appears.
  EXPECT_EQ(Iscsiadm({"-m", "discoverydb", "-t", "st", "-p", "192.168.50.10:3260", "-o", "show"}), 0);
  EXPECT_EQ(Iscsiadm({"-m", "discoverydb", "-t", "st", "-p", "192.168.50.11:3260", "-o", "show"}), 6);
  EXPECT_FALSE(fs::exists(root_ / "var/lib/iscsi/send_targets/192.168.50.11,3260"));
  EXPECT_FALSE(fs::exists(Record(kArray10)));
  const std::vector<std::string> record{"-m", "discoverydb", "-t", "st", "-p", "192.168.50.10:3260"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> argv = record;
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  };
  const fs::path config = root_ / "var/lib/iscsi/send_targets/192.168.50.10,3260/st_config";
  ASSERT_EQ(Iscsiadm(with({"-o", "update", "-n", "discovery.sendtargets.auth.authmethod", "-v", "CHAP"})), 0);
  ASSERT_NE(ReadText(config).find("discovery.sendtargets.auth.authmethod = CHAP\n"), std::string::npos);
  ASSERT_EQ(Iscsiadm(with({"-o", "new"})), 0);
  EXPECT_NE(ReadText(config).find("discovery.sendtargets.auth.authmethod = None\n"), std::string::npos)
      << ReadText(config);
  EXPECT_TRUE(fs::exists(Record(kArray1)));
}

// What 2.1.8 answers where it finds nothing, beside the stand-in on the same records: no discovery
// record at all (the flat listing says nothing, the tree is printed and answers "nothing found"),
// a discovery record that is not there (shown, changed or deleted), and no node record. Standard
// output and error are compared whole; the real tool's complaint that no daemon runs is left out.
TEST_F(IscsiadmOpsTest, EmptyAnswersAsOpenIscsiGivesThem) {
  if (qvu::FindMachineProgram("iscsiadm").empty()) GTEST_FAIL() << "Debian's iscsiadm (open-iscsi) is not installed";
  for (const char* folder : {"var/lib/iscsi/nodes", "var/lib/iscsi/send_targets"}) {
    fs::remove_all(root_ / folder);
    fs::create_directories(root_ / folder);
  }
  const std::vector<std::string> cases[] = {
      {"-m", "discoverydb"},
      {"-m", "discovery"},
      {"-m", "discovery", "-P", "1"},
      {"-m", "node"},
      {"-m", "node", "-T", kArray1, "-o", "show"},
      {"-m", "discoverydb", "-t", "st", "-p", "192.168.50.11:3260", "-o", "show"},
      {"-m", "discoverydb", "-t", "st", "-p", "192.168.50.11:3260", "-o", "show", "-S"},
      {"-m", "discoverydb", "-t", "st", "-p", "192.168.50.11:3260", "-o", "delete"},
      {"-m", "discoverydb", "-t", "st", "-p", "192.168.50.11:3260", "-o", "update", "-n",
       "discovery.sendtargets.auth.authmethod", "-v", "CHAP"},
  };
  const auto withoutDaemon = [](const std::string& output) {
    std::string kept;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
      if (line.find("iscsid") == std::string::npos && line.find("iSCSI daemon") == std::string::npos) kept += line + "\n";
    return kept;
  };
  for (const auto& words : cases) {
    std::string line;
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + w;
    SCOPED_TRACE(line);
    const qvu::ProcessResult real = qvue2e::RealIscsiadmRun(root_.string(), line);
    const qvu::ProcessResult standIn = IscsiadmRun(words);
    EXPECT_EQ(standIn.exitStatus, real.exitStatus);
    EXPECT_EQ(withoutDaemon(standIn.output), withoutDaemon(real.output));
  }
  // A discoverydb discovery without its record makes it, and keeps it when the discovery fails.
  const fs::path made = root_ / "var/lib/iscsi/send_targets/192.168.50.11,3260";
  const std::string discovery = "-m discoverydb -D -t st -I nosuch -p 192.168.50.11:3260 -o new";
  const int realStatus = qvue2e::RealIscsiadmRun(root_.string(), discovery).exitStatus;
  EXPECT_TRUE(fs::exists(made));
  fs::remove_all(made);
  EXPECT_EQ(IscsiadmRun(qvutest::Words(discovery)).exitStatus, realStatus);
  EXPECT_TRUE(fs::exists(made / "st_config"));
  fs::remove_all(made);
  // With the record there, -S shows its secrets as the real tool does, and without it masks them.
  ASSERT_EQ(Iscsiadm({"-m", "discoverydb", "-t", "st", "-p", "192.168.50.11:3260", "-o", "new"}), 0);
  ASSERT_EQ(Iscsiadm({"-m", "discoverydb", "-t", "st", "-p", "192.168.50.11:3260", "-o", "update", "-n",
                      "discovery.sendtargets.auth.password", "-v", "disc-secret-1"}),
            0);
  for (const char* show : {"", " -S"}) {
    const std::string words = std::string("-m discoverydb -t st -p 192.168.50.11:3260 -o show") + show;
    const std::string real = qvue2e::RealIscsiadm(root_.string(), words);
    const std::string standIn = IscsiadmRun(qvutest::Words(words)).output;
    const std::string key = "discovery.sendtargets.auth.password = ";
    const auto value = [&](const std::string& text) {
      const size_t at = text.find(key);
      return at == std::string::npos ? std::string("(none)") : text.substr(at, text.find('\n', at) - at);
    };
    EXPECT_EQ(value(standIn), value(real)) << show;
  }
}

// Both deletions reach array1's record, which its session runs through: the session ends first.
TEST_F(IscsiadmOpsTest, DeletingARecordInUseLogsItsSessionOutFirst) {
  const std::vector<std::vector<std::string>> deletions = {
      {"-m", "node", "-p", "192.168.50.10:3260", "-I", kIface, "-o", "delete"},
      {"-m", "discoverydb", "-t", "st", "-p", "192.168.50.10:3260", "-o", "delete"},
  };
  for (const auto& deletion : deletions) {
    SCOPED_TRACE(deletion[1]);
    root_ = fs::path(dir_.path()) / ("root-" + deletion[1]);
    Generate();
    ASSERT_TRUE(Array1Session());
    EXPECT_EQ(Iscsiadm(deletion), 0);
    EXPECT_FALSE(fs::exists(Record(kArray1)));
    EXPECT_FALSE(fs::exists(root_ / "sys/class/iscsi_session/session1"));
    // No send-targets link is left pointing at the deleted record.
    for (const auto& e : fs::recursive_directory_iterator(root_ / "var/lib/iscsi/send_targets"))
      EXPECT_EQ(e.path().filename().string().rfind(kArray1, 0), std::string::npos) << e.path();
  }
}

// A loopback port that nothing listens on: bound and let go, so a connection to it is refused.
int UnusedLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  const bool bound = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                     getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
  if (s >= 0) close(s);
  return bound ? ntohs(a.sin_port) : -1;
}

// Output without the real tool's complaints that no daemon runs (the stand-in's host has one).
std::string WithoutDaemon(const std::string& output) {
  std::string kept;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.find("iscsid") == std::string::npos && line.find("iSCSI daemon") == std::string::npos) kept += line + "\n";
  return kept;
}

// Every file under the root's iSNS records, with its bytes.
std::map<std::string, std::string> IsnsFiles(const fs::path& root) {
  std::map<std::string, std::string> files;
  const fs::path base = root / "var/lib/iscsi/isns";
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(base, ec))
    if (e.is_regular_file()) files[fs::relative(e.path(), base).string()] = ReadText(e.path());
  return files;
}

// The iSNS forms that the product runs, by 2.1.8 and by the stand-in, each on its own copy of the
// default host with a software iface that names its initiator (the real tool asks no daemon then),
// against a loopback address where no iSNS server answers: a record not there, a discovery with
// and without "-o new" (the query fails, 25; only the discoverydb form makes the record, and
// keeps it), a record listed, shown, found again, deleted and made. Status, output and the
// record files are compared after every step.
TEST_F(IscsiadmOpsTest, IsnsFormsAnswerAsOpenIscsiDoes) {
  if (qvu::FindMachineProgram("iscsiadm").empty()) GTEST_FAIL() << "Debian's iscsiadm (open-iscsi) is not installed";
  const int port = UnusedLoopbackPort();
  ASSERT_GT(port, 0);
  const fs::path standInRoot = root_;
  const fs::path realRoot = RootForTheRealTool();
  for (const fs::path& root : {standInRoot, realRoot}) {
    fs::create_directories(root / "var/lib/iscsi/isns");
    std::ofstream(root / "var/lib/iscsi/ifaces/oracle")
        << "# BEGIN RECORD 2.1.8\niface.iscsi_ifacename = oracle\niface.transport_name = tcp\n"
           "iface.initiatorname = iqn.1994-05.com.redhat:qvu-sim-01\n# END RECORD\n";
  }
  const std::string server = "127.0.0.1:" + std::to_string(port);
  const std::string steps[] = {
      "-m discoverydb -t isns -p " + server + " -o show",
      "-m discovery -t isns -I oracle -p " + server,
      "-m discoverydb -t isns -p " + server + " -o show",
      "-m discoverydb -D -t isns -I oracle -p " + server + " -o new",
      "-m discoverydb -t isns -p " + server + " -o show",
      "-m discovery",
      "-m discovery -P 1",
      "-m discoverydb -D -t isns -I oracle -p " + server + " -o new",
      "-m discoverydb -t isns -p " + server + " -o delete",
      "-m discoverydb -t isns -p " + server + " -o show",
      "-m discoverydb -t isns -p " + server + " -o new",
      "-m discoverydb -t isns -p " + server + " -o show",
  };
  for (const std::string& step : steps) {
    SCOPED_TRACE(step);
    const qvu::ProcessResult real = qvue2e::RealIscsiadmDiscoveryRun(realRoot.string(), step);
    const qvu::ProcessResult standIn = IscsiadmRun(qvutest::Words(step));
    EXPECT_EQ(standIn.exitStatus, real.exitStatus);
    EXPECT_EQ(WithoutDaemon(standIn.output), WithoutDaemon(real.output));
    EXPECT_EQ(IsnsFiles(standInRoot), IsnsFiles(realRoot));
  }
  EXPECT_FALSE(IsnsFiles(realRoot).empty());
}

// What of a root's node records the layout test compares: each entry below nodes/ by its kind, and
// of each record the keys that say where it is and what it starts (the rest are the defaults of
// each tool's configuration).
std::string NodeTree(const fs::path& root) {
  const fs::path base = root / "var/lib/iscsi/nodes";
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(base, ec)) {
    const std::string name = fs::relative(e.path(), base).string();
    if (e.is_directory()) {
      entries[name] = "/";
      continue;
    }
    std::string keys;
    std::istringstream lines(ReadText(e.path()));
    for (std::string line; std::getline(lines, line);)
      for (const char* key : {"node.name =", "node.tpgt =", "iface.iscsi_ifacename =", "node.startup =",
                              "node.conn[0].startup =", "node.conn[0].address =", "node.conn[0].port =",
                              "node.discovery_type ="})
        if (line.rfind(key, 0) == 0) keys += " " + line + ";";
    entries[name] = keys;
  }
  std::string tree;
  for (const auto& [name, what] : entries) tree += name + what + "\n";
  return tree;
}

// The node commands that the product runs, by 2.1.8 and by the stand-in, each on its own copy of
// the default host (the secure target discovered at 192.168.50.11): a static login's record
// without a portal group tag is the portal's record file beside the discovered folder, made again
// through another iface it is replaced, updated and deleted it stays a file (the target's folder
// goes with its last record), and a record made with the tag (the provider's static target, as a
// discovery writes) is the iface's file of the portal's folder, the record file removed.
TEST_F(IscsiadmOpsTest, NodeRecordsLaidOutAsOpenIscsiLaysThemOut) {
  if (qvu::FindMachineProgram("iscsiadm").empty()) GTEST_FAIL() << "Debian's iscsiadm (open-iscsi) is not installed";
  const fs::path standInRoot = root_;
  const fs::path realRoot = RootForTheRealTool();
  const std::string secure = " -T iqn.2001-05.com.example:storage.secure";
  const std::string other = " -I vyx2i.02:a7:c3:5a:31:11_1";
  // A portal holding both layouts: a write of its folder's record takes the record file away
  // (its exit status, like what a deletion there takes, follows the order in which the file
  // system lists the two, so only the records are compared).
  const struct {
    std::string words;
    bool status = true;
  } steps[] = {
      {"-m node" + secure + " -I " + kIface + " -p 192.168.50.99:3260 --op new"},
      {"-m node" + secure + " -p 192.168.50.98:3260 --op new"},
      {"-m node" + secure + other + " -p 192.168.50.99:3260 --op new"},
      {"-m node" + secure + " -p 192.168.50.99:3260 -o update -n node.startup -v automatic -n node.conn[0].startup -v automatic"},
      {"-m node" + secure + " -o update -n node.startup -v manual"},
      {"-m node" + secure + other + " -p 192.168.50.98:3260 -o update -n node.startup -v automatic"},
      {"-m node" + secure + " -I default -p 192.168.50.98:3260 -o delete"},
      {"-m node -o new -I " + kIface + secure + " -p 192.168.50.99:3260,1"},
      {"-m node" + secure + " -I " + kIface + " -p [fd00:50::99]:3260 --op new"},
      {"-m node -o new -I " + kIface + secure + " -p 192.168.50.97:3260,1"},
      {"-m node" + secure + " -p 192.168.50.97:3260 --op new"},
      {"-m node" + secure + " -I default -p 192.168.50.97:3260 -o update -n node.startup -v automatic"},
      {"-m node" + secure + " -I " + kIface + " -p 192.168.50.97:3260 -o update -n node.startup -v automatic", false},
      // A static login through another iface at the discovered portal, with the folder's tag: its
      // record joins the folder, and a walk of the portal without an iface takes both.
      {"-m node" + secure + other + " -p 192.168.50.11:3260,1 --op new"},
      {"-m node" + secure + " -p 192.168.50.11:3260 -o update -n node.startup -v automatic -n node.conn[0].startup -v automatic"},
      {"-m node" + secure + other + " -p 192.168.50.11:3260 -o delete"},
      {"-m node" + secure + " -p 192.168.50.99:3260 -o delete"},
      {"-m node" + secure + " -o delete"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.words);
    const qvu::ProcessResult real = qvue2e::RealIscsiadmOfflineRun(realRoot.string(), step.words);
    const qvu::ProcessResult standIn = IscsiadmRun(qvutest::Words(step.words));
    if (step.status) {
      EXPECT_EQ(standIn.exitStatus, real.exitStatus) << real.output;
    }
    EXPECT_EQ(NodeTree(standInRoot), NodeTree(realRoot));
  }
  EXPECT_FALSE(fs::exists(realRoot / "var/lib/iscsi/nodes/iqn.2001-05.com.example:storage.secure"));
}

// An iface's gateway keys by the family of its address, by 2.1.8 and by the stand-in on the same
// records (software ifaces, so that the real tool needs no offload transport): an IPv4 iface takes
// "iface.gateway" and refuses "iface.ipv6_router", an IPv6 one the other way round (refused with
// exit status 0 and nothing changed), and a record whose address turns IPv6 loses its IPv4 keys.
// Status, output and each record's gateway keys are compared after every step.
TEST_F(IscsiadmOpsTest, IfaceGatewayKeysFollowTheAddressFamilyAsOpenIscsiKeepsThem) {
  if (qvu::FindMachineProgram("iscsiadm").empty()) GTEST_FAIL() << "Debian's iscsiadm (open-iscsi) is not installed";
  const fs::path standInRoot = root_;
  const fs::path realRoot = RootForTheRealTool();
  for (const fs::path& root : {standInRoot, realRoot})
    for (const char* name : {"v4", "v6"})
      std::ofstream(root / "var/lib/iscsi/ifaces" / name)
          << "# BEGIN RECORD 2.1.8\niface.iscsi_ifacename = " << name << "\niface.transport_name = tcp\n# END RECORD\n";
  const auto gatewayKeys = [](const fs::path& root) {
    std::string kept;
    for (const char* name : {"v4", "v6"}) {
      std::istringstream lines(ReadText(root / "var/lib/iscsi/ifaces" / name));
      for (std::string line; std::getline(lines, line);)
        for (const char* key : {"iface.ipaddress = ", "iface.gateway = ", "iface.ipv6_router = "})
          if (line.rfind(key, 0) == 0) kept += std::string(name) + ": " + line + "\n";
    }
    return kept;
  };
  const std::string steps[] = {
      "-m iface -I v4 -o update -n iface.ipaddress -v 192.168.60.7",
      "-m iface -I v4 -o update -n iface.gateway -v 192.168.60.1",
      "-m iface -I v4 -o update -n iface.ipv6_router -v fd00:50::1",
      "-m iface -I v6 -o update -n iface.gateway -v 192.168.60.1",
      "-m iface -I v6 -o update -n iface.ipaddress -v fd00:50::41/64",
      "-m iface -I v6 -o update -n iface.gateway -v fd00:50::1",
      "-m iface -I v6 -o update -n iface.ipv6_router -v fd00:50::1",
  };
  for (const std::string& step : steps) {
    SCOPED_TRACE(step);
    const qvu::ProcessResult real = qvue2e::RealIscsiadmDiscoveryRun(realRoot.string(), step);
    const qvu::ProcessResult standIn = IscsiadmRun(qvutest::Words(step));
    EXPECT_EQ(standIn.exitStatus, real.exitStatus);
    EXPECT_EQ(standIn.output, real.output);
    EXPECT_EQ(gatewayKeys(standInRoot), gatewayKeys(realRoot));
  }
  EXPECT_NE(gatewayKeys(realRoot).find("v6: iface.ipv6_router = fd00:50::1\n"), std::string::npos) << gatewayKeys(realRoot);
}

}  // namespace
}  // namespace iscsiadmops
