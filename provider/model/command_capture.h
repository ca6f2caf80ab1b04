#pragma once
// Runs one program without a command interpreter and captures what it prints.
#include <string>
#include <vector>

namespace hxmodel {

// argv[0] is found on PATH; every argument reaches the program as it is. With `readOutput`,
// standard output and standard error go into `buffer` (zeroed first, cut to size - 1 bytes,
// zero-terminated; the rest is read and dropped so the program never blocks). True only when the
// program ran and ended with status 0.
// `exitStatus`, when given, receives the exit status (-1 when the program did not end normally).
bool RunCapture(const std::vector<std::string>& argv, char* buffer, unsigned size, bool readOutput,
                int* exitStatus = nullptr);

}  // namespace hxmodel
