#include "provider/core/embedded_declared.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "provider/core/declarations.h"
#include "provider/core/declared_value.h"

namespace embedded_declared {
namespace {

// As the embedded-instance reader parses: no CDATA, no blanks, no diagnostics, no network.
constexpr int kParseOptions = XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NOWARNING | XML_PARSE_NOERROR |
                              XML_PARSE_NONET;

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

bool NameIs(const xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, X(name)) == 0;
}

std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* v = xmlGetProp(node, X(name));
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}

std::string Content(const xmlNode* node) {
    xmlChar* v = xmlNodeGetContent(node);
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return out;
}

std::string Dump(xmlDoc* doc, xmlNode* node) {
    xmlBuffer* buf = xmlBufferCreate();
    if (!buf) return {};
    xmlNodeDump(buf, doc, node, 0, 0);
    std::string out = reinterpret_cast<const char*>(xmlBufferContent(buf));
    xmlBufferFree(buf);
    return out;
}

// The text a VALUE carries: a nested INSTANCE element as markup, or the (unescaped) text.
std::string ValueText(xmlDoc* doc, xmlNode* value) {
    for (xmlNode* c = value->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return Dump(doc, c);
    return Content(value);
}

void SetValueText(xmlNode* value, const std::string& text) {
    while (value->children) {
        xmlNode* c = value->children;
        xmlUnlinkNode(c);
        xmlFreeNode(c);
    }
    if (xmlNode* t = xmlNewText(X(text.c_str()))) xmlAddChild(value, t);
}

struct Doc {
    xmlDoc* doc;
    ~Doc() {
        if (doc) xmlFreeDoc(doc);
    }
};

// A decimal whole number in [lowest, highest], with an optional sign for a signed type, or an
// unsigned one in CIM-XML's hexadecimal form (0x and its digits), as a top-level value is read; a
// blank or any other character around the digits makes it no number.
bool Integer(const std::string& text, bool sign, long long lowest, unsigned long long highest, CMPIValue& v,
             CMPIType type) {
    const bool hex = !sign && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                     std::strspn(text.c_str() + 2, "0123456789abcdefABCDEF") == text.size() - 2 && text.size() <= 18;
    if (!hex && (text.empty() || std::strspn(text.c_str() + (sign && text[0] == '-'), "0123456789") !=
                                     text.size() - (sign && text[0] == '-') || text == "-"))
        return false;
    errno = 0;
    if (sign) {
        const long long n = std::strtoll(text.c_str(), nullptr, 10);
        if (errno || n < lowest || n > static_cast<long long>(highest)) return false;
        switch (type) {
            case CMPI_sint8: v.sint8 = static_cast<CMPISint8>(n); break;
            case CMPI_sint16: v.sint16 = static_cast<CMPISint16>(n); break;
            case CMPI_sint32: v.sint32 = static_cast<CMPISint32>(n); break;
            default: v.sint64 = n; break;
        }
        return true;
    }
    const unsigned long long n = std::strtoull(text.c_str(), nullptr, hex ? 16 : 10);
    if (errno || n > highest) return false;
    switch (type) {
        case CMPI_uint8: v.uint8 = static_cast<CMPIUint8>(n); break;
        case CMPI_uint16: v.uint16 = static_cast<CMPIUint16>(n); break;
        case CMPI_uint32: v.uint32 = static_cast<CMPIUint32>(n); break;
        default: v.uint64 = n; break;
    }
    return true;
}

// One value's text as the type the client wrote it in (TYPE; none is a string, as an untyped
// value travels); false when the text is no value of that type.
bool GivenValue(const CMPIBroker* broker, const std::string& type, const std::string& text, CMPIType& t,
                CMPIValue& v) {
    struct Width {
        const char* name;
        CMPIType type;
        bool sign;
        long long lowest;
        unsigned long long highest;
    };
    static const Width widths[] = {{"uint8", CMPI_uint8, false, 0, UINT8_MAX},
                                   {"uint16", CMPI_uint16, false, 0, UINT16_MAX},
                                   {"uint32", CMPI_uint32, false, 0, UINT32_MAX},
                                   {"uint64", CMPI_uint64, false, 0, UINT64_MAX},
                                   {"sint8", CMPI_sint8, true, INT8_MIN, INT8_MAX},
                                   {"sint16", CMPI_sint16, true, INT16_MIN, INT16_MAX},
                                   {"sint32", CMPI_sint32, true, INT32_MIN, INT32_MAX},
                                   {"sint64", CMPI_sint64, true, INT64_MIN, INT64_MAX}};
    for (const Width& w : widths)
        if (type == w.name) return t = w.type, Integer(text, w.sign, w.lowest, w.highest, v, w.type);
    if (type == "boolean") {
        t = CMPI_boolean;
        if (strcasecmp(text.c_str(), "true") != 0 && strcasecmp(text.c_str(), "false") != 0) return false;
        v.boolean = strcasecmp(text.c_str(), "true") == 0;
        return true;
    }
    if (type == "real32" || type == "real64") {
        t = type == "real32" ? CMPI_real32 : CMPI_real64;
        char* end = nullptr;
        const double r = std::strtod(text.c_str(), &end);
        if (text.empty() || !end || *end || !std::isfinite(r)) return false;
        if (t == CMPI_real32) v.real32 = static_cast<CMPIReal32>(r); else v.real64 = r;
        return true;
    }
    t = CMPI_string;  // string, and the types an instance carries as text
    v.string = broker->eft->newString(broker, text.c_str(), nullptr);
    return v.string != nullptr;
}

// One value of a declared scalar type as CIM-XML writes it.
std::string Text(CMPIType type, const CMPIValue& v) {
    char buf[40] = "";
    switch (type) {
        case CMPI_boolean: return v.boolean ? "true" : "false";
        case CMPI_uint8: return std::to_string(v.uint8);
        case CMPI_uint16: return std::to_string(v.uint16);
        case CMPI_uint32: return std::to_string(v.uint32);
        case CMPI_uint64: return std::to_string(v.uint64);
        case CMPI_real32: std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v.real32)); return buf;
        case CMPI_real64: std::snprintf(buf, sizeof buf, "%.17g", v.real64); return buf;
        case CMPI_string: {
            const char* text = v.string && v.string->ft ? v.string->ft->getCharPtr(v.string, nullptr) : nullptr;
            return text ? text : "";
        }
        default: return {};
    }
}

bool Normalize(const CMPIBroker* broker, xmlDoc* doc, xmlNode* root, std::string& why);

// One declared property of the instance, rewritten as its declaration says.
bool Property(const CMPIBroker* broker, xmlDoc* doc, xmlNode* property, const std::string& cls, const Declared& decl,
              std::string& why) {
    const bool array = NameIs(property, "PROPERTY.ARRAY");
    std::vector<xmlNode*> values;
    for (xmlNode* c = property->children; c; c = c->next) {
        if (NameIs(c, "VALUE") && !array) values.push_back(c);
        if (NameIs(c, "VALUE.ARRAY") && array)
            for (xmlNode* e = c->children; e; e = e->next)
                if (NameIs(e, "VALUE")) values.push_back(e);
    }
    const std::string what = "property " + std::string(decl.name) + " of the embedded " + cls;
    // A property holds one VALUE; a second one would go unread here yet reach the method's reader.
    if (!array && values.size() > 1) {
        why = "the " + what + " is one value, " + std::to_string(values.size()) + " values are given";
        return false;
    }
    if (decl.embedded) {
        // Each value is an instance of its own, read as its own class declares it.
        for (xmlNode* value : values) {
            std::string nested = ValueText(doc, value), normalized;
            if (!EmbeddedAsDeclared(broker, nested, normalized, why)) return false;
            SetValueText(value, normalized);
        }
        return true;
    }
    if (values.empty()) return true;  // no value: as if not given
    const std::string given = Attribute(property, "TYPE");
    CMPIData d{};
    d.state = CMPI_goodValue;
    std::vector<CMPIValue> scalars(values.size());
    CMPIType type = CMPI_string;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!GivenValue(broker, given, Content(values[i]), type, scalars[i])) {
            why = "the " + what + " is given as a " + (given.empty() ? "string" : given) +
                  " whose text is no value of that type";
            return false;
        }
    }
    if (!array) {
        d.type = type;
        d.value = scalars[0];
    } else {
        CMPIArray* a = broker->eft->newArray(broker, static_cast<CMPICount>(values.size()), type, nullptr);
        if (!a) return false;
        for (size_t i = 0; i < values.size(); ++i) a->ft->setElementAt(a, static_cast<CMPICount>(i), &scalars[i], type);
        d.type = type | CMPI_ARRAY;
        d.value.array = a;
    }
    CMPIData out{};
    if (declared::AsDeclared(broker, d, decl, what.c_str(), out, why) == declared::Given::Unfit) return false;
    const CMPIType scalar = decl.cmpiType & ~CMPI_ARRAY;
    if (out.type != decl.cmpiType) return true;  // handed on as given (a datetime, a reference)
    if (!array) {
        SetValueText(values[0], Text(scalar, out.value));
    } else {
        for (size_t i = 0; i < values.size(); ++i)
            SetValueText(values[i], Text(scalar, out.value.array->ft->getElementAt(out.value.array,
                                                                                 static_cast<CMPICount>(i), nullptr).value));
    }
    xmlSetProp(property, X("TYPE"), X(decl.type));
    return true;
}

bool Normalize(const CMPIBroker* broker, xmlDoc* doc, xmlNode* root, std::string& why) {
    const std::string cls = Attribute(root, "CLASSNAME");
    // A property given twice has no one value: the method's reader would take one and pass over
    // the other. Refused as that before any value is read.
    std::vector<std::string> seen;
    for (xmlNode* c = root->children; c; c = c->next) {
        if (!NameIs(c, "PROPERTY") && !NameIs(c, "PROPERTY.ARRAY") && !NameIs(c, "PROPERTY.REFERENCE")) continue;
        const std::string name = Attribute(c, "NAME");
        for (const std::string& s : seen)
            if (strcasecmp(s.c_str(), name.c_str()) == 0) {
                why = "the property " + name + " of the embedded " + cls + " is given more than once; give each property once";
                return false;
            }
        seen.push_back(name);
    }
    for (xmlNode* c = root->children; c; c = c->next) {
        if (!NameIs(c, "PROPERTY") && !NameIs(c, "PROPERTY.ARRAY")) continue;
        const std::string name = Attribute(c, "NAME");
        const Declared* decl = DeclaredProperty(cls.c_str(), name.c_str());
        if (!decl) {
            // A class the declarations hold declares every field its reader takes: another name
            // (a misspelling) would be passed over as if the field were not given.
            if (!DeclaredClass(cls.c_str())) continue;
            why = "the embedded " + cls + " declares no property " + name;
            return false;
        }
        if (decl->array != NameIs(c, "PROPERTY.ARRAY")) {
            why = "the property " + name + " of the embedded " + cls + " is " + (decl->array ? "an array" : "one value") +
                  ", the value given is " + (decl->array ? "one value" : "an array");
            return false;
        }
        if (!Property(broker, doc, c, cls, *decl, why)) return false;
    }
    return true;
}

thread_local int tDepth = 0;

}  // namespace
}  // namespace embedded_declared

bool EmbeddedAsDeclared(const CMPIBroker* broker, const std::string& text, std::string& out, std::string& why) {
    using namespace embedded_declared;
    out = text;
    if (!broker || text.empty()) return true;
    // Instances nest only as deep as the declarations do; a text nested deeper is the method's.
    constexpr int kDeepest = 8;
    if (tDepth >= kDeepest) return true;
    Doc d{xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kParseOptions)};
    xmlNode* root = d.doc ? xmlDocGetRootElement(d.doc) : nullptr;
    // A text that is no instance, or carries a document type, is the method's reader's to refuse.
    if (!NameIs(root, "INSTANCE") || Attribute(root, "CLASSNAME").empty() || d.doc->intSubset || d.doc->extSubset)
        return true;
    ++tDepth;
    const bool fits = Normalize(broker, d.doc, root, why);
    --tDepth;
    if (!fits) return false;
    out = Dump(d.doc, root);
    return true;
}
