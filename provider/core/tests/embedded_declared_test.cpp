// An embedded instance's properties read as its class declares them (the classes' own table):
// another type that fits is rewritten as the declared one, a value outside the type or the
// declared domain is refused naming the property and the class, nested instances alike, and a
// text that is no instance is handed on for the method's reader.
#include <gtest/gtest.h>

#include <string>

#include "provider/core/embedded_declared.h"
#include "provider/core/embedded_instance.h"
#include "provider/core/tests/cmpi_helpers.h"

namespace {

using cmpitest::B;

std::string Account(const std::string& type, const std::string& value) {
  return "<INSTANCE CLASSNAME=\"CIM_Account\"><PROPERTY NAME=\"UserID\" TYPE=\"string\"><VALUE>kim</VALUE></PROPERTY>"
         "<PROPERTY NAME=\"EnabledState\" TYPE=\"" + type + "\"><VALUE>" + value + "</VALUE></PROPERTY></INSTANCE>";
}

std::string Iface(const std::string& type, const std::string& prefix) {
  const std::string v6 = "<INSTANCE CLASSNAME=\"QARN_ISCSIConfigIPv6Address\"><PROPERTY NAME=\"PrefixLength\" TYPE=\"" +
                         type + "\"><VALUE>" + prefix + "</VALUE></PROPERTY></INSTANCE>";
  std::string escaped;
  for (char c : v6) escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '"' ? "&quot;" : std::string(1, c);
  return "<INSTANCE CLASSNAME=\"QARN_ISCSIGeneralConfig\"><PROPERTY.ARRAY NAME=\"iSCSIFileInfo\" TYPE=\"string\">"
         "<VALUE.ARRAY><VALUE><INSTANCE CLASSNAME=\"QARN_iSCSIFaceInfo\"><PROPERTY NAME=\"IPv6Address\" "
         "TYPE=\"string\"><VALUE>" + escaped + "</VALUE></PROPERTY></INSTANCE></VALUE></VALUE.ARRAY>"
         "</PROPERTY.ARRAY></INSTANCE>";
}

TEST(EmbeddedDeclared, PropertiesAreReadAsTheirClassDeclaresThem) {
  cmpibroker::CallScope scope;
  for (const auto& [type, value] : std::vector<std::pair<std::string, std::string>>{
           {"uint16", "6"}, {"uint8", "6"}, {"sint32", "6"}, {"string", "6"}, {"uint64", "6"}, {"", "6"},
           {"uint16", "0x6"}}) {
    SCOPED_TRACE(type);
    std::string out, why;
    ASSERT_TRUE(EmbeddedAsDeclared(B(), Account(type, value), out, why)) << why;
    unsigned short state = 0;
    EXPECT_TRUE(VyxCIMEmbeddedInstance(QarnStringT<char>(out.c_str())).getProperty("EnabledState", state)) << out;
    EXPECT_EQ(state, 6);
  }
  const struct {
    std::string text, why;
  } refused[] = {
      {Account("string", "abc"), "the property EnabledState of the embedded CIM_Account is a uint16 (0 to 65535), "
                                 "the value given (string) does not fit it"},
      {Account("sint32", "-1"), "the property EnabledState of the embedded CIM_Account is a uint16 (0 to 65535), "
                                "the value given (sint32) does not fit it"},
      {Account("uint32", "65536"), "the property EnabledState of the embedded CIM_Account is a uint16 (0 to 65535), "
                                   "the value given (uint32) does not fit it"},
      {Account("uint8", "x"), "the property EnabledState of the embedded CIM_Account is given as a uint8 whose text is "
                              "no value of that type"},
      {"<INSTANCE CLASSNAME=\"CIM_Account\"><PROPERTY NAME=\"EnabledState\" TYPE=\"uint16\"><VALUE>6</VALUE>"
       "<VALUE>kim</VALUE></PROPERTY></INSTANCE>",
       "the property EnabledState of the embedded CIM_Account is one value, 2 values are given"},
      // A number is its digits alone, as a top-level value is read.
      {Account("uint16", "6 "), "the property EnabledState of the embedded CIM_Account is given as a uint16 whose "
                                "text is no value of that type"},
      {Account("uint16", " 6"), "the property EnabledState of the embedded CIM_Account is given as a uint16 whose "
                                "text is no value of that type"},
      // A property given twice (in any case) has no one value; one the class does not declare is
      // no field of it.
      {"<INSTANCE CLASSNAME=\"CIM_Account\"><PROPERTY NAME=\"EnabledState\" TYPE=\"uint16\"><VALUE>2</VALUE></PROPERTY>"
       "<PROPERTY NAME=\"enabledstate\" TYPE=\"uint16\"><VALUE>6</VALUE></PROPERTY></INSTANCE>",
       "the property enabledstate of the embedded CIM_Account is given more than once; give each property once"},
      {"<INSTANCE CLASSNAME=\"CIM_Account\"><PROPERTY NAME=\"EnabledState\" TYPE=\"uint16\"><VALUE>x</VALUE></PROPERTY>"
       "<PROPERTY NAME=\"EnabledState\" TYPE=\"uint16\"><VALUE>6</VALUE></PROPERTY></INSTANCE>",
       "the property EnabledState of the embedded CIM_Account is given more than once; give each property once"},
      {"<INSTANCE CLASSNAME=\"CIM_Account\"><PROPERTY NAME=\"EnabledStat\" TYPE=\"uint16\"><VALUE>6</VALUE></PROPERTY>"
       "</INSTANCE>",
       "the embedded CIM_Account declares no property EnabledStat"},
      {Iface("uint32", "129"), "the property PrefixLength of the embedded QARN_ISCSIConfigIPv6Address is a uint32, one "
                               "of 0 to 128, 4294967295; the value given (129) is outside it"},
  };
  for (const auto& r : refused) {
    std::string out, why;
    EXPECT_FALSE(EmbeddedAsDeclared(B(), r.text, out, why)) << r.text;
    EXPECT_EQ(why, r.why);
  }
  // Nested: a prefix length given as text is rewritten in the declared type, two levels down.
  std::string out, why;
  ASSERT_TRUE(EmbeddedAsDeclared(B(), Iface("string", "64"), out, why)) << why;
  std::vector<VyxCIMEmbeddedInstance> ifaces;
  ASSERT_TRUE(VyxCIMEmbeddedInstance(QarnStringT<char>(out.c_str())).getProperty("iSCSIFileInfo", ifaces));
  ASSERT_EQ(ifaces.size(), 1u);
  VyxCIMEmbeddedInstance v6("QARN_ISCSIConfigIPv6Address");
  ASSERT_TRUE(ifaces[0].getProperty("IPv6Address", v6));
  unsigned prefix = 0;
  EXPECT_TRUE(v6.getProperty("PrefixLength", prefix));
  EXPECT_EQ(prefix, 64u);
  // What is no instance, or carries a document type, is handed on as it is.
  for (const std::string& text : {std::string("not xml"), "<!DOCTYPE d>" + Account("string", "abc"), std::string("")}) {
    std::string as;
    EXPECT_TRUE(EmbeddedAsDeclared(B(), text, as, why));
    EXPECT_EQ(as, text);
  }
}

}  // namespace
