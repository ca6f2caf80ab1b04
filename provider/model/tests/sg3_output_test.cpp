#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sg3_output.h"

namespace {

std::string Fixture(const char* name) {
    std::ifstream in(std::string(QVU_MODEL_TESTDATA) + "/sg3/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct CapacityCase {
    const char* file;
    bool ok;
    uint64_t mebibytes;
};

class ReadCapacityTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(ReadCapacityTest, Parses) {
    uint64_t size = 12345;
    EXPECT_EQ(hxmodel::ParseReadCapacity(Fixture(GetParam().file), size), GetParam().ok);
    EXPECT_EQ(size, GetParam().ok ? GetParam().mebibytes : 12345u);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadCapacityTest,
                         ::testing::Values(CapacityCase{"sg_readcap_disk.txt", true, 70006},
                                           CapacityCase{"sg_readcap_large.txt", true, 3815447},
                                           CapacityCase{"sg_inq_disk.txt", false, 0}));

struct TypeCase {
    const char* file;
    bool ok;
    unsigned type;
};

class DeviceTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(DeviceTypeTest, Parses) {
    unsigned type = 99;
    EXPECT_EQ(hxmodel::ParseDeviceType(Fixture(GetParam().file), type), GetParam().ok);
    EXPECT_EQ(type, GetParam().ok ? GetParam().type : 99u);
}

INSTANTIATE_TEST_SUITE_P(Files, DeviceTypeTest,
                         ::testing::Values(TypeCase{"sg_inq_disk.txt", true, 0},
                                           TypeCase{"sg_inq_enclosure.txt", true, 13},
                                           TypeCase{"sg_inq_type10.txt", false, 0},
                                           TypeCase{"sg_readcap_disk.txt", false, 0}));

struct FieldCase {
    const char* file;
    const char* label;
    bool ok;
    const char* value;
};

class InquiryFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(InquiryFieldTest, Parses) {
    std::string value = "unchanged";
    EXPECT_EQ(hxmodel::ParseInquiryField(Fixture(GetParam().file), GetParam().label, value), GetParam().ok);
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Files, InquiryFieldTest,
    ::testing::Values(FieldCase{"sg_inq_disk.txt", "Vendor identification", true, "QVSTOR"},
                      FieldCase{"sg_inq_disk.txt", "Product identification", true, "VIRTUAL-DISK"},
                      FieldCase{"sg_inq_disk.txt", "Product revision level", true, "0001"},
                      FieldCase{"sg_inq_enclosure.txt", "Product revision level", true, "2.10"},
                      FieldCase{"sg_inq_type10.txt", "Product identification", false, "unchanged"}));

TEST(Sg3Output, CarriageReturnsAreDropped) {
    std::string value;
    ASSERT_TRUE(hxmodel::ParseInquiryField(" Product revision level: 0001\r\n", "Product revision level", value));
    EXPECT_EQ(value, "0001");
}

}  // namespace
