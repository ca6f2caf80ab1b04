// Value texts of the CIM wrapper's converter table and its small text helpers.
#include <gtest/gtest.h>

#include "core/serviceapi/wbem_interface.h"

namespace {

// Builds a non-null array value. Only the unsigned member of each scalar is set, so it suits the
// unsigned types. An empty list gives a value that is not null yet has no elements, the case the
// converters must treat like null.
cim::Value Array(cim::Type t, std::vector<uint64_t> values) {
  cim::Value v = cim::Value::Null(t, true);
  v.isNull = false;
  for (uint64_t u : values) {
    cim::Scalar s;
    s.type = t;
    s.u = u;
    v.elements.push_back(s);
  }
  return v;
}

TEST(WBEMToolkitTest, ValueTexts) {
  WBEMInterface wbem("root/zezudevar");  // never connects: no operation that talks is called
  cim::Value real = cim::Value::FromUnsigned(cim::Type::Real64, 0);
  // The converter for reals reads r, not u. A stream's default six significant digits turn this
  // into 1.23457e-05.
  real.elements[0].r = 0.000012345678;
  cim::Value boolArray = cim::Value::FromBool(false);
  boolArray.isArray = true;
  // The first element stays false and the second becomes true, so the expected text "false" shows
  // that a boolean array is told by its first element alone.
  boolArray.elements.push_back(boolArray.elements[0]);
  boolArray.elements[1].b = true;
  cim::Value emptyArray = Array(cim::Type::Uint8, {});
  cim::Value dt = cim::Value::FromString("19991231000000.000000+000");
  // The converter is chosen by the type of the value, so a string value retyped here goes through
  // the date converter.
  dt.type = cim::Type::DateTime;
  dt.elements[0].type = cim::Type::DateTime;
  // The byte arrays expect hexadecimal without padding: 0x00 gives "0" and 0xff gives "ff",
  // together "0ff". Char16 0xFFFF is read as a signed 16-bit number, hence -1.
  const struct {
    cim::Value value;
    std::string text;
  } cases[] = {
      {cim::Value::Null(cim::Type::Uint32), "Unknown"},
      {Array(cim::Type::Uint8, {0x00, 0xff}), "0ff"},
      {Array(cim::Type::Uint8, {0x0a, 0x1b}), "a1b"},
      {cim::Value::FromUnsigned(cim::Type::Uint8, 255), "255"},
      {emptyArray, "Unknown"},
      {boolArray, "false"},
      {cim::Value::FromSigned(cim::Type::Sint8, -5), "-5"},
      {cim::Value::FromUnsigned(cim::Type::Uint16, 65535), "65535"},
      {cim::Value::FromSigned(cim::Type::Sint64, -9000000000LL), "-9000000000"},
      {cim::Value::FromUnsigned(cim::Type::Char16, 'A'), "65"},
      {cim::Value::FromUnsigned(cim::Type::Char16, 0xFFFF), "-1"},
      {real, "1.23457e-05"},
      {cim::Value::FromString("text"), "text"},
      {dt, "12/31/1999 12:00:00 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(wbem.getCIMValue(c.value), c.text) << c.text;

  // Reference has no entry in the converter table, so the text is "Unknown" and a message goes to
  // standard output.
  testing::internal::CaptureStdout();
  EXPECT_EQ(wbem.getCIMValue(cim::Value::Null(cim::Type::Reference)), "Unknown");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not found matching conversion!\n");
  // Converting values fills the table without opening a connection.
  EXPECT_FALSE(wbem.IsConnected());
}

TEST(WBEMToolkitTest, TextHelpers) {
  EXPECT_EQ(WBEMInterface::convertTimeMMDDYYYYHHMMSS("20240131235959"), "01/31/2024 11:59:59 PM");
  EXPECT_EQ(WBEMInterface::convertTimeMMDDYYYYHHMMSS("x2024"), "Unknown");
  EXPECT_EQ(WBEMInterface::escapeSpecialCharacters("a\"b\\c"), "a\\\"b\\\\c");
  // Two carriage returns show that one call removes the first and leaves the second.
  std::string twice = "a\rb\rc";
  WBEMInterface::removeControlR(twice);
  EXPECT_EQ(twice, "ab\rc");
  EXPECT_EQ(WBEMInterface::MaskSecrets("<x><chap_password>abc</chap_password><Password a=\"1\">z</Password>"
                                       "<name>n</name></x>"),
            "<x><chap_password>********</chap_password><Password a=\"1\">********</Password>"
            "<name>n</name></x>");
  // Every kind of secret the requests carry, whatever the case of its name.
  for (const char* name : {"ChapSecret", "ReversedChapSecret", "InitiatorSecret", "TargetSecret_Primary",
                           "SharedSecret", "UserPassword", "Password_in", "reversed_chap_password",
                           "IntegrityKey", "AdministratorKey", "OperatorKey", "ServerPrivateKey"}) {
    // Names the failing entry, since the checks below are the same for each.
    SCOPED_TRACE(name);
    const std::string n = name;
    EXPECT_TRUE(WBEMInterface::IsSecretName(n));
    EXPECT_EQ(WBEMInterface::MaskSecrets("<r><" + n + ">s3cr3t</" + n + "><Name>n</Name></r>"),
              "<r><" + n + ">********</" + n + "><Name>n</Name></r>");
  }
  // These must stay readable in the log, so none of them may contain a part listed as secret.
  for (const char* name : {"Name", "TargetName", "InitiatorName", "Number", "RequestXML"})
    EXPECT_FALSE(WBEMInterface::IsSecretName(name)) << name;
}

}  // namespace
