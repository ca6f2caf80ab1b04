/*
 * Picks single values out of captured tool output. Each reader takes the first line that holds its
 * label in any case, checks that the label stands where it is expected, and only then converts the
 * text behind it. The caller's variable is written only on success, so a false result leaves it as
 * it was.
 */
#include "provider/model/parsers/sg3_output.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace hxmodel {
namespace {

std::string Lower(std::string s) {
  // The lambda takes an unsigned char because tolower is undefined for negative values, which a
  // plain char above 127 may have.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// First line of the output that holds `part`, without its line break.
bool FirstLineWith(const std::string& output, const std::string& part, std::string& line) {
  std::istringstream in(output);
  std::string l;
  while (std::getline(in, l)) {
    if (ContainsNoCase(l, part)) {
      while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
      line = l;
      return true;
    }
  }
  return false;
}

// Split at single spaces, empty fields kept (as `cut -d' '` numbers them).
std::vector<std::string> SplitSpaces(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t sp = line.find(' ', start);
    fields.push_back(line.substr(start, sp == std::string::npos ? std::string::npos : sp - start));
    if (sp == std::string::npos) break;
    start = sp + 1;
  }
  return fields;
}

bool IsAcceptedDeviceType(long code) { return (code >= 0 && code <= 9) || (code >= 12 && code <= 17); }

}  // namespace

// Only blanks are cut; tabs and line ends stay.
std::string TrimSpaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
  return Lower(text).find(Lower(part)) != std::string::npos;
}

bool ParseReadCapacity(const std::string& output, uint64_t& mebibytes) {
  std::string line;
  if (!FirstLineWith(output, "Device size", line)) return false;
  const auto fields = SplitSpaces(line);
  std::string joined;
  // Fields are counted from 1, and the three leading blanks make the first three empty. "   Device
  // size: 1073741824 bytes, 1024.0 MiB, 1.07 GB" is cut down to "Device size: 1073741824 bytes,
  // 1024.0". Stopping at field 8 makes the last comma the one before the MiB figure, not the GB
  // one.
  for (size_t f = 4; f <= 8 && f <= fields.size(); ++f) {
    if (f > 4) joined += ' ';
    joined += fields[f - 1];
  }
  // A line with another indentation shifts the fields and is refused here.
  if (!StartsWithNoCase(joined, "Device size")) return false;
  const size_t comma = joined.rfind(',');
  if (comma == std::string::npos) return false;
  const std::string number = TrimSpaces(joined.substr(comma + 1));
  // strtoull would accept a sign and wrap a negative number, so the text must start with a digit.
  if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0]))) return false;
  // Conversion stops at the decimal point, so "1024.0" gives 1024.
  mebibytes = std::strtoull(number.c_str(), nullptr, 10);
  return true;
}

// The second label is tried only when no line holds the first; a line that is found but malformed
// ends the search with false.
bool ParseDeviceType(const std::string& output, unsigned& type) {
  // sg3_utils up to 1.42 labels the peripheral device type "Device_type", later releases "PDT";
  // both print it as the fifth field of the same line.
  for (const char* label : {"Device_type", "PDT="}) {
    std::string line;
    if (!FirstLineWith(output, label, line)) continue;
    const auto fields = SplitSpaces(line);
    // In "  PQual=0  Device_type=0" the leading and double blanks give empty fields, which puts
    // the type at index 4.
    if (fields.size() < 5 || !StartsWithNoCase(fields[4], label)) return false;
    const std::string& field = fields[4];
    // Without "=" rfind gives npos, and adding 1 wraps to 0; the whole field is then taken and
    // fails the digit test.
    const std::string number = field.substr(field.rfind('=') + 1);
    if (number.empty() || !std::isdigit(static_cast<unsigned char>(number[0]))) return false;
    char* end = nullptr;
    const long code = std::strtol(number.c_str(), &end, 10);
    if (*end != '\0' || !IsAcceptedDeviceType(code)) return false;
    type = static_cast<unsigned>(code);
    return true;
  }
  return false;
}

bool ParseInquiryField(const std::string& output, const char* label, std::string& value) {
  std::string line;
  // The null test must come first, as `label` is turned into a std::string for the call.
  if (!label || !FirstLineWith(output, label, line)) return false;
  line = TrimSpaces(line);
  if (!StartsWithNoCase(line, label)) return false;
  const size_t colon = line.rfind(':');
  if (colon == std::string::npos) return false;
  // An empty text after the colon still counts as found.
  value = TrimSpaces(line.substr(colon + 1));
  return true;
}

}  // namespace hxmodel
