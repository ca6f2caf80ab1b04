// The entry points on a fake sysfs with a minimal registered adapter kind: use counting under
// concurrent callers, the last-error record, discovery, routing and the log file.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/serviceapi/cim_session.h"
#include "core/api/cna_adapter_factory.h"
#include "core/api/tests/core_test_support.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"
#include "core/serviceapi/wbem_interface.h"
#include "core/include/qvuapi.h"
#include "core/api/tests/test_adapter.h"

extern int32_t initcount;
extern bool isQVUInit;

namespace {

using coretest::FakeSysfs;
using coretest::TempWorkDir;

class EntryPointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.InstallLocalization();
    work_.InstallHostProgramStubs();
    sysfs_ = std::make_unique<FakeSysfs>(work_.path());
    RegisterCNAAdapterKind(L"zwois", CreateTestISCSIAdapter);
    TestISCSIAdapter::FailingHosts().clear();
  }
  void TearDown() override {
    while (isQVUInit) QVUAPI_Uninitialize();
    Localization::DeleteInstance();
    UnregisterCNAAdapterKind(L"zwois");
    sysfs_.reset();
  }
  // Adapter in slot 3 with two ports under a second PCI root, plus one in no slot.
  void AddTwoAdapters() {
    sysfs_->AddSlot("3", "0000:41:00");
    sysfs_->AddISCSIHost("host7", "pci0000:40/0000:40:01.0", "0000:41:00.1", 0xF1A6, 0x0001);
    sysfs_->AddISCSIHost("host6", "pci0000:40/0000:40:01.0", "0000:41:00.0", 0xF1A6, 0x0001);
    sysfs_->AddISCSIHost("host9", "pci0000:00/0000:00:03.0", "0000:0a:1f.0", 0xF1A6, 0x0001);
  }

  TempWorkDir work_;
  std::unique_ptr<FakeSysfs> sysfs_;
};

__ErrorMessageDTO__ LastError() {
  __ErrorMessageDTO__ e;
  QVUAPI_GetLastErrorMessage(e);
  return e;
}

TEST_F(EntryPointsTest, ConcurrentInitializeAndUninitializeKeepOneRegistry) {
  AddTwoAdapters();
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::vector<int32_t> results(kThreads, -1);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { results[t] = QVUAPI_Initialize(0, L"en"); });
  for (auto& th : threads) th.join();
  for (int32_t r : results) EXPECT_EQ(r, 0);
  EXPECT_EQ(initcount, kThreads);

  // Pairs from many threads leave the count where it was.
  threads.clear();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 25; ++i) {
        QVUAPI_Initialize(0, L"en");
        QVUAPI_Uninitialize();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(initcount, kThreads);

  std::list<_QVUAdaptersDTO_> adapters;
  ASSERT_EQ(QVUAPI_GetDiscoveredAdapters(adapters), 0);
  EXPECT_EQ(adapters.size(), 2u);  // discovery ran once

  threads.clear();
  for (int t = 0; t < kThreads; ++t) threads.emplace_back([] { QVUAPI_Uninitialize(); });
  for (auto& th : threads) th.join();
  EXPECT_FALSE(isQVUInit);
  EXPECT_EQ(initcount, 0);
  EXPECT_FALSE(IsLogOpen());
}

TEST_F(EntryPointsTest, SecondInitializeOnlyCountsAndKeepsTheFirstLanguage) {
  work_.InstallLocalization("jp");
  ASSERT_EQ(QVUAPI_Initialize(0, L"en"), 0);
  ASSERT_EQ(QVUAPI_Initialize(1, L"jp"), 0);
  EXPECT_EQ(Localization::m_Instance->GetLanguage(), L"en");
  EXPECT_TRUE(gConsole);
  EXPECT_EQ(QVUAPI_Uninitialize(), 0);
  EXPECT_TRUE(isQVUInit);
  EXPECT_EQ(QVUAPI_Uninitialize(), 0);
  EXPECT_FALSE(isQVUInit);
  EXPECT_EQ(Localization::m_Instance, nullptr);
  // An unmatched call releases nothing and does not upset the next pair.
  EXPECT_EQ(QVUAPI_Uninitialize(), 0);
  ASSERT_EQ(QVUAPI_Initialize(0, L"en"), 0);
  EXPECT_TRUE(isQVUInit);
}

TEST_F(EntryPointsTest, CallsBeforeInitializeAnswerOneWithItsLocalizedRecord) {
  std::string out;
  EXPECT_EQ(QVUAPI_DoOperation(2, "02-A7-C3-41-00-01", nullptr, &out), 1);
  const __ErrorMessageDTO__ e = LastError();
  EXPECT_EQ(e.errorCode, 1u);
  std::wstring text = L"unchanged";
  EXPECT_EQ(QVUAPI_GetLocalizeMessage(0x7002, text), 1);
  EXPECT_EQ(text, L"unchanged");
  CNA_FLEX_MODE mode = CNA_FLEX_MODE_UNKNOWN;
  EXPECT_EQ(QVUAPI_GetPartitionState("x", mode), 1);
  EXPECT_EQ(QVUAPI_MinimumDriverFirmwareCheck(), 1);
  std::list<_QVUAdaptersDTO_> adapters;
  EXPECT_EQ(QVUAPI_GetDiscoveredAdapters(adapters), 1);
  EXPECT_EQ(QVUAPI_Uninitialize(), 0);
}

// A simulated root that may not serve (relative, or inside the source tree) refuses the run at
// Initialize, and the record's Message says so in the run's language; the reason stays on the
// Additional line and what to do on the Action line.
TEST_F(EntryPointsTest, ARefusedSimulatedRootIsNamedInTheMessageInEveryLanguage) {
  const struct {
    const char* lang;
    const wchar_t* message;
    const wchar_t* actionStart;
  } languages[] = {
      {"en", L"The simulated root (QVU_SYSROOT) is missing or refused; nothing was read, written or started.",
       L"Run the command with QVU_SYSROOT naming"},
      {"jp", L"シミュレーションのルート (QVU_SYSROOT) がないか、拒否されました。何も読み取り、書き込み、起動していません。",
       L"./run.sh と同様に"},
      {"cn", L"模拟根目录 (QVU_SYSROOT) 缺失或被拒绝；未读取、写入或启动任何内容。", L"请像 ./run.sh 那样"},
  };
  const std::string inTree = std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/root";
  const struct {
    std::string root;
    const wchar_t* reason;
  } roots[] = {{"sim/hosts/default/root", L"is a relative path"}, {inTree, L"lies in the source tree at "}};
  const std::string fakeRoot = getenv("QVU_SYSROOT");
  for (const auto& language : languages) {
    work_.InstallLocalization(language.lang);
    for (const auto& root : roots) {
      SCOPED_TRACE(std::string(language.lang) + " " + root.root);
      setenv("QVU_SYSROOT", root.root.c_str(), 1);
      const std::wstring lang(language.lang, language.lang + 2);
      EXPECT_NE(QVUAPI_Initialize(0, lang.c_str()), 0);
      EXPECT_FALSE(isQVUInit);
      const __ErrorMessageDTO__ e = LastError();
      EXPECT_EQ(e.message, language.message);
      EXPECT_EQ(e.action.rfind(language.actionStart, 0), 0u) << QVU_ConvertToString(e.action);
      EXPECT_NE(e.additional.find(L"QVU_SYSROOT (" + QVU_ConvertToWstring(root.root) + L") " + root.reason),
                std::wstring::npos)
          << QVU_ConvertToString(e.additional);
      Localization::DeleteInstance();
    }
  }
  setenv("QVU_SYSROOT", fakeRoot.c_str(), 1);
}

TEST_F(EntryPointsTest, DiscoveryGroupsPortsBySlotUnderEveryPciRoot) {
  AddTwoAdapters();
  // Not ours: unknown subsystem key, and an iSCSI host without a network device.
  sysfs_->AddISCSIHost("host3", "pci0000:00/0000:00:02.0", "0000:05:00.0", 0x1234, 0x0001);
  sysfs_->AddISCSIHost("host4", "pci0000:00/0000:00:02.0", "0000:06:00.0", 0xF1A6, 0x0001, false);
  ASSERT_EQ(QVUAPI_Initialize(0, L"en"), 0);
  std::list<_QVUAdaptersDTO_> adapters;
  ASSERT_EQ(QVUAPI_GetDiscoveredAdapters(adapters), 0);
  ASSERT_EQ(adapters.size(), 2u);
  const _QVUAdaptersDTO_& noSlot = adapters.front();
  EXPECT_EQ(noSlot.SlotNumber, 0);
  EXPECT_EQ(noSlot.Name, "Slot 0 : Test CNA Adapter");
  EXPECT_EQ(noSlot.PortNames, (std::list<std::string>{"Port 1"}));
  const _QVUAdaptersDTO_& slot3 = adapters.back();
  EXPECT_EQ(slot3.SlotNumber, 3);
  EXPECT_EQ(slot3.NumberOfPorts, 2);
  EXPECT_EQ(slot3.PortNames, (std::list<std::string>{"Port 1", "Port 2"}));

  // The list is appended to, not replaced.
  ASSERT_EQ(QVUAPI_GetDiscoveredAdapters(adapters), 0);
  EXPECT_EQ(adapters.size(), 4u);
}

TEST_F(EntryPointsTest, AdapterWhoseHardwareDetailsFailIsLeftOutAndTheOthersStay) {
  AddTwoAdapters();
  TestISCSIAdapter::FailingHosts().insert("host7");
  ASSERT_EQ(QVUAPI_Initialize(0, L"en"), 0);
  std::list<_QVUAdaptersDTO_> adapters;
  ASSERT_EQ(QVUAPI_GetDiscoveredAdapters(adapters), 0);
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters.back().PortNames, (std::list<std::string>{"Port 1"}));
  EXPECT_NE(coretest::ReadFile("qvucore.log").find("HBA library missing"), std::string::npos);
}

TEST_F(EntryPointsTest, OperationsRouteByPortIdAndReportErrors) {
  AddTwoAdapters();
  ASSERT_EQ(QVUAPI_Initialize(0, L"en"), 0);
  struct Case {
    unsigned long op;
    std::string portId;
    int32_t result;
    std::wstring additional;
  } cases[] = {
      {2, "02-a7-c3-41-00-01", 0, L""},  // letter case of the port id does not matter
      // Numbers of neither family are named as unknown, whichever side of the split they are on.
      {26, "02-A7-C3-41-00-01", 0x8001, L"Operation 26 is unknown."},
      {30, "02-A7-C3-41-00-01", 0x8001, L"Operation 30 is unknown."},
      {99, "02-A7-C3-41-00-01", 0x8001, L"Operation 99 is unknown."},
      {31, "02-A7-C3-41-00-01", 0x8001,
       L"02-A7-C3-41-00-01 is the MAC address of an iSCSI function; FCoE requests take the port WWN of an FCoE function."},
      {2, "xyz", 0x8005, L"Not a Valid MAC/WWPN Or Not in an expected MAC/WWPN format - xyz"},
      {10, "02-A7-C3-0A-1F-00", 0x8FFE, L" Request Type: 10 Port: 02-A7-C3-0A-1F-00"},
      {28, "", 0x8001, L""},  // host operation without an iSCSI layer
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(QVUAPI_DoOperation(c.op, c.portId, nullptr, &out), c.result) << c.op << c.portId;
    if (c.result != 0) {
      // Raised or only returned, a failure leaves its code and a text to say why.
      const __ErrorMessageDTO__ e = LastError();
      EXPECT_EQ(e.errorCode, static_cast<uint32_t>(c.result)) << c.op;
      EXPECT_FALSE(e.message.empty()) << c.op;
      EXPECT_EQ(e.additional, c.additional);
    }
    if (c.result == 0) {
      EXPECT_EQ(out, "op " + std::to_string(c.op));
      EXPECT_EQ(LastError().errorCode, 0u);  // a success clears the previous error
      EXPECT_TRUE(LastError().message.empty());
    }
  }
}

// Two functions of one port (even PCI functions both name "Port 1"): the adapter lists the name
// once per function, and the port lookup answers both ids in registration order.
TEST_F(EntryPointsTest, PortWithTwoFunctionsAnswersBothIds) {
  sysfs_->AddSlot("3", "0000:41:00");
  sysfs_->AddISCSIHost("host6", "pci0000:40/0000:40:01.0", "0000:41:00.0", 0xF1A6, 0x0001);
  sysfs_->AddISCSIHost("host8", "pci0000:40/0000:40:01.0", "0000:41:00.2", 0xF1A6, 0x0001);
  ASSERT_EQ(QVUAPI_Initialize(0, L"en"), 0);

  std::list<_QVUAdaptersDTO_> adapters;
  ASSERT_EQ(QVUAPI_GetDiscoveredAdapters(adapters), 0);
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(adapters.front().PortNames, (std::list<std::string>{"Port 1", "Port 1"}));

  std::list<_PortWWNDTO_> ports;
  EXPECT_EQ(QVUAPI_GetPortWWNs("Slot 3 : Test CNA Adapter", "Port 1", ports), 0);
  std::vector<std::string> ids;
  for (const auto& port : ports) ids.push_back(port.portWWN);
  EXPECT_EQ(ids, (std::vector<std::string>{"02-A7-C3-41-00-00", "02-A7-C3-41-00-02"}));
}

TEST_F(EntryPointsTest, PortIdsPartitionStateAndMinimumVersions) {
  work_.InstallHostProgramStubs("2.7.0");
  AddTwoAdapters();
  ASSERT_EQ(QVUAPI_Initialize(0, L"en"), 0);

  std::list<_PortWWNDTO_> ports;
  EXPECT_EQ(QVUAPI_GetPortWWNs("Slot 3 : Test CNA Adapter", "Port 2", ports), 0);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports.front().portWWN, "02-A7-C3-41-00-01");
  EXPECT_EQ(ports.front().Type, 2);
  EXPECT_EQ(ports.front().state, "Up");
  EXPECT_EQ(QVUAPI_GetPortWWNs("Slot 0 : Test CNA Adapter", "Port 2", ports), 0);
  EXPECT_EQ(ports.size(), 1u);

  CNA_FLEX_MODE mode = CNA_FLEX_MODE_UNKNOWN;
  EXPECT_EQ(QVUAPI_GetPartitionState("02-A7-C3-41-00-01", mode), 0);
  EXPECT_EQ(mode, CNA_FLEX_MODE_MULTI_FUNCTION);
  EXPECT_EQ(QVUAPI_GetPartitionState("nope", mode), 0x8005);

  EXPECT_EQ(QVUAPI_MinimumDriverFirmwareCheck(), 0x8012);
  const __ErrorMessageDTO__ e = LastError();
  EXPECT_EQ(e.detail,
            L"Ports below their minimum versions:\n"
            L" (Port 1) Slot 0 : Test CNA Adapter (Driver version : 2.7.0 < 2.7.8.1d)\n"
            L" (Port 1) Slot 3 : Test CNA Adapter (Driver version : 2.7.0 < 2.7.8.1d)\n"
            L" (Port 2) Slot 3 : Test CNA Adapter (Driver version : 2.7.0 < 2.7.8.1d)\n");
}

TEST_F(EntryPointsTest, LogIsOwnerOnlyAndNeverFollowsALink) {
  ASSERT_EQ(QVUAPI_Initialize(0, L"en"), 0);
  struct stat st {};
  ASSERT_EQ(stat("qvucore.log", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string log = coretest::ReadFile("qvucore.log");
  EXPECT_NE(log.find("Successfully processed localization_en.xml"), std::string::npos);
  ASSERT_EQ(QVUAPI_Uninitialize(), 0);

  // A link planted under the log's name must not redirect the writes.
  std::filesystem::remove("qvucore.log");
  coretest::WriteFile(work_.path() / "victim", "keep\n");
  std::filesystem::create_symlink(work_.path() / "victim", "qvucore.log");
  EXPECT_EQ(QVUAPI_Initialize(0, L"en"), 0);
  EXPECT_EQ(QVUAPI_Uninitialize(), 0);
  EXPECT_EQ(coretest::ReadFile(work_.path() / "victim"), "keep\n");
}

TEST_F(EntryPointsTest, HostNameAndNoAdapters) {
  ASSERT_EQ(QVUAPI_Initialize(0, L"en_US.UTF-8"), 0);
  EXPECT_EQ(Localization::m_Instance->GetLanguage(), L"en");
  std::list<_QVUAdaptersDTO_> adapters;
  EXPECT_EQ(QVUAPI_GetDiscoveredAdapters(adapters), 0);
  EXPECT_TRUE(adapters.empty());
  // The test entry point prints the text; its untyped values never reach the detail.
  testing::internal::CaptureStdout();
  EXPECT_EQ(QVUAPI_GetLocalizeTest(0x8012, L"ignored", 5), 1);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.rfind("QVUAPI_GetLocalizeTestMinimum driver or firmware version not met.", 0), 0u);
  EXPECT_NE(printed.find("%ls ]"), std::string::npos);

  std::string host;
  EXPECT_EQ(QVUAPI_GetHostName(host), 0);
  char expected[256] = {0};
  gethostname(expected, sizeof expected - 1);
  EXPECT_EQ(host, expected);
}

// A Unix socket listening at path, for the test servers below; -1 when it cannot listen.
int ListeningSocket(const std::string& path) {
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0) {
    if (listener >= 0) close(listener);
    return -1;
  }
  return listener;
}

// A CIM server that takes connections and requests but never answers (as a stopped one does):
// one entry call waits for one time-out, not one per request, and says why it failed.
TEST_F(EntryPointsTest, ACimServerThatNeverAnswersCostsOneTimeOutPerCall) {
  const std::string socketPath = (work_.path() / "cim.socket").string();
  const int listener = ListeningSocket(socketPath);
  ASSERT_GE(listener, 0);
  std::atomic<bool> done{false};
  std::atomic<int> requests{0};  // connections on which a request arrived
  std::atomic<bool> marked{false};  // the test's own marker connection was taken
  constexpr char kMarker = '\0';    // no request begins with it
  std::thread silent([&] {
    std::vector<int> taken;
    while (!done) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      pollfd in{fd, POLLIN, 0};
      char byte;
      if (poll(&in, 1, 5000) == 1 && recv(fd, &byte, 1, MSG_PEEK) == 1) {
        if (byte == kMarker)
          marked = true;
        else
          ++requests;
      }
      taken.push_back(fd);
    }
    for (int fd : taken) close(fd);
  });
  // The requests that arrived on the connections the calls opened so far. The call gives up on
  // its clock, not once the server took its request: on loaded cores the server may take it
  // later. It takes its connections in the order they came, so once it took a marker connection
  // of the test's own, opened after the call's, it has taken the call's too.
  const auto requestsArrived = [&] {
    marked = false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, &kMarker, 1, MSG_NOSIGNAL) == 1)
      for (int wait = 0; wait < 12000 && !marked; ++wait) usleep(10000);
    close(fd);
    EXPECT_TRUE(marked) << "the server never took the marker connection";
    return requests.load();
  };
  setenv("QVU_CIM_SOCKET", socketPath.c_str(), 1);
  WBEMInterface::SetRequestTimeoutForTests(300);
  AddTwoAdapters();
  ASSERT_EQ(QVUAPI_Initialize(0, L"en"), 0);

  std::string out;
  EXPECT_EQ(QVUAPI_DoOperation(TestISCSIAdapter::kServiceRequestsOperation, "02-A7-C3-41-00-01", nullptr, &out),
            0x1002);
  const __ErrorMessageDTO__ e = LastError();
  EXPECT_EQ(e.errorCode, 0x1002u);
  // The change it sent whole may still be made by the server.
  EXPECT_EQ(e.detail, L"ServiceAPI request AddISNSServer (57) was sent, and the CIM server did not answer it in time: "
                      L"the change may have been made; read the setting back before you run the command again; the "
                      L"remaining requests were not sent.");
  EXPECT_FALSE(e.message.empty());

  // The next entry call of the same command does not wait again: it fails at once, saying why.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(QVUAPI_DoOperation(TestISCSIAdapter::kServiceRequestsOperation, "02-A7-C3-41-00-01", nullptr, &out),
            0x1002);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_NE(LastError().detail.find(L"CIM server did not answer"), std::wstring::npos);
  // Read after both calls: the wait for it may outlast the time-out the silence is kept for.
  EXPECT_EQ(requestsArrived(), 1) << "the later requests of the first call, and the next call, fail at once";
  // One time-out later the server is asked again.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  EXPECT_EQ(QVUAPI_DoOperation(TestISCSIAdapter::kServiceRequestsOperation, "02-A7-C3-41-00-01", nullptr, &out),
            0x1002);
  EXPECT_EQ(requestsArrived(), 2);
  ForgetCimServerSilenceForTests();
  done = true;
  silent.join();
  close(listener);
  WBEMInterface::SetRequestTimeoutForTests(0);
  unsetenv("QVU_CIM_SOCKET");
}

}  // namespace

// A CIM server that goes away after it took the request (killed while it worked) or that turns
// the connection away for load (503): the call says which, not that the server was slow, and
// with the lost connection that the change may have been made.
TEST_F(EntryPointsTest, ALostConnectionAndABusyServerAreNotToldAsASlowServer) {
  const struct {
    const char* name;
    bool busy;
    unsigned long code;
    std::wstring message, detail;
  } cases[] = {
      {"closed after the request", false, 0x1009,
       L"The CIM server closed the connection before it answered; the change may have been made.",
       L"The CIM server closed the connection before it answered; the change may have been made: read it back "
       L"before you run the command again; the remaining requests were not sent."},
      {"busy", true, 0x100A, L"The CIM server is busy and turned the request away; nothing was changed.",
       L"The CIM server is busy: it turned the request away for load, and nothing was changed; try again in a "
       L"moment; the remaining requests were not sent."},
  };
  const std::string socketPath = (work_.path() / "cim.socket").string();
  setenv("QVU_CIM_SOCKET", socketPath.c_str(), 1);
  WBEMInterface::SetRequestTimeoutForTests(5000);
  AddTwoAdapters();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(socketPath.c_str());
    const int listener = ListeningSocket(socketPath);
    ASSERT_GE(listener, 0);
    std::atomic<bool> done{false};
    std::thread server([&] {
      while (!done) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, 20) != 1) continue;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c.busy) {
          const std::string busy = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          (void)!write(fd, busy.data(), busy.size());
        } else {
          std::string in;
          char b[4096];
          while (in.find("</CIM>") == std::string::npos) {
            pollfd r{fd, POLLIN, 0};
            if (poll(&r, 1, 5000) != 1) break;
            const ssize_t n = read(fd, b, sizeof b);
            if (n <= 0) break;
            in.append(b, static_cast<size_t>(n));
          }
        }
        close(fd);
      }
    });
    ASSERT_EQ(QVUAPI_Initialize(0, L"en"), 0);
    std::string out;
    EXPECT_EQ(QVUAPI_DoOperation(TestISCSIAdapter::kServiceRequestsOperation, "02-A7-C3-41-00-01", nullptr, &out),
              static_cast<int32_t>(c.code));
    const __ErrorMessageDTO__ e = LastError();
    EXPECT_EQ(e.errorCode, c.code);
    EXPECT_EQ(e.detail, c.detail);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.action.find(L"Make sure the CIM server"), std::wstring::npos) << e.action;
    while (isQVUInit) QVUAPI_Uninitialize();
    ForgetCimServerSilenceForTests();
    done = true;
    server.join();
    close(listener);
  }
  WBEMInterface::SetRequestTimeoutForTests(0);
  unsetenv("QVU_CIM_SOCKET");
}
