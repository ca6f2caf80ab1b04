#pragma once
// The 25-character CIM date-time text and its binary form in microseconds.
//   point in time: yyyymmddhhmmss.mmmmmmsutc  (s is + or -, utc the offset in minutes)
//   interval:      ddddddddhhmmss.mmmmmm:000
#include <cstdint>
#include <optional>
#include <string>

namespace cmpibroker {

struct DateTimeValue {
  uint64_t micros = 0;  // since 1970-01-01 UTC, or the interval's length
  bool interval = false;
};

std::optional<DateTimeValue> ParseDateTime(const std::string& text);
// Points in time are written in UTC (offset +000).
std::string FormatDateTime(const DateTimeValue& value);

}  // namespace cmpibroker
