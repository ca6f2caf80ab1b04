// Records that cross the API, and the adapter base's version and partition answers.
#include <gtest/gtest.h>

#include "core/api/tests/core_test_support.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/include/qvu_records.h"
#include "core/api/tests/test_adapter.h"

namespace {

// Checks that the records start out empty and copy by value, then drives a test adapter whose
// versions and partition mode are set by hand before each question. The adapter answers through a
// return value and an output argument, or, for an unknown partition mode, through an exception
// whose code and text are checked.
TEST(RecordsTest, ConstructionCopyAndLists) {
  _FCoEBootConfigDTO boot;
  EXPECT_EQ(std::size(boot.TargetDetails), 8u);
  EXPECT_EQ(boot.LinkUpDelytime, 0);
  for (const auto& t : boot.TargetDetails) EXPECT_TRUE(t.PortWWN.empty() && t.Status.empty());
  // The last of the eight slots, so the copy below must cover the whole array.
  boot.TargetDetails[7].PortWWN = "20:00:00:00:00:00:00:01";
  const _FCoEBootConfigDTO bootCopy = boot;
  EXPECT_EQ(bootCopy.TargetDetails[7].PortWWN, "20:00:00:00:00:00:00:01");

  _QVUAdaptersDTO_ adapter;
  EXPECT_EQ(adapter.NumberOfPorts, 0);
  adapter.PortNames = {"Port 1", "Port 2"};
  adapter.NumberOfPorts = 2;
  adapter.SlotNumber = 3;
  _QVUAdaptersDTO_ adapterCopy = adapter;
  // Growing the copy's list must leave the original's at two names.
  adapterCopy.PortNames.push_back("Port 2");
  EXPECT_EQ(adapter.PortNames.size(), 2u);
  EXPECT_EQ(adapterCopy.SlotNumber, 3);

  _IscsiTargetLogin_ login;
  EXPECT_FALSE(login.Manual);
  login.Manual = true;
  login.Login.AuthMethod = "Mutual CHAP";
  const _IscsiTargetLogin_ loginCopy = login;
  EXPECT_TRUE(loginCopy.Manual);
  EXPECT_EQ(loginCopy.Login.AuthMethod, "Mutual CHAP");

  // Lists passed as output are appended to.
  std::list<_IscsiTargetDTO_> targets(1);
  // The values are positional and the seventh is read back as SessionCount, so moving a field in
  // the record changes what this line sets.
  targets.push_back(_IscsiTargetDTO_{"iqn.a", "", "", "", "", "", "1"});
  EXPECT_EQ(targets.back().SessionCount, "1");
  EXPECT_TRUE(targets.front().ISCSIName.empty());

  __ErrorMessageDTO__ error;
  EXPECT_EQ(error.errorCode, 0u);
  EXPECT_TRUE(error.message.empty() && error.detail.empty());
}

TEST(AdapterBaseTest, MinimumVersionReasons) {
  TestISCSIAdapter adapter(L"zwois");
  // Version parts compare as numbers: 7.9 is below 7.10.1 because 9 < 10, though as text it would
  // sort above. A reason names only the part that fails, or both joined by "and".
  const struct {
    const char* driver;
    const char* firmware;
    bool meets;
    std::wstring reason;
  } cases[] = {
      {"2.7.8.1d", "7.10.1", true, L""},
      {"2.7.0", "7.10.1", false, L"Driver version : 2.7.0 < 2.7.8.1d"},
      {"2.7.0", "7.9", false,
       L"Driver version : 2.7.0 < 2.7.8.1d and Firmware version : 7.9 < 7.10.1"},
      {"3.0", "NOT AVAILABLE", false,
       L"Firmware version has invalid characters in NOT AVAILABLE or 7.10.1"},
      {"NOT AVAILABLE", "7.10.1", false,
       L"Driver version has invalid characters in NOT AVAILABLE or 2.7.8.1d"},
  };
  for (const auto& c : cases) {
    adapter.SetVersions(c.driver, c.firmware);
    // The old text must be replaced even on success, where the reason comes back empty.
    std::wstring reason = L"stale";
    EXPECT_EQ(adapter.isMinimumVersionMeet(reason), c.meets) << c.driver;
    EXPECT_EQ(reason, c.reason);
  }
}

TEST(AdapterBaseTest, PartitionModeUnknownRaisesGenericFailure) {
  coretest::TempWorkDir work;
  TestISCSIAdapter adapter(L"zwois");
  // Starts as unknown, so the multi-function value checked below can only come from the call.
  CNA_FLEX_MODE mode = CNA_FLEX_MODE_UNKNOWN;
  adapter.SetFlexMode(CNA_FLEX_MODE_MULTI_FUNCTION);
  EXPECT_EQ(adapter.GetNicPartitionMode(mode), 0);
  EXPECT_EQ(mode, CNA_FLEX_MODE_MULTI_FUNCTION);
  adapter.SetFlexMode(CNA_FLEX_MODE_UNKNOWN);
  // Caught by hand rather than with EXPECT_THROW, because the code and the additional message are
  // examined too.
  try {
    adapter.GetNicPartitionMode(mode);
    ADD_FAILURE() << "no exception";
  } catch (const QVUException& e) {
    EXPECT_EQ(e.GetErrorCode(), 0x8000u);
    EXPECT_EQ(e.GetExceptionMessage().additional,
              L"Failed to Identify the NIC partition status. Please make sure Provider service is "
              L"available and running!");
  }
  EXPECT_EQ(adapter.InvalidMethod(nullptr, nullptr), 0x8002);
  // The table is one instance for the whole process; left alive, it would carry over into later
  // tests.
  Localization::DeleteInstance();
}

}  // namespace
