// The readers' number conversions against the C library's own conversions.
#include <gtest/gtest.h>

#include <cstdio>

#include "provider/serviceapi/structs/text_number.h"

namespace qvu::structs {
namespace {

// The samples stay within 32 bits because the C standard leaves sscanf undefined when the value
// does not fit. For "-1" both sides wrap to the largest value of the width.
TEST(TextNumber, ScanAgreesWithSscanfWithinRange) {
    const char* texts[] = {"0", "42", " \t7", "+9", "-1", "-0", "4294967295", "12abc", "007"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        unsigned u = 0;
        ASSERT_EQ(1, std::sscanf(t, "%u", &u));
        EXPECT_EQ(u, ScanUnsigned(t, 32).value());
        unsigned long long ull = 0;
        ASSERT_EQ(1, std::sscanf(t, "%llu", &ull));
        EXPECT_EQ(ull, ScanUnsigned(t, 64).value());
    }
}

// The rows show where the conversions part. "4294967296" is clamped to UINT32_MAX by the 32-bit
// scan, while DecimalSigned keeps the low 32 bits and gives 0. "0x10" reads as 0 because scanning
// stops at the x. Without digits the scans give no value but the decimal conversions give 0.
TEST(TextNumber, Conversions) {
    struct Row {
        const char* text;
        std::optional<uint64_t> scan32, scan64;
        uint32_t decimal;
        int32_t signedValue;
    };
    const Row rows[] = {
        {"", std::nullopt, std::nullopt, 0, 0},
        {"abc", std::nullopt, std::nullopt, 0, 0},
        {"-", std::nullopt, std::nullopt, 0, 0},
        {"0x10", 0, 0, 0, 0},
        {"4294967296", UINT32_MAX, 4294967296ull, UINT32_MAX, 0},
        {"18446744073709551615", UINT32_MAX, UINT64_MAX, UINT32_MAX, -1},
        {"99999999999999999999", UINT32_MAX, UINT64_MAX, UINT32_MAX, -1},
        {"-1", UINT32_MAX, UINT64_MAX, UINT32_MAX, -1},
        {"4294967295", UINT32_MAX, 4294967295ull, UINT32_MAX, -1},
        {"2147483648", 2147483648ull, 2147483648ull, 2147483648u, INT32_MIN},
        {"70000", 70000, 70000, 70000, 70000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(r.scan32, ScanUnsigned(r.text, 32));
        EXPECT_EQ(r.scan64, ScanUnsigned(r.text, 64));
        EXPECT_EQ(r.decimal, DecimalUnsigned(r.text));
        EXPECT_EQ(r.signedValue, DecimalSigned(r.text));
    }
}

}  // namespace
}  // namespace qvu::structs
