// IPv4 and IPv6 text/number conversions; they report false and never raise.
#pragma once

#include "provider/core/support/QarnStringT.h"

// Network byte order: the first octet in the lowest-addressed byte. out is unchanged on failure.
bool IPv4StrToNum(const char* text, unsigned& out);
bool IsIPv4Addr(const char* text);
bool IPv6StrToNum(const char* text, unsigned char* out16);
bool IsIPv6Addr(const char* text);
bool IPv4NumToStr(unsigned value, QarnStringT<char>& out);
bool IPv4NumToStr(const unsigned char* bytes4, QarnStringT<char>& out);
bool IPv6NumToStr(const unsigned char* bytes16, QarnStringT<char>& out);
