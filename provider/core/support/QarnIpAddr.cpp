/*
 * Wraps inet_pton and inet_ntop with null checks, and writes to the caller's output only after a
 * conversion succeeds. The yes/no tests run the same parsers and drop the number, so they accept
 * exactly what the converters accept.
 */
#include "provider/core/support/QarnIpAddr.h"

#include <arpa/inet.h>

#include <cstring>

bool IPv4StrToNum(const char* text, unsigned& out) {
    in_addr addr{};
    if (text == nullptr || inet_pton(AF_INET, text, &addr) != 1) return false;
    out = addr.s_addr;
    return true;
}

bool IsIPv4Addr(const char* text) {
    unsigned ignored = 0;
    return IPv4StrToNum(text, ignored);
}

bool IPv6StrToNum(const char* text, unsigned char* out16) {
    in6_addr addr{};
    if (text == nullptr || out16 == nullptr || inet_pton(AF_INET6, text, &addr) != 1) return false;
    std::memcpy(out16, addr.s6_addr, sizeof addr.s6_addr);
    return true;
}

bool IsIPv6Addr(const char* text) {
    unsigned char ignored[16];
    return IPv6StrToNum(text, ignored);
}

bool IPv4NumToStr(unsigned value, QarnStringT<char>& out) {
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &value, text, sizeof text) == nullptr) return false;
    out = text;
    return true;
}

bool IPv4NumToStr(const unsigned char* bytes4, QarnStringT<char>& out) {
    if (bytes4 == nullptr) return false;
    unsigned value;
    // Copied bytewise because bytes4 need not be aligned for an unsigned.
    std::memcpy(&value, bytes4, sizeof value);
    return IPv4NumToStr(value, out);
}

bool IPv6NumToStr(const unsigned char* bytes16, QarnStringT<char>& out) {
    char text[INET6_ADDRSTRLEN];
    if (bytes16 == nullptr || inet_ntop(AF_INET6, bytes16, text, sizeof text) == nullptr) return false;
    out = text;
    return true;
}
