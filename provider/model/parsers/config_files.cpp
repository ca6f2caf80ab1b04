/*
 * Reads and edits key/value text files, and reads one-line attribute files and numbers. Lookups by
 * path go through the kept file snapshot and take the first line that names the key. The two
 * editing functions read the file afresh instead, build the whole new text in memory and hand it
 * to the atomic replacement. Both need an existing file and never create one.
 */
#include "provider/model/parsers/config_files.h"
#include "src/common/sysroot/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "provider/model/parsers/file_snapshot.h"
#include "src/common/sysroot/replace_file.h"
#include "provider/model/parsers/sg3_output.h"

namespace hxmodel {
namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Per byte, as the lower-casing comparison of whole strings; no copies: it runs once a line.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& content) { return qvu::ReadHostFile(path, content); }

bool ReplaceFileAtomically(const std::string& path, const std::string& content) {
  return qvu::ReplaceFile(path, content) == 0;
}

// Empty lines in between are kept, while a final line break adds none: "a\n\nb\n" gives "a", ""
// and "b". A '\r' stays on its line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Comment lines and lines without the separator are passed over. With '=' as separator, "Mtu =
// 9000 # jumbo" gives the key "Mtu" and the value "9000": both end at the first blank, so a value
// with inner spaces yields only its first word.
int FindKeyValue(const std::string& content, const char* key, char* out, unsigned size,
                 const char* separator) {
  if (!key || !out || !separator || !*separator) return -1;
  const std::string_view wanted(key);
  // Pieces as a line reader with a 1023-byte buffer hands them out: a longer line comes in parts.
  char piece[1023];
  for (size_t at = 0; at < content.size();) {
    const size_t room = std::min(content.size() - at, sizeof piece - 1);
    const void* nl = std::memchr(content.data() + at, '\n', room);
    // The line break counts into n, so the next piece starts right after it; n is at most 1022,
    // which leaves room for the terminator.
    const size_t n = nl ? static_cast<size_t>(static_cast<const char*>(nl) - (content.data() + at)) + 1 : room;
    std::memcpy(piece, content.data() + at, n);
    piece[n] = '\0';
    at += n;
    const char* p = piece;
    while (*p && IsBlank(*p)) ++p;
    if (!*p || *p == '#') continue;
    const char* sep = std::strchr(p, separator[0]);
    if (!sep) continue;
    const char* keyEnd = p;
    while (keyEnd < sep && !IsBlank(*keyEnd)) ++keyEnd;
    if (!EqualNoCase(std::string_view(p, static_cast<size_t>(keyEnd - p)), wanted)) continue;
    const char* v = sep + 1;
    while (*v && IsBlank(*v)) ++v;
    const char* vEnd = v;
    while (*vEnd && !IsBlank(*vEnd) && *vEnd != '#') ++vEnd;
    if (size > 0) {
      const size_t copied = std::min<size_t>(static_cast<size_t>(vEnd - v), size - 1);
      std::memcpy(out, v, copied);
      out[copied] = '\0';
    }
    return 1;
  }
  return 0;
}

int ReadKeyValue(const char* path, const char* key, char* out, unsigned size, const char* separator) {
  if (!path || !key || !out || !separator || !*separator) return -1;
  const auto content = ReadFileSnapshot(path);
  if (!content) return -2;
  return FindKeyValue(*content, key, out, size, separator);
}

// Answers 0 when written, 6 when no line was replaced or appended, and 1 for a bad argument or a
// failed read or write. Only the first line that qualifies changes; later ones are copied as they
// are.
unsigned WriteKeyValue(const char* path, const std::string& key, const std::string& value,
                       const char* separator, bool spaced, bool appendIfMissing) {
  struct stat st {};
  std::string content;
  if (!path || !separator || !*separator || stat(path, &st) != 0 || !ReadWholeFile(path, content))
    return 1;
  const auto lines = SplitLines(content);
  const std::string newLine = key + (spaced ? " = " : "=") + value + "\n";
  std::string text;
  bool replaced = false;
  size_t offset = 0;  // where the current line starts in the file
  for (const auto& line : lines) {
    offset += line.size() + 1;
    if (replaced) {
      text += line + "\n";
      continue;
    }
    size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    const bool commented = p < line.size() && line[p] == '#';
    while (p < line.size() && (IsBlank(line[p]) || line[p] == '#')) ++p;
    const std::string rest = line.substr(p);
    const size_t sep = rest.rfind(separator[0]);
    bool carry = rest.empty() || sep == std::string::npos || key.empty() ||
                 !EqualNoCase(TrimSpaces(rest.substr(0, sep)), key);
    // A commented entry is only revived when no later line names the key.
    if (!carry && commented && offset <= content.size() &&
        content.find(key, offset) != std::string::npos)
      carry = true;
    if (carry) {
      text += line + "\n";
      continue;
    }
    // With key "MTU", value "1500" and `spaced`, "#MTU = 9000" becomes "MTU = 1500" with the old
    // comment kept below it; an active line is replaced whole, a trailing remark included.
    text += newLine;
    if (commented) text += line + "\n";
    replaced = true;
  }
  if (!replaced && appendIfMissing && !key.empty()) {
    text += newLine;
    replaced = true;
  }
  if (!replaced) return 6;
  if (!text.empty() && !ReplaceFileAtomically(path, text)) return 1;
  return 0;
}

// The entry goes before the first blank line after the line that contains `section`: for "[a]",
// the lines "[a]", "x = 1", "" gain the new entry after "x = 1". Without such a blank line nothing
// is written and the call fails.
bool InsertKeyValue(const char* path, const char* section, const std::string& key,
                    const std::string& value) {
  struct stat st {};
  std::string content;
  if (!path || !section || key.empty() || value.empty() || stat(path, &st) != 0 ||
      access(path, R_OK | W_OK) != 0 || !ReadWholeFile(path, content))
    return true;
  std::string text;
  bool inSection = false, inserted = false;
  for (const auto& line : SplitLines(content)) {
    if (inSection && !inserted && line.find_first_not_of(" \t\r\v\f") == std::string::npos) {
      text += key + " = " + value + "\n";
      inserted = true;
    }
    if (!inSection && line.find(section) != std::string::npos) inSection = true;
    text += line + "\n";
  }
  if (!inserted) return true;
  return !ReplaceFileAtomically(path, text);
}

// False leaves the buffer alone, an empty file included; a blank first line is true with an empty
// text.
bool ReadFirstLine(const std::string& path, char* buffer, unsigned size) {
  if (!buffer || size == 0) return false;
  std::string content;
  if (!qvu::ReadHostFile(path, content) || content.empty()) return false;
  std::snprintf(buffer, size, "%s", content.substr(0, content.find('\n')).c_str());
  size_t n = std::strlen(buffer);
  while (n > 0 && std::strchr(" \t\n\r\v\f", buffer[n - 1])) buffer[--n] = '\0';
  return true;
}

bool ParseUnsigned(const char* text, unsigned long long& value) {
  if (!text) return false;
  const char* p = text;
  while (*p && IsBlank(*p)) ++p;
  // strtoull would accept a minus sign and wrap, turning "-1" into the largest value.
  if (*p == '-' || !*p) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(p, &end, 0);
  if (end == p) return false;
  value = v;
  // "12abc" sets 12 and answers false; a number too large sets the maximum and also answers false.
  // Base 0 above reads "0x10" as 16 and "010" as 8.
  return *end == '\0' && errno == 0;
}

}  // namespace hxmodel
