#pragma once
// Checks of caller and peer values before anything runs, is sent or is written: addresses,
// ports, iSCSI names, login options, CHAP secrets, and texts free of control characters.
#include <string>

namespace iscsicheck {

// Not one line (src/common/text/one_line_text.h): a byte below 0x20, or 0x7F.
bool HasControlCharacters(const std::string& text);
bool IsDottedIPv4(const std::string& text);
bool IsIPv6Literal(const std::string& text);
bool IsHostName(const std::string& text);
// An IPv4 or IPv6 literal or a host name.
bool IsAddress(const std::string& text);
// Decimal digits only, value within [low, high].
bool IsDecimalInRange(const std::string& text, unsigned long long low, unsigned long long high);
bool IsPort(const std::string& text);  // 1-65535
// An iSCSI name as every road takes one (src/common/text/iscsi_name.h).
bool IsTargetName(const std::string& text);
// None, No, CRC32C, "CRC32C,None", "None,CRC32C".
bool IsDigest(const std::string& text);
// The digest as open-iscsi spells it ("No" is "None").
std::string OpenIscsiDigest(const std::string& text);
bool IsAuthMethod(const std::string& text);  // empty, None, One-way CHAP, Mutual CHAP
bool IsYesNo(const std::string& text);
bool IsChapSecret(const std::string& text);  // 12-16 bytes
// Six "-"-separated bytes of two hexadecimal digits.
bool IsDashedMac(const std::string& text);

// "A:P", an IPv6 literal in brackets.
std::string Portal(const std::string& address, const std::string& port);

}  // namespace iscsicheck

struct _iScsiLogin_;
namespace iscsicheck {
// Login options: digests, method, multipath, no control characters, and for the CHAP methods the
// names given and the secrets in use of 12-16 bytes.
bool IsLoginOptions(const _iScsiLogin_& login);
// Why the login options are refused, naming the setting and its bound (never a secret's text);
// empty when IsLoginOptions takes them.
std::string LoginOptionsFault(const _iScsiLogin_& login);
// Why a target portal (its address and TCP port) is refused, naming the setting and its bound;
// empty when it is taken.
std::string PortalFault(const std::string& address, const std::string& port);
}  // namespace iscsicheck
