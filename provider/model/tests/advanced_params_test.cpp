/*
 * Checks how device settings are described, validated and turned into text. Helpers build raw
 * descriptions, which pass through parseParamInfo, parseEnumParamInfo and BuildParamRecord to
 * become reference records, and others build the requests. The parameterized test runs CheckParams
 * on one such pair at a time and compares either the formatted value or the refusal text. Two
 * further tests cover unknown names and the fields of the built records.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/model/adapter/AdvancedParams.h"

namespace {

// A description text as the library hands it over: key and value strings, an empty key at the end.
std::string Description(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    // The pair {"Type", "word"} becomes the bytes Type, 0, word, 0, and a last zero forms the
    // empty key that ends the list.
    std::string text;
    for (const auto& [k, v] : pairs) {
        text += k;
        text += '\0';
        text += v;
        text += '\0';
    }
    text += '\0';
    return text;
}

// Sends the description through the same parser and builder that the tests examine, so a parsing
// fault shows up here first. An enum always gets the two values 0 "Off" and 1 "On", which the
// expected texts of the enum cases rely on.
ADVANCED_PARAM_INFO Reference(const char* name, std::initializer_list<std::pair<const char*, const char*>> pairs,
                              const char* current = "") {
    _PARAM_INFO info;
    info.Name = name;
    info.CurrentValue = current;
    const std::string text = Description(pairs);
    EXPECT_TRUE(parseParamInfo(reinterpret_cast<const unsigned char*>(text.data()), text.size(), info));
    if (info.Type.CompareNoCase("enum") == 0) {
        // The literal is split in two because "\01" would be read as a single octal escape. sizeof
        // counts the closing zero, which makes 12 bytes.
        static const char raw[] = "0\0Off\0" "1\0On\0";  // the array's own zero ends the list
        const std::string entries(raw, sizeof raw);
        EXPECT_TRUE(parseEnumParamInfo(reinterpret_cast<const unsigned char*>(entries.data()), entries.size(), info));
    }
    ADVANCED_PARAM_INFO record;
    EXPECT_TRUE(BuildParamRecord(info, record));
    return record;
}

// Kind 0 marks a number, read from Value. Negative numbers are passed as their unsigned 32-bit
// pattern, as with kMinus5.
ADVANCED_PARAM_INFO Number(const char* name, uint32_t value) {
    ADVANCED_PARAM_INFO r;
    r.Name = name;
    r.Kind = 0;
    r.Value = value;
    return r;
}

struct Case {
    const char* name;
    ADVANCED_PARAM_INFO reference;
    ADVANCED_PARAM_INFO request;
    bool accepted;
    const char* written;  // the text that would be written when accepted; the reason when refused
};

class CheckParamsTest : public ::testing::TestWithParam<Case> {};

TEST_P(CheckParamsTest, ValidatesAndFormats) {
    const Case& c = GetParam();
    std::vector<ADVANCED_PARAM_INFO> request = {c.request};
    QarnStringT<char> why;
    EXPECT_EQ(CheckParams({c.reference}, request, false, &why), c.accepted);
    // The temporary string from FormatParamValue lives until the comparison is done, so its
    // c_str() stays valid there.
    EXPECT_STREQ(c.accepted ? FormatParamValue(request[0]).c_str() : why.c_str(), c.written);
}

// Kind 1 marks an enum request, which carries its number in EnumValue and not in Value.
ADVANCED_PARAM_INFO Enum(uint32_t v) {
    ADVANCED_PARAM_INFO r;
    r.Name = "Flow";
    r.Kind = 1;
    r.EnumValue = v;
    return r;
}

// Kind 2 marks a text request. The fixed name matches the reference records named "Label".
ADVANCED_PARAM_INFO Text(const char* t) {
    ADVANCED_PARAM_INFO r;
    r.Name = "Label";
    r.Kind = 2;
    r.Text = t;
    return r;
}

// The bit pattern 4294967291, which a signed type has to show as -5.
const uint32_t kMinus5 = static_cast<uint32_t>(-5);

// With Min 1 and Step 2, the value 5 is 1 + 2 * 2 and passes, while 4 leaves a remainder of 1 and
// is refused. Base 16 applies to the limits and to the output: Max "ff" is 255, and 255 is written
// as "0xff". A word without limits ends at 65535. The refusal texts are compared literally, so a
// changed wording in CheckParams has to be changed here too.
INSTANTIATE_TEST_SUITE_P(
    Params, CheckParamsTest,
    ::testing::Values(
        Case{"word_max", Reference("W", {{"Type", "word"}}), Number("W", 65535), true, "65535"},
        Case{"word_above", Reference("W", {{"Type", "word"}}), Number("W", 65536), false,
             "setting W: 65536 is outside its range 0 to 65535."},
        Case{"step_hit", Reference("S", {{"Type", "dword"}, {"Min", "1"}, {"Max", "9"}, {"Step", "2"}}),
             Number("S", 5), true, "5"},
        Case{"step_miss", Reference("S", {{"Type", "dword"}, {"Min", "1"}, {"Max", "9"}, {"Step", "2"}}),
             Number("S", 4), false, "setting S: 4 is not 1 plus a multiple of its step 2."},
        // Signed types without limits admit their whole signed range.
        Case{"long_negative", Reference("L", {{"Type", "long"}}), Number("L", kMinus5), true, "-5"},
        Case{"long_positive", Reference("L", {{"Type", "long"}}), Number("L", 100), true, "100"},
        Case{"int_no_limits", Reference("I", {{"Type", "int"}}), Number("I", 2147483647u), true, "2147483647"},
        Case{"int_negative_min", Reference("I", {{"Type", "Int"}, {"Min", "-10"}, {"Max", "10"}}),
             Number("I", kMinus5), true, "-5"},
        Case{"int_below_min", Reference("I", {{"Type", "int"}, {"Min", "-10"}, {"Max", "10"}}),
             Number("I", static_cast<uint32_t>(-11)), false, "setting I: -11 is outside its range -10 to 10."},
        Case{"hex_base", Reference("H", {{"Type", "dword"}, {"Base", "16"}, {"Max", "ff"}}), Number("H", 255), true,
             "0xff"},
        Case{"enum_known", Reference("Flow", {{"Type", "enum"}, {"Default", "1"}}), Enum(1), true, "1"},
        Case{"enum_unknown", Reference("Flow", {{"Type", "enum"}}), Enum(2), false,
             "setting Flow: 2 is none of its values (0, 1)."},
        Case{"text_fits", Reference("Label", {{"Type", "edit"}, {"LimitText", "4"}}), Text("abcd"), true, "abcd"},
        Case{"text_too_long", Reference("Label", {{"Type", "edit"}, {"LimitText", "4"}}), Text("abcde"), false,
             "setting Label: the text is longer than its 4 characters."},
        Case{"kind_mismatch", Reference("Label", {{"Type", "edit"}, {"LimitText", "4"}}), Number("Label", 1), false,
             "setting Label is a text, not a number."},
        Case{"unknown_name", Reference("W", {{"Type", "word"}}), Number("Other", 1), false,
             "the device has no setting Other."}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// With the third argument true, an unknown name is passed over as long as another one is known. If
// none is known, the check fails in either mode, and the reason lists the names given.
TEST(AdvancedParams, OnlyKnownPassesOverUnknownNames) {
    std::vector<ADVANCED_PARAM_INFO> reference = {Reference("W", {{"Type", "word"}})};
    std::vector<ADVANCED_PARAM_INFO> mixed = {Number("Other", 1), Number("W", 7)};
    EXPECT_TRUE(CheckParams(reference, mixed, true));
    std::vector<ADVANCED_PARAM_INFO> none = {Number("Other", 1)};
    EXPECT_TRUE(CheckParams(reference, none, false) == false);
    QarnStringT<char> why;
    EXPECT_FALSE(CheckParams(reference, none, true, &why));
    EXPECT_STREQ(why.c_str(), "the device has none of the settings given (Other).");
}

TEST(AdvancedParams, RecordsFromDescriptions) {
    const auto e = Reference("Flow", {{"ParamDesc", "Flow control"}, {"Type", "ENUM"}, {"Default", "1"}});
    EXPECT_EQ(e.Kind, 1u);
    EXPECT_EQ(e.EnumValue, 1u) << "an empty current value reports the default";
    EXPECT_STREQ(e.Description.c_str(), "Flow control");
    ASSERT_EQ(e.EnumNames.size(), 2u);
    EXPECT_STREQ(e.EnumNames[1].c_str(), "On");
    const auto n = Reference("N", {{"Type", "dword"}, {"Step", "0"}, {"Default", "7"}}, "9");
    // A step of 0 is stored as 1, so a step test cannot divide by zero.
    EXPECT_EQ(n.Step, 1u);
    // The current value "9" wins over the default 7; the default is used only when the current
    // value is empty, as for the enum above.
    EXPECT_EQ(n.Value, 9u);
    EXPECT_EQ(n.Default, 7u);
    const auto t = Reference("T", {{"Type", "edit"}, {"Default", "x"}});
    EXPECT_STREQ(t.Text.c_str(), "x");

    _PARAM_INFO info;
    const std::string noType = Description({{"ParamDesc", "x"}});
    // A description without a Type entry is refused.
    EXPECT_FALSE(parseParamInfo(reinterpret_cast<const unsigned char*>(noType.data()), noType.size(), info));
    // An unterminated text is read within its length only.
    const std::string cut("Type\0wo", 7);
    _PARAM_INFO cutInfo;
    EXPECT_TRUE(parseParamInfo(reinterpret_cast<const unsigned char*>(cut.data()), 7, cutInfo));
    EXPECT_STREQ(cutInfo.Type.c_str(), "wo");
}

}  // namespace
