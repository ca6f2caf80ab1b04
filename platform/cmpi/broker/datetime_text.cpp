/*
 * Converts between the 25-character date-time text and a count of microseconds, using integer
 * calendar arithmetic only. Parsing checks the fixed layout first, then the time fields common to
 * both forms, and finally branches on the character at position 21 to read either a day count or a
 * date with an offset. Only the count and the interval flag survive parsing, so formatting a
 * parsed point in time gives the same moment in UTC, not the original offset.
 */
#include "platform/cmpi/broker/datetime_text.h"

#include <cstdio>

namespace cmpibroker {
namespace {

constexpr uint64_t kSecond = 1000000;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kDay = 24 * 60 * kMinute;

// Days since 1970-01-01 of a proleptic Gregorian date (no time-zone database involved).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end. For 1970-01-01, y becomes
  // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: January of year 0 becomes y
  // = -1 and must fall in era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 0 gives era 4, doe 135080, yoe 369 and doy 306, hence mp 10,
// day 1, month 1; the last step moves January and February back into the next civil year, 1970.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y += m <= 2;
}

// Reads unsigned decimal digits only; a sign, space or asterisk fails. The range must lie inside
// the text, which the length check in ParseDateTime ensures. On failure, out may hold a partial
// number.
bool Digits(const std::string& text, size_t pos, size_t count, uint64_t& out) {
  out = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return true;
}

// The month must already be known to lie in 1 to 12, as it indexes the table. February has 28 days
// in 1900 but 29 in 2000.
unsigned DaysInMonth(uint64_t y, uint64_t m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<DateTimeValue> ParseDateTime(const std::string& text) {
  if (text.size() != 25 || text[14] != '.') return std::nullopt;
  uint64_t hh, mi, ss, us, tail;
  if (!Digits(text, 8, 2, hh) || !Digits(text, 10, 2, mi) || !Digits(text, 12, 2, ss) ||
      !Digits(text, 15, 6, us) || !Digits(text, 22, 3, tail))
    return std::nullopt;
  if (hh > 23 || mi > 59 || ss > 59) return std::nullopt;
  const uint64_t timeOfDay = ((hh * 60 + mi) * 60 + ss) * kSecond + us;
  DateTimeValue v;
  if (text[21] == ':') {
    uint64_t days;
    // 00000001020304.000005:000 is one day plus 7384 seconds and 5 microseconds, so micros is
    // 93784000005.
    if (tail != 0 || !Digits(text, 0, 8, days)) return std::nullopt;
    v.interval = true;
    v.micros = days * kDay + timeOfDay;
    return v;
  }
  if (text[21] != '+' && text[21] != '-') return std::nullopt;
  uint64_t y, mo, d;
  if (!Digits(text, 0, 4, y) || !Digits(text, 4, 2, mo) || !Digits(text, 6, 2, d))
    return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo)) return std::nullopt;
  const int64_t days = DaysFromCivil(static_cast<int64_t>(y), static_cast<unsigned>(mo),
                                     static_cast<unsigned>(d));
  // Local time minus its offset east of UTC gives UTC.
  const int64_t offset = (text[21] == '+' ? 1 : -1) * static_cast<int64_t>(tail * kMinute);
  // Signed arithmetic lets the result fall below zero and be caught. 19700101010000.000000+060
  // gives 3600000000 - 3600000000 = 0, while the same text with +061 is one minute before the
  // epoch and is refused.
  const int64_t micros = days * static_cast<int64_t>(kDay) + static_cast<int64_t>(timeOfDay) -
                         offset;
  if (micros < 0) return std::nullopt;  // the binary form counts from the epoch
  v.micros = static_cast<uint64_t>(micros);
  return v;
}

std::string FormatDateTime(const DateTimeValue& value) {
  char buf[40];
  const uint64_t us = value.micros % kSecond;
  const uint64_t totalSeconds = value.micros / kSecond;
  const uint64_t ss = totalSeconds % 60, mi = totalSeconds / 60 % 60, hh = totalSeconds / 3600 % 24;
  const uint64_t days = value.micros / kDay;
  // The remainders taken below keep the day count within eight digits and the year within four, so
  // the text stays 25 characters long. A count of 93784000005 gives 00000001020304.000005:000 as
  // an interval and 19700102020304.000005+000 as a point in time.
  if (value.interval) {
    snprintf(buf, sizeof buf, "%08llu%02llu%02llu%02llu.%06llu:000",
             static_cast<unsigned long long>(days % 100000000), static_cast<unsigned long long>(hh),
             static_cast<unsigned long long>(mi), static_cast<unsigned long long>(ss),
             static_cast<unsigned long long>(us));
  } else {
    int64_t y;
    unsigned m, d;
    CivilFromDays(static_cast<int64_t>(days), y, m, d);
    snprintf(buf, sizeof buf, "%04lld%02u%02u%02llu%02llu%02llu.%06llu+000",
             static_cast<long long>(y % 10000), m, d, static_cast<unsigned long long>(hh),
             static_cast<unsigned long long>(mi), static_cast<unsigned long long>(ss),
             static_cast<unsigned long long>(us));
  }
  return buf;
}

}  // namespace cmpibroker
