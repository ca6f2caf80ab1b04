#include "platform/cimxml/cim_xml_tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cimxml/cim_xml_decode.h"
#include "src/common/text/utf8_append.h"

namespace cimxml::tree {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
constexpr bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// No ':' here: prefixed names mean namespaces, which libxml2 resolves. A table: names are most
// of what a request's bytes are.
constexpr std::array<bool, 256> kNameChar = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[c] = IsNameStart(static_cast<char>(c)) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  return t;
}();
bool IsNameChar(char c) { return kNameChar[static_cast<unsigned char>(c)]; }

// The character that "&lt;" or "&gt;" at s[k] stands for (four bytes readable there), else 0: an
// embedded document escaped into a value is mostly these. Compared as one word each.
inline char AngleReference(const char* s, size_t k) {
  static constexpr auto kLt = std::bit_cast<uint32_t>(std::array<char, 4>{'&', 'l', 't', ';'});
  static constexpr auto kGt = std::bit_cast<uint32_t>(std::array<char, 4>{'&', 'g', 't', ';'});
  uint32_t word;
  std::memcpy(&word, s + k, sizeof word);
  return word == kLt ? '<' : word == kGt ? '>' : '\0';
}

// Copies the bytes of s[k, to) to w up to the first stop, decoding "&lt;" and "&gt;" on the way;
// answers where it stopped. Apart from the reader so that its few values stay in registers.
// The output never runs ahead of the input, so sixteen bytes may be stored wherever sixteen are
// read; the stored bytes past a stop are overwritten or cut later.
template <bool inAttribute>
size_t CopyPlain(const char* s, size_t k, size_t to, const bool* stop, char*& w) {
  char* out = w;
#if defined(__SSE2__)
  // The same stops as the tables: '&', controls and non-ASCII (signed bytes below 0x20), except
  // tab and line feed in content; then '<' in attributes, ']' and '>' in content.
  const __m128i space = _mm_set1_epi8(0x20), amp = _mm_set1_epi8('&');
  const __m128i tab = _mm_set1_epi8(inAttribute ? 0x20 : '\t');
  const __m128i lf = _mm_set1_epi8(inAttribute ? 0x20 : '\n');
  const __m128i stopA = _mm_set1_epi8(inAttribute ? '<' : ']');
  const __m128i stopB = _mm_set1_epi8(inAttribute ? '<' : '>');
  while (to - k >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
    const __m128i control = _mm_andnot_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), _mm_cmplt_epi8(v, space));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(control, _mm_cmpeq_epi8(v, amp)),
        _mm_or_si128(_mm_cmpeq_epi8(v, stopA), _mm_cmpeq_epi8(v, stopB)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    const int mask = _mm_movemask_epi8(hit);
    if (!mask) {
      out += 16;
      k += 16;
      continue;
    }
    const int n = __builtin_ctz(static_cast<unsigned>(mask));
    out += n;
    k += static_cast<size_t>(n);
    const char angle = to - k < 4 ? '\0' : AngleReference(s, k);
    if (!angle) break;
    *out++ = angle;
    k += 4;
  }
#endif
  while (k < to && !stop[static_cast<unsigned char>(s[k])]) *out++ = s[k++];
  w = out;
  return k;
}

class PlainReader {
 public:
  PlainReader(std::string_view xml, int maxDepth, Document& doc)
      : s_(xml), maxDepth_(maxDepth), doc_(doc) {}

  bool Read() {
    size_t tags = 0;
    for (const char* p = s_.data(); (p = static_cast<const char*>(
                                          std::memchr(p, '<', s_.data() + s_.size() - p)));
         ++p)
      ++tags;
    doc_.elements.clear();
    doc_.attributes.clear();
    doc_.elements.reserve(tags);  // every element starts with a '<'
    if (s_.substr(0, 5) == "<?xml" && !Declaration()) return false;
    Spaces();
    if (i_ >= s_.size() || s_[i_] != '<' || !Elements()) return false;
    Spaces();
    return i_ == s_.size();
  }

 private:
  void Spaces() {
    while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
  }
  bool Take(char c) {
    if (i_ >= s_.size() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  bool Take(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  bool Name(std::string_view& name) {
    const size_t from = i_;
    if (i_ >= s_.size() || !IsNameStart(s_[i_])) return false;
    while (i_ < s_.size() && IsNameChar(s_[i_])) ++i_;
    name = s_.substr(from, i_ - from);
    return true;
  }
  // '=' and a quoted value, returned raw.
  bool Value(std::string_view& raw) {
    Spaces();
    if (!Take('=')) return false;
    Spaces();
    if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return false;
    const size_t end = s_.find(s_[i_], i_ + 1);
    if (end == std::string_view::npos) return false;
    raw = s_.substr(i_ + 1, end - i_ - 1);
    i_ = end + 1;
    return true;
  }

  // <?xml version="1.0"?>, optionally with encoding UTF-8; any other declaration is libxml2's.
  bool Declaration() {
    i_ = 5;
    std::string_view name, value;
    if (i_ >= s_.size() || !IsSpace(s_[i_])) return false;
    Spaces();
    if (!Name(name) || name != "version" || !Value(value) || value != "1.0") return false;
    const size_t before = i_;
    Spaces();
    if (i_ > before && i_ < s_.size() && IsNameStart(s_[i_])) {
      if (!Name(name) || name != "encoding" || !Value(value) || value.size() != 5) return false;
      for (size_t k = 0; k < 5; ++k) {
        const char c = value[k] >= 'A' && value[k] <= 'Z' ? static_cast<char>(value[k] + 32) : value[k];
        if (c != "utf-8"[k]) return false;
      }
      Spaces();
    }
    return Take("?>");
  }

  // Decodes one reference at s_[at] == '&' to w (never more bytes than the reference has);
  // answers the index after it, 0 when not plain.
  size_t Reference(size_t at, char*& w, bool inAttribute) {
    const std::string_view rest = s_.substr(at + 1, 5);
    static constexpr struct {
      std::string_view text;  // name and ';'
      char c;
    } kNamed[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    for (const auto& e : kNamed)
      if (rest.substr(0, e.text.size()) == e.text) {
        *w++ = e.c;
        return at + 1 + e.text.size();
      }
    const size_t semi = s_.find(';', at);
    if (semi == std::string_view::npos || semi - at > 10) return 0;
    const std::string_view ref = s_.substr(at + 1, semi - at - 1);
    if (ref.size() < 2 || ref[0] != '#') return 0;
    const bool hex = ref[1] == 'x';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 7) return 0;
    uint32_t code = 0;
    for (char c : digits) {
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (v < 0) return 0;
      code = code * (hex ? 16 : 10) + static_cast<uint32_t>(v);
    }
    // XML characters only; white space and carriage returns are left to libxml2's rules.
    const bool valid = (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
                       (code >= 0x10000 && code <= 0x10FFFF);
    if (!valid && code != '\t' && code != '\n') return 0;
    if (inAttribute && !valid) return 0;
    std::string bytes;
    qvu::AppendUtf8(bytes, code);
    std::memcpy(w, bytes.data(), bytes.size());
    w += bytes.size();
    return semi + 1;
  }

  // Character data s_[from, to) appended decoded; false for what the plain form leaves out.
  bool Characters(size_t from, size_t to, std::string& out, bool inAttribute) {
    if (from == to) return true;  // between two tags, the usual case
    // Bytes that end a plain run: references, controls, non-ASCII, and per context '<', the
    // white space that attributes normalize, or the "]]>" check of content.
    static const struct Stops {
      bool content[256] = {}, attribute[256] = {};
      Stops() {
        for (int c = 0; c < 256; ++c) {
          const bool always = c == '&' || c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n');
          content[c] = always || c == ']' || c == '>';
          attribute[c] = always || c == '<' || c == '\t' || c == '\n';
        }
      }
    } stops;
    const bool* stop = inAttribute ? stops.attribute : stops.content;
    // Decoding never lengthens the text: written in place, then cut to what it made. The slack
    // covers a character reference that runs past `to`, written before that is refused.
    // Short runs (names, numbers, most attributes) are decoded on the stack and appended once,
    // so that the string is not filled first only to be cut back.
    char small[64 + 4];
    const bool onStack = to - from + 4 <= sizeof small;
    const size_t base = out.size();
    if (!onStack) out.resize(base + (to - from) + 4);
    char* const start = onStack ? small : out.data() + base;
    char* w = start;
    const char* s = s_.data();
    size_t k = from;
    bool plain = true;
    while (k < to) {
      k = inAttribute ? CopyPlain<true>(s, k, to, stop, w) : CopyPlain<false>(s, k, to, stop, w);
      if (k == to) break;
      const char c = s[k];
      if (const char angle = to - k < 4 ? '\0' : AngleReference(s, k)) {
        *w++ = angle;
        k += 4;
      } else if (c == '&') {
        k = Reference(k, w, inAttribute);
        if (!k || k > to) {
          plain = false;
          break;
        }
      } else if (inAttribute && (c == '\t' || c == '\n')) {
        *w++ = ' ';
        ++k;
      } else if (!inAttribute && (c == ']' || c == '>')) {
        if (c == '>' && k >= from + 2 && s[k - 1] == ']' && s[k - 2] == ']') {
          plain = false;
          break;
        }
        *w++ = c;
        ++k;
      } else {
        plain = false;
        break;
      }
    }
    if (onStack) out.append(start, static_cast<size_t>(w - start));
    else out.resize(base + static_cast<size_t>(w - start));
    return plain;
  }

  Element* NewElement(std::string_view name, Element* parent, Element*& lastChild) {
    doc_.elements.emplace_back();
    Element* e = &doc_.elements.back();
    e->document = &doc_;
    e->name = name;
    if (parent) (lastChild ? lastChild->next : parent->firstChild) = e;
    lastChild = e;
    return e;
  }

  bool StartTag(Element* e) {
    e->firstAttribute = doc_.attributes.size();
    for (;;) {
      const size_t before = i_;
      Spaces();
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '>' || s_[i_] == '/') return true;
      if (i_ == before) return false;  // attributes need white space before them
      std::string_view name, raw;
      if (!Name(name) || name.substr(0, 5) == "xmlns" || !Value(raw)) return false;
      for (size_t a = e->firstAttribute; a < doc_.attributes.size(); ++a)
        if (doc_.attributes[a].name == name) return false;
      Attribute attr;
      attr.name = name;
      const size_t from = static_cast<size_t>(raw.data() - s_.data());
      if (!Characters(from, from + raw.size(), attr.value, true)) return false;
      doc_.attributes.push_back(std::move(attr));
      ++e->attributeCount;
    }
  }

  // The root element and everything in it, starting at its '<'.
  bool Elements() {
    struct Open {
      Element* element;
      Element* lastChild;
    };
    std::vector<Open> open;
    Element* rootSlot = nullptr;
    for (;;) {
      // At a '<'.
      ++i_;
      if (i_ >= s_.size()) return false;
      if (s_[i_] == '/') {
        ++i_;
        std::string_view name;
        if (!Name(name)) return false;
        Spaces();
        if (!Take('>') || open.empty() || open.back().element->name != name) return false;
        open.pop_back();
        if (open.empty()) return true;
      } else {
        std::string_view name;
        if (!Name(name)) return false;
        if (static_cast<int>(open.size()) + 1 > maxDepth_) return false;
        Element* e = open.empty() ? NewElement(name, nullptr, rootSlot)
                                  : NewElement(name, open.back().element, open.back().lastChild);
        if (!StartTag(e)) return false;
        if (s_[i_] == '/') {
          if (!Take("/>")) return false;
          if (open.empty()) return true;
        } else {
          ++i_;
          open.push_back({e, nullptr});
        }
      }
      const size_t lt = s_.find('<', i_);
      if (lt == std::string_view::npos) return false;
      if (!Characters(i_, lt, open.back().element->text, false)) return false;
      i_ = lt;
      if (i_ + 1 < s_.size() && (s_[i_ + 1] == '!' || s_[i_ + 1] == '?')) return false;
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  int maxDepth_;
  Document& doc_;
};

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// Parses and checks the bounds that libxml2 does not enforce our way.
DocPtr ParseLibxml(std::string_view xml, int maxDepth) {
  InitOnce();
  if (xml.size() > INT_MAX) throw MalformedMessage("document too large");
  DocPtr doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "cim.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                               XML_PARSE_NOCDATA));
  if (!doc || !xmlDocGetRootElement(doc.get())) throw MalformedMessage("not well-formed XML");
  // Declarations in an internal subset (entities above all) have no place in CIM-XML.
  if (doc->intSubset && doc->intSubset->children)
    throw MalformedMessage("document type declarations are not accepted");
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  const xmlNode* n = root;
  int depth = 1;
  for (;;) {
    if (n->type == XML_ELEMENT_NODE && n->children) {
      n = n->children;
      if (++depth > maxDepth)
        throw MalformedMessage("elements nested deeper than " + std::to_string(maxDepth));
      continue;
    }
    while (n != root && !n->next) {
      n = n->parent;
      --depth;
    }
    if (n == root) break;
    n = n->next;
  }
  return doc;
}

// libxml2's tree as ours: element children only; text and CDATA children as the element's text.
void Convert(const xmlNode* from, tree::Document& doc) {
  size_t count = 0;
  std::vector<const xmlNode*> stack{from};
  while (!stack.empty()) {
    const xmlNode* n = stack.back();
    stack.pop_back();
    ++count;
    for (const xmlNode* c = n->children; c; c = c->next)
      if (c->type == XML_ELEMENT_NODE) stack.push_back(c);
  }
  doc.elements.reserve(count);
  struct Pending {
    const xmlNode* node;
    tree::Element* element;
  };
  auto add = [&doc](const xmlNode* n) {
    doc.elements.emplace_back();
    tree::Element* e = &doc.elements.back();
    e->document = &doc;
    e->name = doc.names.emplace_back(reinterpret_cast<const char*>(n->name));
    e->firstAttribute = doc.attributes.size();
    for (const xmlAttr* a = n->properties; a; a = a->next) {
      tree::Attribute attr;
      attr.name = doc.names.emplace_back(reinterpret_cast<const char*>(a->name));
      for (const xmlNode* c = a->children; c; c = c->next)
        if (c->content) attr.value += reinterpret_cast<const char*>(c->content);
      doc.attributes.push_back(std::move(attr));
      ++e->attributeCount;
    }
    for (const xmlNode* c = n->children; c; c = c->next)
      if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
        e->text += reinterpret_cast<const char*>(c->content);
    return e;
  };
  std::vector<Pending> work{{from, add(from)}};
  while (!work.empty()) {
    Pending p = work.back();
    work.pop_back();
    tree::Element* last = nullptr;
    for (const xmlNode* c = p.node->children; c; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      tree::Element* e = add(c);
      if (last) last->next = e;
      else p.element->firstChild = e;
      last = e;
      work.push_back({c, e});
    }
  }
}

}  // namespace

bool ReadPlain(std::string_view xml, int maxDepth, Document& doc) {
  return PlainReader(xml, maxDepth, doc).Read();
}

}  // namespace cimxml::tree

namespace cimxml::tree {

void ReadLibxml(std::string_view xml, int maxDepth, Document& doc) {
  DocPtr parsed = ParseLibxml(xml, maxDepth);
  Convert(xmlDocGetRootElement(parsed.get()), doc);
}

}  // namespace cimxml::tree
