#pragma once
// The names of the library's calls: the keys of scripted answers and of the call log.
#include <string_view>

namespace hxsim {

bool IsKnownCall(std::string_view name);

}  // namespace hxsim
