// Query parsing and evaluation through the select-expression object, as providers and the host
// use it.
#include <cmpimacs.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cmpi/broker/cmpi_broker.h"

namespace wql_test {

namespace {

// Fetched once during static initialisation and shared by the tests below, which pass it to the CM
// macros as the maker of strings, arrays, object paths and select expressions.
const CMPIBroker* mb = cmpibroker::Broker();

// Name "e1", Count 5, Ratio 2.5, Enabled true, Note null, Created 2024-01-02, Tags array.
CMPIInstance* Sample() {
  CMPIInstance* inst = CMNewInstance(mb, CMNewObjectPath(mb, "ns", "QVU_E", nullptr), nullptr);
  // For CMPI_chars the value pointer is the text itself, while CMPI_string wants the address of a
  // CMPIString pointer, as Label does below. Having one property of each kind lets the table
  // compare text that was set either way.
  CMSetProperty(inst, "Name", "e1", CMPI_chars);
  CMPIString* label = CMNewString(mb, "Label One", nullptr);
  CMSetProperty(inst, "Label", &label, CMPI_string);
  CMPIUint32 count = 5;
  CMSetProperty(inst, "Count", &count, CMPI_uint32);
  CMPISint16 delta = -3;
  CMSetProperty(inst, "Delta", &delta, CMPI_sint16);
  // The largest 64-bit value, 2^64 - 1. Taken as a signed number it would be -1, so the case Big >
  // -1 holds only when the comparison respects the unsigned type.
  CMPIUint64 big = 18446744073709551615ull;
  CMSetProperty(inst, "Big", &big, CMPI_uint64);
  CMPIReal64 ratio = 2.5;
  CMSetProperty(inst, "Ratio", &ratio, CMPI_real64);
  CMPIBoolean enabled = 1;
  CMSetProperty(inst, "Enabled", &enabled, CMPI_boolean);
  // A null value pointer with a type gives a property that is present but null. The table plays it
  // against Missing, which the instance does not have at all: IS NULL accepts both, and a
  // comparison with either selects nothing.
  CMSetProperty(inst, "Note", nullptr, CMPI_string);
  CMPIDateTime* created = CMNewDateTimeFromChars(mb, "20240102000000.000000+000", nullptr);
  CMSetProperty(inst, "Created", &created, CMPI_dateTime);
  CMPIArray* tags = CMNewArray(mb, 1, CMPI_string, nullptr);
  CMSetArrayElementAt(tags, 0, "t", CMPI_chars);
  CMSetProperty(inst, "Tags", &tags, CMPI_stringA);
  return inst;
}

// The table fixes three-valued logic. A comparison with null, or between kinds that do not
// compare, is unknown; NOT leaves it unknown, and an unknown result selects nothing. So NOT Note =
// 'x' is false here, while NOT (Note = 'x') OR Count = 5 is unknown OR true, which is true.
TEST(Wql, SelectsByCondition) {
  // The C++ compiler takes one level of backslashes away first: the last row reaches the parser as
  // 'e\1' and must read as e1. In the row with offset +060, 01:00 less 60 minutes is 00:00 at
  // +000, the moment Sample() stores.
  const struct {
    const char* where;
    bool selected;
  } cases[] = {
      {"", true},
      {"Name = 'e1'", true},
      {"name = \"e1\"", true},
      {"Name = 'E1'", false},  // values compare exactly
      {"Name <> 'e1'", false},
      {"Name != 'e2'", true},
      {"Name < 'f'", true},
      {"Label = 'Label One'", true},
      {"Count = 5", true},
      {"Count > 4 AND Count < 6", true},
      {"Count >= 5 AND Count <= 5", true},
      {"Count > 5", false},
      {"5 = Count", true},
      {"Count = 5.0", true},
      {"Count = 0x5", true},
      {"Count = 005", true},
      {"Count = 010", false},
      {"Delta < 0", true},
      {"Delta = -3", true},
      {"Big = 18446744073709551615", true},
      {"Big > -1", true},
      {"Ratio > 2", true},
      {"Ratio = 2.5", true},
      {"Ratio < 2.5e0", false},
      {"Enabled = TRUE", true},
      {"Enabled = false", false},
      {"Enabled <> FALSE", true},
      {"Note IS NULL", true},
      {"Note IS NOT NULL", false},
      {"Name IS NOT NULL", true},
      {"Missing IS NULL", true},
      {"Note = 'x'", false},  // comparisons with null are unknown, never selected
      {"NOT Note = 'x'", false},
      {"NOT (Note = 'x') OR Count = 5", true},
      {"Missing = 1", false},
      {"NOT Missing = 1", false},
      {"Name = 5", false},  // text and number do not compare
      {"NOT Name = 5", false},
      {"Tags = 't'", false},  // arrays do not compare
      {"Created = '20240102000000.000000+000'", true},
      {"Created = '20240102010000.000000+060'", true},  // same moment, another offset
      {"Created > '20240101000000.000000+000'", true},
      {"Created = 'not a date'", false},
      {"NOT Enabled = FALSE", true},
      {"Count = 1 OR Count = 5", true},
      {"Count = 1 OR Name = 'x'", false},
      {"(Count = 1 OR Count = 5) AND Name = 'e1'", true},
      {"Count = 1 OR Count = 5 AND Name = 'x'", false},  // AND binds tighter than OR
      {"NOT (Count = 1 OR Count = 2)", true},
      {"1 = 1", true},
      {"'a' = 'b'", false},
      {"Name = 'e\\1'", true},  // a backslash escapes the next character
  };
  cmpibroker::CallScope scope;
  CMPIInstance* inst = Sample();
  for (const auto& c : cases) {
    std::string query = "SELECT * FROM QVU_E";
    // The first row has an empty condition, which leaves the whole WHERE clause out; a bare WHERE
    // is a syntax error, as the next test shows.
    if (*c.where) query += std::string(" WHERE ") + c.where;
    SCOPED_TRACE(query);
    CMPIStatus rc{};
    CMPISelectExp* se = CMNewSelectExp(mb, query.c_str(), "WQL", nullptr, &rc);
    // Fatal, unlike the checks below it, because the evaluation needs an expression. The streamed
    // text is the parser's own message, read only when there is one.
    ASSERT_NE(se, nullptr) << (rc.msg ? CMGetCharPtr(rc.msg) : "");
    EXPECT_EQ(CMEvaluateSelExp(se, inst, &rc) != 0, c.selected);
    // An unknown comparison is an ordinary "not selected" and must not surface as an error status.
    EXPECT_EQ(rc.rc, CMPI_RC_OK);
  }
}

// Each query must fail in the same way: no expression, the invalid-query code, a message, and a
// projection set to null.
TEST(Wql, RejectsInvalidQueries) {
  const char* const invalid[] = {
      "",
      "SELECT",
      "SELECT * FROM",
      "SELECT FROM QVU_E",
      "SELECT * QVU_E",
      "DELETE FROM QVU_E",
      "SELECT a, FROM QVU_E",
      "SELECT * FROM QVU_E WHERE",
      "SELECT * FROM QVU_E WHERE Name",
      "SELECT * FROM QVU_E WHERE Name =",
      "SELECT * FROM QVU_E WHERE Name == 'x'",
      "SELECT * FROM QVU_E WHERE Name = 'x",
      "SELECT * FROM QVU_E WHERE (Name = 'x'",
      "SELECT * FROM QVU_E WHERE Name = 'x')",
      "SELECT * FROM QVU_E WHERE Name IS 'x'",
      "SELECT * FROM QVU_E WHERE Count = 12abc",
      "SELECT * FROM QVU_E WHERE Count = 99999999999999999999999",
      "SELECT * FROM QVU_E WHERE Count = 1e999",
      "SELECT * FROM QVU_E WHERE AND Count = 1",
      "SELECT * FROM QVU_E WHERE Count = 1 AND",
      "SELECT * FROM QVU_E WHERE Count = 1 extra",
      "SELECT * FROM QVU_E WHERE Count # 1",
      "SELECT * FROM WHERE",
      "SELECT * FROM QVU_E; SELECT * FROM QVU_E",
      "SELECT * FROM QVU_E WHERE Name = 'it''s'",  // quotes escape with a backslash only
  };
  cmpibroker::CallScope scope;
  for (const char* q : invalid) {
    SCOPED_TRACE(q);
    CMPIStatus rc{};
    // A deliberately non-null marker that is never dereferenced. Had it started as null, the last
    // check of the loop could not tell a call that clears the projection on failure from one that
    // leaves it alone.
    CMPIArray* projection = reinterpret_cast<CMPIArray*>(1);
    EXPECT_EQ(CMNewSelectExp(mb, q, "WQL", &projection, &rc), nullptr);
    EXPECT_EQ(rc.rc, CMPI_RC_ERR_INVALID_QUERY);
    EXPECT_NE(rc.msg, nullptr);
    EXPECT_EQ(projection, nullptr);
  }
  // Deep nesting is refused instead of exhausting the stack.
  std::string deep = "SELECT * FROM QVU_E WHERE " + std::string(5000, '(') + "Count = 1" +
                     std::string(5000, ')');
  CMPIStatus rc{};
  EXPECT_EQ(CMNewSelectExp(mb, deep.c_str(), "WQL", nullptr, &rc), nullptr);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_INVALID_QUERY);
  // Chained NOT nests without a single parenthesis, so a depth limit that counts only parentheses
  // would miss it. Like the query above, this one is well formed apart from its depth.
  std::string nots = "SELECT * FROM QVU_E WHERE ";
  for (int i = 0; i < 5000; ++i) nots += "NOT ";
  EXPECT_EQ(CMNewSelectExp(mb, (nots + "Count = 1").c_str(), "WQL", nullptr, &rc), nullptr);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_INVALID_QUERY);
}

TEST(Wql, LanguageProjectionAndText) {
  cmpibroker::CallScope scope;
  CMPIStatus rc{};
  EXPECT_EQ(CMNewSelectExp(mb, "SELECT * FROM QVU_E", "CQL", nullptr, &rc), nullptr);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_QUERY_LANGUAGE_NOT_SUPPORTED);

  CMPIArray* projection = nullptr;
  // Lower-case keywords, a lower-case language name and one closing semicolon are all accepted.
  // The previous test refuses a second statement after the semicolon.
  const char* q = "select Name, Count from QVU_E where Count = 5;";
  CMPISelectExp* se = CMNewSelectExp(mb, q, "wql", &projection, &rc);
  ASSERT_NE(se, nullptr);
  ASSERT_NE(projection, nullptr);
  ASSERT_EQ(CMGetArrayCount(projection, nullptr), 2u);
  // Index 1 must be Count: the projection keeps the order of the select list.
  EXPECT_STREQ(CMGetCharPtr(CMGetArrayElementAt(projection, 1, nullptr).value.string), "Count");
  // The text comes back exactly as given, with its lower-case keywords and the semicolon, not
  // rebuilt from the parsed form.
  EXPECT_STREQ(CMGetCharPtr(CMGetSelExpString(se, nullptr)), q);
  const auto shape = cmpibroker::DescribeSelectExp(se);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->className, "QVU_E");
  EXPECT_EQ(shape->properties, (std::vector<std::string>{"Name", "Count"}));

  // The variable still holds the array of the earlier call, so finding null afterwards proves that
  // SELECT * resets it.
  CMPISelectExp* all = CMNewSelectExp(mb, "SELECT * FROM QVU_E", "WQL", &projection, &rc);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(projection, nullptr);  // SELECT * projects nothing away

  CMGetDoc(se, &rc);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NOT_SUPPORTED);

  // Evaluation through an accessor sees what the accessor answers.
  auto accessor = [](const char* name, void* parm) -> CMPIData {
    // Without captures the lambda converts to the plain function pointer that the call expects,
    // which is why the count arrives through parm instead of being captured.
    CMPIData d{CMPI_uint32, CMPI_goodValue, {}};
    if (std::string(name) != "Count") {
      d.state = CMPI_notFound | CMPI_nullValue;
      return d;
    }
    d.value.uint32 = *static_cast<CMPIUint32*>(parm);
    return d;
  };
  CMPIUint32 count = 5;
  EXPECT_TRUE(CMEvaluateSelExpUsingAccessor(se, accessor, &count, nullptr));
  // The same expression is evaluated again with only the number behind parm changed, so a result
  // remembered from the first call would show up here.
  count = 6;
  EXPECT_FALSE(CMEvaluateSelExpUsingAccessor(se, accessor, &count, nullptr));

  // The copy has to stand on its own: the original is released before the copy is evaluated, so
  // anything the two still shared would be gone by then.
  CMPISelectExp* copy = CMClone(se, nullptr);
  CMRelease(se);
  EXPECT_TRUE(CMEvaluateSelExp(copy, Sample(), nullptr));
  CMRelease(copy);
}

}  // namespace

}  // namespace wql_test
