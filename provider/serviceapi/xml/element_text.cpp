#include "provider/serviceapi/xml/element_text.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstring>

namespace qvu::serviceapi {
namespace {

// The bytes the writer escapes in element content.
constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> e{};
    for (unsigned char c : {'&', '<', '>', '"', '\r'}) e[c] = true;
    return e;
}();

size_t PlainLength(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && !kEscaped[static_cast<unsigned char>(text[n])]) ++n;
    return n;
}

char* Put(char* o, std::string_view text) {
    if (!text.empty()) std::memcpy(o, text.data(), text.size());  // an empty view may be null
    return o + text.size();
}

}  // namespace

void AppendEscapedContent(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const size_t run = PlainLength(text);
        out.append(text.data(), run);
        if (run == text.size()) break;
        switch (text[run]) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += "&#13;"; break;
        }
        text.remove_prefix(run + 1);
    }
}

void AppendTextElement(std::string& out, std::string_view name, std::string_view text) {
    // A record answer is a few hundred of these, nearly all numbers and names with nothing to
    // escape: such an element is formed with one size change instead of six appends.
    const size_t plain = PlainLength(text);
    const size_t at = out.size();
    if (plain == text.size()) {
        out.resize(at + 2 * name.size() + text.size() + 5);
        char* o = out.data() + at;
        *o++ = '<';
        o = Put(o, name);
        *o++ = '>';
        o = Put(o, text);
        *o++ = '<';
        *o++ = '/';
        o = Put(o, name);
        *o = '>';
        return;
    }
    out += '<';
    out += name;
    out += '>';
    AppendEscapedContent(out, text);
    out += "</";
    out += name;
    out += '>';
}

bool WriteRawText(xmlTextWriter* writer, const std::string& text) {
    if (text.empty()) return true;
    if (text.size() > INT_MAX) return false;
    return xmlTextWriterWriteRawLen(writer, reinterpret_cast<const xmlChar*>(text.data()),
                                    static_cast<int>(text.size())) >= 0;
}

void AppendNumberElement(std::string& out, std::string_view name, unsigned long long value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    AppendTextElement(out, name, std::string_view(digits, static_cast<size_t>(end - digits)));
}

}  // namespace qvu::serviceapi
