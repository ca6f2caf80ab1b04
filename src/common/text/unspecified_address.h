#pragma once
// The unspecified address, 0.0.0.0 or :: (in any form inet_pton reads): no host and no target is
// at it, so the settings that name one (a static address, a connected boot target, a portal) are
// refused it wherever they are written.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

namespace qvu {

// False for every other text, one that does not parse included.
inline bool IsUnspecifiedAddress(const std::string& text) {
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return v4.s_addr == 0;
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_UNSPECIFIED(&v6);
  return false;
}

}  // namespace qvu
