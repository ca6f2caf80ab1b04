// Parses arbitrary bytes (as native wide units and as UTF-8) and writes the tree back; the
// written text must parse again. A keeping parse of the same text must agree with the whole one.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <cwchar>
#include <cwctype>

#include "src/common/xmlParser/tests/keep_reference.h"
#include "src/common/xmlParser/xmlParser.h"
#include "src/common/xmlParser/xml_internal.h"
#include "src/common/xmlParser/xml_keep.h"

using namespace xmlparser;

namespace {

bool plainName(const wchar_t* s) {
  // An element named PRE is written as "<PRE>", which the reader takes for a clear section.
  if (s && wcscasecmp(s, L"PRE") == 0) return false;
  if (!s || !(std::iswalpha(static_cast<wint_t>(*s)) || *s == L'_' || *s == L':')) return false;
  for (; *s; s++)
    if (!(std::iswalnum(static_cast<wint_t>(*s)) || *s == L'_' || *s == L':' || *s == L'.' || *s == L'-')) return false;
  return true;
}

// Names the writer can stand for: odd names the lenient reader accepts ("/", "?x", names with
// quotes) are written as they are and read back as other tokens.
bool plainNames(const XMLNode& n) {
  if (n.getName() && !plainName(n.getName())) return false;
  for (int i = 0; i < n.nAttribute(); i++)
    if (!plainName(n.getAttributeName(i))) return false;
  for (int i = 0; i < n.nChildNode(); i++)
    if (!plainNames(n.getChildNode(i))) return false;
  return true;
}

// With white space dropped on reading, a text that begins or ends with white space (kept there
// through a character reference such as &#32;) is written with a plain blank and read back
// without it: the reader trims before it decodes.
bool textsKeepTheirEnds(const XMLNode& n) {
  auto blank = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; };
  for (int i = 0; i < n.nText(); i++) {
    const wchar_t* t = n.getText(i);
    const size_t len = t ? std::wcslen(t) : 0;
    if (len && (blank(t[0]) || blank(t[len - 1]))) return false;
  }
  for (int i = 0; i < n.nChildNode(); i++)
    if (!textsKeepTheirEnds(n.getChildNode(i))) return false;
  return true;
}

// Edits of parsed trees, whose records and strings belong to their parse, mixed with strings
// the edits bring: every string must be released once, by its owner (the sanitizer checks).
void editParsed(XMLNode& n, int how) {
  XMLNode other = XMLNode::parseString(L"<o k='v'>t<p/></o>");
  XMLNode child = n.nChildNode() ? n.getChildNode(0) : XMLNode();
  if (how & 1) n.updateText(L"new", 0), n.updateAttribute(L"v", nullptr, 0), n.updateName(L"renamed");
  if (how & 2) {
    if (n.nText()) n.deleteText(0);
    if (n.nAttribute()) n.deleteAttribute(0);
    if (n.nClear()) n.deleteClear(0);
    n.addChild(L"added").addText(L"x");
  }
  if (!child.isEmpty()) {
    other.addChild(child, (how & 4) ? 0 : -1);  // moved into another parse's tree
    n = XMLNode();                              // its old document goes first
    child.addAttribute(L"a", L"b");
    if (how & 4) child.deleteNodeContent();
  }
  other.getChildNode(L"p").addText(L"y");
}

// The same results, and the whole tree less the elements left out (the plain reference).
void keepingAgrees(const wchar_t* text) {
  static const XMLCSTR names[] = {L"a", L"B", L"x", L"PRE", nullptr};
  XMLResults whole{}, kept{};
  const XMLNode full = XMLNode::parseString(text, nullptr, &whole);
  const XMLNode part = parseStringKeeping(text, nullptr, names, &kept);
  if (kept.error != whole.error || kept.line != whole.line || kept.column != whole.column) std::abort();
  if (xmlkeep::keptPicture(part, names) != xmlkeep::keptPicture(full, names)) std::abort();
}

void roundTrip(const wchar_t* text, int options) {
  XMLNode::setGlobalOptions(eEncodingLocale, 1, options & 1, (options >> 1) & 1);
  XMLResults r{};
  XMLNode n = XMLNode::parseString(text, (options & 4) ? L"a" : nullptr, &r);
  for (int format : {0, 1}) {
    int size = 0;
    XMLSTR out = n.createXMLString(format, &size);
    if (!out) continue;
    if (static_cast<int>(std::wcslen(out)) != size) std::abort();
    // What the writer makes of a tree must read back to a tree that it writes the same way.
    XMLResults again{};
    XMLNode reread = XMLNode::parseString(out, nullptr, &again);
    XMLSTR out2 = reread.createXMLString(format);
    const bool trimmed = (options & 1) && !textsKeepTheirEnds(n);
    if (format == 0 && r.error == eXMLErrorNone && plainNames(n) && !trimmed && (!out2 || std::wcscmp(out, out2) != 0))
      std::abort();
    free(out2);
    free(out);
  }
  keepingAgrees(text);
  XMLNode copy = n.deepCopy();
  if (copy.nChildNode()) copy.getChildNode(0).deleteNodeContent();
  editParsed(n, (options >> 3) & 7);
}

// Base64 texts come from documents too: decoding must stay inside its buffers, and what is
// decoded must encode and decode back to the same bytes.
void base64(const wchar_t* text) {
  XMLParserBase64Tool tool;
  int size = 0;
  XMLError error;
  unsigned char* bytes = tool.decode(text, &size, &error);
  if (!bytes || size <= 0) return;
  const std::string kept(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
  XMLParserBase64Tool again;
  const std::wstring encoded = again.encode(reinterpret_cast<const unsigned char*>(kept.data()), size, 1);
  int size2 = 0;
  unsigned char* back = again.decode(encoded.c_str(), &size2, &error);
  if (size2 != size || !back || std::memcmp(back, kept.data(), static_cast<size_t>(size)) != 0) std::abort();
}

// A narrow file's conversion (plain ASCII copied, the rest under the locale) must equal the
// locale's conversion of the whole text.
void narrowConversion(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const char* text = bytes.c_str();  // up to the first NUL, as a file's text is
  const size_t length = std::strlen(text);
  std::wstring expected(length + 1, L'\0');
  const size_t n = std::mbstowcs(expected.data(), text, length + 1);
  XMLSTR converted = myMultiByteToWideChar(text);
  if ((converted == nullptr) != (n == static_cast<size_t>(-1))) std::abort();
  if (converted && std::wcscmp(converted, expected.c_str()) != 0) std::abort();
  std::free(converted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = (std::setlocale(LC_CTYPE, "C.UTF-8"), true);
  (void)init;
  if (size < 1 || size > 1 << 16) return 0;
  const int options = data[0];
  data++;
  size--;
  // Native wide units.
  std::wstring units(size / 4 + 1, L'\0');
  std::memcpy(units.data(), data, size / 4 * 4);
  roundTrip(units.c_str(), options);
  // Bytes as characters (UTF-8 is not required of the parser's input).
  std::wstring chars(data, data + size);
  for (auto& c : chars)
    if (!c) c = L' ';
  roundTrip(chars.c_str(), options);
  base64(chars.c_str());
  narrowConversion(data, size);
  return 0;
}
