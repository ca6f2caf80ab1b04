/*
 * Decides whether texts from a caller may go into iscsiadm commands and open-iscsi records. Small
 * yes-or-no checks cover one value each; LoginOptionsFault and PortalFault combine them and return
 * the first reason for refusal, or an empty string when the values are taken. The login code runs
 * both before it reads or writes a record. Nothing here changes state, so the checks can be called
 * in any order.
 */
#include "core/iscsi/iscsi_input_checks.h"

#include "core/include/qvu_records.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include "src/common/iscsiadm/login_chap.h"
#include "src/common/tcpip/tcpip_limits.h"
#include "src/common/text/iscsi_name.h"
#include "src/common/text/one_line_text.h"

namespace iscsicheck {


// inet_pton wants all four parts, so "10.1" is refused. It reads up to the first zero byte, which
// is why PortalFault looks for control characters before it asks for an address.
bool IsDottedIPv4(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Takes the bare literal only: "[fe80::1]" with its brackets fails, and Portal adds them later.
bool IsIPv6Literal(const std::string& text) {
  in6_addr address{};
  return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

bool IsHostName(const std::string& text) {
  // One label is 1 to 63 characters (1 + 61 + 1) and neither starts nor ends with a hyphen.
  static const std::regex label("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?");
  if (text.empty() || text.size() > 253) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // An empty label fails the pattern, so "a..b" and a name with a trailing dot such as "host."
    // are both refused.
    if (!std::regex_match(part, label)) return false;
    if (dot == std::string::npos) return true;
    start = dot + 1;
  }
}

bool IsAddress(const std::string& text) {
  return IsDottedIPv4(text) || IsIPv6Literal(text) || IsHostName(text);
}

bool IsDecimalInRange(const std::string& text, unsigned long long low, unsigned long long high) {
  // At most 18 digits keeps std::stoull from overflowing and throwing, as 999999999999999999 fits
  // in 64 bits. Leading zeros count towards the length, but "0080" still reads as 80.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long long value = std::stoull(text);
  return value >= low && value <= high;
}

bool IsPort(const std::string& text) {
  return IsDecimalInRange(text, tcpiplimits::kPortalPort.lowest, tcpiplimits::kPortalPort.highest);
}

bool IsTargetName(const std::string& text) { return qvu::IsIscsiName(text); }

bool HasControlCharacters(const std::string& text) { return !qvu::IsOneLine(text); }

bool IsDigest(const std::string& text) {
  return text == "None" || text == "No" || text == "CRC32C" || text == "CRC32C,None" ||
         text == "None,CRC32C";
}

// Other texts pass through unchanged, the empty one too; the login therefore fills in "None" for
// an empty digest before it calls this.
std::string OpenIscsiDigest(const std::string& text) { return text == "No" ? "None" : text; }

bool IsAuthMethod(const std::string& text) {
  return text.empty() || text == "None" || text == "One-way CHAP" || text == "Mutual CHAP";
}

bool IsYesNo(const std::string& text) { return text == "Yes" || text == "No"; }

bool IsChapSecret(const std::string& text) { return qvu::loginchap::IsChapSecret(text); }

// The whole text must match, in either letter case: "00-1a-2B-3c-4D-5e" passes, the same bytes
// with colons do not.
bool IsDashedMac(const std::string& text) {
  static const std::regex mac("[0-9A-Fa-f]{2}(-[0-9A-Fa-f]{2}){5}");
  return std::regex_match(text, mac);
}

// The brackets keep the port apart from the address's own colons: "fe80::1" and "3260" give
// "[fe80::1]:3260". Neither part is checked here.
std::string Portal(const std::string& address, const std::string& port) {
  return (IsIPv6Literal(address) ? "[" + address + "]" : address) + ":" + port;
}

// Asks the function that words the refusal, so the verdict and its reason cannot disagree.
bool IsLoginOptions(const _iScsiLogin_& l) { return LoginOptionsFault(l).empty(); }

std::string LoginOptionsFault(const _iScsiLogin_& l) {
  using tcpiplimits::Refusal;
  // Points at the caller's fields instead of copying them; the secret flag marks the texts that
  // must not be quoted in a message.
  const struct {
    const char* setting;
    const std::string* text;
    bool secret;
  } texts[] = {{"Multipath", &l.Multipath, false},          {"Header digest", &l.HeaderDigest, false},
               {"Data digest", &l.DataDigest, false},       {"Authentication method", &l.AuthMethod, false},
               {"CHAP name", &l.TargetCHAPName, false},     {"CHAP secret", &l.TargetSecret, true},
               {"Reverse CHAP name", &l.InitiatorCHAPName, false}, {"Reverse CHAP secret", &l.InitiatorSecret, true}};
  // Comes before the other checks because their refusals are given the value to quote, which by
  // then is known to be one line.
  for (const auto& t : texts)
    if (HasControlCharacters(*t.text))
      return std::string(t.setting) + ": a control character (a line break, a tab) is in it" +
             (t.secret ? "" : ", \"" + *t.text + "\"");
  constexpr const char* kDigests = "give No (or None) or CRC32C";
  if (!l.HeaderDigest.empty() && !IsDigest(l.HeaderDigest)) return Refusal("Header digest", l.HeaderDigest, kDigests);
  if (!l.DataDigest.empty() && !IsDigest(l.DataDigest)) return Refusal("Data digest", l.DataDigest, kDigests);
  if (!IsAuthMethod(l.AuthMethod))
    return Refusal("Authentication method", l.AuthMethod, "give None, One-way CHAP or Mutual CHAP");
  // Empty is allowed and acts as No: the login opens a further session only when this says "Yes".
  if (!l.Multipath.empty() && !IsYesNo(l.Multipath)) return Refusal("Multipath", l.Multipath, "give Yes or No");
  // The login's CHAP domain, as the provider's login roads keep it.
  const std::int64_t auth = l.AuthMethod == "Mutual CHAP"     ? qvu::loginchap::kMutualChap
                            : l.AuthMethod == "One-way CHAP" ? qvu::loginchap::kOneWayChap
                                                             : qvu::loginchap::kNoAuth;
  // The target pair is what the login writes as username and password, the initiator pair as
  // username_in and password_in, so the argument order matters.
  return qvu::loginchap::ChapFault(auth, l.TargetCHAPName, l.TargetSecret, l.InitiatorCHAPName, l.InitiatorSecret);
}

// Checks the address first and stops at the first fault, so when both values are bad only the
// address is reported.
std::string PortalFault(const std::string& address, const std::string& port) {
  using namespace tcpiplimits;
  if (HasControlCharacters(address) || !IsAddress(address))
    return Refusal(kPortalAddress, address, "give an IPv4 or IPv6 address or a host name");
  // Passing IsAddress is not enough: a well-formed address can still be refused here, with the
  // returned reason put into the message.
  if (const std::string why = PortalAddressFault(address); !why.empty()) return Refusal(kPortalAddress, address, why);
  if (!IsPort(port)) return Refusal(kPortalPort.setting, port, RangeText(kPortalPort));
  return {};
}

}  // namespace iscsicheck
