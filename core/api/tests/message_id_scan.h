#pragma once
// Finds the localization message ids that product sources use: hexadecimal literals and
// `QVU_ERR_*` names among the arguments of the calls that take a message id, in id lists that a
// range-for hands to such a call, and every value of the core's error-code enumeration.
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace coretest {

// Every id used in the .cpp and .h files below `dirs` (test folders excluded), with the file and
// line of one use.
std::map<unsigned long, std::string> ScanMessageIds(const std::set<std::filesystem::path>& dirs);

}  // namespace coretest
