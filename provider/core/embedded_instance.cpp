/*
 * Holds one INSTANCE element as a libxml2 tree and reads or rewrites its properties in place, with
 * numbers and booleans kept as text. The typed accessors convert between C++ values and that text,
 * then rely on generic ones that find a PROPERTY or PROPERTY.ARRAY by name, compare its TYPE and
 * work on its VALUE or VALUE.ARRAY. Nested instances are written as copied subtrees and read back
 * through their text. The accessors refuse an object until a constructor, an assignment or
 * setContent has made it valid. Documents change hands through Adopt, which frees the previous
 * tree.
 */
#include "provider/core/embedded_instance.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

using QString = QarnStringT<char>;

// No CDATA nodes, no blank nodes, no diagnostics output, and never any network access.
constexpr int kParseOptions = XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS | XML_PARSE_NOWARNING | XML_PARSE_NOERROR |
                              XML_PARSE_NONET;

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Accepts null and non-element nodes, so callers can pass a missing root or walk mixed children
// without checking first.
bool NameIs(const xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, X(name)) == 0;
}

xmlNode* FirstElementChild(xmlNode* parent, const char* name) {
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (NameIs(c, name)) return c;
    return nullptr;
}

QString Attribute(const xmlNode* node, const char* name) {
    // xmlGetProp hands back an allocated string that the caller owns, hence the free once the
    // result is built.
    xmlChar* v = xmlGetProp(node, X(name));
    QString out(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return out;
}

QString Content(const xmlNode* node) {
    xmlChar* v = xmlNodeGetContent(node);
    QString out(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return out;
}

QString Dump(xmlDoc* doc, xmlNode* node) {
    xmlBuffer* buf = xmlBufferCreate();
    if (!buf) return QString();
    xmlNodeDump(buf, doc, node, 0, 0);
    // xmlBufferContent points into the buffer, so the string has to be built before the buffer is
    // freed.
    QString out(reinterpret_cast<const char*>(xmlBufferContent(buf)));
    xmlBufferFree(buf);
    return out;
}

// The text of the instance a VALUE carries: its INSTANCE element as markup, or, when a client
// wrote the instance as a string (escaped, as every string value travels), that text.
QString EmbeddedText(xmlDoc* doc, xmlNode* value) {
    for (xmlNode* c = value->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) return Dump(doc, c);
    return Content(value);
}

// Null when the text is not well-formed XML; otherwise the caller owns the document and must pass
// it to Adopt or free it.
xmlDoc* Parse(const QString& text) {
    return xmlReadMemory(text.str().data(), text.GetLength(), nullptr, nullptr, kParseOptions);
}

// A VALUE holding the text; the text is taken literally (no entity interpretation).
xmlNode* NewValue(xmlNode* parent, const char* text) {
    // Until xmlAddChild succeeds no tree owns the new node, so each failure path frees it here. A
    // null text gives an empty VALUE, which the embedded-instance setters fill with a subtree.
    xmlNode* value = xmlNewNode(nullptr, X("VALUE"));
    if (!value) return nullptr;
    if (text) {
        xmlNode* t = xmlNewText(X(text));
        if (!t || !xmlAddChild(value, t)) {
            xmlFreeNode(t);
            xmlFreeNode(value);
            return nullptr;
        }
    }
    if (!xmlAddChild(parent, value)) {
        xmlFreeNode(value);
        return nullptr;
    }
    return value;
}

// Unlinking comes first because xmlFreeNode does not detach the node: the parent would keep a
// pointer to freed memory, and loops that remove children until none are left would follow it.
void RemoveNode(xmlNode* node) {
    xmlUnlinkNode(node);
    xmlFreeNode(node);
}

// The format string only selects a branch; each branch scans with its own literal so that the
// format and the variable's type agree. Scanning stops at the first character that is no digit, so
// "12abc" gives 12, while an empty text gives false and leaves out unset.
template <typename T>
bool ParseNumber(const QString& text, const char* format, T& out) {
    if (std::strcmp(format, "%llu") == 0) {
        unsigned long long v;
        if (std::sscanf(text.c_str(), "%llu", &v) != 1) return false;
        out = static_cast<T>(v);
    } else if (std::strcmp(format, "%u") == 0) {
        unsigned v;
        if (std::sscanf(text.c_str(), "%u", &v) != 1) return false;
        out = static_cast<T>(v);
    } else {
        unsigned short v;
        if (std::sscanf(text.c_str(), "%hu", &v) != 1) return false;
        out = static_cast<T>(v);  // uint8 keeps the low 8 bits
    }
    return true;
}

// Widening to unsigned long long lets one format serve each width, and makes an unsigned char of
// 65 come out as "65" rather than as the letter A.
template <typename T>
QString FormatNumber(T value) {
    QString s;
    s.Format("%llu", static_cast<unsigned long long>(value));
    return s;
}

}  // namespace

// A null or empty class name leaves the object invalid with no document.
VyxCIMEmbeddedInstance::VyxCIMEmbeddedInstance(const char* className) {
    if (!className || !*className) return;
    // Built node by node: the class name is data, never markup.
    xmlDoc* doc = xmlNewDoc(X("1.0"));
    xmlNode* root = doc ? xmlNewNode(nullptr, X("INSTANCE")) : nullptr;
    // The root is not yet part of the document at this point, so both are freed separately;
    // libxml2 accepts null for either.
    if (!root || !xmlNewProp(root, X("CLASSNAME"), X(className))) {
        xmlFreeNode(root);
        xmlFreeDoc(doc);
        return;
    }
    xmlDocSetRootElement(doc, root);
    Adopt(doc);
    mbValid = true;
}

// Well-formed text with another root element, or without a class name, is still kept as the
// document but leaves the object invalid, so the accessors and ToString do not use it.
VyxCIMEmbeddedInstance::VyxCIMEmbeddedInstance(const QString& text) {
    Adopt(Parse(text));
    mbValid = NameIs(mpRoot, "INSTANCE") && !Attribute(mpRoot, "CLASSNAME").IsEmpty();
}

// The member initializers run before the assignment, so Adopt finds a null document and has
// nothing to free.
VyxCIMEmbeddedInstance::VyxCIMEmbeddedInstance(const VyxCIMEmbeddedInstance& other) { *this = other; }

VyxCIMEmbeddedInstance& VyxCIMEmbeddedInstance::operator=(const VyxCIMEmbeddedInstance& other) {
    if (this != &other) {
        // The copy is deep (1 means recursive), which gives each object a tree of its own to
        // change and free. If copying fails the root is null and the object becomes invalid.
        Adopt(other.mpDoc ? xmlCopyDoc(other.mpDoc, 1) : nullptr);
        mbValid = other.mbValid && mpRoot;
    }
    return *this;
}

VyxCIMEmbeddedInstance::~VyxCIMEmbeddedInstance() { Adopt(nullptr); }

// Replaces the owned document; null just releases it. The root is looked up again because it
// belongs to the document, and node pointers taken from the old tree dangle afterwards. Setting
// mbValid is left to the caller.
void VyxCIMEmbeddedInstance::Adopt(xmlDoc* doc) {
    if (mpDoc) xmlFreeDoc(mpDoc);
    mpDoc = doc;
    mpRoot = doc ? xmlDocGetRootElement(doc) : nullptr;
}

bool VyxCIMEmbeddedInstance::setContent(const QString& text) {
    // The new text is parsed and checked before the current document is touched, so a refused text
    // leaves the object as it was.
    xmlDoc* doc = Parse(text);
    xmlNode* root = doc ? xmlDocGetRootElement(doc) : nullptr;
    if (!NameIs(root, "INSTANCE") || !xmlHasProp(root, X("CLASSNAME"))) {
        if (doc) xmlFreeDoc(doc);
        return false;
    }
    Adopt(doc);
    mbValid = true;
    return true;
}

// Only the root element is written, without an XML declaration, so the result can be placed inside
// another document's VALUE.
QString VyxCIMEmbeddedInstance::ToString() const { return mbValid ? Dump(mpDoc, mpRoot) : QString(); }

bool VyxCIMEmbeddedInstance::getClassName(QString& out) const {
    if (!mbValid) return false;
    QString name = Attribute(mpRoot, "CLASSNAME");
    // setContent asks only that CLASSNAME be present, so a valid object can still have an empty
    // one; that is reported as failure and out is not changed.
    if (name.IsEmpty()) return false;
    out = name;
    return true;
}

// The first match in document order wins, and element is written only on success. Scalars and
// arrays are looked up under different element names, so asking for a scalar does not find an
// array of the same name.
bool VyxCIMEmbeddedInstance::getPropertyElement(const char* name, xmlNode*& element, bool array) const {
    if (!mbValid) return false;
    for (xmlNode* c = mpRoot->children; c; c = c->next) {
        if (NameIs(c, array ? "PROPERTY.ARRAY" : "PROPERTY") && Attribute(c, "NAME") == name) {
            element = c;
            return true;
        }
    }
    return false;
}

// Sets element to null when the property has no value element, which is how a property without a
// value shows up.
bool VyxCIMEmbeddedInstance::getPropertyValueElement(xmlNode* property, xmlNode*& element, bool array) {
    element = FirstElementChild(property, array ? "VALUE.ARRAY" : "VALUE");
    return element != nullptr;
}

// Callers first check mbValid, because mpRoot is used unchecked, and first look the name up,
// because this appends without searching for a duplicate.
xmlNode* VyxCIMEmbeddedInstance::NewPropertyElement(const char* name, const char* type, bool array) {
    xmlNode* p = xmlNewNode(nullptr, X(array ? "PROPERTY.ARRAY" : "PROPERTY"));
    if (!p) return nullptr;
    if (!xmlNewProp(p, X("NAME"), X(name)) || !xmlNewProp(p, X("TYPE"), X(type)) || !xmlAddChild(mpRoot, p)) {
        xmlFreeNode(p);
        return nullptr;
    }
    return p;
}

// ---- generic scalar and array access ----

bool VyxCIMEmbeddedInstance::getPropertyValue(const char* name, const char* type, QString& value) const {
    xmlNode *property, *v;
    if (!getPropertyElement(name, property, false)) return false;
    // A property without a VALUE reads as empty text and succeeds before its TYPE is compared. The
    // bool getter then yields false with success, while the number getters fail because an empty
    // text does not parse.
    if (!getPropertyValueElement(property, v, false)) {
        value = "";
        return true;
    }
    if (Attribute(property, "TYPE") != type) return false;
    if (v->children) value = Content(v->children);
    return true;
}

// An existing property keeps its declared TYPE: writing it as another type fails instead of
// converting it. A missing property is created with the given type.
bool VyxCIMEmbeddedInstance::setPropertyValue(const char* name, const char* type, const QString& value) {
    if (!mbValid) return false;
    xmlNode *property, *v;
    if (getPropertyElement(name, property, false)) {
        if (Attribute(property, "TYPE") != type) return false;
        if (getPropertyValueElement(property, v, false)) {
            while (v->children) RemoveNode(v->children);
            // The old children are gone by now, so the new text stands alone. As a text node it is
            // taken literally: a<b is stored as such and escaped when dumped.
            xmlNode* t = xmlNewText(X(value.c_str()));
            if (!t || !xmlAddChild(v, t)) {
                xmlFreeNode(t);
                return false;
            }
            return true;
        }
        // The property exists without a VALUE, so one is added to it.
        return NewValue(property, value.c_str()) != nullptr;
    }
    property = NewPropertyElement(name, type, false);
    return property && NewValue(property, value.c_str());
}

// False means the property is absent or has another type; a property without a VALUE.ARRAY counts
// as an empty list and succeeds.
bool VyxCIMEmbeddedInstance::getPropertyValues(const char* name, const char* type, std::vector<QString>& values) const {
    xmlNode *property, *array;
    if (!getPropertyElement(name, property, true)) return false;
    if (!getPropertyValueElement(property, array, true)) {
        values.clear();
        return true;
    }
    if (Attribute(property, "TYPE") != type) return false;
    for (xmlNode* c = array->children; c; c = c->next)
        if (c->children) values.push_back(Content(c->children));
    return true;
}

// Replaces the whole array: the old VALUE.ARRAY is dropped and a new one is filled in order. An
// empty list therefore leaves a property with an empty VALUE.ARRAY, which the embedded-instance
// setter builds on.
bool VyxCIMEmbeddedInstance::setPropertyValues(const char* name, const char* type, const std::vector<QString>& values) {
    if (!mbValid) return false;
    xmlNode *property, *array;
    if (getPropertyElement(name, property, true)) {
        if (Attribute(property, "TYPE") != type) return false;
        if (getPropertyValueElement(property, array, true)) RemoveNode(array);
    } else if (!(property = NewPropertyElement(name, type, true))) {
        return false;
    }
    array = xmlNewNode(nullptr, X("VALUE.ARRAY"));
    if (!array || !xmlAddChild(property, array)) {
        xmlFreeNode(array);
        return false;
    }
    for (const QString& value : values)
        if (!NewValue(array, value.c_str())) return false;
    return true;
}

// ---- typed scalars ----

bool VyxCIMEmbeddedInstance::getProperty(const char* name, QString& out) const {
    return getPropertyValue(name, "string", out);
}

bool VyxCIMEmbeddedInstance::getProperty(const char* name, bool& out) const {
    QString text;
    if (!getPropertyValue(name, "boolean", text)) return false;
    // Case does not matter, and a text other than "true" reads as false without failing, "1"
    // included.
    out = strcasecmp(text.c_str(), "true") == 0;
    return true;
}

// Generates the scalar and array accessors for one unsigned type, so that its CIM type name and
// scan format are stated once. The templates it calls are declared in the class and defined
// further down in this same source file.
#define QVU_SCALAR_NUMBER(T, type, format)                                          \
    bool VyxCIMEmbeddedInstance::getProperty(const char* name, T& out) const {      \
        QString text;                                                               \
        return getPropertyValue(name, type, text) && ParseNumber(text, format, out); \
    }                                                                               \
    bool VyxCIMEmbeddedInstance::setProperty(const char* name, T value) {           \
        return setPropertyValue(name, type, FormatNumber(value));                   \
    }                                                                               \
    bool VyxCIMEmbeddedInstance::getProperty(const char* name, std::vector<T>& out) const { \
        return getNumbers(name, type, format, out);                                 \
    }                                                                               \
    bool VyxCIMEmbeddedInstance::setProperty(const char* name, const std::vector<T>& values) { \
        return setNumbers(name, type, values);                                      \
    }
// Shares the scan format of uint16, so the value is read as an unsigned short and then narrowed:
// "200" gives 200, and "300" gives 44 (300 - 256).
QVU_SCALAR_NUMBER(unsigned char, "uint8", "%hu")
QVU_SCALAR_NUMBER(unsigned short, "uint16", "%hu")
QVU_SCALAR_NUMBER(unsigned int, "uint32", "%u")
QVU_SCALAR_NUMBER(unsigned long long, "uint64", "%llu")
#undef QVU_SCALAR_NUMBER

bool VyxCIMEmbeddedInstance::setProperty(const char* name, const QString& value) {
    return setPropertyValue(name, "string", value);
}

bool VyxCIMEmbeddedInstance::setProperty(const char* name, bool value) {
    return setPropertyValue(name, "boolean", QString(value ? "true" : "false"));
}

// ---- typed arrays ----

template <typename T>
bool VyxCIMEmbeddedInstance::getNumbers(const char* name, const char* type, const char* format,
                                        std::vector<T>& out) const {
    std::vector<QString> texts;
    if (!getPropertyValues(name, type, texts)) return false;
    // Cleared only after the lookup succeeded, so a missing or differently typed property leaves
    // out alone. A text that does not parse stops the loop: "1", "x" returns false with out
    // holding 1.
    out.clear();
    for (const QString& text : texts) {
        T v;
        if (!ParseNumber(text, format, v)) return false;
        out.push_back(v);
    }
    return true;
}

template <typename T>
bool VyxCIMEmbeddedInstance::setNumbers(const char* name, const char* type, const std::vector<T>& values) {
    std::vector<QString> texts;
    // Each value becomes text first, so the tree is not touched until the whole list is ready.
    for (T v : values) texts.push_back(FormatNumber(v));
    return setPropertyValues(name, type, texts);
}

bool VyxCIMEmbeddedInstance::getProperty(const char* name, std::vector<QString>& out) const {
    return getPropertyValues(name, "string", out);
}

bool VyxCIMEmbeddedInstance::setProperty(const char* name, const std::vector<QString>& values) {
    return setPropertyValues(name, "string", values);
}

bool VyxCIMEmbeddedInstance::getProperty(const char* name, unsigned char* buffer, unsigned& capacity) const {
    std::vector<QString> texts;
    // The size is compared before the first byte is written, so an array longer than capacity
    // leaves the buffer untouched.
    if (!getPropertyValues(name, "uint8", texts) || texts.size() > capacity) return false;
    for (size_t i = 0; i < texts.size(); ++i)
        if (!ParseNumber(texts[i], "%hu", buffer[i])) return false;
    return true;
}

bool VyxCIMEmbeddedInstance::setProperty(const char* name, const unsigned char* buffer, unsigned count) {
    // A null buffer counts as zero values whatever count says, and so stores an empty array.
    return setNumbers(name, "uint8", std::vector<unsigned char>(buffer, buffer + (buffer ? count : 0)));
}

// ---- embedded instances ----

bool VyxCIMEmbeddedInstance::getProperty(const char* name, VyxCIMEmbeddedInstance& out) const {
    xmlNode *property, *v;
    if (!getPropertyElement(name, property, false) || !getPropertyValueElement(property, v, false)) return false;
    if (Attribute(property, "TYPE") != "string" || !v->children) return false;
    // The nested instance is turned into text and parsed again, so out gets a document of its own
    // that outlives this one. If that text is no INSTANCE, out keeps its earlier content.
    return out.setContent(EmbeddedText(mpDoc, v));
}

// Stores the instance as a child element of VALUE, not as escaped text; EmbeddedText reads both
// forms.
bool VyxCIMEmbeddedInstance::setProperty(const char* name, const VyxCIMEmbeddedInstance& value) {
    if (!mbValid) return false;
    xmlNode *property, *v;
    if (getPropertyElement(name, property, false)) {
        if (Attribute(property, "TYPE") != "string") return false;
        if (getPropertyValueElement(property, v, false)) {
            if (v->children) RemoveNode(v->children);
        } else if (!(v = NewValue(property, nullptr))) {
            return false;
        }
    } else {
        property = NewPropertyElement(name, "string", false);
        if (!property || !(v = NewValue(property, nullptr))) return false;
    }
    if (!value.mbValid) return false;
    // The copy is made for this document, which then owns and frees it, while value keeps its own
    // tree.
    xmlNode* copy = xmlDocCopyNode(value.mpRoot, mpDoc, 1);
    if (!copy || !xmlAddChild(v, copy)) {
        xmlFreeNode(copy);
        return false;
    }
    return true;
}

// A VALUE whose text is no instance still adds an entry, an invalid one, so callers should test
// IsValid on the elements.
bool VyxCIMEmbeddedInstance::getProperty(const char* name, std::vector<VyxCIMEmbeddedInstance>& out) const {
    xmlNode *property, *array;
    if (!getPropertyElement(name, property, true)) return false;
    if (!getPropertyValueElement(property, array, true)) {
        out.clear();
        return true;
    }
    if (Attribute(property, "TYPE") != "string") return false;
    for (xmlNode* c = array->children; c; c = c->next)
        if (c->children) out.emplace_back(EmbeddedText(mpDoc, c));
    return true;
}

bool VyxCIMEmbeddedInstance::setProperty(const char* name, const std::vector<VyxCIMEmbeddedInstance>& values) {
    // Creates the property if needed and leaves an empty VALUE.ARRAY, which is why the two lookups
    // below find their elements. It also refuses an invalid object or another TYPE.
    if (!setPropertyValues(name, "string", {})) return false;
    xmlNode *property, *array;
    getPropertyElement(name, property, true);
    getPropertyValueElement(property, array, true);
    for (const VyxCIMEmbeddedInstance& e : values) {
        if (!e.mbValid) return false;
        // The VALUE joins the array before its content is copied in, so a failure partway returns
        // false with the earlier entries already stored.
        xmlNode* v = NewValue(array, nullptr);
        xmlNode* copy = v ? xmlDocCopyNode(e.mpRoot, mpDoc, 1) : nullptr;
        if (!copy || !xmlAddChild(v, copy)) {
            xmlFreeNode(copy);
            return false;
        }
    }
    return true;
}
