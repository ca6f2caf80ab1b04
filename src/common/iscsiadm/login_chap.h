#pragma once
// The domain of a login's CHAP settings, which every writer of a login or a discovery portal keeps
// to (the core's login and portal operations, and so qvucli and Java; the ServiceAPI login and
// send-target portal requests; the CIM login method): the authentication is none, one-way CHAP or
// mutual CHAP; CHAP needs the name the target knows the initiator by and a secret of 12 to 16
// characters (the shortest CHAP takes, the longest the adapters keep), mutual CHAP the same of the
// other direction; a name takes at most the 256 characters open-iscsi keeps of it. Without CHAP the names and secrets are not read. A login outside it is refused
// before anything is written, naming the setting.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qvu::loginchap {

inline constexpr std::int64_t kNoAuth = 0, kOneWayChap = 1, kMutualChap = 2;
inline constexpr std::size_t kShortestSecret = 12, kLongestSecret = 16;
inline constexpr std::size_t kLongestName = 256;

inline bool IsChapSecret(const std::string& secret) {
  return secret.size() >= kShortestSecret && secret.size() <= kLongestSecret;
}

// Why the login's CHAP settings are refused ("SETTING: WHY"); empty when they are taken. The
// names and secrets of the target's direction first, then those the initiator checks the target by.
inline std::string ChapFault(std::int64_t auth, const std::string& name, const std::string& secret,
                             const std::string& nameIn, const std::string& secretIn) {
  if (auth < kNoAuth || auth > kMutualChap)
    return "Authentication type: give 0 (none), 1 (one-way CHAP) or 2 (mutual CHAP), not " + std::to_string(auth);
  const auto secretFault = [](const char* setting, const std::string& s) {
    return std::string(setting) + ": give " + std::to_string(kShortestSecret) + " to " +
           std::to_string(kLongestSecret) + " characters, not " + std::to_string(s.size());
  };
  const auto nameFault = [](const char* setting, const std::string& n) {
    return std::string(setting) + ": give at most " + std::to_string(kLongestName) + " characters, not " +
           std::to_string(n.size());
  };
  if (auth >= kOneWayChap) {
    if (name.empty()) return "CHAP name: a CHAP login needs the name the target knows the initiator by";
    if (name.size() > kLongestName) return nameFault("CHAP name", name);
    if (!IsChapSecret(secret)) return secretFault("CHAP secret", secret);
  }
  if (auth == kMutualChap) {
    if (nameIn.empty()) return "Reverse CHAP name: a mutual CHAP login needs the target's name";
    if (nameIn.size() > kLongestName) return nameFault("Reverse CHAP name", nameIn);
    if (!IsChapSecret(secretIn)) return secretFault("Reverse CHAP secret", secretIn);
  }
  return {};
}

}  // namespace qvu::loginchap
