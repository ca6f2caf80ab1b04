// Whether a trap destination fits the controller that stores it: a DASH controller keeps up to
// 64 characters of any text; an ASF controller an IPv4 address, four dotted decimals each at
// most 255, optionally followed by ":port".
#pragma once

namespace accounts {

bool IsStorableDestination(bool dash, const char* text);

}  // namespace accounts
