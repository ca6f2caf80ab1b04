// The rules every road keeps to: an iSCSI name's form, a one-line text, a port's own address.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "src/common/text/iscsi_name.h"
#include "src/common/text/one_line_text.h"
#include "src/common/text/unicast_address.h"

namespace {

// Holds three text rules to tables of accepted and refused values, streaming the failing input
// into each message. Here the tail is kLongestIscsiName - 4 characters, so a four-character head
// such as "iqn." gives a name of exactly the longest length, while "iqn.a" before the same tail is
// one character too long and must be refused.
TEST(IscsiNameRule, TakesTheThreeTypesUpToTheLongestAndRefusesEveryOtherForm) {
  const std::string tail(qvu::kLongestIscsiName - 4, 'a');
  for (const std::string& name : std::initializer_list<std::string>{"iqn.2001-05.com.example:t1", "IQN.x", "eui.02004567A425678D",
                                 "naa.52004567BA64678D", "iqn." + tail, "eui." + tail, "naa." + tail})
    EXPECT_TRUE(qvu::IsIscsiName(name)) << name;
  for (const std::string& name : std::initializer_list<std::string>{"", "notaname", "iqn.", "iqn", "iqnx.a", "iqn.2001-05.com.x:a b", "a\nb",
                                 "iqn.a\nb", "iqn.a\tb", "iqn.a/b", "iqn.a\x7f", "iqn.a" + tail})
    EXPECT_FALSE(qvu::IsIscsiName(name)) << name;
  EXPECT_EQ(qvu::IscsiNameFault("iqn.x"), "");
  EXPECT_EQ(qvu::IscsiNameFault("y"), qvu::kIscsiNameForm);
}

TEST(OneLineRule, RefusesEveryControlCharacterAndTakesTheRest) {
  // The character is appended to a std::string so that the zero byte stays inside the text. Passed
  // as a C string, the case c = 0 would end after "a" and be accepted.
  for (int c = 0; c < 0x20; ++c)
    EXPECT_FALSE(qvu::IsOneLine(std::string("a") + static_cast<char>(c) + "b")) << c;
  EXPECT_FALSE(qvu::IsOneLine("a\x7f"));
  // The bytes from 0x80 up pass only because IsOneLine casts to unsigned char before comparing.
  // The literal is split before "e" because \x9fe would be read as one hex escape.
  for (const std::string text : {"", "a b", "Gr\xc3\xbc\xc3\x9f" "e", "~!@#$%^&*()"})
    EXPECT_TRUE(qvu::IsOneLine(text)) << text;
  EXPECT_EQ(qvu::OneLineFault("a\tb"), qvu::kOneLineFault);
}

TEST(UnicastAddressRule, RefusesTheFourGroupFormsOfBothFamilies) {
  using K = qvu::AddressKind;
  const struct {
    const char* text;
    K kind;
  } cases[] = {{"0.0.0.0", K::Unspecified},     {"::", K::Unspecified},
               {"127.0.0.1", K::Loopback},      {"127.1.2.3", K::Loopback},
               {"::1", K::Loopback},            {"255.255.255.255", K::Broadcast},
               {"224.0.0.1", K::Multicast},     {"239.255.255.255", K::Multicast},
               {"ff02::1", K::Multicast},       {"::ffff:224.0.0.1", K::Multicast},
               {"192.168.1.1", K::Unicast},     {"169.254.1.1", K::Unicast},
               {"223.255.255.254", K::Unicast}, {"fe80::1", K::Unicast},
               {"2001:db8::1", K::Unicast},     {"not an address", K::NotAnAddress}};
  for (const auto& c : cases) {
    EXPECT_EQ(qvu::KindOfAddress(c.text), c.kind) << c.text;
    // A text that is no address has an empty fault as well, so an empty answer does not prove that
    // the text parsed.
    EXPECT_EQ(qvu::UnicastAddressFault(c.text).empty(), c.kind == K::Unicast || c.kind == K::NotAnAddress) << c.text;
  }
}

}  // namespace
