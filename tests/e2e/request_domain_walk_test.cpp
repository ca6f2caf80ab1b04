// Every ServiceAPI request that writes (the catalogue's administrator requests with an
// implementation of their own; the fixed answers change nothing) is held to its setting's domain
// by a row of a through-every-road table, or is named here as taking no setting, with why. A
// request added to the catalogue later fails this walk until one of the two is said.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "provider/serviceapi/framework/request_catalogue.h"
#include "tests/e2e/domain_roads.h"
#include "tests/e2e/e2e_harness.h"

namespace request_domain_walk {
namespace {

struct CatalogueRow {
  std::uint16_t number;
  const char* name;
  bool admin;
  bool own;  // an implementation of its own, not a fixed answer
};

#define B true
#define F false
#define X(number, Name, admin, async, kind) {number, #Name, admin, kind},
constexpr CatalogueRow kCatalogue[] = {QVU_REQUEST_CATALOGUE};
#undef X
#undef B
#undef F

// Administrator requests whose values no setting's domain governs: an action on a device or a
// session, the removal of an object the request names (which the model finds or does not), or a
// read that returns secrets.
const std::map<std::uint16_t, const char*> kTakesNoSetting = {
    {21, "enables, disables or restarts a device"},
    {44, "reads the ASF table, its keys included"},
    {46, "reads the system's ASF tables, their keys included"},
    {148, "reads the iSCSI boot block, its CHAP secrets included"},
    {150, "reads the FCoE boot block, its CHAP secrets included"},
    {167, "reads the configuration store, its secrets included"},
    {67, "runs a discovery of portals already configured"},
    {68, "removes the iSNS server it names"},
    {69, "removes the persistent target it names"},
    {70, "removes the static target it names"},
    {80, "logs a session out"},
    {102, "removes the virtual port it names (its name read as request 101 reads it)"},
    {123, "resets a device"},
    {125, "removes the result file it names"},
    {155, "restarts a device whose properties changed"},
    {174, "removes the send-target portal it names"},
    {200, "sends a ping"},
    {128, "changes nothing: changing the LLDP parameters is not offered on this platform, it answers not supported"},
    {170, "its one value is the controller's enabled state, 0 or 1 (any other text refused), held whole"},
};

// Writers held by a table of another test program (the provider's request tests, which drive
// the request and its CIM road in-process): the test, and the source that defines it.
struct OtherTable {
  const char* suite;
  const char* name;
  const char* source;
};
constexpr const char* kStorageRequests = "provider/serviceapi/tests/storage_requests_test.cpp";
constexpr const char* kPassthruRequests = "provider/serviceapi/tests/passthru_requests_test.cpp";
const std::multimap<std::uint16_t, OtherTable> kOtherTables = {
    {130, {"HostRequestsTest", "DcbxSetRefusesValuesBeyondTheTables", "provider/serviceapi/tests/host_requests_test.cpp"}},
    {151, {"BootBlockTest", "FcoeRefusals", "provider/serviceapi/tests/boot_block_requests_test.cpp"}},
    // The login's CHAP, the portal and the iSNS server's address (their CIM roads are held in
    // provider/cim/tests/storage_test.cpp, the core's in core/iscsi/tests/open_iscsi_test.cpp).
    {57, {"StorageRequestsTest", "LoginPortalAndServerValuesKeepTheirDomainsOnEveryRequest", kStorageRequests}},
    {75, {"StorageRequestsTest", "LoginPortalAndServerValuesKeepTheirDomainsOnEveryRequest", kStorageRequests}},
    {83, {"StorageRequestsTest", "LoginPortalAndServerValuesKeepTheirDomainsOnEveryRequest", kStorageRequests}},
    // Records no other road writes: their domain is their fields' widths.
    {32, {"PassthruTest", "RecordSettersRefuseWhatTheirFieldsCannotHold", kPassthruRequests}},
    {45, {"PassthruTest", "RecordSettersRefuseWhatTheirFieldsCannotHold", kPassthruRequests}},
    {164, {"PassthruTest", "RecordSettersRefuseWhatTheirFieldsCannotHold", kPassthruRequests}},
    // The virtual function count, bounded by the device's switch.
    {191, {"PassthruTest", "SriovVirtualFunctions", kPassthruRequests}},
    // The management store's records, whose CIM settings keep their fields' widths.
    {168, {"MgmtRequestsTest", "SetRefusesWholeDocumentsAndWritesNothing",
           "provider/serviceapi/tests/mgmt_requests_test.cpp"}},
};

bool Writes(const CatalogueRow& row) { return row.admin && row.own; }

// Whether the test program built from `source` defines Suite.Name.
bool Defines(const OtherTable& t) {
  const std::string text = qvue2e::ReadAll(std::filesystem::path(QVU_SOURCE_DIR) / t.source);
  return text.find(std::string("TEST_F(") + t.suite + ", " + t.name + ")") != std::string::npos;
}

// Every test of this program by its full name.
std::set<std::string> TestsOfThisProgram() {
  std::set<std::string> names;
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t)
      names.insert(std::string(suite.name()) + "." + suite.GetTestInfo(t)->name());
  }
  return names;
}

TEST(RequestDomainWalk, EveryWritingRequestIsHeldToItsSettingsDomainOrTakesNone) {
  const std::set<std::string> tests = TestsOfThisProgram();
  const auto& tables = qvue2e::DomainTableRequests();
  for (const CatalogueRow& row : kCatalogue) {
    if (!Writes(row)) continue;
    SCOPED_TRACE("request " + std::to_string(row.number) + " (" + row.name + ")");
    const auto [from, to] = tables.equal_range(row.number);
    const auto [otherFrom, otherTo] = kOtherTables.equal_range(row.number);
    const bool held = from != to || otherFrom != otherTo;
    const bool none = kTakesNoSetting.count(row.number) != 0;
    EXPECT_TRUE(held || none)
        << "writes a setting no through-every-road table holds: add its values to the table of its setting "
           "(and register the table with qvue2e::DrivesRequests), or name it as taking no setting";
    EXPECT_FALSE(none && held) << "named as taking no setting, yet held to a domain";
    for (auto it = from; it != to; ++it) EXPECT_EQ(tests.count(it->second), 1u) << it->second << " is no test";
    for (auto it = otherFrom; it != otherTo; ++it)
      EXPECT_TRUE(Defines(it->second)) << it->second.suite << "." << it->second.name << " is not in " << it->second.source;
  }
  // What the lists name is a writer of the catalogue.
  std::set<std::uint16_t> writers;
  for (const CatalogueRow& row : kCatalogue)
    if (Writes(row)) writers.insert(row.number);
  for (const auto& [number, test] : tables) EXPECT_EQ(writers.count(number), 1u) << test << " drives request " << number;
  for (const auto& [number, why] : kTakesNoSetting) EXPECT_EQ(writers.count(number), 1u) << number << ": " << why;
  for (const auto& [number, table] : kOtherTables) EXPECT_EQ(writers.count(number), 1u) << table.suite << "." << table.name;
}

}  // namespace
}  // namespace request_domain_walk
