#pragma once
#include <ostream>

namespace hxsim {

// Prints the host as the management library presents it, through the library's own calls.
// Answers 0, or 1 when the library refused a call the listing needs.
int DumpHost(std::ostream& out);

}  // namespace hxsim
