/*
 * Runs the sg_readcap and sg_inq text parsers over recorded output files, then over what the
 * installed sg_inq prints for recorded responses. In the parameterised suites a case struct holds
 * one input with its expected result, and the instantiation below the test body supplies the rows.
 * The file-based tests preload the output variable with a marker, so a refused parse must also
 * leave the caller's variable untouched. The last suite needs a runnable sg_inq on the machine.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "provider/model/parsers/command_capture.h"
#include "provider/model/parsers/sg3_output.h"
#include "src/common/testing/machine_environment.h"

namespace {

// A file that cannot be opened yields an empty string, not an error, so a misspelt name shows only
// through the row's expectations.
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
    // Must differ from every expected size, or a parse that succeeds without writing would go
    // unnoticed.
    uint64_t size = 12345;
    EXPECT_EQ(hxmodel::ParseReadCapacity(Fixture(GetParam().file), size), GetParam().ok);
    EXPECT_EQ(size, GetParam().ok ? GetParam().mebibytes : 12345u);
}

// The last row feeds inquiry text to the capacity parser; its 0 is never compared, because a
// refusal expects 12345 to survive.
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
    // Zero would not do as the marker: it is the valid type expected for the disk. 99 lies outside
    // the five-bit range of SCSI device types, 0 to 31.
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
    // Compared even when ok is false, so a refused row must give "unchanged" here.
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

// The installed sg_inq decodes recorded INQUIRY responses; its current output must read the same
// as the older tool's text above.
struct ToolCase {
    const char* hex;
    bool typeOk;
    unsigned type;
    const char* vendor;
    const char* product;
    const char* revision;
};

class InstalledSgInqTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(InstalledSgInqTest, OutputParses) {
    const ToolCase& c = GetParam();
    char output[4096];
    const std::string inhex = std::string("--inhex=") + QVU_MODEL_TESTDATA + "/sg3/" + c.hex;
    // The installed tool, whatever seams of a simulated run the caller's environment holds.
    bool ran = false;
    {
        // The braces end this object's lifetime right after the run, before any assertion; ran is
        // declared outside to outlive them.
        const qvutest::WithoutSeams onTheMachine;
        ran = hxmodel::RunCapture({"sg_inq", inhex}, output, sizeof output, true);
    }
    ASSERT_TRUE(ran) << output;
    unsigned type = 99;
    EXPECT_EQ(hxmodel::ParseDeviceType(output, type), c.typeOk) << output;
    if (c.typeOk) {
        EXPECT_EQ(type, c.type);
    }
    const std::pair<const char*, const char*> fields[] = {{"Vendor identification", c.vendor},
                                                          {"Product identification", c.product},
                                                          {"Product revision level", c.revision}};
    for (const auto& [label, expected] : fields) {
        // Declared inside the loop so that one label's text cannot pass for the next one's.
        std::string value;
        EXPECT_TRUE(hxmodel::ParseInquiryField(output, label, value)) << label;
        EXPECT_EQ(value, expected) << label;
    }
}

// The type10 row expects the type to be refused while all three text fields still parse.
INSTANTIATE_TEST_SUITE_P(
    Responses, InstalledSgInqTest,
    ::testing::Values(ToolCase{"inquiry_disk.hex", true, 0, "QVSTOR", "VIRTUAL-DISK", "0001"},
                      ToolCase{"inquiry_tape.hex", true, 1, "QVTAPE", "LTO-7 DRIVE", "J4D1"},
                      ToolCase{"inquiry_enclosure.hex", true, 13, "QVENCL", "SAS EXPANDER", "2.10"},
                      ToolCase{"inquiry_type10.hex", false, 0, "QVOLD", "GRAPHICS ARTS", "0100"}));

TEST(Sg3Output, CarriageReturnsAreDropped) {
    std::string value;
    ASSERT_TRUE(hxmodel::ParseInquiryField(" Product revision level: 0001\r\n", "Product revision level", value));
    EXPECT_EQ(value, "0001");
}

}  // namespace
