/*
 * Turns request text into field values and field values into response text. Parse first tries the
 * light reader and falls back to a libxml2 tree; Text answers from whichever reading succeeded,
 * and the base64 and number readers build on Text. A field that holds an element is reported to
 * the innermost FieldWatch of the thread, which then refuses a reading that would have succeeded.
 * Responses are built either through an XML writer or, in TextResponse, by plain string appends,
 * and reach the caller only once complete.
 */
#include "provider/serviceapi/framework/request_document.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "provider/serviceapi/xml/base64.h"
#include "provider/serviceapi/xml/element_text.h"
#include "provider/serviceapi/framework/request_base.h"
#include "provider/serviceapi/xml/xml_tree.h"

using qvu::serviceapi::GetChildNode;

RequestDocument::~RequestDocument() {
    if (mDoc) xmlFreeDoc(mDoc);
}

int RequestDocument::Parse(const char* text, const char* rootName) {
    if (!text) return RR_InvalidDocument;
    const std::size_t length = std::strlen(text);
    // Checked before anything is released, so a refused length leaves an earlier reading usable.
    // The limit also keeps the int cast in ReadTree in range.
    if (length == 0 || length > kMaxRequestDocument) return RR_InvalidDocument;
    if (mDoc) xmlFreeDoc(mDoc);  // a second reading replaces the first
    mDoc = nullptr;
    mRoot = nullptr;
    mIsPlain = false;
    mSource.assign(text, length);
    if (ReadPlainRequest(mSource, mPlain)) {
        if (rootName && mPlain.root != rootName) return RR_InvalidDocument;
        // Each text ends where its closing tag starts: a second copy ended there serves C texts.
        mTexts = mSource;
        // The children's texts are views into mSource, and their offsets hold for the copy too.
        // With a text of 2 characters at offset 6, the byte at 8, where the closing tag began,
        // becomes zero.
        for (const PlainRequest::Child& child : mPlain.children)
            if (!child.text.empty()) mTexts[Offset(child.text) + child.text.size()] = '\0';
        mIsPlain = true;
        return RR_Success;
    }
    if (!ReadTree(text, length)) return RR_InvalidDocument;
    xmlNode* root = xmlDocGetRootElement(mDoc);
    if (!root || (rootName && std::strcmp(reinterpret_cast<const char*>(root->name), rootName) != 0))
        return RR_InvalidDocument;
    // Text beside an element is no value of any field: refused before a reader takes a piece.
    if (qvu::serviceapi::HoldsMixedContent(root)) return RR_InvalidDocument;
    mRoot = root;
    return RR_Success;
}

bool RequestDocument::ReadTree(const char* text, std::size_t length) const {
    mDoc = xmlReadMemory(text, static_cast<int>(length), nullptr, nullptr, kRequestParseOptions);
    return mDoc != nullptr;
}

std::size_t RequestDocument::Offset(std::string_view part) const {
    return static_cast<std::size_t>(part.data() - mSource.data());
}

xmlNode* RequestDocument::Root() const {
    // Though const, the first call after a light read builds the tree into the mutable members,
    // with no lock. The nodes belong to this object and die with it or when another reading
    // replaces them.
    if (mIsPlain && !mDoc && ReadTree(mSource.data(), mSource.size())) mRoot = xmlDocGetRootElement(mDoc);
    return mRoot;
}

const char* RequestDocument::Text(const char* name) const {
    if (mIsPlain) {
        if (!name) return nullptr;
        for (const PlainRequest::Child& child : mPlain.children) {
            if (child.name != name) continue;
            // The first child of that name decides: if its text is empty the answer is null, even
            // when a later one has text.
            return child.text.empty() ? nullptr : mTexts.c_str() + Offset(child.text);
        }
        return nullptr;
    }
    xmlNode* element = GetChildNode(mRoot, name);
    if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
    const char* text = nullptr;
    // Noting the field here lets Judge refuse the request even if the caller goes on as though the
    // field were absent.
    if (qvu::serviceapi::ReadFieldText(element, text) == qvu::serviceapi::FieldContent::kNested)
        FieldWatch::NoteNestedField();
    return text;
}

namespace {
thread_local bool* tWatched = nullptr;  // the flag of the innermost watch on this thread
}  // namespace

// Watches form a stack per thread: each keeps the previous flag and its destructor puts that back,
// so they must end in reverse order on the thread that made them.
FieldWatch::FieldWatch() : mOuter(tWatched) { tWatched = &mNested; }
FieldWatch::~FieldWatch() { tWatched = mOuter; }
// An earlier failure keeps its own code: 200 stays 200 with a nested field noted, while 0 becomes
// 2042.
int FieldWatch::Judge(int rc) const { return rc == RR_Success && mNested ? int(RR_InvalidDocument) : rc; }
void FieldWatch::NoteNestedField() {
    if (tWatched) *tWatched = true;
}

void RequestDocument::ReadBase64(const char* name, QarnStringT<char>& value) const {
    const char* text = Text(name);
    if (!text) return;
    std::string decoded;
    qvu::serviceapi::base64_decode(text, decoded);
    value = QarnStringT<char>(decoded.c_str());  // up to the first zero byte
}

int RequestDocument::ReadUnsigned(const char* name, std::uint32_t& value) const {
    const char* text = Text(name);
    if (!text) return RR_Success;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (*text == '-') return RR_InvalidDocument;  // never wrapped into a huge unsigned value
    if (*text == '+') ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return RR_Success;
    std::uint64_t v = 0;
    // The range test runs after each digit, so v is at most 4294967295 before the next step and
    // cannot overflow 64 bits. 4294967296 is refused; 12ab reads as 12, since the loop stops at
    // the first other character.
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
        v = v * 10 + static_cast<unsigned>(*text - '0');
        if (v > UINT32_MAX) return RR_InvalidDocument;
    }
    value = static_cast<std::uint32_t>(v);
    return RR_Success;
}

namespace {

// The writer's output goes straight into a string: no memory buffer grown and copied behind it,
// nor a copy of the whole document out of that buffer at the end.
int AppendOutput(void* context, const char* bytes, int length) {
    static_cast<std::string*>(context)->append(bytes, static_cast<std::size_t>(length));
    return length;
}

}  // namespace

int WriteResponse(const char* root, QarnStringT<char>& out, const ResponseContent& content) {
    std::string text;
    xmlOutputBufferPtr sink = xmlOutputBufferCreateIO(AppendOutput, nullptr, &text, nullptr);
    if (!sink) return RR_BufferCreate;
    xmlTextWriterPtr writer = xmlNewTextWriter(sink);  // owns the sink from here on
    if (!writer) {
        xmlOutputBufferClose(sink);
        return RR_WriterCreate;
    }
    // From here each step runs only while rc is 0, and all paths reach xmlFreeTextWriter, which
    // also closes the sink before the text is read.
    int rc = RR_Success;
    if (xmlTextWriterStartDocument(writer, nullptr, "UTF-8", nullptr) < 0) rc = RR_DocumentStart;
    if (rc == 0) {
        QarnStringT<char> name(root);
        name += "_OUTPUT";
        rc = StartElement(writer, name.c_str());
    }
    if (rc == 0 && content) rc = content(writer);
    if (rc == 0) rc = EndElement(writer);
    if (rc == 0 && (xmlTextWriterEndDocument(writer) < 0 || xmlTextWriterFlush(writer) < 0)) rc = RR_DocumentEnd;
    xmlFreeTextWriter(writer);
    if (rc == 0) {
        text.resize(std::strlen(text.c_str()));  // the answer is a C text: up to a first zero byte
        out = QarnStringT<char>(std::move(text));
    }
    return rc;
}

TextResponse::TextResponse(const char* root, std::size_t room) : mRoot(root) {
    // The fixed pieces take 59 characters, 48 ahead of the content and 11 behind, and the root
    // name appears twice, so content up to `room` fits without reallocation. mRoot is only a view:
    // the root text must stay alive until Finish.
    mText.reserve(room + 2 * mRoot.size() + 64);
    mText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
    mText.append(mRoot).append("_OUTPUT>");
    mHead = mText.size();
}

int TextResponse::Finish(QarnStringT<char>& out) {
    if (mText.size() == mHead) {
        mText.back() = '/';  // as the writer closes an element left empty
        mText += ">\n";
    } else {
        mText.append("</").append(mRoot).append("_OUTPUT>\n");
    }
    mText.resize(std::strlen(mText.c_str()));  // the answer is a C text: up to a first zero byte
    // The buffer is moved out, so a TextResponse can be finished only once.
    out = QarnStringT<char>(std::move(mText));
    return RR_Success;
}

int WriteTextResponse(const char* root, QarnStringT<char>& out, std::string_view content) {
    TextResponse response(root, content.size());
    response.Content().append(content);
    return response.Finish(out);
}

int WriteUnsignedElement(xmlTextWriter* writer, const char* name, std::uint32_t value) {
    // The largest value has 10 digits, 11 bytes with the closing zero.
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return WriteTextElement(writer, name, text);
}

int WriteBase64Element(xmlTextWriter* writer, const char* name, const QarnStringT<char>& value) {
    const std::string encoded = qvu::serviceapi::base64_encode(
        reinterpret_cast<const unsigned char*>(value.c_str()), static_cast<std::uint32_t>(value.GetLength()));
    return WriteTextElement(writer, name, encoded.c_str());
}

int WriteTextElement(xmlTextWriter* writer, const char* name, const char* text) {
    if (!writer || !name) return RR_ElementWrite;
    if (!text) return StartElement(writer, name) == 0 ? EndElement(writer) : RR_ElementWrite;
    std::string element;
    qvu::serviceapi::AppendTextElement(element, name, text);
    return qvu::serviceapi::WriteRawText(writer, element) ? RR_Success : RR_ElementWrite;
}

int WriteTextElements(xmlTextWriter* writer, const char* name, const std::vector<std::string>& texts) {
    std::string elements;
    // Gathered into one string so that the list goes to the writer in a single raw write.
    for (const auto& text : texts) qvu::serviceapi::AppendTextElement(elements, name, text.c_str());
    return qvu::serviceapi::WriteRawText(writer, elements) ? RR_Success : RR_ElementWrite;
}

int StartElement(xmlTextWriter* writer, const char* name) {
    // libxml2 returns a byte count, or -1 on failure, so zero and above count as success.
    return xmlTextWriterStartElement(writer, BAD_CAST name) < 0 ? RR_ElementWrite : RR_Success;
}

int EndElement(xmlTextWriter* writer) {
    return xmlTextWriterEndElement(writer) < 0 ? RR_ElementWrite : RR_Success;
}
