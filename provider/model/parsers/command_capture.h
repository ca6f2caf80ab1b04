#pragma once
// Runs one program through the shared runner and hands what it printed to a caller's buffer.
#include <string>
#include <vector>

namespace hxmodel {

// argv[0] is found as the shared runner finds programs; every argument reaches the program as it
// is. With `readOutput`, standard output and standard error go into `buffer` (zeroed first, cut
// to size - 1 bytes, zero-terminated). True only when the program ran within its time-out, printed
// no more than the runner's cap and ended with status 0.
bool RunCapture(const std::vector<std::string>& argv, char* buffer, unsigned size, bool readOutput);

}  // namespace hxmodel
