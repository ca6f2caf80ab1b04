// Document form of the management firmware's configuration store, as requests 167 and 168 carry
// it: the configuration header with the raw store, and the management, RSP, PET, account, IPv4
// and IPv6 records. One field table per record kind drives both the writer and the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "provider/mgmtcfg/hxcfg.h"

// The management record: documents carry every field of the store's record but its last two
// words (mgmt_ext_word, mgmt_ext_half).
using xml_hxcfg_mgmt_rec_t = hxcfg_mgmt_rec_t;
// The other kinds carry exactly the store's fields.
using xml_hxcfg_rsp_rec_t = hxcfg_rsp_rec_t;
using xml_hxcfg_pet_rec_t = hxcfg_pet_rec_t;
using xml_hxcfg_account_rec_t = hxcfg_account_rec_t;
using xml_hxcfg_ipv4_rec_t = hxcfg_ipv4_rec_t;
using xml_hxcfg_ipv6_rec_t = hxcfg_ipv6_rec_t;

// The configuration header: the raw store and the store handle's words. The key words never
// leave the provider and are never read from a document.
struct xml_hxcfg_api_t {
    std::vector<uint8_t> buf;
    uint32_t buflen = 0;
    uint32_t maxbuflen = 0;
    uint32_t offline_omdata_storage = 0;
    uint32_t nvram_read_length = 0;
};

constexpr unsigned kMgmtAccountSlots = 32;

// Secrets a request document carried, as Deserialize reports them.
enum MgmtSecret : unsigned {
    kSecretPassword = 1u << 0,
    kSecretIntegrityKey = 1u << 1,
    kSecretOpKey = 1u << 2,
    kSecretAdminKey = 1u << 3,
};

// One serialiser per kind. Serialize writes "<Kind>_OUTPUT" with one element per field in field
// order, secrets left out; 0, 2003 (element start or end) or 2005 (a field). Deserialize reads
// the fields of a "<Kind>_OUTPUT" node in any order (a wrong node name reads nothing); a text
// longer than its field, a byte array of another width or a number beyond its field answers
// 2042. `secrets`, when given, gains the MgmtSecret bit of each secret the node carried.
// `given`, when given, gains bit i for the i-th field of the kind's form that the node carried:
// a field left out keeps what the store holds (Merge), never a 0 nobody wrote. An empty element is
// the empty text for a text, and no value for a number or bytes (2042); an empty secret is a
// secret not given (documents never carry them back).
template <class Record>
struct XMLMgmtRecordSerializer {
    static int Serialize(xmlTextWriter* writer, const Record& record);
    static int Deserialize(const xmlNode* node, Record& record, unsigned* secrets = nullptr,
                           uint32_t* given = nullptr);
    // The fields `given` names copied from `doc` into `held`, the store's record.
    static void Merge(Record& held, const Record& doc, uint32_t given);
    // The first field `given` names whose value in `doc` differs from `held`'s; null when none.
    static const char* FirstChanged(const Record& held, const Record& doc, uint32_t given);
};

using XMLMgmtRecordImp = XMLMgmtRecordSerializer<xml_hxcfg_mgmt_rec_t>;
using XMLRSPRecordImp = XMLMgmtRecordSerializer<xml_hxcfg_rsp_rec_t>;
using XMLPETRecordImp = XMLMgmtRecordSerializer<xml_hxcfg_pet_rec_t>;
using XMLAccountRecordImp = XMLMgmtRecordSerializer<xml_hxcfg_account_rec_t>;
using XMLIPv4RecordImp = XMLMgmtRecordSerializer<xml_hxcfg_ipv4_rec_t>;
using XMLIPv6RecordImp = XMLMgmtRecordSerializer<xml_hxcfg_ipv6_rec_t>;

// "MgmtConfig_OUTPUT": "buflen", "buf" (base64 of buflen bytes), "maxbuflen",
// "offline_omdata_storage", "nvram_read_length". Deserialize answers 2042 for a number beyond 32
// bits or a "buf" that does not decode to exactly "buflen" bytes.
struct XMLMgmtConfigImp {
    static int Serialize(xmlTextWriter* writer, const xml_hxcfg_api_t& header);
    static int Deserialize(const xmlNode* node, xml_hxcfg_api_t& header);
};

// The store handle's words and a copy of its bytes into the document header.
// Every field of the store's documents that request 168 writes (the address records are
// answered, never written back), as the readers above take it, for the walk that sends each a
// value outside its domain: the record's element, the field's element, its form and its bytes (a
// text holds one less, and is one line).
struct MgmtDocumentField {
    enum Form : uint8_t { Number, Text, Bytes } form;
    const char* record;
    const char* name;
    uint32_t width;
};
std::vector<MgmtDocumentField> MgmtDocumentFields();
// The address records' fields, which request 167 answers and request 168 does not write: a
// document that changes one is refused (kMgmtAddressesNotWritten).
std::vector<MgmtDocumentField> MgmtAddressFields();
inline constexpr const char* kMgmtAddressesNotWritten =
    "this request does not write the address records: they are taken back only as request 167 answers them";
// Why the words of a read of the store are refused when changed.
inline constexpr const char* kMgmtReadWordsNotWritten =
    "a word of the adapter's read of the store, which no write keeps: taken back only as request 167 answers it";
// Why the store's lengths are refused when changed.
inline constexpr const char* kMgmtStoreLengthNotWritten =
    "the length of the adapter's store, which the adapter gives and a write covers whole: taken back only as "
    "request 167 answers it";
// Why the store's numbers take any value of their widths.
inline constexpr const char* kMgmtNumbersTakeTheirWidths =
    "a word of the controller's record, whose CIM settings keep the same width: no road narrows it";

void CopyMgmtConfig(xml_hxcfg_api_t& doc, const hxcfg_api_t& store);
