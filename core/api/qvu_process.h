#pragma once
// Outside programs run through the shared runner (argument vector, time-out, output cap).
#include <string>
#include <vector>

#include "src/common/process/run_program.h"

namespace qvu {

// Splits captured output into lines without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace qvu
