/*
 * Pins down the text forms the DCB helpers read and write. Tables are split into items at commas
 * and at the first colon, bandwidth values are cut out of such items, and typed priorities and
 * groups are turned into the form that is sent. Each test runs literal inputs against exact
 * outputs, so a change of separator or of the treatment of empty items shows up here.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/dcb_tables.h"

namespace {

using qvucli::DcbItem;

// The mark after the key is ':' or '|', so an item that inherited its group differs from one that
// named it: [1:3] against [1|4].
std::string Render(const std::vector<DcbItem>& items) {
  std::string out;
  for (const DcbItem& i : items) out += "[" + i.key + (i.hasColon ? ":" : "|") + i.value + "]";
  return out;
}

TEST(DcbTables, SplitAtCommasAndFirstColon) {
  const struct {
    const char* table;
    const char* items;
  } cases[] = {
      // An item without a colon belongs to the group named last, or to none before the first.
      {"0:0 1 2,1:3,4", "[0:0 1 2][1:3][1|4]"},
      {"4,0:1", "[|4][0:1]"},
      {"FCoE:3,,iSCSI:4,NOT AVAILABLE", "[FCoE:3][iSCSI:4][iSCSI|NOT AVAILABLE]"},
      {"2:5:6", "[2:5:6]"},
      {"", ""},
      {",,", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Render(qvucli::SplitDcbTable(c.table)), c.items) << c.table;
}

TEST(DcbTables, BandwidthValues) {
  EXPECT_EQ(qvucli::BandwidthValues("0:50,1:50,2:0,3:0,4:0,5:0,6:0,7:0"), "50,50,0,0,0,0,0,0");
  // The item with an empty value is dropped, while the bare 7 counts as a value.
  EXPECT_EQ(qvucli::BandwidthValues("0:100,1:,7"), "100,7");
  EXPECT_EQ(qvucli::BandwidthValues(""), "");
  std::string many;
  for (int i = 0; i < 60; ++i) many += std::to_string(i) + ":1,";
  const std::string kept = qvucli::BandwidthValues(many);
  // Of 60 items 50 are kept, and 50 values are joined by 49 commas.
  EXPECT_EQ(std::count(kept.begin(), kept.end(), ','), 49);
}

TEST(DcbTables, TypedPfcPrioritiesAndGroups) {
  const struct {
    const char* line;
    bool accepted;
    const char* sent;
  } priorities[] = {
      {"3,4", true, "3 4"}, {"3", true, "3"},     {" 3 , 4 ", true, "3 4"}, {",", true, ""},
      {"", true, ""},       {"3,a", false, ""},   {"3 4", false, ""},
  };
  for (const auto& c : priorities) {
    std::string sent = "unchanged";
    EXPECT_EQ(qvucli::PfcPriorities(c.line, sent), c.accepted) << c.line;
    if (c.accepted) {
      EXPECT_EQ(sent, c.sent) << c.line;
    }
  }
  // A number followed by a colon opens a group; other numbers join the current one with a blank.
  EXPECT_EQ(qvucli::PriorityGroups("0:0,1,2,1:3,4"), "0:0 1 2,1:3 4");
  EXPECT_EQ(qvucli::PriorityGroups("0:0,1:1,2:2"), "0:0,1:1,2:2");
  EXPECT_EQ(qvucli::PriorityGroups("0:7"), "0:7");
}

}  // namespace
