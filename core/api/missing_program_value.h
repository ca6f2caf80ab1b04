#pragma once
// A value the core reads through a program of the host that is not there to start is unknown: it
// is given as this text, which names the program, on every road that shows it (qvucli, Java,
// qvucore-call), never as an empty value or a zero that would read as the value itself.
#include <string>

namespace qvu {

inline std::string UnknownWithout(const std::string& program) {
  return "Unknown (" + program + " is missing on the host)";
}
inline bool IsUnknownWithout(const std::string& value) { return value.rfind("Unknown (", 0) == 0; }

}  // namespace qvu
