// The readable LLDP neighbour of host.xml as the TLV words the library hands out (the model's
// tests decode them back).
#include <gtest/gtest.h>

#include "platform/hxapi/src/lldp_neighbour.h"

namespace hxtest {
namespace {

// The words go into the field value as the field reader takes them: eight upper-case digits each.
TEST(LldpWordListTest, WordsAsFieldText) {
  EXPECT_EQ(hxsim::WordList({}), "");
  EXPECT_EQ(hxsim::WordList({0x1A}), "0x0000001A");
  EXPECT_EQ(hxsim::WordList({0, 0xDEADBEEF, 0x0900F00D}), "0x00000000,0xDEADBEEF,0x0900F00D");
}

}  // namespace
}  // namespace hxtest
