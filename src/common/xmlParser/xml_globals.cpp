// Options, tables, error texts and the small free functions of the namespace.
#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "src/common/xmlParser/xml_internal.h"

namespace xmlparser {

XMLCharEncoding characterEncoding = eEncodingLocale;
// When zero, file bytes are taken as wide characters without looking at them.
char guessWideCharChars = 1;
char dropWhiteSpace = 1;
char removeCommentsInMiddleOfText = 1;

const XMLCSTR kDocTypeEnd = L"]>";
const XMLCSTR kCDataOpen = L"<![CDATA[";
const XMLCSTR kCDataClose = L"]]>";

// Row order is fixed by kClearDocType (1) and kClearComment (2), which index this table. Each
// length must equal the character count of its opener.
const ClearTag kClearTags[] = {
    {L"<![CDATA[", 9, L"]]>"},
    {L"<!DOCTYPE", 9, L">"},
    {L"<!--", 4, L"-->"},
    {L"<PRE>", 5, L"</PRE>"},
    {nullptr, 0, nullptr},
};

// Lengths include the ampersand and semicolon. The texts must stay lower case, since
// decodeReference lowers only the input: &AMP; matches the first row.
const Entity kEntities[] = {
    {L"&amp;", 5, L'&'},  {L"&lt;", 4, L'<'},    {L"&gt;", 4, L'>'},
    {L"&quot;", 6, L'"'}, {L"&apos;", 6, L'\''}, {nullptr, 0, 0},
};

XMLNode XMLNode::emptyXMLNode;
XMLClear XMLNode::emptyXMLClear = {nullptr, nullptr, nullptr};
XMLAttribute XMLNode::emptyXMLAttribute = {nullptr, nullptr};

// ASCII is folded without the locale; other characters follow towlower and so the current locale.
XMLCHAR foldCase(XMLCHAR c) {
  if (c < 128) return asciiLower(c);
  if (c > 0x10FFFF) return c;  // wide files may carry any 32-bit unit
  return static_cast<XMLCHAR>(std::towlower(static_cast<wint_t>(c)));
}

bool namesEqual(XMLCSTR a, XMLCSTR b) {
  if (!a || !b) return false;
  for (;; ++a, ++b) {
    if (*a != *b && foldCase(*a) != foldCase(*b)) return false;
    // Both strings end here, since the characters just compared equal. "abc" and "ABCD" already
    // differ at index 3, the terminator against D.
    if (!*a) return true;
  }
}

namespace {
// Indexed by the XMLError value, so the order must follow that enum; an unknown entity, error 12,
// is the entry at index 12.
constexpr XMLCSTR kErrorTexts[] = {
    L"No error",
    L"Warning: Unmatched end tag",
    L"Warning: No XML tag found",
    L"Error: No XML data",
    L"Error: Missing start tag name",
    L"Error: Missing end tag name",
    L"Error: Unmatched end tag",
    L"Error: Unmatched clear tag end",
    L"Error: Unexpected token found",
    L"Error: No elements found",
    L"Error: File not found",
    L"Error: First Tag not found",
    L"Error: Unknown character entity",
    L"Error: Character code above 255 is forbidden in MultiByte char mode.",
    L"Error: unable to convert between WideChar and MultiByte chars",
    L"Error: unable to open file for writing",
    L"Error: cannot write into file",
    L"Warning: Base64-string length is not a multiple of 4",
    L"Error: Base64-string contains an illegal character",
    L"Warning: Base64-string is truncated",
    L"Error: Base64 decode output buffer is too small",
};
}  // namespace

XMLCSTR XMLNode::getError(XMLError error) {
  const int code = static_cast<int>(error);
  if (code < 0 || code >= static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0])) return L"Unknown";
  return kErrorTexts[code];
}

XMLCSTR XMLNode::getVersion() { return L"v2.43"; }

// eEncodingUnknown leaves the current encoding alone, but the other three options are overwritten
// on every call.
char XMLNode::setGlobalOptions(XMLCharEncoding encoding, char guessWide, char dropWhite,
                               char removeComments) {
  guessWideCharChars = guessWide;
  dropWhiteSpace = dropWhite;
  removeCommentsInMiddleOfText = removeComments;
  if (encoding != eEncodingUnknown) characterEncoding = encoding;
  return 0;
}

XMLCharEncoding XMLNode::guessCharEncoding(void*, int, char) { return eEncodingUnknown; }

// A negative length copies up to the terminator. Otherwise exactly length characters are read, so
// text must hold that many. The caller owns the copy and frees it with freeXMLString.
XMLSTR stringDup(XMLCSTR text, int length) {
  if (!text) return nullptr;
  const size_t n = length < 0 ? std::wcslen(text) : static_cast<size_t>(length);
  auto* copy = static_cast<XMLSTR>(std::malloc((n + 1) * sizeof(XMLCHAR)));
  std::wmemcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

void freeXMLString(XMLSTR text) { std::free(text); }

// Keeps the low byte only: "300" gives 300 & 0xFF = 44. As in xmltoi and xmltol, the default
// serves for null alone, and text without a leading number gives 0.
char xmltob(XMLCSTR text, char defaultValue) {
  if (!text) return defaultValue;
  return static_cast<char>(std::wcstol(text, nullptr, 10) & 0xFF);
}

int xmltoi(XMLCSTR text, int defaultValue) {
  if (!text) return defaultValue;
  return static_cast<int>(std::wcstol(text, nullptr, 10));
}

long xmltol(XMLCSTR text, long defaultValue) {
  if (!text) return defaultValue;
  return std::wcstol(text, nullptr, 10);
}

// Unlike the integer forms, empty or unreadable text also gives the default. Trailing characters
// are ignored, so "2.5kg" gives 2.5.
double xmltof(XMLCSTR text, double defaultValue) {
  if (!text || !*text) return defaultValue;
  double value = defaultValue;
  if (std::swscanf(text, L"%lf", &value) != 1) return defaultValue;
  return value;
}

// Returns one of the two pointers it was given, not a copy, so there is nothing to free.
XMLCSTR xmltoa(XMLCSTR text, XMLCSTR defaultValue) { return text ? text : defaultValue; }

XMLCHAR xmltoc(XMLCSTR text, XMLCHAR defaultValue) {
  if (!text || !*text) return defaultValue;
  return text[0];
}

}  // namespace xmlparser
