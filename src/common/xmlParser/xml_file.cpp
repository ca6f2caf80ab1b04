// Files: reading a document in any supported encoding, writing one, and the diagnostic helper.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "src/common/xmlParser/xml_bytes.h"
#include "src/common/text/widen_bytes.h"
#include "src/common/xmlParser/xml_internal.h"

namespace xmlparser {

namespace {

uint32_t unitAt(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// Whether a file's bytes look like native wide characters. Units are compared unsigned:
// signed, UTF-8 text with many non-ASCII bytes read as negative units and looked wide.
bool myIsTextWideChar(const void* buffer, int length) {
  if (length < 4 || (length & 1)) return false;
  const auto* b = static_cast<const unsigned char*>(buffer);
  const unsigned mark = b[0] | (b[1] << 8);
  if (mark == 0xFFFE || mark == 0xFEFF) return true;
  const int units = std::min(256, length / 4);
  int small = 0;
  for (int i = 0; i < units; i++) {
    const uint32_t u = unitAt(b + 4 * i);
    if (u == 0) return true;
    if (u <= 255) small++;
  }
  return small * 2 > units;
}

namespace {

bool plainByte(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r'; }

// Length of the leading run of plain bytes: eight at a time while a word has none at or above
// 0x7F and none below 0x20 (the tests may answer yes wrongly, never no; such words go byte by byte).
size_t plainRun(const char* text, size_t bytes) {
  constexpr uint64_t ones = 0x0101010101010101ULL, highs = ones * 0x80, dels = ones * 0x7F;
  size_t i = 0;
  while (i + 8 <= bytes) {
    uint64_t w;
    std::memcpy(&w, text + i, 8);
    const uint64_t d = w ^ dels;
    if (((w & highs) | ((w - ones * 0x20) & ~w & highs) | ((d - ones) & ~d & highs)) == 0) {
      i += 8;
      continue;
    }
    for (const size_t end = i + 8; i < end; ++i)
      if (!plainByte(static_cast<unsigned char>(text[i]))) return i;
  }
  while (i < bytes && plainByte(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

}  // namespace

XMLSTR myMultiByteToWideChar(const char* text) {
  // One pass: a multibyte text never has more characters than bytes.
  const size_t bytes = std::strlen(text);
  auto* out = static_cast<XMLSTR>(std::malloc((bytes + 1) * sizeof(XMLCHAR)));
  // Printable ASCII and line ends stand for themselves in every locale the C library accepts, so
  // the leading run of them is copied; the locale converts from the first other byte on, which
  // comes in the initial shift state.
  const size_t plain = plainRun(text, bytes);
  qvu::WidenBytes(text, plain, out);
  const size_t n = std::mbstowcs(out + plain, text + plain, bytes - plain + 1);
  if (n == static_cast<size_t>(-1)) {
    std::free(out);
    return nullptr;
  }
  out[plain + n] = 0;
  return out;
}

char* myWideCharToMultiByte(XMLCSTR text) {
  if (!text) return nullptr;
  const size_t n = std::wcstombs(nullptr, text, 0);
  if (n == static_cast<size_t>(-1)) return nullptr;
  auto* out = static_cast<char*>(std::malloc(n + 1));
  std::wcstombs(out, text, n + 1);
  return out;
}

namespace {

// Narrow form of a wide file name under the process locale; empty on failure.
std::string narrowName(XMLCSTR name) {
  char* narrow = myWideCharToMultiByte(name);
  std::string out = narrow ? narrow : "";
  std::free(narrow);
  return out;
}

}  // namespace

FILE* xfopen(XMLCSTR fileName, XMLCSTR mode) {
  const std::string name = narrowName(fileName);
  if (name.empty()) return nullptr;
  return std::fopen(name.c_str(), (mode && mode[0] == L'r') ? "rb" : "wb");
}

namespace {

// Parses a file's bytes held in `buf` (8 zero bytes of room after them) and frees it.
XMLNode parseOwnedBytes(unsigned char* buf, int length, XMLCSTR tag, XMLResults* results) {
  XMLSTR converted = nullptr;
  const bool wide = guessWideCharChars ? myIsTextWideChar(buf, length) : true;
  XMLCSTR text;
  if (wide) {
    int skip = 0;
    if (length >= 2 && ((buf[0] == 0xEF && buf[1] == 0xFF) || (buf[0] == 0xFF && buf[1] == 0xFE)))
      skip = 2;
    else if (!guessWideCharChars && length >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF)
      skip = 3;
    // Move the units to the aligned start; the zeroed tail keeps a wide NUL after them.
    std::memmove(buf, buf + skip, static_cast<size_t>(length - skip));
    std::memset(buf + length - skip, 0, static_cast<size_t>(skip) + 8);
    text = reinterpret_cast<XMLCSTR>(buf);
  } else {
    const int skip = (length >= 3 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF) ? 3 : 0;
    converted = myMultiByteToWideChar(reinterpret_cast<const char*>(buf + skip));
    if (!converted) {
      std::free(buf);
      results->error = eXMLErrorCharConversion;
      return XMLNode();
    }
    text = converted;
  }
  XMLNode result = XMLNode::parseString(text, tag, results);
  std::free(converted);
  std::free(buf);
  return result;
}

}  // namespace

XMLNode XMLNode::parseFile(XMLCSTR fileName, XMLCSTR tag, XMLResults* results) {
  XMLResults local{};
  if (!results) results = &local;
  results->line = 0;
  results->column = 0;
  FILE* f = xfopen(fileName, L"rb");
  if (!f) {
    results->error = eXMLErrorFileNotFound;
    return XMLNode();
  }
  // Sizes that do not fit the parser's int positions (or that a directory reports) are refused.
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size < 0 || size > 0x3FFFFFF0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    results->error = eXMLErrorFileNotFound;
    return XMLNode();
  }
  if (size == 0) {
    std::fclose(f);
    results->error = eXMLErrorNoXMLData;
    return XMLNode();
  }
  // Room for the content, a wide NUL and the realignment below.
  auto* buf = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(size) + 8, 1));
  const size_t got = std::fread(buf, 1, static_cast<size_t>(size), f);
  std::fclose(f);
  return parseOwnedBytes(buf, static_cast<int>(got), tag, results);
}

XMLNode parseDocumentBytes(const void* bytes, size_t size, XMLCSTR tag, XMLResults* results) {
  XMLResults local{};
  if (!results) results = &local;
  results->line = 0;
  results->column = 0;
  if (size > 0x3FFFFFF0) {
    results->error = eXMLErrorFileNotFound;
    return XMLNode();
  }
  if (size == 0) {
    results->error = eXMLErrorNoXMLData;
    return XMLNode();
  }
  auto* buf = static_cast<unsigned char*>(std::calloc(size + 8, 1));
  std::memcpy(buf, bytes, size);
  return parseOwnedBytes(buf, static_cast<int>(size), tag, results);
}

XMLNode XMLNode::openFileHelper(XMLCSTR fileName, XMLCSTR tag) {
  XMLResults results{};
  XMLNode node = parseFile(fileName, tag, &results);
  if (results.error == eXMLErrorNone) return node;
  const bool firstTag = results.error == eXMLErrorFirstTagNotFound;
  std::printf("XML Parsing error inside file '%ls'.\n%ls\nAt line %i, column %i.\n%s%ls%s",
              fileName ? fileName : L"", getError(results.error), results.line, results.column,
              firstTag ? "First Tag should be '" : "", firstTag && tag ? tag : L"",
              firstTag ? "'.\n" : "");
  return XMLNode();
}

namespace {

bool writeUnits(int fd, XMLCSTR text, size_t count) {
  // 32-bit little-endian units, converted in blocks.
  unsigned char block[4096];
  size_t done = 0;
  while (done < count) {
    const size_t n = std::min(count - done, sizeof block / 4);
    for (size_t i = 0; i < n; i++) {
      const uint32_t u = static_cast<uint32_t>(text[done + i]);
      block[4 * i] = u & 0xFF;
      block[4 * i + 1] = (u >> 8) & 0xFF;
      block[4 * i + 2] = (u >> 16) & 0xFF;
      block[4 * i + 3] = u >> 24;
    }
    size_t off = 0;
    while (off < 4 * n) {
      const ssize_t w = ::write(fd, block + off, 4 * n - off);
      if (w <= 0) return false;
      off += static_cast<size_t>(w);
    }
    done += n;
  }
  return true;
}

std::atomic<unsigned> tempCounter{0};

}  // namespace

XMLError XMLNode::writeToFile(XMLCSTR fileName, const char*, char format) const {
  if (!d) return eXMLErrorNone;
  const std::string target = narrowName(fileName);
  if (target.empty()) return eXMLErrorCannotOpenFileForWriting;
  // Written beside the target and renamed over it, so a failed write never leaves half a file.
  const std::string temp = target + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(tempCounter++);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return eXMLErrorCannotOpenFileForWriting;

  static constexpr XMLCHAR kHeader[] = L"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";
  const bool declared = d->isDeclaration || (!d->name && d->childCount &&
                                             XMLNodeAccess::data(d->children[0])->isDeclaration);
  const unsigned char mark[2] = {0xFF, 0xFE};
  int size = 0;
  XMLSTR text = createXMLString(format, &size);
  bool ok = ::write(fd, mark, 2) == 2;
  if (ok && !declared) ok = writeUnits(fd, kHeader, 40);
  if (ok) ok = writeUnits(fd, text, static_cast<size_t>(size));
  std::free(text);
  if (ok) ok = ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return eXMLErrorCannotWriteIntoFile;
  }
  return eXMLErrorNone;
}

}  // namespace xmlparser
