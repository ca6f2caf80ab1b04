// The direct binding against the simulated libHXAPI.so, loaded by name at run time.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <iterator>

#include "core/api/tests/core_test_support.h"
#include "core/serviceapi/hxapi_interface.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"

namespace {

using coretest::ReadFile;
using coretest::WriteFile;

// Two NICs at bus 4, device 0, functions 0 and 1, and one at bus 5.
std::string HostXml(const std::string& version) {
  // The two adapters differ in nicType, 5 and 2, so a lookup that returns the wrong NIC's type
  // shows. Only the version varies between calls.
  return "<host>\n  <library version=\"" + version + "\"/>\n"
         "  <adapter nicType=\"5\" bus=\"4\" device=\"0\" slot=\"3\">\n"
         "    <port><function pci=\"0\" mac=\"02:A7:C3:00:00:01\"/></port>\n"
         "    <port><function pci=\"1\" mac=\"02:A7:C3:00:00:02\"/></port>\n"
         "  </adapter>\n"
         "  <adapter nicType=\"2\" bus=\"5\" device=\"0\">\n"
         "    <port><function pci=\"0\" mac=\"02:A7:C3:00:00:03\"/></port>\n"
         "  </adapter>\n</host>\n";
}

// Gives each test a simulated host in its own work directory. The tests create the HXAPIInterface
// singleton themselves, after SetUp has written the host file and named it in QVU_SIM_HOST;
// TearDown deletes it, so the next test starts with a new instance.
class HXAPIBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Localization::Instance(L"en");
    WriteFile(work_.path() / "host.xml", HostXml("6.23.2"));
    setenv("QVU_SIM_HOST", (work_.path() / "host.xml").c_str(), 1);
  }
  void TearDown() override {
    // The fixture's work_ is destroyed only after TearDown, so the directory object still exists
    // while the instance and the log are closed.
    HXAPIInterface::DeleteInstance();
    unsetenv("QVU_SIM_HOST");
    Localization::DeleteInstance();
    CloseLog();
  }
  // Serves another host from the already loaded library.
  void LoadHost(const std::string& xml) {
    WriteFile(work_.path() / "other.xml", xml);
    using LoadFn = int (*)(const char*);
    // Looked up through the interface's own library handle, so the host changes in the same loaded
    // library that the bound entries call. A failed ASSERT here ends only this helper, not the
    // test that called it.
    auto load = reinterpret_cast<LoadFn>(dlsym(HXAPIInterface::Instance()->m_library, "hxsim_load_host"));
    ASSERT_NE(load, nullptr);
    ASSERT_EQ(load((work_.path() / "other.xml").c_str()), 0);
  }
  coretest::TempWorkDir work_;
};

// Every one of the 17 names is bound, each to the library's own entry of that name.
TEST_F(HXAPIBindingTest, BindsAllNamesToTheirOwnEntryPoints) {
  HXAPIInterface* hx = HXAPIInterface::Instance();
  ASSERT_TRUE(hx->IsLoaded()) << ReadFile("qvucore.log");
  // Function pointers do not convert to void* implicitly; the members listed without this helper
  // do so on their own.
  const auto address = [](auto entry) { return reinterpret_cast<void*>(entry); };
  const struct {
    const char* name;
    void* bound;
  } entries[] = {
      {"HxapiGetVersion", address(hx->m_HxapiGetVersion)},
      {"HxapiInitializeEx", address(hx->m_HxapiInitializeEx)},
      {"HxapiUninitialize", address(hx->m_HxapiUninitialize)},
      {"HxapiGetNumPhyNicEx", address(hx->m_HxapiGetNumPhyNicEx)},
      {"HxapiGetAllPhyNic", address(hx->m_HxapiGetAllPhyNic)},
      {"HxapiGetPhyNic", address(hx->m_HxapiGetPhyNic)},
      {"HxapiGetISCSIConfig", hx->m_HxapiGetISCSIConfig},
      {"HxapiEnableDevice", hx->m_HxapiEnableDevice},
      {"HxapiGetISCSIConfig2", hx->m_HxapiGetISCSIConfig2},
      {"HxapiSetISCSIConfig2", hx->m_HxapiSetISCSIConfig2},
      {"HxapiGetQ293FwInfo", hx->m_HxapiGetQ293FwInfo},
      {"HxapiGetDcbNvramCfg", hx->m_HxapiGetDcbNvramCfg},
      {"HxapiGetLldpParams", hx->m_HxapiGetLldpParams},
      {"HxapiGetDcbxParams", address(hx->m_HxapiGetDcbxParams)},
      {"HxapiGetDcbxCfgParams", hx->m_HxapiGetDcbxCfgParams},
      {"HxapiSetDcbxCfgParams", address(hx->m_HxapiSetDcbxCfgParams)},
      {"HxapiCommitDcbxCfgParams", hx->m_HxapiCommitDcbxCfgParams},
  };
  // Checked at compile time: a row added or dropped stops the build until the count is changed
  // too.
  static_assert(std::size(entries) == 17);
  for (const auto& e : entries) {
    SCOPED_TRACE(e.name);
    // Needed beside the comparison below: dlsym gives null for a name the library lacks, and two
    // nulls would compare equal.
    EXPECT_NE(e.bound, nullptr);
    EXPECT_EQ(e.bound, dlsym(hx->m_library, e.name));
  }
}

TEST_F(HXAPIBindingTest, FindsNicHandlesByPciLocationText) {
  HXAPIInterface* hx = HXAPIInterface::Instance();
  ASSERT_TRUE(hx->IsLoaded()) << ReadFile("qvucore.log");

  uint32_t first = 0, second = 0, type = 0;
  ASSERT_EQ(hx->HXAPIInitVBDHandle("4", "0", "0", first, type), 0);
  // Functions 0 and 1 belong to one adapter, so they share type 5 but must have different handles.
  ASSERT_EQ(hx->HXAPIInitVBDHandle("4", "0", "1", second, type), 0);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(type, 5u);
  uint32_t third = 0;
  ASSERT_EQ(hx->HXAPIInitVBDHandle("5", "0", "0", third, type), 0);
  EXPECT_EQ(type, 2u);

  // Texts are compared, not numbers; no match leaves the outputs alone.
  uint32_t handle = 77, kind = 88;
  // "04" is the number 4 but not the text "4", so it finds nothing. The start values 77 and 88
  // show whether a failed lookup wrote to its outputs.
  EXPECT_EQ(hx->HXAPIInitVBDHandle("04", "0", "1", handle, kind), 0x8004);
  EXPECT_EQ(hx->HXAPIInitVBDHandle("4", "0", "2", handle, kind), 0x8004);
  EXPECT_EQ(handle, 77u);
  EXPECT_EQ(kind, 88u);

  LoadHost("<host><library version=\"6.23.2\"/></host>");
  EXPECT_EQ(hx->HXAPIInitVBDHandle("4", "0", "0", handle, kind), 0x8004);  // no NIC at all
}

TEST_F(HXAPIBindingTest, VersionCheck) {
  HXAPIInterface* hx = HXAPIInterface::Instance();
  ASSERT_TRUE(hx->IsLoaded());
  const struct {
    const char* version;
    bool supported;
  } cases[] = {{"6.23.2", true}, {"6.24.0", true}, {"7.0.0", true}, {"6.23.1", false}, {"5.99.99", false}};
  // One instance serves all five hosts, so the answer must follow the host loaded last. 6.23.2 is
  // the lowest version accepted. 7.0.0 passes although its minor part 0 is below 23, and 5.99.99
  // fails although 99 is above it: the major part decides first.
  for (const auto& c : cases) {
    LoadHost(HostXml(c.version));
    EXPECT_EQ(hx->isHXAPIVersionSupported(), c.supported) << c.version;
  }
  // The message is matched letter for letter, so rewording it in the code that logs it fails here.
  EXPECT_NE(ReadFile("qvucore.log").find(
                "libHXAPI.so Version not supported. Expected Version: 6.23.2 or Above. Current "
                "Avilable version:6.23.1"),
            std::string::npos);
}

TEST_F(HXAPIBindingTest, MissingLibraryIsReportedNotFatal) {
  HXAPIInterface::DeleteInstance();
  HXAPIInterface::DeleteInstance();  // nothing left to delete
  // The name has to be set while no instance exists, because creating one is what loads the
  // library.
  HXAPIInterface::SetLibraryNameForTesting("libHXAPI-absent.so");
  HXAPIInterface* hx = HXAPIInterface::Instance();
  EXPECT_FALSE(hx->IsLoaded());
  uint32_t handle = 5, type = 6;
  // Without a library the lookup answers the same 0x8004 as for a NIC that is not found, and
  // leaves the handle as it was.
  EXPECT_EQ(hx->HXAPIInitVBDHandle("4", "0", "0", handle, type), 0x8004);
  EXPECT_EQ(handle, 5u);
  const std::string log = ReadFile("qvucore.log");
  EXPECT_NE(log.find("Failed to load libHXAPI-absent.so"), std::string::npos);
  EXPECT_NE(log.find("Failed to Initialize libHXAPI-absent.so"), std::string::npos);
  HXAPIInterface::DeleteInstance();
  // The name set for testing outlives the instance, so it is reset here; otherwise later tests in
  // this process would look for the absent library too.
  HXAPIInterface::SetLibraryNameForTesting(nullptr);
  EXPECT_TRUE(HXAPIInterface::Instance()->IsLoaded());  // a new instance loads again
}

}  // namespace
