/*
 * Builds small tagged images byte by byte and checks which keywords ReadVpdKeyword finds in them
 * and what text it returns. The image functions chain Image calls that append in order; resource
 * lengths are given by hand and must match the keys that follow. The table of cases pairs each
 * image with a keyword for one parameterised test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "provider/model/parsers/vpd_reader.h"

namespace vpd_reader_test {

namespace {

struct Image {
    std::vector<uint8_t> bytes;
    // The length takes two bytes, low byte first: 7 is written as 07 00.
    Image& Tag(uint8_t tag, size_t length) {
        bytes.push_back(tag);
        bytes.push_back(static_cast<uint8_t>(length));
        bytes.push_back(static_cast<uint8_t>(length >> 8));
        return *this;
    }
    Image& Raw(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // A key is two letters, one length byte and the data, so it takes 3 bytes more than its data,
    // which may not exceed 255.
    Image& Key(const char* kw, std::vector<uint8_t> data) {
        bytes.push_back(kw[0]);
        bytes.push_back(kw[1]);
        bytes.push_back(static_cast<uint8_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
};

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

// Identifier string, a read-only resource ended by RV, a writable one ended by RW, end tag.
std::vector<uint8_t> GoodImage() {
    Image i;
    i.Tag(0x82, 7).Raw("Adapter");
    // The length is the sum of the keys: PN 3 + 5, MN 3 + 4 and RV 3 + 1. The next resource adds
    // up the same way. Changing a value means changing its sum.
    i.Tag(0x90, 8 + 7 + 4).Key("PN", Text("QV-10")).Key("MN", Text("F1B7")).Key("RV", {0x00});
    i.Tag(0x91, 5 + 3 + 6).Key("YB", {0x01, 0xAB}).Key("YA", {}).Key("RW", {0, 0, 0});
    i.bytes.push_back(0x78);
    return i.bytes;
}

struct Case {
    const char* name;
    std::vector<uint8_t> image;
    const char* keyword;
    bool found;
    std::string value;
};

class VpdReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(VpdReaderTest, Walks) {
    const Case& c = GetParam();
    // A failed lookup must leave the caller's text as it was, and this value makes that visible.
    std::string value = "unchanged";
    EXPECT_EQ(hxmodel::ReadVpdKeyword(c.image.data(), c.image.size(), c.keyword, value), c.found);
    EXPECT_EQ(value, c.found ? c.value : std::string("unchanged"));
}

// The first resource has no RV to end it. PN inside it is still found, but the walk does not go on
// to the next resource, so SN is not.
std::vector<uint8_t> ResourceWithoutEnd() {
    Image i;
    i.Tag(0x82, 1).Raw("A");
    i.Tag(0x90, 5).Key("PN", Text("XY"));
    i.Tag(0x91, 5).Key("SN", Text("12"));
    i.bytes.push_back(0x78);
    return i.bytes;
}

std::vector<uint8_t> Truncated() {
    auto b = GoodImage();
    // The identifier takes 10 bytes and the next tag 3, so 15 keeps the letters PN but not their
    // length byte.
    b.resize(15);  // inside the PN data
    return b;
}

// A key without data counts as found with an empty value, which differs from a missing key.
std::vector<uint8_t> EmptyYb() {
    Image i;
    i.Tag(0x82, 0);
    i.Tag(0x91, 3 + 3).Key("YB", {}).Key("RW", {});
    i.bytes.push_back(0x78);
    return i.bytes;
}

// YB comes back as hex text, 01 AB as "0x01 0xab", and the others as they stand. RV ends its
// resource and is not returned as a keyword. Keywords must have exactly two letters, and an image
// that does not start with the identifier tag is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, VpdReaderTest,
    ::testing::Values(Case{"read_only_text", GoodImage(), "PN", true, "QV-10"},
                      Case{"second_keyword", GoodImage(), "MN", true, "F1B7"},
                      Case{"yb_as_hex", GoodImage(), "YB", true, "0x01 0xab"},
                      Case{"empty_yb", EmptyYb(), "YB", true, ""},
                      Case{"empty_text", GoodImage(), "YA", true, ""},
                      Case{"checksum_keyword_ends_resource", GoodImage(), "RV", false, ""},
                      Case{"absent", GoodImage(), "SN", false, ""},
                      Case{"one_char_keyword", GoodImage(), "P", false, ""},
                      Case{"three_char_keyword", GoodImage(), "PNX", false, ""},
                      Case{"after_resource_without_end", ResourceWithoutEnd(), "SN", false, ""},
                      Case{"before_missing_end_still_found", ResourceWithoutEnd(), "PN", true, "XY"},
                      Case{"truncated_image", Truncated(), "PN", false, ""},
                      Case{"no_identifier_tag", std::vector<uint8_t>{0x90, 0, 0, 0x78}, "PN", false, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace vpd_reader_test
