// Control calls against the simulated management processors, the transfer of a record buffer to
// and from the adapter, and the checks before the agent is signalled.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "src/common/testing/child_process.h"
#include "hxapi_sim_mgmt.h"
#include "provider/mgmtcfg/hxctrl.h"
#include "platform/hxapi/tests/sim_fixture.h"
#include "src/common/testing/sim_host.h"
#include "provider/mgmtcfg/tests/store_fixture.h"

using hxcfgtest::Printed;
using hxcfgtest::Store;

namespace {

class Hxctrl : public hxtest::SimTest {};

constexpr uint32_t kKv1 = hxtest::kKv1Port1;

std::string KvHost(const std::string& mgmt, const std::string& extra = "") {
  return R"(<host><adapter id="a1" nicType="2" bus="2"><firmware firmware_ver_desc="1"/>)" + mgmt + extra +
         R"(<port number="1"><function pci="0" mac="02:00:00:00:00:01"/></port></adapter>
          <adapter id="a2" nicType="2" bus="3"><firmware firmware_ver_desc="1"/>
          <mgmt processors="4" configSize="4096"/>
          <port number="1"><function pci="0" mac="02:00:00:00:00:02"/></port></adapter></host>)";
}

TEST_F(Hxctrl, AdapterSearch) {
  struct Case {
    const char* name;
    std::string xml;
    int kinds;
    const char* script;  // call answering 63 on the first adapter
    uint32_t rc;
    uint32_t handle;
  } cases[] = {
      {"DASH found first", KvHost(R"(<mgmt processors="4" configSize="4096"/>)"), 4, nullptr, 0, 0x1010},
      {"configuration length 0 passed over", KvHost(R"(<mgmt processors="4"/>)"), 4, nullptr, 0, 0x1020},
      {"busy adapter passed over", KvHost(R"(<mgmt processors="4" configSize="4096"/>)"), 4,
       "HxapiGetMgmtConfigLength", 0, 0x1020},
      {"ASF only when its table is enabled",
       KvHost(R"(<mgmt processors="1"/>)", R"(<set record="HX_ASF_TABLE" field="flags" value="1"/>)"), 1,
       nullptr, 0, 0x1010},
      {"ASF table disabled", KvHost(R"(<mgmt processors="1"/>)"), 1, nullptr, 51, 0},
      {"any of the bits", KvHost(R"(<mgmt processors="4" configSize="4096"/>)"), static_cast<int>(0x80000005u), nullptr, 0, 0x1010},
      {"record query failing ends the search", KvHost(R"(<mgmt processors="4" configSize="4096"/>)"), 4,
       "HxapiGetPhyNic", 63, 0},
  };
  for (const Case& c : cases) {
    UseXml(c.xml);
    if (c.script) hxsim_script_answer(c.script, 0x1010, 1, 63);
    unsigned handle = 99;
    EXPECT_EQ(hxctrlGetAdapterHandle(&handle, nullptr, c.kinds, 0), c.rc) << c.name;
    EXPECT_EQ(handle, c.handle) << c.name;
  }
  EXPECT_EQ(hxctrlGetAdapterHandle(nullptr, nullptr, 4, 0), 5u);
  Use("default");
  unsigned handle = 0;
  ASSERT_EQ(hxctrlGetAdapterHandle(&handle, nullptr, 4, 1), 0u);
  EXPECT_EQ(handle, kKv1);
  hxsim_script_answer("HxapiGetMgmtConfigLength", 0, 5, 63);
  EXPECT_EQ(hxctrlGetAdapterHandle(&handle, nullptr, 4, 0), 51u);
}

TEST_F(Hxctrl, StatusWordsAndEvents) {
  Use("default");
  unsigned v = 0, w = 0, x = 0;
  ASSERT_EQ(hxctrlGetFirmwareHeartbeat(kKv1, &v, &w, &x), 0);
  EXPECT_EQ(v, 5000000u);
  EXPECT_EQ(x, 1000u);
  ASSERT_EQ(hxctrlGetEventReadyState(kKv1, &v), 0);
  EXPECT_EQ(v, 1u);
  unsigned result = 0;
  EXPECT_EQ(hxctrlGetEventResult(kKv1, 17, 0x0201, "log line", 8, &result), 0);
  EXPECT_EQ(result, 0x020111u);
  const struct {
    uint32_t mode;
    int expect;
  } modes[] = {{HXSIM_EVENT_STALL, -4}, {HXSIM_EVENT_SKIP, -5}};
  for (const auto& m : modes) {
    hxsim_mgmt_next_event(kKv1, m.mode, nullptr, 0);
    EXPECT_EQ(hxctrlGetEventResult(kKv1, 0, 0, nullptr, 0, &result), m.expect);
  }
  char response[16] = {};
  unsigned length = 0;
  hxsim_mgmt_next_event(kKv1, HXSIM_EVENT_RESPOND, "pong", 4);
  EXPECT_EQ(hxctrlGetEventResponse(kKv1, 0, 0, nullptr, 0, &result, response, sizeof response, &length), 0);
  EXPECT_EQ(length, 4u);
  EXPECT_STREQ(response, "pong");
  EXPECT_EQ(hxctrlGetEventResponse(kKv1, 0, 0, nullptr, 0, &result, response, sizeof response, &length), -6);
  hxsim_mgmt_next_event(kKv1, HXSIM_EVENT_RESPOND_SKIP, "pong", 4);
  EXPECT_EQ(hxctrlGetEventResponse(kKv1, 0, 0, nullptr, 0, &result, response, sizeof response, &length), -7);
  hxsim_mgmt_next_event(kKv1, HXSIM_EVENT_RESPOND, "a longer response", 17);
  EXPECT_EQ(hxctrlGetEventResponse(kKv1, 0, 0, nullptr, 0, &result, response, 8, &length), -8);
  // A short segment has no sequence words: the event is sent and the result is 0.
  hxsim_mgmt_set_shared(kKv1, 4, 236);
  result = 9;
  EXPECT_EQ(hxctrlGetEventResult(kKv1, 3, 0, nullptr, 0, &result), 0);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(hxctrlGetEventResponse(kKv1, 0, 0, nullptr, 0, &result, response, sizeof response, &length), -6);
  // A firmware that is not running.
  hxsim_mgmt_set_shared(kKv1, 0, 0);
  EXPECT_EQ(hxctrlGetFirmwareTime(kKv1, &v), -3);
  EXPECT_EQ(v, 0xFFFFFFFFu);
  EXPECT_EQ(hxctrlGetEventResult(kKv1, 0, 0, nullptr, 0, &result), -3);
}

TEST_F(Hxctrl, EnableStateSurvivesInTheHostState) {
  Use("default");
  unsigned state = 0;
  ASSERT_EQ(hxctrlDisable(kKv1), 0u);
  ASSERT_EQ(hxctrlGetEnableState(kKv1, &state), 0u);
  EXPECT_EQ(state, 0u);
  EXPECT_EQ(hxctrlEnable(kKv1), 0u);  // the agent's pid file is missing: still the library's result
  ASSERT_EQ(hxctrlGetEnableState(kKv1, &state), 0u);
  EXPECT_EQ(state, 1u);
}

TEST_F(Hxctrl, DefaultStoreVerifiesWithTheHostKeysAndWritesBackWhatItRead) {
  Use("default");
  const std::string tool = HXCFG_BIN;
  const std::string store = std::string(HX_HOSTS_DIR) + "/default/images/kv1.mgmtcfg", hostKeys = "0x5A17C3E9:0x0B6D2F41";
  EXPECT_EQ(Printed({tool, "verify", store, "--keys", hostKeys}), "ok");
  EXPECT_EQ(Printed({tool, "verify", store, "--keys", "1:2"}), "-18 Invalid Watermark at 64");
  const std::string listing = Printed({tool, "list", store, "--keys", "1511506921:0x0B6D2F41"});
  EXPECT_NE(listing.find("@64 type=4 ord=1 flags=0x01 alloc=16 len=16 crc="), std::string::npos);
  EXPECT_NE(listing.find("account 1 flags=0x3 user=\"Administrator\" password=empty"), std::string::npos);
  EXPECT_NE(listing.find("private key=set"), std::string::npos);
  const std::string secrets = Printed({tool, "list", store, "--keys", hostKeys});
  EXPECT_NE(secrets.find("user=\"qvu-sim-01\" password=set"), std::string::npos);  // 802.1X
  EXPECT_NE(secrets.find("  flags=0x0 password=set"), std::string::npos);          // directory
  EXPECT_NE(secrets.find(" type=83 ord=1 flags=0x00"), std::string::npos);
  // The stored image is what its settings file and certificate make: applying them again changes
  // no byte. A line naming no known field, or a text longer than its field, fails and writes nothing.
  const std::string images = std::string(HX_HOSTS_DIR) + "/default/images/";
  std::filesystem::copy_file(images + "kv1.mgmtcfg", dir_ + "/again");
  EXPECT_TRUE(qvutest::Succeeds({tool, "import", dir_ + "/again", "--keys", hostKeys, "--pem",
                                 "83:" + images + "kv1-client-ca.pem", "--set", images + "kv1.mgmtcfg.set"}));
  EXPECT_TRUE(qvutest::Succeeds({"cmp", dir_ + "/again", images + "kv1.mgmtcfg"}));
  for (const std::string& bad : std::vector<std::string>{"8021x.secret=x", "ad.password", "8021x.password=" + std::string(65, 'p')}) {
    std::ofstream(dir_ + "/bad.set") << "# comment\n" << bad << "\n";
    EXPECT_TRUE(qvutest::Fails({tool, "import", dir_ + "/again", "--keys", hostKeys, "--set", dir_ + "/bad.set"})) << bad;
    EXPECT_TRUE(qvutest::Succeeds({"cmp", dir_ + "/again", images + "kv1.mgmtcfg"})) << bad;
  }
  // Missing file, and a file without a store: a message and a failing exit.
  std::ofstream(dir_ + "/erased", std::ios::binary) << std::string(256, '\xFF');
  for (const std::string& image : {dir_ + "/missing", dir_ + "/erased"})
    EXPECT_TRUE(qvutest::Fails({tool, "list", image})) << image;
  // Imports from the simulated host into a copy of the store.
  std::filesystem::copy_file(std::string(HX_HOSTS_DIR) + "/default/images/kv1.mgmtcfg", dir_ + "/copy");
  const qvutest::SimHost& host = qvutest::ReadOnlyHost("default");
  qvutest::RunToEnd({"/usr/bin/env", "QVU_SIM_HOST=" + host.xml(), "QVU_SYSROOT=" + host.root(), tool, "import",
                     dir_ + "/copy", "--keys", hostKeys,
                     "smbios", "asf", "os", "dns", "duid"});
  EXPECT_EQ(Printed({tool, "verify", dir_ + "/copy", "--keys", hostKeys}), "ok");
  const std::string imported = Printed({tool, "list", dir_ + "/copy", "--keys", hostKeys});
  for (const char* record : {"type=17 ", "type=16 ", "type=32 ", "type=36 ", "type=112 "})
    EXPECT_NE(imported.find(record), std::string::npos) << record;
  EXPECT_NE(imported.find("ns=192.168.10.2"), std::string::npos);
  uint32_t size = 0, k1 = 0, k2 = 0;
  ASSERT_EQ(HxapiGetMgmtConfigLength(kKv1, &size), 0u);
  ASSERT_EQ(HxapiGetMgmtOTPKeys(kKv1, &k1, &k2), 0u);
  Store s(size, false);
  hxcfgSetCryptKeys(&s.api, k1, k2);
  ASSERT_EQ(hxcfgReadNVRAM(&s.api, kKv1), 0);
  ASSERT_EQ(s.Verify(), 0);
  const int used = hxcfgGetLength(&s.api);
  EXPECT_EQ(static_cast<int>(s.api.nvram_read_length), used);
  // Removing a record still writes the length read before, so the stale tail is erased.
  ASSERT_EQ(hxcfgRemoveRecord(&s.api, HXCFG_TYPE_ROLE, 3), 0);
  int written = 0;
  ASSERT_EQ(hxcfgWriteNVRAM(&s.api, kKv1, &written), 0);
  EXPECT_EQ(written, used + 4);
  Store again(size, false);
  hxcfgSetCryptKeys(&again.api, k1, k2);
  ASSERT_EQ(hxcfgReadNVRAM(&again.api, kKv1), 0);
  EXPECT_EQ(again.Verify(), 0);
  EXPECT_EQ(hxcfgEnumRecords(&again.api, HXCFG_TYPE_ROLE, nullptr), 3);
  // A buffer beyond the area receives the whole area; its tail keeps its erased bytes.
  Store big(size + 16, false);
  hxcfgSetCryptKeys(&big.api, k1, k2);
  ASSERT_EQ(hxcfgReadNVRAM(&big.api, kKv1), 0);
  EXPECT_EQ(big.Verify(), 0);
  EXPECT_EQ(hxcfgGetLength(&big.api), hxcfgGetLength(&again.api));
  // The opaque-data area: 4-byte units only.
  uint8_t word[8] = {};
  EXPECT_EQ(HxapiGetMgmtData(kKv1, 2, word, 4), 5u);
  EXPECT_EQ(HxapiGetMgmtData(kKv1, 16384, word, 4), 5u);
  hxcfg_omdata_rec_t d{};
  d.offset = 16380;
  d.max_size = 4;
  s.api.offline_omdata_storage = 16384;
  EXPECT_EQ(hxcfgWriteOMData(&s.api, kKv1, &d, 3, "z", 1), 0);
  EXPECT_EQ(hxcfgWriteOMData(&s.api, kKv1, &d, 4, "z", 1), -8);
  d.data_size = 4;
  char out[4] = {};
  EXPECT_EQ(hxcfgReadOMData(&s.api, kKv1, &d, 3, out, 1), 0);
  EXPECT_EQ(out[0], 'z');
  EXPECT_EQ(hxcfgReadOMData(&s.api, kKv1, &d, 4, out, 1), -8);
}

// The agent reload: a pid file under a private root, signals seen through the seam.
class Agent : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/hxctrl-agent-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    mkdir((root_ + "/var").c_str(), 0755);
    mkdir((root_ + "/var/run").c_str(), 0755);
    setenv("QVU_SYSROOT", root_.c_str(), 1);
    signalled_ = 0;
    HxctrlSetSignalHook([](int, int pid, int) {
      signalled_ = pid;
      return 0;
    });
  }
  void TearDown() override {
    HxctrlSetSignalHook(nullptr);
    unsetenv("QVU_SYSROOT");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::string PidFile() { return root_ + "/var/run/qarnMgmtAgent.pid"; }
  void WritePid(long pid, mode_t mode = 0644) {
    unlink(PidFile().c_str());
    std::ofstream(PidFile()) << pid << "\n";
    chmod(PidFile().c_str(), mode);
  }
  // A process carrying `name`: sleep started through a link of that name, which becomes its
  // command name; it never outlives a failed test by more than half a minute.
  std::unique_ptr<qvutest::ChildProcess> Child(const char* name) {
    const std::string link = root_ + "/" + name;
    EXPECT_EQ(symlink("/bin/sleep", link.c_str()), 0);
    qvutest::ChildProgram setup;
    setup.argv = {link, "30"};
    setup.ownGroup = false;
    auto child = std::make_unique<qvutest::ChildProcess>(setup);
    // Until its exec the child shows this test's name: the agent's check of the name would refuse
    // it. The bound only ends a child that never runs.
    const std::string comm = "/proc/" + std::to_string(child->pid()) + "/comm";
    for (int i = 0; i < 2000; ++i) {
      std::string shown;
      std::getline(std::ifstream(comm), shown);
      if (shown == name) break;
      usleep(5000);
    }
    return child;
  }
  std::string root_;
  static inline int signalled_ = 0;
};

TEST_F(Agent, RefusedPidFilesSignalNothing) {
  ASSERT_EQ(geteuid(), 0u) << "pid files are owned by root";
  const auto agentProcess = Child("qarnMgmtAgent");
  const auto otherProcess = Child("someOtherTask");
  const pid_t agent = agentProcess->pid(), other = otherProcess->pid();
  EXPECT_EQ(hxctrlRecycleAgent(), -2);  // no pid file
  struct Case {
    const char* name;
    std::function<void()> setup;
    int expect = -1;
  } cases[] = {
      {"wrong process name", [&] { WritePid(other); }},
      {"pid 0", [&] { WritePid(0); }},
      {"pid 1", [&] { WritePid(1); }},
      {"pid above pid_max", [&] { WritePid(1L << 30); }},
      {"group-writable file", [&] { WritePid(agent, 0664); }},
      {"other-writable file", [&] { WritePid(agent, 0646); }},
      {"symbolic link (not opened)", [&] {
         std::ofstream(root_ + "/real.pid") << agent << "\n";
         unlink(PidFile().c_str());
         symlink((root_ + "/real.pid").c_str(), PidFile().c_str());
       }, -2},
      {"no number", [&] {
         unlink(PidFile().c_str());
         std::ofstream(PidFile()) << "agent\n";
       }},
      {"empty file", [&] {
         unlink(PidFile().c_str());
         std::ofstream{PidFile()};
       }},
  };
  for (const Case& c : cases) {
    c.setup();
    signalled_ = 0;
    EXPECT_EQ(hxctrlRecycleAgent(), c.expect) << c.name;
    EXPECT_EQ(signalled_, 0) << c.name;
  }
  WritePid(agent);
  EXPECT_EQ(hxctrlRecycleAgent(), 0);
  EXPECT_EQ(signalled_, agent);
}

TEST_F(Agent, VerifiedAgentReceivesSighup) {
  ASSERT_EQ(geteuid(), 0u) << "pid files are owned by root";
  HxctrlSetSignalHook(nullptr);
  const auto agent = Child("qarnMgmtAgent");
  WritePid(agent->pid());
  EXPECT_EQ(hxctrlRecycleAgent(), 0);
  ASSERT_TRUE(agent->Wait());
  EXPECT_EQ(agent->termSignal(), SIGHUP);
}

}  // namespace
