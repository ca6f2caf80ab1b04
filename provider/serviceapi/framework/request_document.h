// Tree reading of request documents and text-writer output of response documents, the two
// document steps that every request implementation shares.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "provider/core/support/QarnStringT.h"
#include "provider/serviceapi/framework/plain_request.h"

// Request documents larger than this are refused before parsing (2042).
inline constexpr std::size_t kMaxRequestDocument = 1u << 20;

// How libxml2 reads a request document: no network access and no entity expansion, the
// document comes from the caller.
inline constexpr int kRequestParseOptions =
    XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NONET;

// A parsed request document whose root carries exactly the expected name.
class RequestDocument {
public:
    RequestDocument() = default;
    ~RequestDocument();
    RequestDocument(const RequestDocument&) = delete;
    RequestDocument& operator=(const RequestDocument&) = delete;

    // 0, or 2042 when the text does not parse, is too large or has another root (a null name
    // accepts any root).
    int Parse(const char* text, const char* rootName);
    // The libxml2 tree, read on first use when the light read was enough for Parse.
    xmlNode* Root() const;
    // The whole text of the root's first element `name`; null when there is none, or when it
    // holds more than a text (an element inside it), which the reading's FieldWatch refuses.
    const char* Text(const char* name) const;
    // Each leaves `value` as it was when the element carries no text or no number (no error).
    void ReadBase64(const char* name, QarnStringT<char>& value) const;
    // 0, or 2042 for a number that does not fit 32 bits (or is negative).
    int ReadUnsigned(const char* name, std::uint32_t& value) const;

private:
    bool ReadTree(const char* text, std::size_t length) const;
    std::size_t Offset(std::string_view part) const;  // of a view into mSource

    // A plain document is only copied and read lightly; the tree is built when asked for.
    std::string mSource;
    std::string mTexts;  // mSource with a zero after each child's text
    PlainRequest mPlain;
    bool mIsPlain = false;
    mutable xmlDoc* mDoc = nullptr;
    mutable xmlNode* mRoot = nullptr;
};

// Watches one request's reading of its document, on the reading thread: a field read through
// RequestDocument that holds an element has no value the request may take in part or pass over
// as absent, so the reading that met one is refused (2042) whatever the request made of it.
class FieldWatch {
public:
    FieldWatch();
    ~FieldWatch();
    FieldWatch(const FieldWatch&) = delete;
    FieldWatch& operator=(const FieldWatch&) = delete;
    // `rc` when it refuses already or no field held an element; 2042 otherwise.
    int Judge(int rc) const;
    // Called by RequestDocument for a field holding an element.
    static void NoteNestedField();

private:
    bool* mOuter;
    bool mNested = false;
};

// Writes "<root>_OUTPUT" around what `content` writes; 0 with the whole document in `out`, or
// 2001-2005 (or the content's own code) with `out` untouched.
using ResponseContent = std::function<int(xmlTextWriter*)>;
int WriteResponse(const char* root, QarnStringT<char>& out, const ResponseContent& content);
// The document WriteResponse writes when its content writes `content` raw, formed as text.
int WriteTextResponse(const char* root, QarnStringT<char>& out, std::string_view content);
// The same, with the content appended to Content() in place, after the document's start, so
// that a large answer is neither copied behind that start nor moved as it grows past `room`.
class TextResponse {
public:
    TextResponse(const char* root, std::size_t room);
    std::string& Content() { return mText; }
    int Finish(QarnStringT<char>& out);  // 0, with the whole document in `out`

private:
    std::string_view mRoot;
    std::string mText;
    std::size_t mHead = 0;
};

// Single elements of a response; 0 or 2005.
int WriteUnsignedElement(xmlTextWriter* writer, const char* name, std::uint32_t value);
int WriteBase64Element(xmlTextWriter* writer, const char* name, const QarnStringT<char>& value);
int WriteTextElement(xmlTextWriter* writer, const char* name, const char* text);
// One element `name` per text, in order.
int WriteTextElements(xmlTextWriter* writer, const char* name, const std::vector<std::string>& texts);
int StartElement(xmlTextWriter* writer, const char* name);
int EndElement(xmlTextWriter* writer);

// A response list: per record one wrapper element holding what the record writer writes; the
// first nonzero answer (a writer's own, or 2005) ends the list.
template <class Record>
int WriteWrappedRecords(xmlTextWriter* writer, const char* wrapper, const std::vector<Record>& records,
                        int (*add)(xmlTextWriter*, const Record*)) {
    for (const Record& record : records) {
        int rc = StartElement(writer, wrapper);
        if (rc == 0) rc = add(writer, &record);
        if (rc == 0) rc = EndElement(writer);
        if (rc != 0) return rc;
    }
    return 0;
}
