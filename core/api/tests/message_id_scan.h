#pragma once
// Finds the localization message ids that product sources use: hexadecimal literals and named
// constants (enumerators and constexpr or const definitions with a hexadecimal value) among the
// arguments of the calls that take a message id, in id lists that a range-for hands to such a
// call, and every code and action id the core defines (`QVU_ERR_*`, `QVU_ACTION_*`).
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace coretest {

// Every id used in the .cpp and .h files below `dirs` (test folders excluded), with the file and
// line of one use.
std::map<unsigned long, std::string> ScanMessageIds(const std::set<std::filesystem::path>& dirs);

}  // namespace coretest
