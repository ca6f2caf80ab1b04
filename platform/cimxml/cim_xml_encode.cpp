/*
 * Turns CIM messages, classes, instances and values into CIM-XML text by appending to one
 * caller-supplied string, strictly front to back. WriteRequest, WriteMethodCall and WriteResponse
 * build whole documents: they open the envelope, then descend through the class, instance,
 * property and value writers, and close what they opened. Names and texts pass through
 * AppendEscaped on the way, which also replaces bytes that XML cannot carry. An instance held as a
 * value is first written to a string of its own and then escaped as text, so the writers re-enter
 * themselves once per level of embedding. The output string is the only state they share, so the
 * order of calls is the order of the document.
 */
#include "platform/cimxml/cim_xml_encode.h"

#include <algorithm>
#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/cimxml/cim_value_text.h"

namespace cimxml {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at `p`, 0 when invalid (overlong, surrogate, truncated).
size_t Utf8Length(std::string_view t, size_t p) {
  // The cast matters where char is signed: without it a byte such as 0xE2 would be negative and
  // the comparisons below would misjudge it.
  auto b = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
  unsigned char c = b(p);
  // The lead byte alone gives the length. A continuation byte (0x80 to 0xBF) or 0xF8 and above
  // matches no pattern and yields 0.
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || p + n > t.size()) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((b(p + i) & 0xC0) != 0x80) return 0;
  // 0xC0 and 0xC1 could only encode code points below 0x80, which have a one-byte form.
  if (n == 2 && c < 0xC2) return 0;
  if (n == 3) {
    uint32_t cp = ((c & 0x0F) << 12) | ((b(p + 1) & 0x3F) << 6) | (b(p + 2) & 0x3F);
    // Surrogates are rejected after decoding: ED A0 80 gives 0xD800 and fails, while E2 82 AC
    // gives 0x20AC and passes. U+FFFE and U+FFFF are well-formed UTF-8 but not characters XML 1.0
    // allows.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  }
  if (n == 4) {
    uint32_t cp = ((c & 0x07) << 18) | ((b(p + 1) & 0x3F) << 12) | ((b(p + 2) & 0x3F) << 6) |
                  (b(p + 3) & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
  }
  return n;
}

// Writes the start tag when constructed and the end tag when destroyed, so the C++ scope is the
// extent of the element. The start tag is finished at once, so elements with attributes are
// written by hand instead. The string must outlive the Tag, and whatever follows the element must
// be appended after the Tag's scope has ended.
struct Tag {
  std::string& out;
  const char* name;
  Tag(std::string& o, const char* n) : out(o), name(n) {
    out += '<';
    out += name;
    out += '>';
  }
  ~Tag() {
    out += "</";
    out += name;
    out += '>';
  }
};

// Only the value is escaped; the attribute name goes out as it is and must already be valid XML.
void Attr(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscaped(out, value);
  out += '"';
}

// Leaves the start tag unfinished so that callers can add attributes; each caller must append the
// closing angle bracket itself before any content.
void OpenWithName(std::string& out, const char* tag, std::string_view name) {
  out += '<';
  out += tag;
  Attr(out, "NAME", name);
}

// Writes one non-reference scalar. For an embedded instance the markup itself becomes text, so a
// less-than sign inside it grows with each level: one byte, then four as &lt; and then eight as
// &amp;lt; one level further in. An absent instance leaves VALUE empty.
void WriteScalarValue(std::string& out, const cim::Scalar& s) {
  out += "<VALUE>";
  if (s.type == cim::Type::Instance) {
    if (s.inst) AppendEscaped(out, InstanceText(*s.inst));
  } else if (s.type == cim::Type::String || s.type == cim::Type::DateTime) {
    AppendEscaped(out, s.str);  // answers carry texts of many KB: no copy first
  } else {
    AppendEscaped(out, ScalarText(s));
  }
  out += "</VALUE>";
}

// The three flags are written only where they differ from the CIM-XML defaults (overridable and
// tosubclass true, translatable false), so a reader fills in the omitted ones with the same
// meaning.
void WriteQualifiers(std::string& out, const std::vector<Qualifier>& qualifiers) {
  for (const auto& q : qualifiers) {
    OpenWithName(out, "QUALIFIER", q.name);
    Attr(out, "TYPE", TypeName(q.value.type));
    if (!q.overridable) Attr(out, "OVERRIDABLE", "false");
    if (!q.toSubclass) Attr(out, "TOSUBCLASS", "false");
    if (q.translatable) Attr(out, "TRANSLATABLE", "true");
    out += '>';
    WriteValue(out, q.value);
    out += "</QUALIFIER>";
  }
}

void WriteOrigin(std::string& out, const std::string& classOrigin, bool propagated) {
  if (!classOrigin.empty()) Attr(out, "CLASSORIGIN", classOrigin);
  if (propagated) Attr(out, "PROPAGATED", "true");
}

// PROPERTY, PROPERTY.ARRAY or PROPERTY.REFERENCE for a declaration or a value.
void WritePropertyElement(std::string& out, const std::string& name, const cim::Value& value,
                          cim::Type type, bool isArray, const std::string& referenceClass,
                          const std::string& classOrigin, bool propagated,
                          const std::vector<Qualifier>& qualifiers, bool embedded) {
  const char* tag = type == cim::Type::Reference ? "PROPERTY.REFERENCE"
                    : isArray                    ? "PROPERTY.ARRAY"
                                                 : "PROPERTY";
  // The element name comes from the type and isArray arguments, whereas WriteValue goes by the
  // value's own fields, so callers must pass arguments that agree with the value.
  OpenWithName(out, tag, name);
  if (type == cim::Type::Reference) {
    if (!referenceClass.empty()) Attr(out, "REFERENCECLASS", referenceClass);
  } else {
    Attr(out, "TYPE", TypeName(type));
    if (embedded) Attr(out, "EmbeddedObject", "instance");
  }
  WriteOrigin(out, classOrigin, propagated);
  out += '>';
  WriteQualifiers(out, qualifiers);
  // A null value adds nothing here, and a property element without a value child is how CIM-XML
  // expresses null.
  WriteValue(out, value);
  out += "</";
  out += tag;
  out += '>';
}

// A key holding a reference becomes a nested path, which may in turn have reference keys, so this
// recurses through WriteReferencePath and WriteInstanceName. Other keys become KEYVALUE text.
void WriteKeyValue(std::string& out, const cim::Value& v) {
  if (v.type == cim::Type::Reference && !v.isNull && !v.elements.empty() && v.elements[0].ref) {
    Tag ref(out, "VALUE.REFERENCE");
    WriteReferencePath(out, *v.elements[0].ref);
    return;
  }
  const char* valueType = v.type == cim::Type::Boolean ? "boolean"
                          : IsNumeric(v.type)          ? "numeric"
                                                       : "string";
  out += "<KEYVALUE";
  Attr(out, "VALUETYPE", valueType);
  // VALUETYPE knows just three kinds, so TYPE carries the exact one: a datetime key goes out as
  // VALUETYPE string with TYPE datetime. For a plain string VALUETYPE already says it all.
  if (v.type != cim::Type::String && v.type != cim::Type::Instance) Attr(out, "TYPE", TypeName(v.type));
  out += '>';
  if (!v.isNull && !v.elements.empty()) AppendEscaped(out, ScalarText(v.elements[0]));
  out += "</KEYVALUE>";
}

void WriteParameterDecl(std::string& out, const ParameterDecl& p) {
  const char* tag = p.type == cim::Type::Reference ? (p.isArray ? "PARAMETER.REFARRAY" : "PARAMETER.REFERENCE")
                    : p.isArray                    ? "PARAMETER.ARRAY"
                                                   : "PARAMETER";
  OpenWithName(out, tag, p.name);
  if (p.type == cim::Type::Reference) {
    if (!p.referenceClass.empty()) Attr(out, "REFERENCECLASS", p.referenceClass);
  } else {
    Attr(out, "TYPE", TypeName(p.type));
  }
  out += '>';
  WriteQualifiers(out, p.qualifiers);
  out += "</";
  out += tag;
  out += '>';
}

void WriteMethodDecl(std::string& out, const MethodDecl& m) {
  OpenWithName(out, "METHOD", m.name);
  Attr(out, "TYPE", TypeName(m.returnType));
  WriteOrigin(out, m.classOrigin, m.propagated);
  out += '>';
  WriteQualifiers(out, m.qualifiers);
  for (const auto& p : m.parameters) WriteParameterDecl(out, p);
  out += "</METHOD>";
}

void WriteIParam(std::string& out, const IParam& p) {
  OpenWithName(out, "IPARAMVALUE", p.name);
  out += '>';
  switch (p.kind) {
    // The parameter is still named, but its element stays empty, which stands for null.
    case IParam::Kind::Null: break;
    case IParam::Kind::Value:
      out += "<VALUE>";
      AppendEscaped(out, p.text);
      out += "</VALUE>";
      break;
    case IParam::Kind::ValueArray: {
      Tag arr(out, "VALUE.ARRAY");
      for (const auto& s : p.list) {
        out += "<VALUE>";
        AppendEscaped(out, s);
        out += "</VALUE>";
      }
      break;
    }
    case IParam::Kind::ClassName:
      out += "<CLASSNAME";
      Attr(out, "NAME", p.text);
      out += "/>";
      break;
    case IParam::Kind::InstanceName: WriteInstanceName(out, p.path); break;
    case IParam::Kind::Instance: WriteInstance(out, p.instance); break;
    // The path must come before the instance: VALUE.NAMEDINSTANCE has a fixed child order.
    case IParam::Kind::NamedInstance: {
      Tag named(out, "VALUE.NAMEDINSTANCE");
      WriteInstanceName(out, p.path);
      WriteInstance(out, p.instance);
      break;
    }
  }
  out += "</IPARAMVALUE>";
}

// Leaves CIM and MESSAGE open. Each caller has to append both end tags after its own content.
void WriteEnvelopeStart(std::string& out, const std::string& messageId) {
  out += "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<CIM CIMVERSION=\"2.0\" DTDVERSION=\"2.0\">";
  out += "<MESSAGE";
  Attr(out, "ID", messageId);
  Attr(out, "PROTOCOLVERSION", "1.0");
  out += '>';
}

void WriteReturn(std::string& out, const Response& r) {
  // Returns before the Tag is constructed, so a method without a result gets no IRETURNVALUE at
  // all. An enumeration that found nothing differs: it passes this test and yields an empty
  // IRETURNVALUE.
  if (r.kind == ReturnKind::Nothing) return;
  Tag ret(out, "IRETURNVALUE");
  switch (r.kind) {
    case ReturnKind::Nothing: break;
    case ReturnKind::ClassNames:
      for (const auto& n : r.classNames) {
        out += "<CLASSNAME";
        Attr(out, "NAME", n);
        out += "/>";
      }
      break;
    case ReturnKind::Classes:
      for (const auto& c : r.classes) WriteClass(out, c);
      break;
    case ReturnKind::Instance:
      for (const auto& i : r.instances) WriteInstance(out, i, r.markEmbeddedArrays);
      break;
    // Both kinds write all of r.paths, so for a single InstanceName it is up to whoever fills the
    // response to supply just one path.
    case ReturnKind::InstanceName:
    case ReturnKind::InstanceNames:
      for (const auto& p : r.paths) WriteInstanceName(out, p);
      break;
    case ReturnKind::NamedInstances:
      for (const auto& i : r.instances) {
        Tag named(out, "VALUE.NAMEDINSTANCE");
        WriteInstanceName(out, i.path);
        WriteInstance(out, i, r.markEmbeddedArrays);
      }
      break;
    case ReturnKind::ObjectsWithPath:
      for (const auto& i : r.instances) {
        Tag obj(out, "VALUE.OBJECTWITHPATH");
        WriteInstancePath(out, i.path);
        WriteInstance(out, i, r.markEmbeddedArrays);
      }
      break;
    case ReturnKind::ObjectPaths:
      for (const auto& p : r.paths) {
        Tag obj(out, "OBJECTPATH");
        WriteInstancePath(out, p);
      }
      break;
  }
}

}  // namespace

namespace {

// What each byte becomes: itself (size 0), a reference, or (size kOther) a byte that needs a
// closer look: control characters and UTF-8 sequences.
struct Escape {
  // The longest reference takes six bytes; eight let it be stored with one fixed-size copy.
  char text[8];
  uint8_t size;
};
constexpr uint8_t kOther = 0xFF;

constexpr std::array<Escape, 256> kEscapes = [] {
  std::array<Escape, 256> e{};
  auto set = [&](unsigned char c, const char* text) {
    uint8_t n = 0;
    while (text[n]) {
      e[c].text[n] = text[n];
      ++n;
    }
    e[c].size = n;
  };
  // Must run before the set calls. Tab, line feed and carriage return are first marked kOther here
  // and then given their references; in the reverse order they would end up as U+FFFD. Bytes not
  // touched at all keep size 0 and count as plain, 0x7F among them.
  for (int c = 0; c < 256; ++c)
    if (c < 0x20 || c >= 0x80) e[c].size = kOther;
  set('&', "&amp;");
  set('<', "&lt;");
  set('>', "&gt;");
  set('"', "&quot;");
  set('\'', "&apos;");
  // Character references keep these through attribute and line-end normalisation.
  set('\t', "&#9;");
  set('\n', "&#10;");
  set('\r', "&#13;");
  return e;
}();

// Output room made sure of before each block of sixteen input bytes: one byte becomes at most
// six ("&quot;"), a UTF-8 sequence that starts in the block may run three bytes past it, and
// references and plain runs are stored eight and sixteen bytes at a time.
constexpr size_t kBlock = 16;
// This comes to 19 * 6 + 32 = 146 bytes.
constexpr size_t kBlockRoom = (kBlock + 3) * 6 + 32;

// Escapes one byte, or a whole valid UTF-8 sequence, at `p` into `o`; answers the next input byte.
const char* EscapeOne(std::string_view t, const char* p, char*& o) {
  const unsigned char c = static_cast<unsigned char>(*p);
  const Escape& e = kEscapes[c];
  if (e.size == 0) {
    *o++ = static_cast<char>(c);
    return p + 1;
  }
  if (e.size != kOther) {
    // Stores all eight bytes but advances by the real length: after &lt; the next write overlaps
    // the last four. The output therefore needs spare room past the final position.
    std::memcpy(o, e.text, sizeof e.text);
    o += e.size;
    return p + 1;
  }
  // Control characters cannot be carried in XML 1.0; invalid UTF-8 is replaced byte by byte.
  const size_t n = c < 0x20 ? 0 : Utf8Length(t, static_cast<size_t>(p - t.data()));
  // Only one input byte is consumed, so a truncated E2 82 at the end of the text becomes two
  // replacement characters: E2 fails for lack of a third byte, then 82 fails as a lone
  // continuation byte.
  if (n == 0) {
    std::memcpy(o, kReplacement, 3);
    o += 3;
    return p + 1;
  }
  std::memcpy(o, p, n);
  return o += n, p + n;
}

#ifdef __SSE2__
// Bit i set where byte i of v is below 0x20 or from 0x80 on (signed below 0x20), or markup.
unsigned SpecialMask(__m128i v) {
  // The set of flagged bytes must match the nonzero sizes in kEscapes. A byte escaped in the table
  // but not flagged here would pass unescaped through long texts only, and one flagged here but
  // plain in the table would be dropped, since its entry advances the output by 0.
  __m128i m = _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
  m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
  m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\''))));
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}

// Reads and writes sixteen bytes, aligned or not, however few the caller wants; callers advance by
// the wanted count and let later writes cover the rest.
void Copy16(char* to, const char* from) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}
#endif

}  // namespace

// Appends t with markup escaped and invalid bytes replaced; short and long texts take different
// routes to the same result. t must not view out's own buffer, because growing out may move it
// while p still reads the old place.
void AppendEscaped(std::string& out, std::string_view t) {
  const char* p = t.data();
  const char* const end = p + t.size();
  // Names and short values, most of a request: escaped on the stack and appended once, so that
  // the string is neither grown by the room of the block path nor filled to be cut back.
  if (t.size() < 2 * kBlock) {
    const char* plain = p;  // most are plain throughout
    while (plain < end && kEscapes[static_cast<unsigned char>(*plain)].size == 0) ++plain;
    out.append(p, static_cast<size_t>(plain - p));
    // At most 31 bytes get here. If all are double quotes they fill 186 bytes, and the last
    // eight-byte store starts at 180 and ends at 188, inside the 200 available.
    char buf[2 * kBlock * 6 + sizeof Escape::text];
    char* o = buf;
    for (p = plain; p < end;) p = EscapeOne(t, p, o);
    out.append(buf, static_cast<size_t>(o - buf));
    return;
  }
  // Answers carry many KB of already escaped text, a reference every few bytes: the output is
  // written in place, the plain bytes between two references sixteen at a time, instead of
  // appended run by run.
  size_t used = out.size();
  // From here on out.size() includes unwritten filler and used marks the end of the real text. The
  // first guess is half as much again plus one block's room: 1000 input bytes get 1646. Denser
  // text grows the string in the loop.
  out.resize(used + t.size() + t.size() / 2 + kBlockRoom);
  while (p < end) {
    if (out.size() - used < kBlockRoom) out.resize(std::max(out.size() * 2, used + kBlockRoom));
    // Taken anew in each pass, since the resize above may have moved the buffer.
    char* const start = out.data() + used;
    char* o = start;
#ifdef __SSE2__
    // Whole blocks while a 16-byte load from any byte of the block stays inside the text.
    if (end - p >= static_cast<ptrdiff_t>(2 * kBlock)) {
      unsigned mask = SpecialMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      size_t k = 0;  // the block's first byte not yet written
      while (mask) {
        const size_t j = static_cast<size_t>(__builtin_ctz(mask));
        // Copies the plain bytes from k up to j, and some beyond that the reference then
        // overwrites. For ab<cdefghijklmno the only mask bit is 2: two bytes are kept, four are
        // added for &lt;, k becomes 3, and the copy after the loop adds the remaining 13, making
        // 19 bytes out of 16.
        Copy16(o, p + k);
        o += j - k;
        const Escape& e = kEscapes[static_cast<unsigned char>(p[j])];
        if (e.size == kOther) {  // a control byte or UTF-8: the next block starts after it
          // k can pass the end of the block: a four-byte sequence starting at byte 15 makes it 19,
          // and the next block begins there.
          k = static_cast<size_t>(EscapeOne(t, p + j, o) - p);
          // Leaves the current bit set in mask, and that nonzero mask is what keeps the tail copy
          // below from running after this exit.
          break;
        }
        std::memcpy(o, e.text, sizeof e.text);
        o += e.size;
        k = j + 1;
        // Clears the lowest set bit, so the next count of trailing zeros finds the next special
        // byte.
        mask &= mask - 1;
      }
      if (!mask) {  // the rest of the block is plain
        // When byte 15 was special, k is already 16: the copy reads bytes 16 to 31, still inside
        // the text, and the output advances by 0.
        Copy16(o, p + k);
        o += kBlock - k;
        k = kBlock;
      }
      p += k;
      used += static_cast<size_t>(o - start);
      continue;
    }
#endif
    // Takes at most sixteen starting bytes per pass, so that the room check above holds for this
    // route too. With SSE2 it handles just the tail of fewer than 32 bytes, otherwise the whole
    // text.
    for (const char* stop = p + std::min<ptrdiff_t>(end - p, static_cast<ptrdiff_t>(kBlock)); p < stop;)
      p = EscapeOne(t, p, o);
    used += static_cast<size_t>(o - start);
  }
  // Cuts off the filler; without this the string would end in bytes that are not part of the text.
  out.resize(used);
}

// Writes one NAMESPACE per nonempty segment. For root/cimv2 the slash at 4 yields root, then the
// end at 10 yields cimv2, and start becomes 11, which ends the loop. Leading, doubled and trailing
// slashes add nothing, and an empty namespace leaves the path element empty.
void WriteLocalNamespacePath(std::string& out, const std::string& ns) {
  Tag path(out, "LOCALNAMESPACEPATH");
  size_t start = 0;
  while (start <= ns.size()) {
    size_t slash = ns.find('/', start);
    if (slash == std::string::npos) slash = ns.size();
    if (slash > start) {
      out += "<NAMESPACE";
      Attr(out, "NAME", std::string_view(ns).substr(start, slash - start));
      out += "/>";
    }
    start = slash + 1;
  }
}

void WriteInstanceName(std::string& out, const cim::ObjectPath& path) {
  out += "<INSTANCENAME";
  Attr(out, "CLASSNAME", path.className);
  out += '>';
  for (const auto& k : path.keys) {
    OpenWithName(out, "KEYBINDING", k.name);
    out += '>';
    WriteKeyValue(out, k.value);
    out += "</KEYBINDING>";
  }
  out += "</INSTANCENAME>";
}

void WriteInstancePath(std::string& out, const cim::ObjectPath& path, const std::string& defaultHost) {
  Tag ip(out, "INSTANCEPATH");
  {
    // Sits in a block of its own so that NAMESPACEPATH is closed before the instance name, which
    // is its sibling.
    Tag nsp(out, "NAMESPACEPATH");
    out += "<HOST>";
    AppendEscaped(out, path.host.empty() ? defaultHost : path.host);
    out += "</HOST>";
    WriteLocalNamespacePath(out, path.nameSpace);
  }
  WriteInstanceName(out, path);
}

// Chooses the fullest form the path can support: with a host INSTANCEPATH, with only a namespace
// LOCALINSTANCEPATH, with neither a bare INSTANCENAME.
void WriteReferencePath(std::string& out, const cim::ObjectPath& path) {
  if (!path.host.empty()) {
    WriteInstancePath(out, path);
  } else if (!path.nameSpace.empty()) {
    Tag lip(out, "LOCALINSTANCEPATH");
    WriteLocalNamespacePath(out, path.nameSpace);
    WriteInstanceName(out, path);
  } else {
    WriteInstanceName(out, path);
  }
}

void WriteValue(std::string& out, const cim::Value& v) {
  // Null and empty stay distinct: a null array writes nothing, an array without elements writes an
  // empty VALUE.ARRAY. A non-null scalar that has no element also writes nothing, so its output
  // looks the same as null.
  if (v.isNull) return;
  if (v.type == cim::Type::Reference) {
    auto one = [&](const cim::Scalar& s) {
      Tag ref(out, "VALUE.REFERENCE");
      if (s.ref) WriteReferencePath(out, *s.ref);
    };
    if (v.isArray) {
      Tag arr(out, "VALUE.REFARRAY");
      for (const auto& s : v.elements) one(s);
    } else if (!v.elements.empty()) {
      one(v.elements[0]);
    }
    return;
  }
  if (v.isArray) {
    Tag arr(out, "VALUE.ARRAY");
    for (const auto& s : v.elements) WriteScalarValue(out, s);
  } else if (!v.elements.empty()) {
    WriteScalarValue(out, v.elements[0]);
  }
}

void WriteProperty(std::string& out, const cim::Property& p, bool markArrays) {
  // The class of a reference is taken from the first element's path. For a null reference it stays
  // empty and REFERENCECLASS is left out.
  std::string refClass;
  if (p.value.type == cim::Type::Reference && !p.value.isNull && !p.value.elements.empty() &&
      p.value.elements[0].ref)
    refClass = p.value.elements[0].ref->className;
  // A single embedded instance is marked in any case, an array of them only if the caller asks for
  // it.
  const bool embedded = p.value.type == cim::Type::Instance && (markArrays || !p.value.isArray);
  WritePropertyElement(out, p.name, p.value, p.value.type, p.value.isArray, refClass, p.classOrigin,
                       p.propagated, {}, embedded);
}

// The instance's own path is not written; callers that need it write it beforehand. markArrays
// reaches this instance's direct properties only, because instances embedded in them are written
// through InstanceText, which does not receive it.
void WriteInstance(std::string& out, const cim::Instance& inst, bool markArrays) {
  out += "<INSTANCE";
  Attr(out, "CLASSNAME", inst.className);
  out += '>';
  for (const auto& p : inst.properties) WriteProperty(out, p, markArrays);
  out += "</INSTANCE>";
}

// The result is bare markup without an XML declaration. It still has to be escaped before it can
// stand inside a VALUE, as WriteScalarValue does.
std::string InstanceText(const cim::Instance& inst) {
  std::string text;
  WriteInstance(text, inst);
  return text;
}

void WriteParamValue(std::string& out, const cim::ParamValue& p) {
  OpenWithName(out, "PARAMVALUE", p.name);
  // The type is stated only when the parameter is flagged as typed, independently of the type its
  // value holds.
  if (p.typed) Attr(out, "PARAMTYPE", TypeName(p.value.type));
  if (p.value.type == cim::Type::Instance) Attr(out, "EmbeddedObject", "instance");
  out += '>';
  WriteValue(out, p.value);
  out += "</PARAMVALUE>";
}

// Qualifiers, properties and methods follow in the order the CLASS element requires. Unlike
// WriteProperty, the type comes from the declaration rather than the default value, so a property
// without a default still states it.
void WriteClass(std::string& out, const ClassDecl& cls) {
  out += "<CLASS";
  Attr(out, "NAME", cls.name);
  if (!cls.superClass.empty()) Attr(out, "SUPERCLASS", cls.superClass);
  out += '>';
  WriteQualifiers(out, cls.qualifiers);
  for (const auto& p : cls.properties)
    WritePropertyElement(out, p.name, p.defaultValue, p.type, p.isArray, p.referenceClass,
                         p.classOrigin, p.propagated, p.qualifiers,
                         p.type == cim::Type::Instance && !p.isArray);
  for (const auto& m : cls.methods) WriteMethodDecl(out, m);
  out += "</CLASS>";
}

std::string WriteRequest(const Request& r) {
  // Extrinsic calls use target and params; the intrinsic route below reads iparams instead and
  // ignores those two.
  if (!r.intrinsic) return WriteMethodCall(r.messageId, r.method, r.nameSpace, r.target, r.params);
  std::string out;
  out.reserve(1024);
  WriteEnvelopeStart(out, r.messageId);
  {
    // The enclosing block makes the Tag write its end tag before the MESSAGE end tag is appended;
    // the other two document writers rely on the same arrangement.
    Tag req(out, "SIMPLEREQ");
    OpenWithName(out, "IMETHODCALL", r.method);
    out += '>';
    WriteLocalNamespacePath(out, r.nameSpace);
    for (const auto& p : r.iparams) WriteIParam(out, p);
    out += "</IMETHODCALL>";
  }
  out += "</MESSAGE></CIM>\n";
  return out;
}

std::string WriteMethodCall(const std::string& messageId, const std::string& method,
                            const std::string& nameSpace, const cim::ObjectPath& target,
                            const std::vector<cim::ParamValue>& params) {
  std::string out;
  // Room for the envelope and the escaped parameter texts (request documents of a few KB), so
  // that the request is not moved as it grows.
  size_t texts = 0;
  for (const auto& p : params)
    for (const auto& s : p.value.elements) texts += s.str.size();
  // Merely a hint: 4000 bytes of text reserve 7024. Embedded instances and references are not
  // counted in texts, which can cost a reallocation but never affects the output.
  out.reserve(1024 + texts + texts / 2);
  WriteEnvelopeStart(out, messageId);
  {
    Tag req(out, "SIMPLEREQ");
    OpenWithName(out, "METHODCALL", method);
    out += '>';
    // A target without keys is addressed as a class, one with keys as an instance. Either way the
    // namespace is the nameSpace argument; the target's own host and namespace are not used.
    if (target.keys.empty()) {
      Tag lcp(out, "LOCALCLASSPATH");
      WriteLocalNamespacePath(out, nameSpace);
      out += "<CLASSNAME";
      Attr(out, "NAME", target.className);
      out += "/>";
    } else {
      Tag lip(out, "LOCALINSTANCEPATH");
      WriteLocalNamespacePath(out, nameSpace);
      WriteInstanceName(out, target);
    }
    for (const auto& p : params) WriteParamValue(out, p);
    out += "</METHODCALL>";
  }
  out += "</MESSAGE></CIM>\n";
  return out;
}

std::string WriteResponse(const Response& r) {
  std::string out;
  // Room for the texts that extrinsic answers carry (many KB of escaped documents) and what
  // escaping adds to them, so that the answer is not moved as it grows.
  size_t texts = 0;
  for (const auto& p : r.outParams)
    for (const auto& s : p.value.elements) texts += s.str.size();
  out.reserve(1024 + texts + texts / 2);
  WriteEnvelopeStart(out, r.messageId);
  {
    Tag rsp(out, "SIMPLERSP");
    const char* tag = r.intrinsic ? "IMETHODRESPONSE" : "METHODRESPONSE";
    OpenWithName(out, tag, r.method);
    out += '>';
    // An error excludes results: return value and output parameters are ignored even if they are
    // filled in.
    if (r.isError) {
      out += "<ERROR";
      Attr(out, "CODE", std::to_string(r.errorCode));
      if (!r.errorDescription.empty()) Attr(out, "DESCRIPTION", r.errorDescription);
      out += "/>";
    } else if (r.intrinsic) {
      WriteReturn(out, r);
    } else {
      if (!r.returnValue.isNull) {
        out += "<RETURNVALUE";
        Attr(out, "PARAMTYPE", TypeName(r.returnValue.type));
        if (r.returnValue.type == cim::Type::Instance) Attr(out, "EmbeddedObject", "instance");
        out += '>';
        WriteValue(out, r.returnValue);
        out += "</RETURNVALUE>";
      }
      // Null output parameters are left out altogether, whereas WriteMethodCall sends a null
      // parameter as an empty PARAMVALUE.
      for (const auto& p : r.outParams)
        if (!p.value.isNull) WriteParamValue(out, p);
    }
    out += "</";
    out += tag;
    out += '>';
  }
  out += "</MESSAGE></CIM>\n";
  return out;
}

}  // namespace cimxml
