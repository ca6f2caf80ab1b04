#include "provider/serviceapi/structs/record_io.h"

#include "src/common/text/one_line_text.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "provider/serviceapi/xml/base64.h"
#include "provider/serviceapi/xml/element_text.h"
#include "provider/serviceapi/structs/text_number.h"
#include "provider/serviceapi/structs/text_ref.h"
#include "provider/serviceapi/xml/xml_tree.h"

namespace qvu::structs {
namespace {

using Bytes = unsigned char;

// "name" for a single value, "name_<index>" for an array entry.
std::string ElementName(const Field& f, unsigned index) {
    if (f.count == 0) return f.name;
    return std::string(f.name) + "_" + std::to_string(index);
}

uint64_t LoadUnsigned(const Bytes* at, unsigned width) {
    uint8_t v8;
    uint16_t v16;
    uint32_t v32;
    uint64_t v64;
    switch (width) {
    case 1: std::memcpy(&v8, at, 1); return v8;
    case 2: std::memcpy(&v16, at, 2); return v16;
    case 4: std::memcpy(&v32, at, 4); return v32;
    default: std::memcpy(&v64, at, 8); return v64;
    }
}

void StoreUnsigned(Bytes* at, unsigned width, uint64_t value) {
    uint8_t v8 = static_cast<uint8_t>(value);
    uint16_t v16 = static_cast<uint16_t>(value);
    uint32_t v32 = static_cast<uint32_t>(value);
    switch (width) {
    case 1: std::memcpy(at, &v8, 1); break;
    case 2: std::memcpy(at, &v16, 2); break;
    case 4: std::memcpy(at, &v32, 4); break;
    default: std::memcpy(at, &value, 8); break;
    }
}

// ---- writer -------------------------------------------------------------------------------
// A record's elements are formed as text and handed to the writer in one raw write.

using serviceapi::AppendTextElement;

// "name" for a single value, "name_<index>" for an array entry: the entries' names are the
// field's "name_" with each index put after it.
class EntryNames {
public:
    explicit EntryNames(const Field& f) : field_(f) {
        if (f.count == 0) return;
        buffer_.assign(f.name);
        buffer_ += '_';
        prefix_ = buffer_.size();
    }
    std::string_view operator()(unsigned index) {
        if (field_.count == 0) return field_.name;
        char digits[16];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, index);
        buffer_.resize(prefix_);
        buffer_.append(digits, end);
        return buffer_;
    }

private:
    const Field& field_;
    std::string buffer_;
    size_t prefix_ = 0;
};

void AppendNumber(std::string& out, std::string_view name, const Bytes* at, unsigned width) {
    serviceapi::AppendNumberElement(out, name, LoadUnsigned(at, width));
}

void AppendBase64(std::string& out, std::string_view name, const void* bytes, size_t length) {
    AppendTextElement(out, name,
                      serviceapi::base64_encode(static_cast<const Bytes*>(bytes), static_cast<uint32_t>(length)));
}

// A character array's text: up to its first NUL, at most `size` characters.
void AppendChars(std::string& out, std::string_view name, const Bytes* at, unsigned size, bool base64) {
    const char* text = reinterpret_cast<const char*>(at);
    const size_t n = strnlen(text, size);
    if (base64)
        AppendBase64(out, name, text, n);
    else
        AppendTextElement(out, name, std::string_view(text, n));
}

// The referenced text up to the length word's count and its first NUL; empty for the null
// reference or an all-ones length.
void AppendTextRef(std::string& out, const Bytes* record, const Field& f) {
    uint32_t ref = static_cast<uint32_t>(LoadUnsigned(record + f.offset, 4));
    uint32_t length = static_cast<uint32_t>(LoadUnsigned(record + f.aux, 4));
    const char* text = length == UINT32_MAX ? nullptr : TextOfRef(ref);
    AppendTextElement(out, f.name, text == nullptr ? std::string_view() : std::string_view(text, strnlen(text, length)));
}

// Text fields go over up to their first zero byte; base64 ones carry every byte.
void AppendString(std::string& out, std::string_view name, const Bytes* at, bool base64) {
    const std::string& bytes = reinterpret_cast<const QarnStringT<char>*>(at)->str();
    if (base64)
        AppendBase64(out, name, bytes.data(), bytes.size());
    else
        AppendTextElement(out, name, std::string_view(bytes.data(), std::strlen(bytes.c_str())));
}

// The element around what `inner` appends; "<name/>" when it appends nothing, as the writer
// closes an element without content.
template <typename Inner>
void AppendElement(std::string& out, std::string_view name, Inner&& inner) {
    out += '<';
    out += name;
    out += '>';
    const size_t start = out.size();
    inner();
    if (out.size() == start) {
        out.back() = '/';
        out += '>';
        return;
    }
    out += "</";
    out += name;
    out += '>';
}

void AppendFields(std::string& out, const RecordTable& table, const Bytes* record);

void AppendRecord(std::string& out, const RecordTable& table, const Bytes* record) {
    AppendElement(out, table.element, [&] { AppendFields(out, table, record); });
}

void AppendField(std::string& out, const Field& f, const Bytes* record) {
    const Bytes* base = record + f.offset;
    switch (f.kind) {
    case Kind::TextRef: AppendTextRef(out, record, f); return;
    case Kind::Record: AppendRecord(out, *f.nested, base); return;
    case Kind::Siblings:
        for (unsigned i = 0; i < EntryCount(f); ++i) AppendRecord(out, *f.nested, base + i * f.nested->size);
        return;
    case Kind::List:  // the container element, then one record element per entry in list order
        AppendElement(out, f.name, [&] {
            for (size_t i = 0; i < f.list->size(base); ++i)
                AppendRecord(out, *f.nested, static_cast<const Bytes*>(f.list->at(base, i)));
        });
        return;
    default: break;
    }
    const unsigned stride = EntryWidth(f);
    EntryNames names(f);
    for (unsigned i = 0; i < EntryCount(f); ++i) {
        const Bytes* at = base + i * stride;
        const std::string_view name = names(i);
        switch (f.kind) {
        case Kind::Text:
            if ((f.flags & kWrittenWhenSet) && reinterpret_cast<const QarnStringT<char>*>(at)->IsEmpty()) break;
            AppendString(out, name, at, false);
            break;
        case Kind::Text64: AppendString(out, name, at, true); break;
        case Kind::Chars: AppendChars(out, name, at, f.aux, false); break;
        case Kind::Base64: AppendChars(out, name, at, f.aux, true); break;
        case Kind::Wrapped: AppendElement(out, name, [&] { AppendRecord(out, *f.nested, at); }); break;
        default: AppendNumber(out, name, at, stride); break;
        }
    }
}

void AppendFields(std::string& out, const RecordTable& table, const Bytes* record) {
    for (const Field& f : table.fields) AppendField(out, f, record);
}

// ---- reader -------------------------------------------------------------------------------

int ReadFields(const xmlNode* element, const RecordTable& table, Bytes* record);

// At most `size` bytes of `text` into the array, NUL-padded; no terminator when it fills it.
void StoreChars(Bytes* at, unsigned size, const char* text) {
    size_t n = strnlen(text, size);
    std::memcpy(at, text, n);
    std::memset(at + n, 0, size - n);
}

void StoreValue(const Field& f, Bytes* at, const char* text) {
    switch (f.kind) {
    case Kind::U8:
    case Kind::U16:
    case Kind::U32Dec: StoreUnsigned(at, EntryWidth(f), DecimalUnsigned(text)); break;
    case Kind::U32:
    case Kind::U64:
        if (auto v = ScanUnsigned(text, EntryWidth(f) * 8)) StoreUnsigned(at, EntryWidth(f), *v);
        break;
    case Kind::S32:
        StoreUnsigned(at, 4, static_cast<uint32_t>(DecimalSigned(text)));
        break;
    case Kind::Flag: *reinterpret_cast<bool*>(at) = DecimalSigned(text) > 0; break;
    case Kind::Text: *reinterpret_cast<QarnStringT<char>*>(at) = text; break;
    case Kind::Text64: {
        std::string decoded;
        serviceapi::base64_decode(text, decoded);
        *reinterpret_cast<QarnStringT<char>*>(at) = decoded.c_str();  // up to the first zero byte
        break;
    }
    case Kind::Chars: StoreChars(at, f.aux, text); break;
    case Kind::Base64: {
        std::string decoded;
        serviceapi::base64_decode(text, decoded);
        StoreChars(at, f.aux, decoded.c_str());  // the decoded text up to its first NUL
        break;
    }
    default: break;
    }
}

// A plain decimal number within the entry's bits, or a text (base64 ones decoded) that leaves room
// for its terminating zero; other kinds always fit.
bool FitsTheField(const Field& f, const char* text) {
    // A number's range within its word is judged against what the port holds (FirstBeyondRange).
    if (IsUnsignedNumber(f.kind)) return WholeNumber(text, EntryWidth(f) * 8).has_value();
    switch (f.kind) {
    // A text is one line (one_line_text.h) unless its row says why it takes any byte (a secret).
    case Kind::Chars:
        return (f.why != nullptr || qvu::IsOneLine(text, std::strlen(text))) &&
               ((f.flags & kFillsItsArray) ? std::strlen(text) <= f.aux : std::strlen(text) < f.aux);
    case Kind::Base64: {
        // Only a whole encoding of a text the field holds: a text that is not base64 (a masked
        // "***", a secret typed in plain) would otherwise be stored as the few bytes decoded
        // before its first stray character, and a zero byte would end the text early.
        std::string decoded;
        return serviceapi::base64_decode_strict(text, decoded) && decoded.find('\0') == std::string::npos &&
               (f.why != nullptr || qvu::IsOneLine(decoded)) &&
               ((f.flags & kFillsItsArray) ? decoded.size() <= f.aux : decoded.size() < f.aux);
    }
    default: return true;
    }
}

bool IsFieldText(Kind k) { return k == Kind::Chars || k == Kind::Base64 || k == Kind::Text; }

// The reference of a new copy of the text; the caller of the reader owns it.
void StoreTextRefValue(const Field& f, Bytes* record, const char* text) {
    StoreUnsigned(record + f.offset, 4, StoreTextRef(text, std::strlen(text)));
}

int ReadNested(const xmlNode* element, const Field& f, Bytes* base) {
    if (f.kind == Kind::Record) {
        int rc = ReadRecord(element, *f.nested, base);
        return (f.flags & kOptional) ? 0 : rc;
    }
    if (f.kind == Kind::Siblings) return ReadSiblings(element, *f.nested, base, EntryCount(f));
    for (unsigned i = 0; i < EntryCount(f); ++i) {  // wrappers are required
        const xmlNode* wrapper = serviceapi::GetChildNode(element, ElementName(f, i).c_str());
        if (wrapper == nullptr) return (f.flags & kMissingInvalid) ? kInvalidDocument : kElementMissing;
        int rc = ReadRecord(wrapper, *f.nested, base + i * f.nested->size);
        if (rc != 0) return rc;
    }
    return 0;
}

// The container element is required; the entries are its first child of the entry name and the
// elements that follow it while they bear that name (text between them is passed over).
int ReadList(const xmlNode* element, const Field& f, Bytes* list) {
    const xmlNode* container = serviceapi::GetChildNode(element, f.name);
    if (container == nullptr) return kElementMissing;
    f.list->clear(list);
    for (const xmlNode* entry = serviceapi::GetChildNode(container, f.nested->element); entry != nullptr;
         entry = entry->next) {
        if (entry->type != XML_ELEMENT_NODE) continue;
        if (std::strcmp(reinterpret_cast<const char*>(entry->name), f.nested->element) != 0) break;
        if (int rc = ReadFields(entry, *f.nested, static_cast<Bytes*>(f.list->append(list)))) return rc;
    }
    return 0;
}

// Whether an element of the same name follows `node`: the reader takes the first, so a second
// value given for one setting would be passed over with success.
bool Repeated(const xmlNode* node) {
    for (const xmlNode* next = node->next; next != nullptr; next = next->next)
        if (next->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(next->name),
                                                          reinterpret_cast<const char*>(node->name)) == 0)
            return true;
    return false;
}

// 0, or the code that ends (or, for FinishThenAnswer, marks) the record's reading.
int ReadField(const xmlNode* element, const Field& f, Bytes* record) {
    Bytes* base = record + f.offset;
    if (f.kind == Kind::List) return ReadList(element, f, base);
    if (f.kind == Kind::Record || f.kind == Kind::Wrapped || f.kind == Kind::Siblings)
        return ReadNested(element, f, base);
    unsigned stride = EntryWidth(f);
    // An entry past the array would be passed over as if it had been taken.
    if ((f.flags & kRefuseUnfit) && f.count != 0 && serviceapi::GetChildNode(element, ElementName(f, f.count).c_str()))
        return kInvalidDocument;
    for (unsigned i = 0; i < EntryCount(f); ++i) {
        Bytes* at = base + i * stride;
        if (f.flags & kPresetAllOnes) StoreUnsigned(at, stride, UINT64_MAX);
        const xmlNode* node = serviceapi::GetChildNode(element, ElementName(f, i).c_str());
        if (node == nullptr) {
            if ((f.flags & kRequired) || f.kind == Kind::TextRef) return kElementMissing;
            continue;
        }
        if ((f.flags & kRefuseUnfit) && Repeated(node)) return kInvalidDocument;
        // A field's value is its whole text: one holding an element has none to take.
        const char* text = nullptr;
        const serviceapi::FieldContent content = serviceapi::ReadFieldText(node, text);
        if (content == serviceapi::FieldContent::kNested) return kInvalidDocument;
        if (content == serviceapi::FieldContent::kNone) {
            // For a setting a writer takes (read over the record the port holds), an empty element
            // is the empty text (its encoding too); for a number it is no value, which the
            // writers' declarations refuse (CheckDeclaredFields).
            if ((f.flags & kRefuseUnfit) && IsFieldText(f.kind)) StoreValue(f, at, "");
            continue;
        }
        if ((f.flags & kRefuseUnfit) && !FitsTheField(f, text)) return kInvalidDocument;
        if (f.kind == Kind::TextRef)
            StoreTextRefValue(f, record, text);
        else
            StoreValue(f, at, text);
    }
    return 0;
}

int ReadFields(const xmlNode* element, const RecordTable& table, Bytes* record) {
    int kept = 0;
    for (const Field& f : table.fields) {
        int rc = ReadField(element, f, record);
        if (rc == 0) continue;
        bool nested = f.kind == Kind::Record || f.kind == Kind::Wrapped || f.kind == Kind::Siblings;
        if (!nested || table.onNestedFailure == NestedFailure::Stop) return rc;
        if (kept == 0) kept = rc;
    }
    return kept;
}

}  // namespace

const Field* FirstBeyondRange(const RecordTable& table, const void* given, const void* held) {
    const Bytes* g = static_cast<const Bytes*>(given);
    const Bytes* h = static_cast<const Bytes*>(held);
    for (const Field& f : table.fields) {
        const unsigned stride = EntryWidth(f);
        for (unsigned i = 0; i < EntryCount(f); ++i) {
            const uint32_t at = f.offset + i * stride;
            if (f.kind == Kind::Record || f.kind == Kind::Wrapped) {
                if (const Field* beyond = FirstBeyondRange(*f.nested, g + at, h + at)) return beyond;
                continue;
            }
            if (!(f.flags & kRanged)) break;
            const uint64_t value = LoadUnsigned(g + at, stride);
            if (value > f.highest && value != LoadUnsigned(h + at, stride)) return &f;
        }
    }
    return nullptr;
}

const char* TextOfElement(const xmlNode* element) {
    const char* text = nullptr;
    return serviceapi::ReadFieldText(element, text) == serviceapi::FieldContent::kText ? text : nullptr;
}

int WriteRecordFields(xmlTextWriter* writer, const RecordTable& table, const void* record) {
    if (writer == nullptr || record == nullptr) return kWriteFailed;
    std::string text;
    AppendFields(text, table, static_cast<const Bytes*>(record));
    return serviceapi::WriteRawText(writer, text) ? 0 : kWriteFailed;
}

int WriteRecord(xmlTextWriter* writer, const RecordTable& table, const void* record) {
    return WriteSiblings(writer, table, record, 1);
}

void AppendRecordText(std::string& out, const RecordTable& table, const void* record) {
    AppendRecord(out, table, static_cast<const Bytes*>(record));
}

int ReadRecord(const xmlNode* parent, const RecordTable& table, void* record) {
    const xmlNode* element = serviceapi::GetChildNode(parent, table.element);
    if (element == nullptr || record == nullptr) return kElementMissing;
    return ReadFields(element, table, static_cast<Bytes*>(record));
}

int WriteSiblings(xmlTextWriter* writer, const RecordTable& table, const void* first, unsigned count) {
    if (writer == nullptr || first == nullptr) return kWriteFailed;
    const Bytes* bytes = static_cast<const Bytes*>(first);
    std::string text;
    for (unsigned i = 0; i < count; ++i) AppendRecord(text, table, bytes + i * table.size);
    return serviceapi::WriteRawText(writer, text) ? 0 : kWriteFailed;
}

int ReadSiblings(const xmlNode* parent, const RecordTable& table, void* first, unsigned count) {
    const xmlNode* element = serviceapi::GetChildNode(parent, table.element);
    if (element == nullptr || first == nullptr) return kElementMissing;
    Bytes* bytes = static_cast<Bytes*>(first);
    for (unsigned i = 0; i < count && element != nullptr; ++i, element = element->next) {
        if (element->name == nullptr ||
            std::strcmp(reinterpret_cast<const char*>(element->name), table.element) != 0)
            break;  // another name ends the walk; the remaining records keep their values
        int rc = ReadFields(element, table, bytes + i * table.size);
        if (rc != 0) return rc;
    }
    return 0;
}

}  // namespace qvu::structs
