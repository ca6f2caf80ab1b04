#pragma once
// The unspecified address, 0.0.0.0 or :: (in any form inet_pton reads, an IPv4-mapped 0.0.0.0
// too): no host and no target is at it, so the settings that name one (a static address, a
// connected boot target, a portal) are refused it wherever they are written.
#include <string>

#include "src/common/text/unicast_address.h"

namespace qvu {

// False for every other text, one that does not parse included.
inline bool IsUnspecifiedAddress(const std::string& text) { return KindOfAddress(text) == AddressKind::Unspecified; }

}  // namespace qvu
