// Turning a tree back into text: createXMLString, its recursive measure-and-write routine,
// and the escaping tool.
#include <cstdlib>
#include <cwchar>

#include "src/common/xmlParser/xml_internal.h"

namespace xmlparser {

namespace {

// Measures when buf is null, writes otherwise; the same walk does both.
struct Out {
  XMLSTR buf;
  // Characters put so far: the next write position, or the length needed when only measuring. No
  // terminator is counted.
  int n = 0;
  void put(XMLCHAR c) {
    if (buf) buf[n] = c;
    n++;
  }
  void put(XMLCSTR s, int len) {
    if (buf) std::wmemcpy(buf + n, s, len);
    n += len;
  }
  void put(XMLCSTR s) { put(s, static_cast<int>(std::wcslen(s))); }
  // A negative count writes nothing, so compact output at level -1 gets no indentation.
  void tabs(int count) {
    for (int i = 0; i < count; i++) put(L'\t');
  }
  void escaped(XMLCSTR s);
};

// The indices rely on the order of kEntities; reordering that table would escape characters as the
// wrong entity.
const Entity* entityFor(XMLCHAR c) {
  switch (c) {
    case L'&': return &kEntities[0];
    case L'<': return &kEntities[1];
    case L'>': return &kEntities[2];
    case L'"': return &kEntities[3];
    case L'\'': return &kEntities[4];
    default: return nullptr;
  }
}

void Out::escaped(XMLCSTR s) {
  for (; *s; s++) {
    if (const Entity* e = entityFor(*s))
      put(e->text, e->length);
    else
      put(*s);
  }
}

void writeRecord(const XMLNodeData* d, Out& out, int level) {
  const int n = totalOrdered(d);
  // An element whose only content is one text stays on one line, because line breaks and tabs
  // around the text would become part of it.
  const bool inlineText = !d->isDeclaration && level >= 0 && n == 1 && d->textCount == 1;
  const bool compact = level < 0;
  if (d->name) {
    out.tabs(level);
    out.put(L'<');
    if (d->isDeclaration) out.put(L'?');
    out.put(d->name);
    for (int i = 0; i < d->attributeCount; i++) {
      const XMLAttribute& a = d->attributes[i];
      // An attribute without a name is skipped; one with a null value is written as its bare name.
      if (!a.name || !*a.name) continue;
      out.put(L' ');
      out.put(a.name);
      if (a.value) {
        out.put(L"=\"", 2);
        out.escaped(a.value);
        out.put(L'"');
      }
    }
    if (d->isDeclaration) {
      out.put(L"?>", 2);
      if (!compact) out.put(L'\n');
    } else if (n == 0) {
      out.put(L"/>", 2);
      if (!compact) out.put(L'\n');
    } else {
      out.put(L'>');
      if (!compact && !inlineText) out.put(L'\n');
    }
  }
  // Children of a declaration or an unnamed record stay at its level, those of an ordinary element
  // go one deeper: from level 0 they get 0 and 1. Compact output passes -1 all the way down.
  const int inner = compact ? -1 : (d->isDeclaration || !d->name) ? level : level + 1;
  for (int k = 0; k < n; k++) {
    const int32_t entry = d->order[k];
    const int index = entry >> 2;
    switch (entry & 3) {
      case kOrderText: {
        XMLCSTR text = d->texts[index];
        // An empty text writes nothing but still counts in n, so its element gets separate opening
        // and closing tags.
        if (!text || !*text) break;
        if (compact || inlineText) {
          out.escaped(text);
        } else {
          out.tabs(level + 1);
          out.escaped(text);
          out.put(L'\n');
        }
        break;
      }
      case kOrderClear: {
        const XMLClear& c = d->clears[index];
        if (!compact) out.tabs(level + 1);
        if (c.openTag && *c.openTag) out.put(c.openTag);
        // Clear content goes out unescaped between its own tags, unlike ordinary text.
        if (c.value && *c.value) out.put(c.value);
        if (c.closeTag && *c.closeTag) out.put(c.closeTag);
        if (!compact) out.put(L'\n');
        break;
      }
      default:
        writeRecord(XMLNodeAccess::data(d->children[index]), out, inner);
        break;
    }
  }
  if (d->name && !d->isDeclaration && n > 0) {
    if (!compact && !inlineText) out.tabs(level);
    out.put(L"</", 2);
    out.put(d->name);
    out.put(L'>');
    if (!compact) out.put(L'\n');
  }
}

}  // namespace

// Returns the length without a terminator and adds none; a buffer must have room for what a call
// with a null buffer returned at the same level.
int XMLNode::CreateXMLStringR(XMLNodeData* entry, XMLSTR buffer, int level) {
  if (!entry) return 0;
  Out out{buffer};
  writeRecord(entry, out, level);
  return out.n;
}

// The caller owns the result and releases it with free. An empty node gives null and size 0.
XMLSTR XMLNode::createXMLString(int format, int* size) const {
  if (!d) {
    if (size) *size = 0;
    return nullptr;
  }
  // Formatting applies only while dropWhiteSpace is set; otherwise the output is compact.
  const int level = (format && dropWhiteSpace) ? 0 : -1;
  const int length = CreateXMLStringR(d, nullptr, level);
  auto* text = static_cast<XMLSTR>(std::malloc((static_cast<size_t>(length) + 1) * sizeof(XMLCHAR)));
  // Must use the same level as the measuring call, or the text would not fit the length allocated
  // for it.
  CreateXMLStringR(d, text, level);
  text[length] = 0;
  if (size) *size = length;
  return text;
}

int ToXMLStringTool::lengthXMLString(XMLCSTR text) {
  if (!text) return 0;
  int n = 0;
  for (; *text; text++) {
    const Entity* e = entityFor(*text);
    n += e ? e->length : 1;
  }
  return n;
}

// Checks no bounds: destination needs lengthXMLString(text) + 1 characters. Null text gives an
// empty string.
XMLSTR ToXMLStringTool::toXMLUnSafe(XMLSTR destination, XMLCSTR text) {
  XMLSTR w = destination;
  if (text) {
    for (; *text; text++) {
      const Entity* e = entityFor(*text);
      if (e) {
        std::wmemcpy(w, e->text, e->length);
        w += e->length;
      } else {
        *w++ = *text;
      }
    }
  }
  *w = 0;
  return destination;
}

// The result lives in the tool's own buffer, so the next call overwrites or frees it, and the
// destructor frees it too.
XMLSTR ToXMLStringTool::toXML(XMLCSTR text) {
  const int needed = lengthXMLString(text) + 1;
  // The buffer only grows, and its old content is not needed, so it is replaced instead of
  // reallocated.
  if (capacity < needed) {
    std::free(buffer);
    buffer = static_cast<XMLSTR>(std::malloc(static_cast<size_t>(needed) * sizeof(XMLCHAR)));
    capacity = needed;
  }
  return toXMLUnSafe(buffer, text);
}

void ToXMLStringTool::freeBuffer() {
  std::free(buffer);
  buffer = nullptr;
  // Zero capacity makes the next toXML allocate again, since it needs at least one character.
  capacity = 0;
}

ToXMLStringTool::~ToXMLStringTool() { freeBuffer(); }

}  // namespace xmlparser
