#include "core/api/qvu_localization_reader.h"

#include <fcntl.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/api/qvu_convert.h"
#include "src/common/sysroot/host_file.h"
#include "src/common/text/widen_bytes.h"
#include "src/common/xmlParser/xmlParser.h"
#include "src/common/xmlParser/xml_bytes.h"
#include "src/common/xmlParser/xml_internal.h"  // the parser's option of guessing native wide files

namespace qvu::localization {

namespace {

using Span = LocalizationTable::Span;

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

template <class Ch>
int WhichName(const Ch* p, size_t n);

// ---- The parser's path ----

bool IsAscii(const wchar_t* text) {
  for (; *text; ++text)
    if (static_cast<unsigned long>(*text) >= 128) return false;
  return true;
}

struct EntryAttributes {
  const wchar_t* id = nullptr;
  const wchar_t* message = nullptr;
  const wchar_t* action = nullptr;
  const wchar_t* detail = nullptr;
};

// The first attribute of each name, as getAttribute answers it, in one pass over the entry's
// attributes instead of one search per name.
EntryAttributes FindEntryAttributes(const xmlparser::XMLNode& entry) {
  EntryAttributes found;
  unsigned seen = 0;
  const int count = entry.nAttribute();
  for (int k = 0; k < count; ++k) {
    const xmlparser::XMLAttribute a = entry.getAttribute(k);
    if (!a.name) continue;
    if (!IsAscii(a.name)) {
      // The parser folds other characters with the locale: leave such names to it.
      return {entry.getAttribute(L"id"), entry.getAttribute(L"message"),
              entry.getAttribute(L"action"), entry.getAttribute(L"detail")};
    }
    const int which = WhichName(a.name, std::wcslen(a.name));
    // A first attribute written without a value still hides later ones of its name.
    if (which < 0 || (seen & (1u << which))) continue;
    seen |= 1u << which;
    const wchar_t** slots[] = {&found.id, &found.message, &found.action, &found.detail};
    *slots[which] = a.value;
  }
  return found;
}

int FillFromTree(const xmlparser::XMLNode& root, const xmlparser::XMLResults& results,
                 LocalizationTable& table) {
  if (results.error != xmlparser::eXMLErrorNone) return static_cast<int>(results.error);
  LocalizationTable read;
  for (int i = 0; i < root.nChildNode(); ++i) {
    const EntryAttributes found = FindEntryAttributes(root.getChildNode(i));
    const uint32_t id = found.id ? QVU_GetULongValueW(found.id, 16) : 0;
    read.AddCopied(id, found.message, found.action, found.detail);
  }
  read.Seal();
  table = std::move(read);
  return 0;
}

// ---- The direct path ----

bool PlainByte(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r'; }

// Length of the leading run of bytes that the parser copies as they are. Sixteen at a time: a
// block with no byte below 0x20 (signed, so also none at or above 0x80) and no 0x7F is plain;
// only the flagged bytes of other blocks are looked at (most are line ends).
size_t PlainRun(const char* text, size_t bytes) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
  for (; i + 16 <= bytes; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    unsigned flagged = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmplt_epi8(block, space), _mm_cmpeq_epi8(block, del))));
    while (flagged) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(flagged));
      if (!PlainByte(static_cast<unsigned char>(text[i + k]))) return i + k;
      flagged &= flagged - 1;
    }
  }
#endif
  while (i < bytes && PlainByte(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// The text of a file that is not all plain bytes, as the parser widens it (the plain run as it
// is, the locale converting from the first other byte on). False where the parser would not read
// one multibyte text: a NUL byte (it ends the parser's text early) or bytes the locale refuses.
bool WidenAsParser(const char* text, size_t length, size_t plain, std::wstring& out) {
  // Without a NUL byte no 32-bit unit is small, so the parser's guess of native wide units says
  // no (the marks of such files are refused before).
  if (std::memchr(text, 0, length)) return false;
  out.resize(length + 1);
  wchar_t* w = out.data();
  qvu::WidenBytes(text, plain, w);
  const std::string rest(text + plain, length - plain);
  const size_t converted = std::mbstowcs(w + plain, rest.c_str(), rest.size() + 1);
  if (converted == static_cast<size_t>(-1) || std::wmemchr(w + plain, 0, converted)) return false;
  out.resize(plain + converted);
  return true;
}

const char* FindChar(const char* p, char c, size_t n) {
  return static_cast<const char*>(std::memchr(p, c, n));
}
const wchar_t* FindChar(const wchar_t* p, wchar_t c, size_t n) { return std::wmemchr(p, c, n); }

// The first position from `from` on that holds the quote, '<' or '&' (where a value ends, or
// where the parser would stop or decode); `end` when none.
size_t FindValueStop(const char* s, size_t from, size_t end, char quote) {
  size_t i = from;
#ifdef __SSE2__
  const __m128i q = _mm_set1_epi8(quote), lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
  for (; i + 16 <= end; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, q), _mm_cmpeq_epi8(block, lt)), _mm_cmpeq_epi8(block, amp))));
    if (hits) return i + static_cast<size_t>(__builtin_ctz(hits));
  }
#endif
  for (; i < end; ++i)
    if (s[i] == quote || s[i] == '<' || s[i] == '&') return i;
  return end;
}

size_t FindValueStop(const wchar_t* s, size_t from, size_t end, wchar_t quote) {
  for (size_t i = from; i < end; ++i)
    if (s[i] == quote || s[i] == L'<' || s[i] == L'&') return i;
  return end;
}

// The texts of an entry as written; its id is read once the whole file has been accepted, since
// reading one may log.
struct RawEntry {
  bool hasId = false;
  Span id, message, action, detail;
};

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

template <class Ch>
wchar_t Unit(Ch c) {
  if constexpr (sizeof(Ch) == 1) return static_cast<wchar_t>(static_cast<unsigned char>(c));
  else return c;
}

// For a lowercase letter, c | 0x20 equals it exactly when c is that letter in either case.
template <class Ch>
bool LowerIs(const Ch* p, const char* lower, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if ((Unit(p[i]) | 0x20) != static_cast<wchar_t>(lower[i])) return false;
  return true;
}

// Which of the names the table reads (0 id, 1 message, 2 action, 3 detail; -1 another), in any
// letter case as the parser matches ASCII names.
template <class Ch>
int WhichName(const Ch* p, size_t n) {
  switch (n) {
    case 2: return LowerIs(p, "id", 2) ? 0 : -1;
    case 7: return LowerIs(p, "message", 7) ? 1 : -1;
    case 6: return LowerIs(p, "action", 6) ? 2 : LowerIs(p, "detail", 6) ? 3 : -1;
    default: return -1;
  }
}

// Characters of names (as far as the direct reader takes them) and the parser's white space.
struct CharClasses {
  static constexpr unsigned char kName = 1, kSpace = 2;
  unsigned char table[256] = {};
  constexpr CharClasses() {
    for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 32] = kName;
    for (int c = '0'; c <= '9'; ++c) table[c] = kName;
    for (char c : {'_', '-', '.', ':'}) table[static_cast<int>(c)] = kName;
    for (char c : {' ', '\t', '\n', '\r'}) table[static_cast<int>(c)] = kSpace;
  }
  template <class Ch>
  bool Is(Ch c, unsigned char cls) const {
    const auto u = static_cast<std::make_unsigned_t<Ch>>(c);
    if constexpr (sizeof(Ch) > 1)
      if (u >= 256) return false;
    return table[u] & cls;
  }
};
constexpr CharClasses kClasses;

// The plain form, over the file's text: "<?xml" and quoted attributes up to "?>" (optional), then
// "<localization>", elements "<name" with quoted attributes closed by "/>", "</localization>",
// white space between them only. Each step stops where the parser's tokens could differ.
template <class Ch>
class PlainReader {
 public:
  // Reads from `start` on; decoded values go to `decoded`, which follows `decodedBase`
  // characters of the wide buffer.
  PlainReader(const Ch* text, size_t length, size_t start, std::wstring& decoded, size_t decodedBase)
      : s_(text), n_(length), pos_(start), decoded_(decoded), decodedBase_(decodedBase) {}

  bool Read(std::vector<RawEntry>& entries) {
    if (Literal("<?xml", 5)) {
      // "<?xml?>" would close itself and "<?xmlfoo" is another name.
      if (pos_ == n_ || !IsSpace(Unit(s_[pos_]))) return false;
      for (;;) {
        SkipSpace();
        if (Literal("?>", 2)) break;
        Span name, value;
        if (!Attribute(name, value)) return false;
      }
      SkipSpace();
    }
    if (!Literal("<localization>", 14)) return false;
    for (;;) {
      SkipSpace();
      if (Literal("</localization>", 15)) break;
      RawEntry entry;
      if (!ShippedEntry(entry)) {
        entry = RawEntry();
        if (!Entry(entry)) return false;
      }
      entries.push_back(entry);
    }
    SkipSpace();
    return pos_ == n_;
  }

 private:
  static constexpr bool kWide = sizeof(Ch) != 1;

  bool Literal(const char* word, size_t length) {
    if (n_ - pos_ < length) return false;
    for (size_t i = 0; i < length; ++i)
      if (Unit(s_[pos_ + i]) != static_cast<wchar_t>(word[i])) return false;
    pos_ += length;
    return true;
  }

  void SkipSpace() {
    while (pos_ < n_ && kClasses.Is(s_[pos_], CharClasses::kSpace)) ++pos_;
  }

  size_t Name() {
    const size_t start = pos_;
    while (pos_ < n_ && kClasses.Is(s_[pos_], CharClasses::kName)) ++pos_;
    return pos_ - start;
  }

  // name="value" or name='value'; a value holds no '<' (the parser's quoted token stops there).
  bool Attribute(Span& name, Span& value) {
    name.offset = static_cast<uint32_t>(pos_);
    name.length = static_cast<uint32_t>(Name());
    if (!name.length || pos_ + 1 >= n_ || s_[pos_] != '=') return false;
    const Ch quote = s_[pos_ + 1];
    if (quote != '"' && quote != '\'') return false;
    const size_t start = pos_ + 2;
    const size_t stop = FindValueStop(s_, start, n_, quote);
    if (stop == n_ || s_[stop] == '<') return false;
    if (s_[stop] == quote) {  // the usual value: no reference, kept where it is in the text
      pos_ = stop + 1;
      value = {static_cast<uint32_t>(start), static_cast<uint32_t>(stop - start), kWide};
      return true;
    }
    const Ch* close = FindChar(s_ + stop, quote, n_ - stop);
    if (!close) return false;
    const size_t end = static_cast<size_t>(close - s_);
    if (FindChar(s_ + stop, Ch('<'), end - stop)) return false;
    pos_ = end + 1;
    return Decode(start, end, value);
  }

  // A value with references, decoded into the wide buffer by the parser's own reference rules.
  bool Decode(size_t start, size_t end, Span& value) {
    std::wstring wide(end - start, L'\0');
    for (size_t k = 0; k < wide.size(); ++k) wide[k] = Unit(s_[start + k]);
    const size_t first = decoded_.size();
    for (size_t i = 0; i < wide.size();) {
      if (wide[i] != L'&') {
        decoded_.push_back(wide[i++]);
        continue;
      }
      wchar_t c = 0;
      const int used = xmlparser::decodeReference(wide.data() + i, static_cast<int>(wide.size() - i), &c);
      if (used <= 0) return false;
      decoded_.push_back(c);
      i += static_cast<size_t>(used);
    }
    value = {static_cast<uint32_t>(decodedBase_ + first), static_cast<uint32_t>(decoded_.size() - first), true};
    return true;
  }

  // The line of the shipped files, <entry id="" message="" action="" detail=""/> with values
  // without references, matched at once: one case of what Entry reads. False, the position left
  // where it was, for any other text.
  bool ShippedEntry(RawEntry& entry) {
    if constexpr (kWide) {
      return false;
    } else {
      static constexpr std::string_view kParts[] = {"<entry id=\"", "\" message=\"", "\" action=\"",
                                                    "\" detail=\""};
      Span* slots[] = {&entry.id, &entry.message, &entry.action, &entry.detail};
      size_t at = pos_;
      for (int k = 0; k < 4; ++k) {
        const std::string_view part = kParts[k];
        if (n_ - at < part.size() || std::memcmp(s_ + at, part.data(), part.size()) != 0) return false;
        at += part.size();
        const size_t stop = FindValueStop(s_, at, n_, '"');
        if (stop == n_ || s_[stop] != '"') return false;
        *slots[k] = {static_cast<uint32_t>(at), static_cast<uint32_t>(stop - at), false};
        at = stop;
      }
      if (n_ - at < 3 || std::memcmp(s_ + at, "\"/>", 3) != 0) return false;
      pos_ = at + 3;
      entry.hasId = true;
      return true;
    }
  }

  bool Entry(RawEntry& entry) {
    if (!Literal("<", 1)) return false;
    // The element's name ends the parser's word only at white space or "/>".
    if (!Name()) return false;
    if (Literal("/>", 2)) return true;
    if (pos_ == n_ || !IsSpace(Unit(s_[pos_]))) return false;
    unsigned seen = 0;
    for (;;) {
      SkipSpace();
      if (Literal("/>", 2)) return true;
      Span name, value;
      if (!Attribute(name, value)) return false;
      const int which = WhichName(s_ + name.offset, name.length);
      if (which < 0 || (seen & (1u << which))) continue;
      seen |= 1u << which;
      Span* slots[] = {&entry.id, &entry.message, &entry.action, &entry.detail};
      *slots[which] = value;
      if (which == 0) entry.hasId = true;
    }
  }

  const Ch* s_;
  size_t n_;
  size_t pos_;
  std::wstring& decoded_;
  size_t decodedBase_;
};

// The id as QVU_GetULongValueW reads it in base 16, without its cost for up to eight hex digits
// after an optional "0x" (all ones is its overflow mark, which it logs: left to it).
template <class Ch>
uint32_t ReadId(const Ch* p, size_t n) {
  const size_t start = (n > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ? 2 : 0;
  if (n > start && n - start <= 8) {
    uint32_t value = 0;
    size_t i = start;
    for (; i < n; ++i) {
      const int v = HexDigit(Unit(p[i]));
      if (v < 0) break;
      value = value * 16 + static_cast<uint32_t>(v);
    }
    if (i == n && value != UINT32_MAX) return value;
  }
  std::wstring text(n, L'\0');
  for (size_t i = 0; i < n; ++i) text[i] = Unit(p[i]);
  return QVU_GetULongValueW(text.c_str(), 16);
}

uint32_t ReadId(LocalizationTable& table, Span span) {
  if (span.wide) return ReadId(table.Wide().data() + span.offset, span.length);
  return ReadId(table.Narrow().data() + span.offset, span.length);
}

// The direct reading; `owned`, when given, holds the bytes and is taken over on success.
bool ReadPlain(const char* bytes, size_t size, std::string* owned, LocalizationTable& table) {
  // Offsets are 32-bit; a file past the parser's size limit is the parser's to refuse anyway.
  if (size == 0 || size > 0x3FFFFFF0) return false;
  if (!xmlparser::guessWideCharChars) return false;  // the parser then reads every file as wide
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  const size_t skip = (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) ? 3 : 0;
  const size_t plain = PlainRun(bytes + skip, size - skip);
  LocalizationTable read;
  std::vector<RawEntry> entries;
  entries.reserve(size / 64);  // about one entry per line of the shipped files
  std::wstring decoded;
  if (skip + plain == size) {
    // The usual file: its bytes are its characters, and the table keeps them.
    if (!PlainReader<char>(bytes, size, skip, decoded, 0).Read(entries)) return false;
    if (owned) read.Narrow().swap(*owned);
    else read.Narrow().assign(bytes, size);
    read.Wide() = std::move(decoded);
  } else {
    if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) return false;
    std::wstring& wide = read.Wide();
    if (!WidenAsParser(bytes + skip, size - skip, plain, wide)) return false;
    // Decoded values follow the text in the wide buffer.
    if (!PlainReader<wchar_t>(wide.data(), wide.size(), 0, decoded, wide.size()).Read(entries))
      return false;
    wide += decoded;
  }
  read.Reserve(entries.size());
  for (const RawEntry& e : entries)
    read.Add(e.hasId ? ReadId(read, e.id) : 0, e.message, e.action, e.detail);
  read.Seal();
  table = std::move(read);
  return true;
}

}  // namespace

bool ReadPlainDocument(const char* bytes, size_t size, LocalizationTable& table) {
  return ReadPlain(bytes, size, nullptr, table);
}

int ReadParsedDocument(const char* bytes, size_t size, LocalizationTable& table) {
  xmlparser::XMLResults results{};
  const xmlparser::XMLNode root = xmlparser::parseDocumentBytes(bytes, size, L"localization", &results);
  return FillFromTree(root, results, table);
}

int ReadDocument(const char* bytes, size_t size, LocalizationTable& table) {
  if (ReadPlainDocument(bytes, size, table)) return 0;
  return ReadParsedDocument(bytes, size, table);
}

namespace {

// The bytes of a regular file; false for anything else, an empty file or a failed read.
bool ReadRegularFile(const std::string& path, std::string& bytes) {
  return qvu::ReadHostFile(path, bytes, nullptr, 0x3FFFFFF0) && !bytes.empty();
}

}  // namespace

int ReadFile(const std::wstring& path, LocalizationTable& table) {
  std::string bytes;
  if (ReadRegularFile(QVU_ConvertToString(path), bytes)) {
    if (ReadPlain(bytes.data(), bytes.size(), &bytes, table)) return 0;
    return ReadParsedDocument(bytes.data(), bytes.size(), table);
  }
  // Missing, empty, unreadable or not a regular file: the parser's own reading answers.
  xmlparser::XMLResults results{};
  const xmlparser::XMLNode root = xmlparser::XMLNode::parseFile(path.c_str(), L"localization", &results);
  return FillFromTree(root, results, table);
}

}  // namespace qvu::localization
