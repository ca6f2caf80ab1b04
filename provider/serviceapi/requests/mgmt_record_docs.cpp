/*
 * Turns management records, and the header of the store that holds them, into XML elements and
 * back. Each record type has one table of names, offsets, widths and kinds, and reading, writing,
 * merging, comparing and listing all work from it on the record's raw bytes. Deserialize reports
 * the fields it took as a mask whose bits are table positions; Merge and FirstChanged need that
 * mask for the same record type. The store header has its own reader and writer, because its
 * buffer varies in length and must agree with its length word.
 */
#include "provider/serviceapi/requests/mgmt_record_docs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>

#include "provider/serviceapi/xml/base64.h"
#include "provider/serviceapi/structs/text_number.h"
#include "provider/serviceapi/framework/request_base.h"
#include "provider/serviceapi/xml/xml_tree.h"
#include "src/common/text/one_line_text.h"

namespace {

// The kind sets the written form: a Number is decimal, a Text goes as it is, and Bytes go as
// base64 of the full width.
enum class FieldKind : uint8_t { Number, Text, Bytes };

struct DocField {
    const char* name;
    uint32_t offset;
    uint32_t width;  // bytes of the field; a text holds width - 1 characters
    FieldKind kind;
    unsigned secret;  // MgmtSecret bit; 0 for a field that documents carry both ways
};

// Derives the kind from the member's type: char[16] is Text, uint8_t[16] is Bytes because uint8_t
// is not char, and a uint32_t is a Number. Anything that is no array falls under Number, so such a
// member must be an integer of at most 8 bytes.
template <class M>
constexpr FieldKind KindOf() {
    if constexpr (std::is_array_v<M>) {
        return std::is_same_v<std::remove_extent_t<M>, char> ? FieldKind::Text : FieldKind::Bytes;
    } else {
        return FieldKind::Number;
    }
}

// The member's own name becomes the element's name, so renaming a struct member changes the
// document format. The null pointer is used only inside sizeof and decltype, which do not evaluate
// it.
#define DOC_FIELD(T, m, secret)                                                                          \
    DocField {                                                                                           \
        #m, static_cast<uint32_t>(offsetof(T, m)), static_cast<uint32_t>(sizeof(((T*)0)->m)),            \
            KindOf<decltype(((T*)0)->m)>(), secret                                                       \
    }
#define F(m) DOC_FIELD(R, m, 0)

// Left without a body, so using the serializer with a record type that has no table fails to
// compile.
template <class R>
struct Form;

template <>
struct Form<xml_hxcfg_mgmt_rec_t> {
    using R = xml_hxcfg_mgmt_rec_t;
    static constexpr const char* kElement = "MgmtRecord_OUTPUT";
    // A field's position is its bit in the given mask, here flags 0, rmcp_port 1 and rsp_port 2.
    // The last entry is written out by hand to fix its kind, which F would take from the member's
    // type.
    static constexpr DocField kFields[] = {
        F(flags), F(rmcp_port), F(rsp_port), F(rmcp_sys_caps), F(http_port), F(https_port),
        F(http_session_timeout), F(http_realm), F(https_realm), F(wsman_product_vendor),
        F(vaux_link_speed), F(log_flush_interval), F(cim_compsys_element_name),
        F(cim_compsys_primary_owner_name), F(cim_compsys_primary_owner_contact), F(cim_compsys_role),
        // The organisation id travels as its 9 stored bytes, whatever the text's length.
        {"cim_org_id", offsetof(R, cim_org_id), sizeof(R::cim_org_id), FieldKind::Bytes, 0}};
};

template <>
struct Form<xml_hxcfg_rsp_rec_t> {
    using R = xml_hxcfg_rsp_rec_t;
    static constexpr const char* kElement = "RSPRecord_OUTPUT";
    // The key lengths are ordinary fields and are written out, while the keys themselves carry a
    // secret bit and are only read.
    static constexpr DocField kFields[] = {
        F(integrity_keylen), DOC_FIELD(R, integrity_key, kSecretIntegrityKey), F(op_keylen),
        DOC_FIELD(R, op_key, kSecretOpKey), F(admin_keylen), DOC_FIELD(R, admin_key, kSecretAdminKey),
        F(op_rights), F(admin_rights), F(session_timeout), F(flags)};
};

template <>
struct Form<xml_hxcfg_pet_rec_t> {
    using R = xml_hxcfg_pet_rec_t;
    static constexpr const char* kElement = "PETRecord_OUTPUT";
    static constexpr DocField kFields[] = {F(flags), F(mgmt_con_addr), F(retran_interval),
                                           F(heartbeat_interval), F(community_name)};
};

template <>
struct Form<xml_hxcfg_account_rec_t> {
    using R = xml_hxcfg_account_rec_t;
    static constexpr const char* kElement = "AccountRecord_OUTPUT";
    static constexpr DocField kFields[] = {F(flags), F(user_id), DOC_FIELD(R, password, kSecretPassword),
                                           F(organization), F(roles), F(ordinal)};
};

template <>
struct Form<xml_hxcfg_ipv4_rec_t> {
    using R = xml_hxcfg_ipv4_rec_t;
    static constexpr const char* kElement = "IPv4Record_OUTPUT";
    static constexpr DocField kFields[] = {F(flags), F(addr), F(subnet_mask), F(gateway), F(pri_ns), F(sec_ns)};
};

template <>
struct Form<xml_hxcfg_ipv6_rec_t> {
    using R = xml_hxcfg_ipv6_rec_t;
    static constexpr const char* kElement = "IPv6Record_OUTPUT";
    static constexpr DocField kFields[] = {
        F(flags), F(addr), F(subnet_prefix_len), F(gateway), F(pri_ns), F(sec_ns), F(duid), F(duid_len),
        F(vendor_class_enterprise_num), F(vendor_class_data)};
};

#undef F
#undef DOC_FIELD

// Width may be at most 8. The bytes not copied stay 0, so a 2-byte field holding BB 01 gives
// 0x01BB, which is 443. Copying also avoids any demand on the field's alignment.
uint64_t LoadNumber(const uint8_t* at, uint32_t width) {
    uint64_t v = 0;
    std::memcpy(&v, at, width);  // little-endian, as the records are laid out
    return v;
}

int WriteElement(xmlTextWriter* writer, const char* name, const std::string& text) {
    return xmlTextWriterWriteElement(writer, BAD_CAST name, BAD_CAST text.c_str()) < 0 ? RR_ElementWrite
                                                                                         : RR_Success;
}

std::string FieldText(const DocField& f, const uint8_t* record) {
    const uint8_t* at = record + f.offset;
    switch (f.kind) {
    case FieldKind::Number: return std::to_string(LoadNumber(at, f.width));
    // Stops at width - 1 even if the field has no terminating zero, so a char[16] yields at most
    // 15 characters, the same limit ReadField sets.
    case FieldKind::Text: return std::string(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), f.width - 1));
    case FieldKind::Bytes: return qvu::serviceapi::base64_encode(at, f.width);
    }
    return {};
}

// A number of the record is written whole (qvu::structs::WholeNumber, as the other record
// setters read theirs): "abc", "0x1bb", "1e3" or "12abc" is no number, and a field read as 0 or
// as its leading digits would be a setting nobody gave (an account's flags of 0 remove it).
bool ParseNumber(const char* text, uint32_t width, uint64_t& value) {
    // The width in bytes becomes a limit in bits: a 2-byte field takes 65535 and refuses 65536. On
    // refusal value is left alone.
    const std::optional<uint64_t> whole = qvu::structs::WholeNumber(text, 8 * width);
    if (whole) value = *whole;
    return whole.has_value();
}

// Null stands for an element without content, which lets callers tell an omitted secret from a
// given one.
const char* Content(const xmlNode* element) {
    const xmlNode* first = element->children;
    return first && first->content ? reinterpret_cast<const char*>(first->content) : nullptr;
}

// Each kind is checked in full before its bytes are stored, so a refused text leaves this field as
// it was.
int ReadField(const DocField& f, const char* text, uint8_t* record) {
    uint8_t* at = record + f.offset;
    switch (f.kind) {
    case FieldKind::Number: {
        uint64_t v = 0;
        if (!ParseNumber(text, f.width, v)) return RR_InvalidDocument;
        // Copies the low bytes of v, which relies on little-endian order as LoadNumber does.
        // ParseNumber has already held v to the width, so nothing is cut off.
        std::memcpy(at, &v, f.width);
        return RR_Success;
    }
    case FieldKind::Text: {
        // At most the field less its terminating zero, and one line: the domain every road of
        // these settings keeps (provider/mgmtcfg/mgmt_text_limits.h); a longer text is refused,
        // never cut.
        const size_t n = std::strlen(text);
        if (n >= f.width || !qvu::IsOneLine(text, n)) return RR_InvalidDocument;
        // Clears the old tail: "xy" over "abcdef" would otherwise leave "ef" behind the new text,
        // and FirstChanged, which compares the whole width, would see a difference that is not in
        // the text.
        std::memset(at, 0, f.width);
        std::memcpy(at, text, n);
        return RR_Success;
    }
    case FieldKind::Bytes: {
        std::string bytes;
        qvu::serviceapi::base64_decode(text, bytes);
        // Only the exact width is taken, so a 9-byte field needs 12 base64 characters. Shorter
        // input would leave part of the field unset, and longer input would run past it.
        if (bytes.size() != f.width) return RR_InvalidDocument;
        std::memcpy(at, bytes.data(), f.width);
        return RR_Success;
    }
    }
    return RR_InvalidDocument;
}

}  // namespace

template <class Record>
int XMLMgmtRecordSerializer<Record>::Serialize(xmlTextWriter* writer, const Record& record) {
    if (xmlTextWriterStartElement(writer, BAD_CAST Form<Record>::kElement) < 0) return RR_DocumentStart;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (const DocField& f : Form<Record>::kFields) {
        if (f.secret) continue;  // secrets are accepted from documents, never written into one
        if (int rc = WriteElement(writer, f.name, FieldText(f, bytes))) return rc;
    }
    return xmlTextWriterEndElement(writer) < 0 ? RR_DocumentStart : RR_Success;
}

template <class Record>
int XMLMgmtRecordSerializer<Record>::Deserialize(const xmlNode* node, Record& record, unsigned* secrets,
                                                 uint32_t* givenFields) {
    // Another element is no error: the record and both outputs stay untouched. A caller therefore
    // has to set the mask and the secrets to 0 beforehand to recognise this case.
    if (!qvu::serviceapi::IsElementNamed(node, Form<Record>::kElement)) return RR_Success;
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    // The mask has 32 bits, one for each table entry; a longer table needs a wider mask here, in
    // Merge and in FirstChanged.
    static_assert(std::size(Form<Record>::kFields) <= 32);
    uint32_t given = 0;  // a field given twice would have its first value passed over
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        bool known = false;
        for (size_t i = 0; i < std::size(Form<Record>::kFields); ++i) {
            const DocField& f = Form<Record>::kFields[i];
            if (std::strcmp(reinterpret_cast<const char*>(child->name), f.name) != 0) continue;
            known = true;
            if (given & (1u << i)) return RR_InvalidDocument;
            const char* text = Content(child);
            // Leaves the field's bit and its secret flag unset, so a later Merge passes over it.
            // The name still counts as known.
            if (!text && f.secret) break;  // a secret not given: the stored one is kept
            given |= 1u << i;
            // An empty element is the empty text, and no number nor bytes (refused, never a 0).
            if (int rc = ReadField(f, text ? text : "", bytes)) return rc;
            // For an ordinary field the value is 0 and this changes nothing.
            if (secrets) *secrets |= f.secret;
            break;
        }
        if (!known) return RR_InvalidDocument;  // a misspelt or unknown field nothing would take
    }
    // Handed out only when the whole element was read. After an error the record and the secrets
    // may already hold earlier fields, so neither should be used.
    if (givenFields) *givenFields = given;
    return RR_Success;
}

// Copies just the fields whose bit is set. For the first table a mask of 5 takes flags and
// rsp_port from doc and leaves rmcp_port, and all the others, as held has them.
template <class Record>
void XMLMgmtRecordSerializer<Record>::Merge(Record& held, const Record& doc, uint32_t given) {
    for (size_t i = 0; i < std::size(Form<Record>::kFields); ++i) {
        const DocField& f = Form<Record>::kFields[i];
        if (given & (1u << i))
            std::memcpy(reinterpret_cast<uint8_t*>(&held) + f.offset, reinterpret_cast<const uint8_t*>(&doc) + f.offset,
                        f.width);
    }
}

// Compares raw bytes in table order, not in the document's order, and skips fields that were not
// given. Null means nothing given differs. The name returned is a string literal, so the caller
// need not free or copy it.
template <class Record>
const char* XMLMgmtRecordSerializer<Record>::FirstChanged(const Record& held, const Record& doc, uint32_t given) {
    for (size_t i = 0; i < std::size(Form<Record>::kFields); ++i) {
        const DocField& f = Form<Record>::kFields[i];
        if ((given & (1u << i)) && std::memcmp(reinterpret_cast<const uint8_t*>(&held) + f.offset,
                                               reinterpret_cast<const uint8_t*>(&doc) + f.offset, f.width) != 0)
            return f.name;
    }
    return nullptr;
}

// The member templates are defined in this source file, so other sources can link only against the
// types instantiated here. A new record type needs both its Form and a line in this list.
template struct XMLMgmtRecordSerializer<xml_hxcfg_mgmt_rec_t>;
template struct XMLMgmtRecordSerializer<xml_hxcfg_rsp_rec_t>;
template struct XMLMgmtRecordSerializer<xml_hxcfg_pet_rec_t>;
template struct XMLMgmtRecordSerializer<xml_hxcfg_account_rec_t>;
template struct XMLMgmtRecordSerializer<xml_hxcfg_ipv4_rec_t>;
template struct XMLMgmtRecordSerializer<xml_hxcfg_ipv6_rec_t>;

namespace {

constexpr const char* kHeaderElement = "MgmtConfig_OUTPUT";

struct HeaderWord {
    const char* name;
    uint32_t xml_hxcfg_api_t::*word;
};
// buflen has to stay first: Serialize writes it by hand ahead of buf and starts its loop at index
// 1. The positions are also the bits Deserialize uses.
constexpr HeaderWord kHeaderWords[] = {{"buflen", &xml_hxcfg_api_t::buflen},
                                       {"maxbuflen", &xml_hxcfg_api_t::maxbuflen},
                                       {"offline_omdata_storage", &xml_hxcfg_api_t::offline_omdata_storage},
                                       {"nvram_read_length", &xml_hxcfg_api_t::nvram_read_length}};

}  // namespace

int XMLMgmtConfigImp::Serialize(xmlTextWriter* writer, const xml_hxcfg_api_t& header) {
    if (xmlTextWriterStartElement(writer, BAD_CAST kHeaderElement) < 0) return RR_DocumentStart;
    // Keeps the encoder inside the vector when buflen claims more than buf holds: with 100 claimed
    // and 80 held, 80 bytes are encoded.
    const uint32_t length = std::min<uint32_t>(header.buflen, static_cast<uint32_t>(header.buf.size()));
    int rc = WriteElement(writer, "buflen", std::to_string(header.buflen));
    if (rc == 0) rc = WriteElement(writer, "buf", qvu::serviceapi::base64_encode(header.buf.data(), length));
    for (size_t i = 1; rc == 0 && i < std::size(kHeaderWords); ++i)
        rc = WriteElement(writer, kHeaderWords[i].name, std::to_string(header.*kHeaderWords[i].word));
    if (rc != 0) return rc;
    return xmlTextWriterEndElement(writer) < 0 ? RR_DocumentStart : RR_Success;
}

int XMLMgmtConfigImp::Deserialize(const xmlNode* node, xml_hxcfg_api_t& header) {
    if (!qvu::serviceapi::IsElementNamed(node, kHeaderElement)) return RR_Success;
    // Bits 0 to 3 follow kHeaderWords and bit 4 is buf, so a document that gave all five ends with
    // 31, the value tested after the loop.
    unsigned given = 0;  // the store and each word once: a second would be passed over
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const char* name = reinterpret_cast<const char*>(child->name);
        // Runs one step past the table on purpose; that last index stands for "buf", which is no
        // word and so has no entry.
        for (size_t i = 0; i <= std::size(kHeaderWords); ++i) {
            const char* known = i < std::size(kHeaderWords) ? kHeaderWords[i].name : "buf";
            if (std::strcmp(name, known) != 0) continue;
            if (given & (1u << i)) return RR_InvalidDocument;
            given |= 1u << i;
        }
        const char* text = Content(child);
        // The element has already been counted as given. For buf this is how a store of zero bytes
        // arrives, since its base64 text is empty.
        if (!text) continue;
        if (std::strcmp(name, "buf") == 0) {
            std::string bytes;
            qvu::serviceapi::base64_decode(text, bytes);
            header.buf.assign(bytes.begin(), bytes.end());
            continue;
        }
        for (const HeaderWord& w : kHeaderWords) {
            if (std::strcmp(name, w.name) != 0) continue;
            uint64_t v = 0;
            // The 4 limits the number to 32 bits, so the cast below loses nothing.
            if (!ParseNumber(text, 4, v)) return RR_InvalidDocument;
            header.*w.word = static_cast<uint32_t>(v);
        }
    }
    // The handle's words describe the store the document carries: one left out would be written
    // as 0 (a store of no room), so each is required.
    if (given != (1u << (std::size(kHeaderWords) + 1)) - 1) return RR_StructMissing;
    // The store is taken whole or not at all: never filled from beyond what the document holds.
    return header.buf.size() == header.buflen ? RR_Success : RR_InvalidDocument;
}

// The store's buf must hold at least buflen bytes. They are copied, so doc does not depend on the
// store afterwards, and its buffer size equals buflen, as Deserialize demands.
void CopyMgmtConfig(xml_hxcfg_api_t& doc, const hxcfg_api_t& store) {
    doc.buflen = store.buflen;
    doc.maxbuflen = store.maxbuflen;
    doc.offline_omdata_storage = store.offline_omdata_storage;
    doc.nvram_read_length = store.nvram_read_length;
    doc.buf.assign(store.buf, store.buf + store.buflen);
}

namespace {

// Translates the private kinds into the public ones. Secret fields are listed too, although
// Serialize leaves them out, because documents may supply them.
template <class Record>
void AddFieldsOf(std::vector<MgmtDocumentField>& out) {
    for (const DocField& f : Form<Record>::kFields) {
        const auto form = f.kind == FieldKind::Number ? MgmtDocumentField::Number
                          : f.kind == FieldKind::Text ? MgmtDocumentField::Text
                                                      : MgmtDocumentField::Bytes;
        // The width is the stored size, so for a text it includes the terminating zero.
        out.push_back({form, Form<Record>::kElement, f.name, f.width});
    }
}

}  // namespace

// Covers four record types and the header's words, each 4 bytes wide. The header's buf is not
// listed, and the IPv4 and IPv6 records come from MgmtAddressFields.
std::vector<MgmtDocumentField> MgmtDocumentFields() {
    std::vector<MgmtDocumentField> fields;
    AddFieldsOf<xml_hxcfg_mgmt_rec_t>(fields);
    AddFieldsOf<xml_hxcfg_rsp_rec_t>(fields);
    AddFieldsOf<xml_hxcfg_pet_rec_t>(fields);
    AddFieldsOf<xml_hxcfg_account_rec_t>(fields);
    for (const HeaderWord& w : kHeaderWords) fields.push_back({MgmtDocumentField::Number, kHeaderElement, w.name, 4});
    return fields;
}

std::vector<MgmtDocumentField> MgmtAddressFields() {
    std::vector<MgmtDocumentField> fields;
    AddFieldsOf<xml_hxcfg_ipv4_rec_t>(fields);
    AddFieldsOf<xml_hxcfg_ipv6_rec_t>(fields);
    return fields;
}
