// Loads libqvucore the way qvucli does (dlopen, lazy binding, each entry point resolved by name
// right before its call), lists the adapters of a fake host and unloads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "core/api/tests/core_test_support.h"
#include "core/include/qvuapi.h"
#include "src/common/testing/sim_host.h"

namespace {

struct Library {
  std::string file;
  size_t adapters;  // expected records; npos: whatever the built kinds find
  bool simHost;     // the generated "default" simulated host instead of a fake sysfs
};

class DlopenTest : public ::testing::TestWithParam<Library> {
 protected:
  template <class Fn>
  Fn Resolve(void* handle, const char* name) {
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }
};

TEST_P(DlopenTest, InitializeListAndUninitialize) {
  coretest::TempWorkDir work;
  work.InstallLocalization();
  work.InstallHostProgramStubs();
  std::unique_ptr<coretest::FakeSysfs> sysfs;
  if (GetParam().simHost) {
    const qvutest::SimHost& host = qvutest::ReadOnlyHost("default");
    setenv("QVU_SYSROOT", host.root().c_str(), 1);
    setenv("QVU_SIM_HOST", host.xml().c_str(), 1);
    setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
  } else {
    sysfs = std::make_unique<coretest::FakeSysfs>(work.path());
    sysfs->AddSlot("3", "0000:41:00");
    sysfs->AddISCSIHost("host7", "pci0000:40/0000:40:01.0", "0000:41:00.1", 0xF1A6, 0x0001);
    sysfs->AddISCSIHost("host6", "pci0000:40/0000:40:01.0", "0000:41:00.0", 0xF1A6, 0x0001);
    sysfs->AddISCSIHost("host9", "pci0000:00/0000:00:03.0", "0000:0a:1f.0", 0xF1A6, 0x0001);
  }
  setenv("QVU_CIM_SOCKET", (work.path() / "no-server.socket").c_str(), 1);

  const std::string path = std::string(QVU_BINARY_DIR) + "/lib/" + GetParam().file;
  void* handle = dlopen(path.c_str(), RTLD_LAZY);
  ASSERT_NE(handle, nullptr) << dlerror();
  // Only the entry points are exported.
  EXPECT_EQ(dlsym(handle, "initcount"), nullptr);
  EXPECT_EQ(dlsym(handle, "gConsole"), nullptr);

  // No CIM server answers here: the adapters found without one are listed, and the calls that
  // rest on what the server did not answer fail, saying so.
  EXPECT_EQ(Resolve<QVUAPI_Initialize_t>(handle, "QVUAPI_Initialize")(0, L"en_US.UTF-8"), 0);
  std::list<_QVUAdaptersDTO_> adapters;
  const int32_t listed = Resolve<QVUAPI_GetDiscoveredAdapters_t>(handle, "QVUAPI_GetDiscoveredAdapters")(adapters);
  const bool unanswered = listed == 0x1003;  // the discovery asked the absent server
  EXPECT_TRUE(listed == 0 || unanswered) << listed;
  if (GetParam().adapters != std::string::npos) {
    ASSERT_EQ(adapters.size(), GetParam().adapters);
    EXPECT_EQ(adapters.back().Name, "Slot 3 : Test CNA Adapter");
    EXPECT_EQ(adapters.back().PortNames, (std::list<std::string>{"Port 1", "Port 2"}));
    std::list<_PortWWNDTO_> ports;
    EXPECT_EQ(Resolve<QVUAPI_GetPortWWNs_t>(handle, "QVUAPI_GetPortWWNs")(adapters.back().Name,
                                                                          "Port 2", ports), 0);
    ASSERT_EQ(ports.size(), 1u);
    std::string out;
    EXPECT_EQ(Resolve<QVUAPI_DoOperation_t>(handle, "QVUAPI_DoOperation")(2, ports.front().portWWN,
                                                                          nullptr, &out), unanswered ? 0x1003 : 0);
    EXPECT_EQ(out, unanswered ? "" : "op 2");
  }
  const int32_t code = unanswered ? 0x1003 : 0x8005;
  EXPECT_EQ(Resolve<QVUAPI_DoOperation_t>(handle, "QVUAPI_DoOperation")(2, "no-such-port", nullptr,
                                                                        nullptr), code);
  __ErrorMessageDTO__ error;
  Resolve<QVUAPI_GetLastErrorMessage_t>(handle, "QVUAPI_GetLastErrorMessage")(error);
  EXPECT_EQ(error.errorCode, static_cast<uint32_t>(code));
  EXPECT_FALSE(error.message.empty());
  EXPECT_EQ(error.detail.find(L"No CIM server is running at socket " + (work.path() / "no-server.socket").wstring()),
            unanswered ? 0 : std::wstring::npos);
  std::wstring label;
  EXPECT_EQ(Resolve<QVUAPI_GetLocalizeMessage_t>(handle, "QVUAPI_GetLocalizeMessage")(0x7002, label), 1);
  EXPECT_FALSE(label.empty());

  EXPECT_EQ(Resolve<QVUAPI_Uninitialize_t>(handle, "QVUAPI_Uninitialize")(), 0);
  EXPECT_EQ(dlclose(handle), 0);
  unsetenv("QVU_CIM_SOCKET");
  unsetenv("QVU_SIM_HOST");
  unsetenv("QVU_SYSROOT");
}

// On the default simulated host only its adapter under the utility maker's subsystem vendor (two
// iSCSI functions in slot 3) is of the test kind.
INSTANTIATE_TEST_SUITE_P(Builds, DlopenTest,
                         ::testing::Values(Library{"libqvucore.so", std::string::npos, false},
                                           Library{"libqvucore_testkind.so", 2, false},
                                           Library{"libqvucore.so", std::string::npos, true},
                                           Library{"libqvucore_testkind.so", 1, true}),
                         [](const auto& info) {
                           return std::string(info.param.adapters == std::string::npos ? "Product" : "TestKind") +
                                  (info.param.simHost ? "OnSimHost" : "OnFakeSysfs");
                         });

}  // namespace
