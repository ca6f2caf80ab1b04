// A light read of the plain request documents that read requests send: an optional XML
// declaration, a root without attributes and leaf elements of plain ASCII text. Anything else is
// left to libxml2; on what this accepts, libxml2's tree has the same root, children and texts.
#pragma once

#include <string_view>
#include <vector>

struct PlainRequest {
    struct Child {
        std::string_view name;
        std::string_view text;  // empty for <a/> and <a></a>, which libxml2 gives no text node
    };
    std::string_view root;
    std::vector<Child> children;
};

// True with `out` filled (views into `text`) when the document has that plain form; false when
// it needs the full reader, including every document libxml2 refuses.
bool ReadPlainRequest(std::string_view text, PlainRequest& out);
