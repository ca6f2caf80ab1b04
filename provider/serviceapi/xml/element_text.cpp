#include "element_text.h"

#include <climits>
#include <cstring>

namespace qvu::serviceapi {

void AppendEscapedContent(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (run < end && *run != '&' && *run != '<' && *run != '>' && *run != '"' && *run != '\r') ++run;
        out.append(p, static_cast<size_t>(run - p));
        if (run == end) break;
        switch (*run) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += "&#13;"; break;
        }
        p = run + 1;
    }
}

void AppendTextElement(std::string& out, std::string_view name, std::string_view text) {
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

}  // namespace qvu::serviceapi
