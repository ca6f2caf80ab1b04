/*
 * Checks how CIM scalars are read from text, printed back, and changed from one type to another.
 * The table test sends each text through ScalarFromText and, where the text is accepted, prints
 * the value again with ScalarText, so one row covers parsing, range check and printed form
 * together. Type names and Retype have tests of their own, and the Retype test builds its array
 * elements with ScalarFromText too. A refusal is expected as a cim::Error, and the table also asks
 * for the kErrTypeMismatch code. The tests share no state.
 */
#include "platform/cimxml/cim_value_text.h"

#include <gtest/gtest.h>

namespace {

using cim::Type;

struct TextCase {
  Type type;
  const char* text;
  const char* canonical;  // nullptr: the text is refused
};

TEST(CimValueText, ParsesAndPrintsEveryTypeWithRangeChecks) {
  // Integer rows sit on the edges of a range: 255 fits Uint8 and 256 does not, -128 fits Sint8 and
  // 128 does not. Real64 0.1 prints with 17 significant digits, enough to read the same double
  // back. A Char16 is one UTF-16 unit, so the two-byte UTF-8 letter passes and the four-byte one,
  // which needs a surrogate pair, is refused.
  const TextCase cases[] = {
      {Type::Boolean, "TRUE", "TRUE"},         {Type::Boolean, " false ", "FALSE"},
      {Type::Boolean, "yes", nullptr},         {Type::Uint8, "255", "255"},
      {Type::Uint8, "256", nullptr},           {Type::Uint8, "-1", nullptr},
      {Type::Uint8, "0x1f", "31"},             {Type::Uint16, "65535", "65535"},
      {Type::Uint16, "65536", nullptr},        {Type::Uint32, "4294967295", "4294967295"},
      {Type::Uint32, "4294967296", nullptr},   {Type::Uint64, "18446744073709551615", "18446744073709551615"},
      {Type::Uint64, "18446744073709551616", nullptr},
      {Type::Sint8, "-128", "-128"},           {Type::Sint8, "128", nullptr},
      {Type::Sint16, "-32769", nullptr},       {Type::Sint32, "-2147483648", "-2147483648"},
      {Type::Sint64, "-9223372036854775808", "-9223372036854775808"},
      {Type::Sint64, "9223372036854775808", nullptr},
      {Type::Uint16, "12a", nullptr},          {Type::Uint16, "", nullptr},
      {Type::Uint16, "-0", "0"},
      // A number is its digits alone: a blank around them is refused, as every other road of the
      // product refuses it; the hexadecimal form stays CIM-XML's own.
      {Type::Uint8, "4 ", nullptr},            {Type::Uint8, " 4", nullptr},
      {Type::Uint8, "\t4\n", nullptr},         {Type::Sint32, " -4", nullptr},
      {Type::Uint8, "0x4", "4"},               {Type::Uint8, "0xff", "255"},
      {Type::Real64, " 1.5", nullptr},         {Type::Real64, "1.5 ", nullptr},
      {Type::Real64, "0.1", "0.10000000000000001"}, {Type::Real32, "1.5", "1.5"},
      {Type::Real64, "1e", nullptr},
      {Type::Char16, "A", "A"},                {Type::Char16, "\xC3\xA9", "\xC3\xA9"},
      {Type::Char16, "AB", nullptr},           {Type::Char16, "\xF0\x9F\x98\x80", nullptr},
      {Type::DateTime, "20240131235959.000000+000", "20240131235959.000000+000"},
      {Type::DateTime, "00000001020304.000000:000", "00000001020304.000000:000"},
      {Type::DateTime, "2024", nullptr},
      {Type::String, " keeps spaces ", " keeps spaces "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(cimxml::TypeName(c.type)) + " '" + c.text + "'");
    if (!c.canonical) {
      try {
        cimxml::ScalarFromText(c.type, c.text);
        // Reached only when no exception came. It records a failure without leaving the loop, so
        // the remaining rows still run.
        ADD_FAILURE() << "accepted";
      } catch (const cim::Error& e) {
        EXPECT_EQ(e.code(), cim::kErrTypeMismatch);
      }
      // A null canonical must not get to the comparison below, which reads it as text.
      continue;
    }
    EXPECT_EQ(cimxml::ScalarText(cimxml::ScalarFromText(c.type, c.text)), c.canonical);
  }
}

TEST(CimValueText, TypeNamesRoundTrip) {
  // The list is kept by hand, so a new type has to be added here to be covered. Instance is not in
  // it: in a document it travels as a string marked EmbeddedObject.
  for (Type t : {Type::Boolean, Type::Uint8, Type::Sint8, Type::Uint16, Type::Sint16, Type::Uint32,
                 Type::Sint32, Type::Uint64, Type::Sint64, Type::Real32, Type::Real64, Type::Char16,
                 Type::String, Type::DateTime, Type::Reference})
    EXPECT_EQ(cimxml::TypeFromName(cimxml::TypeName(t)), t);
  // Names match by exact case, and an unknown one gives an empty result instead of an exception.
  EXPECT_FALSE(cimxml::TypeFromName("UINT16"));
  EXPECT_FALSE(cimxml::TypeFromName("object"));
}

TEST(CimValueText, RetypeConvertsGuessedValuesAndRefusesMismatches) {
  cim::Value text = cim::Value::FromString("42");
  cim::Value n = cimxml::Retype(text, Type::Uint16, false);
  EXPECT_EQ(n.type, Type::Uint16);
  EXPECT_EQ(n.elements.at(0).u, 42u);

  cim::Value guessed = cim::Value::FromUnsigned(Type::Uint64, 7);  // an untyped numeric key
  // A signed target is read from `s`, an unsigned one from `u`; the String target below gets the
  // number printed.
  EXPECT_EQ(cimxml::Retype(guessed, Type::Sint8, false).elements.at(0).s, 7);
  EXPECT_EQ(cimxml::Retype(guessed, Type::String, false).elements.at(0).str, "7");

  cim::Value null = cim::Value::Null(Type::String);
  EXPECT_TRUE(cimxml::Retype(null, Type::Uint32, false).isNull);

  cim::Value array = cim::Value::Null(Type::String, true);
  // The value starts as a null array, so the flag has to be cleared or it would still count as
  // null despite its elements.
  array.isNull = false;
  for (const char* s : {"1", "2"}) array.elements.push_back(cimxml::ScalarFromText(Type::String, s));
  cim::Value typed = cimxml::Retype(array, Type::Uint8, true);
  ASSERT_EQ(typed.elements.size(), 2u);
  EXPECT_EQ(typed.elements[1].u, 2u);

  EXPECT_THROW(cimxml::Retype(text, Type::Uint16, true), cim::Error);      // scalar for array
  // "x" holds no digits to convert, and the text "42" below cannot become a reference.
  EXPECT_THROW(cimxml::Retype(cim::Value::FromString("x"), Type::Uint16, false), cim::Error);
  EXPECT_THROW(cimxml::Retype(text, Type::Reference, false), cim::Error);
}

}  // namespace
