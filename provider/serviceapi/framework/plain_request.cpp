#include "provider/serviceapi/framework/plain_request.h"

namespace {

// Only the declarations request writers produce; any other one goes to libxml2.
constexpr std::string_view kDeclarations[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<?xml version=\"1.0\"?>",
};

// Far below libxml2's own name limit, past which it refuses the document.
constexpr std::size_t kNameLimit = 1000;

bool NameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// No ':': libxml2 would split a prefixed name.
bool NameChar(char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }
// Printable ASCII without markup or references; no tab, CR or LF, which libxml2 may change.
bool TextChar(char c) { return c >= 0x20 && c <= 0x7e && c != '<' && c != '>' && c != '&'; }
bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Cursor {
public:
    explicit Cursor(std::string_view s) : mS(s) {}
    bool AtEnd() const { return mPos == mS.size(); }
    bool Take(std::string_view t) {
        if (mS.substr(mPos, t.size()) != t) return false;
        mPos += t.size();
        return true;
    }
    bool Name(std::string_view& name) {
        const std::size_t start = mPos;
        if (mPos == mS.size() || !NameStart(mS[mPos])) return false;
        while (++mPos < mS.size() && NameChar(mS[mPos])) {}
        name = mS.substr(start, mPos - start);
        return name.size() <= kNameLimit;
    }
    // "</name>" for exactly that name; nothing is taken otherwise.
    bool Close(std::string_view name) {
        const std::size_t start = mPos;
        if (Take("</") && Take(name) && Take(">")) return true;
        mPos = start;
        return false;
    }
    std::string_view Text() {
        const std::size_t start = mPos;
        while (mPos < mS.size() && TextChar(mS[mPos])) ++mPos;
        return mS.substr(start, mPos - start);
    }
    void SkipSpace() {
        while (mPos < mS.size() && Space(mS[mPos])) ++mPos;
    }

private:
    std::string_view mS;
    std::size_t mPos = 0;
};

// After "<name": "/>", or ">" with plain text and the closing tag. A text of spaces only is left
// to libxml2, whose blank handling decides whether it stays.
bool Leaf(Cursor& c, PlainRequest::Child& child) {
    if (c.Take("/>")) return true;
    if (!c.Take(">")) return false;
    child.text = c.Text();
    if (!child.text.empty() && child.text.find_first_not_of(' ') == std::string_view::npos) return false;
    return c.Close(child.name);
}

}  // namespace

bool ReadPlainRequest(std::string_view text, PlainRequest& out) {
    out.root = {};
    out.children.clear();
    Cursor c(text);
    for (std::string_view d : kDeclarations) {
        if (c.Take(d)) {
            c.SkipSpace();
            break;
        }
    }
    if (!c.Take("<") || !c.Name(out.root)) return false;
    if (!c.Take("/>")) {
        if (!c.Take(">")) return false;
        while (!c.Close(out.root)) {
            PlainRequest::Child child;
            if (!c.Take("<") || !c.Name(child.name) || !Leaf(c, child)) return false;
            out.children.push_back(child);
        }
    }
    c.SkipSpace();
    return c.AtEnd();
}
