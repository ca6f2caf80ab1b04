#include "provider/serviceapi/xml/element_extract.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "provider/serviceapi/xml/base64.h"

namespace qvu::serviceapi {
namespace {

constexpr size_t kTagLimit = 127;     // each formed tag is cut to this many characters
constexpr size_t kValueLimit = 1024;  // a value must be shorter than this

struct Tags {
    char open[kTagLimit + 1] = {};
    char close[kTagLimit + 1] = {};
};

Tags TagsOf(const char* name) {
    Tags t;
    std::snprintf(t.open, sizeof t.open, "<%s>", name);
    std::snprintf(t.close, sizeof t.close, "</%s>", name);
    return t;
}

// The verbatim text between the element's first opening tag and the next closing tag.
bool ElementText(const char* document, const char* root, const char* element, std::string& text) {
    if (document == nullptr || root == nullptr || element == nullptr) return false;
    Tags r = TagsOf(root);
    if (std::strstr(document, r.open) == nullptr || std::strstr(document, r.close) == nullptr)
        return false;
    Tags e = TagsOf(element);
    const char* s = std::strstr(document, e.open);
    if (s == nullptr || std::strstr(document, e.close) == nullptr) return false;
    const char* start = s + std::strlen(e.open);
    const char* end = std::strstr(start, e.close);
    if (end == nullptr || end == start) return false;
    size_t length = static_cast<size_t>(end - start);
    if (length >= kValueLimit) return false;
    text.assign(start, length);
    // A '<' in an element's text is markup (text writes it as "&lt;"): an element inside the
    // value, which is refused rather than taken as part of it.
    return text.find('<') == std::string::npos;
}

}  // namespace

int ParseInputXML(const char* document, const char* root, const char* element,
                  QarnStringT<char>& value, bool base64) {
    std::string text;
    if (!ElementText(document, root, element, text)) return kInvalidRequestDocument;
    if (base64) {
        std::string decoded;
        base64_decode(text, decoded);
        value = decoded.c_str();  // a decoded zero byte ends the value
    } else {
        value = text.c_str();
    }
    return 0;
}

bool YesNoFromText(const QarnStringT<char>& text) { return text == "1"; }

bool UnsignedFromText(const QarnStringT<char>& text, unsigned int& value) {
    unsigned int v = 0;
    if (std::sscanf(text.c_str(), "%u", &v) != 1) return false;
    value = v;
    return true;
}

int ParseInputXML(const char* document, const char* root, const char* element, bool& value) {
    QarnStringT<char> text;
    int rc = ParseInputXML(document, root, element, text, false);
    if (rc != 0) return rc;
    value = YesNoFromText(text);
    return 0;
}

int ParseInputXML(const char* document, const char* root, const char* element, unsigned int& value) {
    QarnStringT<char> text;
    int rc = ParseInputXML(document, root, element, text, false);
    if (rc != 0) return rc;
    return UnsignedFromText(text, value) ? 0 : kInvalidRequestDocument;
}

}  // namespace qvu::serviceapi
