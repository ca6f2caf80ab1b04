// The client's API-number table against the provider's request catalogue.
#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/serviceapi/api_number_table.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/tests/provider_catalogue.h"
#include "core/serviceapi/tests/sent_requests.h"

namespace {

using coretest::ProviderCatalogue;

std::map<int, std::wstring> ClientTable() {
  std::map<int, std::wstring> rows;
  for (const APINumStringStruct* row = APINumStringTable; row->number != API_NONE; ++row)
    rows[row->number] = row->name;
  return rows;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// The client's names are document roots, the catalogue's are facade class names. They differ for
// 14 (class "HxapiGetQarnNicInfoEx", roots "HxapiGetQARNNicInfoEx_..." as the client writes them;
// the live test sends that root to the real provider) and 188 (never sent).
const std::set<int> kClassNameDiffers{14, 188};

TEST(ProviderCatalogueAgreementTest, EverySentRequestIsOneTheProviderKnowsByTheSameName) {
  const auto catalogue = ProviderCatalogue();
  ASSERT_EQ(catalogue.size(), 148u);
  for (APINumber number : coretest::kSentRequests) {
    const std::wstring client = KSXCIMParser::GetCommandName(number);
    const auto row = catalogue.find(number);
    ASSERT_NE(row, catalogue.end()) << number << " is not in the provider's catalogue";
    if (kClassNameDiffers.count(number)) {
      EXPECT_EQ(Lower(client), Lower(row->second.name)) << number;
    } else {
      EXPECT_EQ(client, row->second.name) << number;
    }
  }
}

TEST(ProviderCatalogueAgreementTest, TablesDifferOnlyWhereTheProtocolSaysSo) {
  const auto catalogue = ProviderCatalogue();
  const auto client = ClientTable();
  std::set<int> clientOnly, providerOnly;
  for (const auto& [number, name] : client) {
    const auto row = catalogue.find(number);
    if (row == catalogue.end()) {
      clientOnly.insert(number);
    } else if (!kClassNameDiffers.count(number)) {
      EXPECT_EQ(name, row->second.name) << number;
    }
  }
  for (const auto& [number, row] : catalogue)
    if (!client.count(number)) providerOnly.insert(number);

  // Names the client keeps for requests that have no request object behind them.
  const std::pair<int, int> clientOnlyRanges[] = {{22, 30},   {71, 74},   {77, 79},   {81, 81},
                                                  {84, 87},   {90, 95},   {98, 100},  {103, 112},
                                                  {114, 119}, {122, 122}, {132, 132}, {187, 187}};
  std::set<int> expectedClientOnly;
  for (const auto& [first, last] : clientOnlyRanges)
    for (int n = first; n <= last; ++n) expectedClientOnly.insert(n);
  EXPECT_EQ(clientOnly, expectedClientOnly);
  EXPECT_EQ(providerOnly, (std::set<int>{155, 171, 200}));
}

}  // namespace
