/*
 * Checks the bounded string functions through tables of size, input, result code and remaining
 * target, and the address conversions against the system's inet_pton and inet_ntop. Both string
 * functions return 0 for success and 22, EINVAL on Linux, for bad arguments. When a text does not
 * fit, strcat_s leaves the target as it was, while strncpy_s empties it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "provider/core/support/QarnIpAddr.h"
#include "provider/core/support/QarnSafeString.h"

TEST(StrcatS, AppendsOnlyWhatFits) {
    const struct {
        unsigned size;
        const char* start;
        const char* text;
        int result;
        const char* after;
    } cases[] = {
        {10, "abcde", "1234", 0, "abcde1234"},
        {10, "abcde", "12345", 34, "abcde"},
        {10, "", "", 0, ""},
        {0, "ab", "c", 22, "ab"},
        {0x80000000u, "ab", "c", 22, "ab"},
    };
    // The terminator counts towards the size: 5 + 4 + 1 = 10 fits, while one more digit needs 11
    // and gives 34, ERANGE. Sizes 0 and 0x80000000 are refused and leave the target unchanged.
    for (const auto& c : cases) {
        char target[16] = {};
        std::strcpy(target, c.start);
        EXPECT_EQ(strcat_s(target, c.size, c.text), c.result) << c.start << '+' << c.text;
        EXPECT_STREQ(target, c.after);
    }
    // No zero byte lies within the given size, so there is no end to append to.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(strcat_s(unterminated, 4, "x"), 22);
    char t[4] = "";
    EXPECT_EQ(strcat_s(nullptr, 4, "x"), 22);
    EXPECT_EQ(strcat_s(t, 4, nullptr), 22);
}

TEST(StrncpyS, CopiesOrEmptiesTheTarget) {
    const struct {
        unsigned size;
        const char* source;
        unsigned count;
        int result;
        const char* after;
    } cases[] = {
        {5, "123456789", 0xFFFFFFFFu, 0, "1234"},
        {5, "123456789", 9, 22, ""},
        {5, "123456789", 4, 0, "1234"},
        {5, "123456789", 5, 22, ""},
        {10, "123456789", 9, 0, "123456789"},
        {10, "123456789", 20, 0, "123456789"},
        {10, "123456789", 3, 0, "123"},
        {1, "abc", 0xFFFFFFFFu, 0, ""},
    };
    // A count of 0xFFFFFFFF asks for as much as fits, so size 5 keeps 1234 and succeeds. A plain
    // count must fit with its terminator: 4 succeeds and 5 fails in the same buffer. A count past
    // the source's end stops there, so 20 needs 10 bytes for nine digits.
    for (const auto& c : cases) {
        char target[16] = "old";
        EXPECT_EQ(strncpy_s(target, c.size, c.source, c.count), c.result) << c.size << '/' << c.count;
        EXPECT_STREQ(target, c.after);
    }
    char target[8] = "old";
    EXPECT_EQ(strncpy_s(target, 8, nullptr, 3), 22);
    EXPECT_STREQ(target, "");
    EXPECT_EQ(strncpy_s(target, 0, "x", 1), 22);
}

TEST(IpAddress, Ipv4TextsAsInetPton) {
    const char* texts[] = {"192.168.0.1", "10.1.2.3", "0.0.0.0", "255.255.255.255",
                           "192.168.0",   "256.1.1.1", "1.2.3.4.5", "",
                           " 1.2.3.4",    "1.2.3.4x",  "fe80::1"};
    for (const char* text : texts) {
        in_addr expected{};
        const bool valid = inet_pton(AF_INET, text, &expected) == 1;
        // A marker value: a refused text must leave the output as it was.
        unsigned value = 0xDEADBEEF;
        EXPECT_EQ(IPv4StrToNum(text, value), valid) << text;
        EXPECT_EQ(IsIPv4Addr(text), valid) << text;
        EXPECT_EQ(value, valid ? expected.s_addr : 0xDEADBEEF) << text;
        if (!valid) continue;
        QarnStringT<char> back;
        ASSERT_TRUE(IPv4NumToStr(value, back));
        EXPECT_EQ(back, text);
    }
    unsigned value = 0;
    ASSERT_TRUE(IPv4StrToNum("10.1.2.3", value));
    unsigned char bytes[4];
    // Looking at the bytes in memory shows network order, 10 first, whatever the byte order of the
    // host.
    std::memcpy(bytes, &value, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), std::string("\x0a\x01\x02\x03", 4));
    QarnStringT<char> text;
    ASSERT_TRUE(IPv4NumToStr(bytes, text));
    EXPECT_EQ(text, "10.1.2.3");
    EXPECT_FALSE(IsIPv4Addr(nullptr));
}

TEST(IpAddress, Ipv6TextsAsInetPtonAndNtop) {
    const char* texts[] = {"fe80::1", "::ffff:10.0.0.1", "::", "2001:DB8:0:0:1:0:0:1",
                           "1:2:3:4:5:6:7:8", "fe80::1::2", "12345::", "10.0.0.1", "g::1"};
    for (const char* text : texts) {
        in6_addr expected{};
        const bool valid = inet_pton(AF_INET6, text, &expected) == 1;
        unsigned char bytes[16] = {};
        EXPECT_EQ(IPv6StrToNum(text, bytes), valid) << text;
        EXPECT_EQ(IsIPv6Addr(text), valid) << text;
        if (!valid) continue;
        EXPECT_EQ(std::memcmp(bytes, expected.s6_addr, 16), 0) << text;
        char canonical[INET6_ADDRSTRLEN];
        ASSERT_NE(inet_ntop(AF_INET6, bytes, canonical, sizeof canonical), nullptr);
        QarnStringT<char> back;
        ASSERT_TRUE(IPv6NumToStr(bytes, back));
        // The input may use capitals or uncompressed zeros, so the way back is compared with
        // inet_ntop's form, not with the input.
        EXPECT_EQ(back, canonical) << text;
    }
    unsigned char bytes[16];
    ASSERT_TRUE(IPv6StrToNum("2001:DB8:0:0:1:0:0:1", bytes));
    QarnStringT<char> text;
    ASSERT_TRUE(IPv6NumToStr(bytes, text));
    // Two runs of two zero groups tie, and the first one is shortened.
    EXPECT_EQ(text, "2001:db8::1:0:0:1");
}
