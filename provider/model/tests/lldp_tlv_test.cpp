/*
 * Feeds hand-built TLVs to the LLDP ID decoder and compares the text that comes back; an empty
 * text stands for a refusal. Tlv forms the header, Words packs the bytes into the decoder's word
 * buffer, and the parameterised test runs the table of cases through both.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "provider/model/parsers/lldp_tlv.h"

namespace lldp_tlv_test {

namespace {

// Builds the library's 65-word buffer from TLV bytes in network order.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    // The buffer has its full size from the start and is zero-filled, so a short TLV is followed
    // by zero bytes, and input beyond the last word is dropped.
    std::vector<uint32_t> words(hxmodel::kLldpTlvWords, 0);
    // The first byte of four goes to bits 31 to 24: bytes 02 07 04 02 become 0x02070402.
    for (size_t i = 0; i < bytes.size() && i < words.size() * 4; ++i)
        words[i / 4] |= static_cast<uint32_t>(bytes[i]) << (24 - 8 * (i % 4));
    return words;
}

// The length is written as given, not taken from rest, so a case can claim more or fewer bytes
// than it supplies.
std::vector<uint8_t> Tlv(unsigned type, unsigned length, std::vector<uint8_t> rest) {
    std::vector<uint8_t> b;
    b.reserve(rest.size() + 2);
    // Seven bits of type and nine of length share two bytes: type 2 with length 511 gives 05 FF.
    b.push_back(static_cast<uint8_t>((type << 1) | (length >> 8)));
    b.push_back(static_cast<uint8_t>(length & 0xFF));
    for (uint8_t v : rest) b.push_back(v);
    return b;
}

struct Case {
    const char* name;
    unsigned wanted;
    std::vector<uint8_t> bytes;
    std::string expected;
};

class LldpTlvTest : public ::testing::TestWithParam<Case> {};

TEST_P(LldpTlvTest, Decodes) {
    const Case& c = GetParam();
    EXPECT_EQ(hxmodel::DecodeLldpIdWords(Words(c.bytes).data(), c.wanted), c.expected);
}

const unsigned kChassis = hxmodel::kLldpChassisIdType;
const unsigned kPort = hxmodel::kLldpPortIdType;

// Subtype 5 is an address for a chassis but a name for a port, so the wanted type decides how the
// same number is read. In the last case 511 bytes are claimed, and the text still ends at the
// first zero after "xy".
INSTANTIATE_TEST_SUITE_P(
    Cases, LldpTlvTest,
    ::testing::Values(
        Case{"chassis_mac", kChassis, Tlv(1, 7, {4, 0x02, 0xA7, 0xC3, 0xAA, 0xBB, 0xCC}), "02-A7-C3-AA-BB-CC"},
        Case{"port_mac", kPort, Tlv(2, 7, {3, 0x02, 0xA7, 0xD6, 0x01, 0x02, 0x03}), "02-A7-D6-01-02-03"},
        Case{"port_name", kPort, Tlv(2, 5, {5, 'e', 't', 'h', '0'}), "eth0"},
        Case{"chassis_local", kChassis, Tlv(1, 6, {7, 's', 'w', '-', '0', '1'}), "sw-01"},
        Case{"chassis_ipv4_bare", kChassis, Tlv(1, 5, {5, 192, 168, 1, 10}), "192.168.1.10"},
        Case{"chassis_ipv4_ieee", kChassis, Tlv(1, 6, {5, 1, 10, 0, 0, 7}), "10.0.0.7"},
        Case{"port_ipv6_ieee", kPort,
             Tlv(2, 18, {4, 2, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "fe80::1"},
        Case{"port_ipv6_bare", kPort,
             Tlv(2, 17, {4, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}), "2001:db8::2"},
        Case{"ipv4_family_too_short", kChassis, Tlv(1, 4, {5, 1, 10, 0}), ""},
        Case{"ipv6_family_too_short", kPort, Tlv(2, 8, {4, 2, 0xfe, 0x80, 0, 0, 0, 0}), ""},
        Case{"unknown_family", kChassis, Tlv(1, 6, {5, 9, 1, 2, 3, 4}), ""},
        Case{"mac_too_short", kChassis, Tlv(1, 4, {4, 1, 2, 3}), ""},
        Case{"wrong_type", kChassis, Tlv(2, 5, {5, 'e', 't', 'h', '0'}), ""},
        Case{"subtype_zero", kPort, Tlv(2, 3, {0, 'a', 'b'}), ""},
        Case{"subtype_above_7", kPort, Tlv(2, 3, {8, 'a', 'b'}), ""},
        Case{"length_zero", kPort, Tlv(2, 0, {5, 'a'}), ""},
        Case{"length_beyond_buffer", kPort, Tlv(2, 511, {7, 'x', 'y'}), "xy"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LldpTlv, NullBufferIsEmpty) { EXPECT_EQ(hxmodel::DecodeLldpIdWords(nullptr, kChassis), ""); }

}  // namespace

}  // namespace lldp_tlv_test
