// The API-number table: one ordered table; names are part of the protocol, letter case included.
#include <gtest/gtest.h>

#include <set>

#include "core/serviceapi/api_number_table.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/tests/sent_requests.h"

namespace {

// The walk has no other stop than the API_NONE row, so the table has to end with it.
TEST(APINumberTableTest, OrderedUniqueAndEnded) {
  std::set<std::wstring> names;
  int previous = 0;
  size_t rows = 0;
  for (const APINumStringStruct* row = APINumStringTable; row->number != API_NONE; ++row, ++rows) {
    // Starting from 0, a strict comparison refuses unsorted and repeated numbers as well as zero
    // and negative ones.
    EXPECT_GT(row->number, previous);
    EXPECT_LE(row->number, 199);
    previous = row->number;
    ASSERT_NE(row->name, nullptr);
    EXPECT_TRUE(names.insert(row->name).second) << "duplicate name";
    EXPECT_NE(std::wstring(row->name).rfind(L"XML", 0), 0u) << "names carry no XML prefix";
  }
  // The constant counts the rows without the closing one. 194 is the range 1 to 199 less its five
  // gaps, 38, 155, 171, 192 and 193, which the next test looks up.
  EXPECT_EQ(rows, APINumStringTableRows);
  EXPECT_EQ(rows, 194u);
}

TEST(APINumberTableTest, NamesOfNumbers) {
  const struct {
    int number;
    const wchar_t* name;
  } cases[] = {
      {1, L"HxapiGetVersion"},          {4, L"HxapiGetAllPhyPnpIds"},
      {7, L"HxapiGetAdapterInfoEx"},    {14, L"HxapiGetQARNNicInfoEx"},
      {15, L"HxapiGetQarnNicStatisticsEx"}, {42, L"HxapiGetQarnNicParamInfo"},
      {101, L"CreateVirtualPort"},      {102, L"RemoveVirtualPort"},
      {130, L"SetDCBXParams"},          {177, L"GetiSCSINegotiationSettings"},
      {199, L"HxapiSetISCSIConfigExInfo"},
      {38, L""}, {155, L""}, {171, L""}, {192, L""}, {193, L""}, {200, L""}, {0, L""}, {-1, L""},
  };
  // A number without a row, whether a gap or outside 1 to 199, must give an empty name. Names are
  // compared exactly, so the unlike letter case of the rows for 14 and 15 counts.
  for (const auto& c : cases)
    EXPECT_EQ(KSXCIMParser::GetCommandName(static_cast<APINumber>(c.number)), c.name) << c.number;
  // Every number the client sends has a row.
  for (APINumber n : coretest::kSentRequests)
    EXPECT_FALSE(KSXCIMParser::GetCommandName(n).empty()) << n;
}

}  // namespace
