/*
 * Shared C interface for the configuration area: plain structures that are exchanged byte for
 * byte, and the calls that move them in and out of a configuration handle. Member lists needed by
 * two builds are macros, so each build can extend or adjust them without a second copy. One master
 * list of typed records is expanded with different macros to produce matching prototypes for
 * defaults, reading and writing. Records that do not fit this pattern, and the storage and import
 * calls, are declared by hand.
 */
#pragma once
// Typed records of the configuration area (little-endian structures exchanged with the object
// model and the management-configuration documents; sizes and offsets are part of that contract),
// property streams, opaque-data storage, platform records, imports and base64.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

// Forward declarations suffice because the calls below take both types by pointer only.
typedef struct hxcfg_api hxcfg_api_t;
typedef struct hxcfg_rec_header hxcfg_rec_header_t;

/* The members of the records that the firmware engine's build (hxcfg_kv1.h) shares: declared
   once for both builds. The engine's management and IPv4 records go on where these end, as one
   flat structure (a nested record would put its tail padding between); its account, role and
   WS-event records name or size one member otherwise, given here as a parameter. */
#define HXCFG_MGMT_REC_MEMBERS \
  uint32_t flags; \
  uint16_t rmcp_port; \
  uint16_t rsp_port; \
  uint8_t rmcp_sys_caps; \
  uint16_t http_port; \
  uint16_t https_port; \
  uint16_t http_session_timeout; \
  char http_realm[101]; \
  char https_realm[101]; \
  char wsman_product_vendor[65]; \
  uint8_t vaux_link_speed; \
  uint8_t log_flush_interval; \
  char cim_compsys_element_name[65]; \
  char cim_compsys_primary_owner_name[65]; \
  char cim_compsys_primary_owner_contact[256]; \
  char cim_compsys_role[65]; \
  char cim_org_id[9]; \
  uint32_t mgmt_ext_word; \
  uint16_t mgmt_ext_half;

// Addresses are byte arrays, so their order in memory does not depend on the processor. Six
// members of 4 bytes each give 24 with no padding.
#define HXCFG_IPV4_REC_MEMBERS \
  uint32_t flags; \
  uint8_t addr[4]; \
  uint8_t subnet_mask[4]; \
  uint8_t gateway[4]; \
  uint8_t pri_ns[4]; \
  uint8_t sec_ns[4];

// The type of wsevent_p5 is the parameter. With uint8_t it takes byte 260 and wsevent_p6 is
// aligned to 264; any integer type up to 4 bytes would leave the later members where they are.
#define HXCFG_WSEVENT_REC_MEMBERS(p5_type) \
  uint32_t flags; \
  char wsevent_text[256]; \
  p5_type wsevent_p5; \
  uint32_t wsevent_p6; \
  uint32_t wsevent_p7; \
  uint8_t wsevent_p8;

// Only the name of the final byte varies, so the layout is the same for every expansion. The three
// texts run from 4 to 150, and one padding byte puts roles at 152.
#define HXCFG_ACCOUNT_REC_MEMBERS(last_byte) \
  uint32_t flags; \
  char user_id[17]; \
  char password[65]; \
  char organization[65]; \
  uint32_t roles; \
  uint8_t last_byte;

// id_byte names the byte at 166. The 32 privilege bytes before it start at 134, which works
// without padding only because they are bytes; wider elements would shift everything behind them.
#define HXCFG_ROLE_REC_MEMBERS(id_byte) \
  uint32_t flags; \
  char element_name[65]; \
  char common_name[65]; \
  uint8_t privileges[32]; \
  uint8_t id_byte; \
  uint8_t role_p6; \
  uint8_t role_p7[6]; \
  uint8_t role_p8; \
  uint32_t role_p9[15];

// The members end at 754, and two tail bytes round the size to 756. A build that continues the
// list can place a 16-bit member at 754, which nesting this structure would prevent.
typedef struct {
  HXCFG_MGMT_REC_MEMBERS
} hxcfg_mgmt_rec_t;

typedef struct {
  HXCFG_IPV4_REC_MEMBERS
} hxcfg_ipv4_rec_t;

// The byte members run unbroken from 4 to 199; duid_len is the last of them and brings the 32-bit
// number to 200 without padding.
typedef struct {
  uint32_t flags;
  uint8_t addr[16];
  uint8_t subnet_prefix_len;
  uint8_t gateway[16];
  uint8_t pri_ns[16];
  uint8_t sec_ns[16];
  uint8_t duid[130];
  uint8_t duid_len;
  uint32_t vendor_class_enterprise_num;
  char vendor_class_data[65];
} hxcfg_ipv6_rec_t;

// The address ends at 68, and the single byte retran_interval at 69 lets heartbeat_interval sit at
// the even offset 70.
typedef struct {
  uint32_t flags;
  char mgmt_con_addr[65];
  uint8_t retran_interval;
  uint16_t heartbeat_interval;
  char community_name[20];
} hxcfg_pet_rec_t;

// Each key has a fixed 20-byte array with its length in front, so key bytes may include zeros.
// Unlike the other typed records, flags comes last here, at 84, so code must not assume that the
// first word holds the flags.
typedef struct {
  uint32_t integrity_keylen;
  uint8_t integrity_key[20];
  uint32_t op_keylen;
  uint8_t op_key[20];
  uint32_t admin_keylen;
  uint8_t admin_key[20];
  uint32_t op_rights;
  uint32_t admin_rights;
  uint32_t session_timeout;
  uint32_t flags;
} hxcfg_rsp_rec_t;

// Two padding bytes follow conredir_p3 to align conredir_p4 at 12. The prompts then start at 18
// and 83 and end exactly at 148, where the last word begins.
typedef struct {
  uint32_t flags;
  uint32_t conredir_p2;
  uint16_t conredir_p3;
  uint32_t conredir_p4;
  uint16_t conredir_p5;
  char login_prompt[65];
  char password_prompt[65];
  uint32_t conredir_p8;
} hxcfg_conredir_rec_t;

typedef struct {
  uint32_t flags;
  char usbredir_text[256];
} hxcfg_usbredir_rec_t;

typedef struct {
  HXCFG_WSEVENT_REC_MEMBERS(uint8_t)
} hxcfg_wsevent_subscription_rec_t;

// The password comes before the user name, so positional initialisers must follow that order.
// Texts end at 199, leaving one tail byte.
typedef struct {
  uint32_t flags;
  char password[65];
  char user_name[65];
  char identity[65];
} hxcfg_8021x_rec_t;

typedef struct {
  HXCFG_ACCOUNT_REC_MEMBERS(ordinal)
} hxcfg_account_rec_t;

typedef struct {
  HXCFG_ROLE_REC_MEMBERS(role_id)
} hxcfg_role_rec_t;

// 4 + 254 makes 258; two tail bytes round the size to 260.
typedef struct {
  uint32_t flags;
  char password[254];
} hxcfg_ad_rec_t;

// Describes one block of the opaque data area. Bit 0 of flags marks it as in use; offset and
// max_size reserve its range, and data_size says how much of that can be read. Owners 1 to 32 have
// their bit in read_access and write_access, owners 33 to 64 in the ad_ pair.
typedef struct {
  uint32_t flags;
  uint8_t owner;
  uint32_t read_access;
  uint32_t write_access;
  uint32_t offset;
  uint32_t data_size;
  uint32_t max_size;
  char data_format[65];
  char element_name[65];
  uint32_t ad_read_access;
  uint32_t ad_write_access;
} hxcfg_omdata_rec_t;

// table_crc ties this description to one stored SMBIOS table; hxcfgGetSMBIOSRecords fails when it
// differs from the checksum in that table's header.
typedef struct {
  uint32_t flags;
  uint8_t smbios_major;
  uint8_t smbios_minor;
  uint16_t structure_count;
  uint32_t table_crc;
  uint16_t max_structure_size;
} hxcfg_smbios_meta_rec_t;

// bios_data starts at 17, directly after the single byte, and its 255 bytes fill the structure to
// 272 without tail padding.
typedef struct {
  uint32_t flags;
  uint32_t bios_p2;
  uint32_t bios_p3;
  uint32_t bios_p4;
  uint8_t bios_p5;
  uint8_t bios_data[255];
} hxcfg_bios_meta_rec_t;

// The number in each smbus_b name equals the member's byte offset, with smbus_index at 4.
// Inserting a byte would break that match as well as the layout.
typedef struct {
  uint32_t flags;
  uint8_t smbus_index;
  uint8_t smbus_b5, smbus_b6, smbus_b7, smbus_b8, smbus_b9, smbus_b10, smbus_b11;
  uint8_t smbus_b12, smbus_b13;
} hxcfg_smbus_rec_t;

#pragma pack(push, 4)
typedef struct {
  uint32_t flags;
  uint16_t os_type;
  char os_version[17];
  uint32_t tz_minutes_west;
  uint64_t memory_size;
} hxcfg_os_info_rec_t;
#pragma pack(pop)

// Two 17-byte texts follow 16 bytes of words, ending at 50; tail padding makes 52.
typedef struct {
  uint32_t flags;
  uint32_t swinfo_p16;
  uint32_t swinfo_p17;
  uint32_t swinfo_p18;
  char swinfo_text4[17];
  char swinfo_text6[17];
} hxcfg_software_info_rec_t;

// This is the in-memory form only. The stored form is a property stream that
// hxcfgCreateWebFileRecord builds, leaving out several members when they hold 0 or are empty.
typedef struct {
  uint32_t flags;
  char file_name[65];
  char content_type[65];
  uint32_t webfile_p4;
  uint32_t webfile_p6;
  uint32_t webfile_p7;
} hxcfg_webfile_rec_t;

/* ---- property streams ------------------------------------------------------------------- */

int hxcfgGetPropertyPtr(const uint8_t* stream, uint32_t length, uint8_t id, uint8_t** value_ptr);
// The result can lie beyond stream + length when the last property's length byte runs over the
// end, so compare it before reading through it.
uint8_t* hxcfgFindPropertyStreamTerminator(const uint8_t* stream, uint32_t length);
// The terminating 0 is not counted: bytes 1, 2, x, y, 0 give 4. A stream of 3 bytes that starts
// with 5, 4 would need 6 and gives a failure.
int hxcfgCalcPropertyStreamLength(const uint8_t* stream, uint32_t length);
// Answers the value's full length even when dst_size is smaller, in which case dst is left
// untouched; compare the result with dst_size before using dst.
int hxcfgGetProperty(const uint8_t* stream, uint32_t length, uint8_t id, void* dst, uint32_t dst_size);
// The unused part of the buffer must be zero, because the first 0 id marks where a new property
// goes. Rewriting a longer property keeps its old length and returns it: 2 bytes put over a 4-byte
// value leave 4, the last two zero. A null value stores zeros.
int hxcfgPutProperty(uint8_t* stream, uint32_t capacity, uint8_t id, const void* value,
                     uint32_t value_length);
// Stores exactly width bytes, with shorter text padded by zeros; text of width characters or more
// is stored without a terminator.
int hxcfgPutPropertyString(uint8_t* stream, uint32_t capacity, uint8_t id, const char* text,
                           uint32_t width);

/* ---- typed records: defaults, read, write ------------------------------------------------ */

/* The typed records both builds read and write under the same names, each build with its own
   structure of the name (hxcfg_kv1.h): SINGLE(name, structure, type) for a record of one
   instance, MULTI(name, structure, type) for records chosen by a selector. */
#define HXCFG_TYPED_RECORDS(SINGLE, MULTI)                           \
  SINGLE(Mgmt, hxcfg_mgmt_rec_t, HXCFG_TYPE_MGMT)                    \
  SINGLE(IPv4, hxcfg_ipv4_rec_t, HXCFG_TYPE_IPV4)                    \
  SINGLE(IPv6, hxcfg_ipv6_rec_t, HXCFG_TYPE_IPV6)                    \
  SINGLE(PET, hxcfg_pet_rec_t, HXCFG_TYPE_PET)                       \
  SINGLE(RSP, hxcfg_rsp_rec_t, HXCFG_TYPE_RSP)                       \
  SINGLE(ConRedir, hxcfg_conredir_rec_t, HXCFG_TYPE_CONREDIR)        \
  SINGLE(USBRedir, hxcfg_usbredir_rec_t, HXCFG_TYPE_USBREDIR)        \
  SINGLE(8021x, hxcfg_8021x_rec_t, HXCFG_TYPE_8021X)                 \
  SINGLE(ActiveDirectory, hxcfg_ad_rec_t, HXCFG_TYPE_ACTIVE_DIRECTORY) \
  SINGLE(SMBIOSMeta, hxcfg_smbios_meta_rec_t, HXCFG_TYPE_SMBIOS_META) \
  SINGLE(BIOSMeta, hxcfg_bios_meta_rec_t, HXCFG_TYPE_BIOS_META)      \
  SINGLE(OsInfo, hxcfg_os_info_rec_t, HXCFG_TYPE_OS_INFO)            \
  SINGLE(SoftwareInfo, hxcfg_software_info_rec_t, HXCFG_TYPE_SOFTWARE_INFO) \
  MULTI(WSEventSubscription, hxcfg_wsevent_subscription_rec_t, HXCFG_TYPE_WSEVENT_SUBSCRIPTION) \
  MULTI(Account, hxcfg_account_rec_t, HXCFG_TYPE_ACCOUNT)            \
  MULTI(Role, hxcfg_role_rec_t, HXCFG_TYPE_ROLE)                     \
  MULTI(SMBus, hxcfg_smbus_rec_t, HXCFG_TYPE_SMBUS)                  \
  MULTI(OMData, hxcfg_omdata_rec_t, HXCFG_TYPE_OMDATA)

/* Their calls, over the handle type `hxcfg_api_t` of the scope that expands them. */
#define HXCFG_DECLARE_SINGLE_DEFAULTS_AND_PUT(X, T, type)  \
  int hxcfgGet##X##RecordDefaults(T* dst, uint32_t size); \
  int hxcfgPut##X##Record(hxcfg_api_t* api, const T* src, uint32_t size, int flags, int reserve);
// Kept apart from the defaults and put declarations, so a scope can expand one group without the
// other.
#define HXCFG_DECLARE_SINGLE_GET(X, T, type) \
  int hxcfgGet##X##Record(hxcfg_api_t* api, T* dst, uint32_t size, hxcfg_rec_header_t* header);
// Same pattern for records with several instances; the selector names the instance, and the
// defaults take it too.
#define HXCFG_DECLARE_MULTI_DEFAULTS_AND_PUT(X, T, type)                \
  int hxcfgGet##X##RecordDefaults(T* dst, uint32_t size, int selector); \
  int hxcfgPut##X##Record(hxcfg_api_t* api, const T* src, uint32_t size, int selector, int flags, \
                          int reserve);
#define HXCFG_DECLARE_MULTI_GET(X, T, type)                                     \
  int hxcfgGet##X##Record(hxcfg_api_t* api, T* dst, uint32_t size, int selector, \
                          hxcfg_rec_header_t* header);

// A line added to the list yields three prototypes here, and each needs a definition. The name is
// pasted into the middle of the function name, which is why 8021x can begin with a digit.
HXCFG_TYPED_RECORDS(HXCFG_DECLARE_SINGLE_DEFAULTS_AND_PUT, HXCFG_DECLARE_MULTI_DEFAULTS_AND_PUT)
HXCFG_TYPED_RECORDS(HXCFG_DECLARE_SINGLE_GET, HXCFG_DECLARE_MULTI_GET)

int hxcfgGetWebFileRecordDefaults(hxcfg_webfile_rec_t* dst, uint32_t size);
// Web file records stay outside the list because they are created from a structure instead of
// being put under a selector.
int hxcfgGetWebFileRecord(hxcfg_api_t* api, hxcfg_webfile_rec_t* dst, uint32_t size, int selector,
                          hxcfg_rec_header_t* header);
int hxcfgCreateWebFileRecord(hxcfg_api_t* api, const hxcfg_webfile_rec_t* src, uint32_t size);

/* ---- opaque management data ------------------------------------------------------------- */

int hxcfgGetOMDataTotalStorage(hxcfg_api_t* api);
int hxcfgGetOMDataTotalAvailableStorage(hxcfg_api_t* api);
// For this call and the next, offset may be null when only the length is wanted.
int hxcfgGetOMDataLargestAvailableStorage(hxcfg_api_t* api, uint32_t* offset);
int hxcfgGetOMDataSmallestAvailableStorage(hxcfg_api_t* api, uint32_t* offset, uint32_t size);
int hxcfgCreateOMDataInstance(hxcfg_api_t* api, uint32_t size, int owner, const char* data_format,
                              const char* element_name);
// Also stores the size in the handle, where hxcfgGetOMDataTotalStorage prefers it and the data
// calls below use it as their limit.
uint32_t hxcfgGetOfflineOMDataStorageSize(hxcfg_api_t* api, uint32_t adapter);
int hxcfgReadOMData(hxcfg_api_t* api, uint32_t adapter, const hxcfg_omdata_rec_t* record,
                    uint32_t offset, void* dst, uint32_t dst_size);
// The record is not modified, so data_size does not grow with the data; hxcfgReadOMData serves
// only bytes below data_size, so the caller has to maintain it.
int hxcfgWriteOMData(hxcfg_api_t* api, uint32_t adapter, const hxcfg_omdata_rec_t* record,
                     uint32_t offset, const void* src, uint32_t length);
int hxcfgClearOMData(hxcfg_api_t* api, uint32_t adapter, hxcfg_omdata_rec_t* record);

/* ---- platform records ------------------------------------------------------------------- */

int hxcfgPutSMBIOSStructsRecord(hxcfg_api_t* api, int flags, const void* table, uint32_t length,
                                int reserve);
int hxcfgGetSMBIOSStructsRecord(hxcfg_api_t* api, hxcfg_rec_header_t* header, uint8_t** data_ptr);
int hxcfgGetSMBIOSRecords(hxcfg_api_t* api, hxcfg_rec_header_t* header, void* meta_dst,
                          uint32_t meta_size, uint8_t** data_ptr);
// table is a position below 32 or the record type itself; on success the result is the record's
// length.
int hxcfgGetASFRecord(hxcfg_api_t* api, int table, int selector, void* dst, uint32_t dst_size,
                      hxcfg_rec_header_t* header);
int hxcfgGetASFRecords(hxcfg_api_t* api, void* t32, void* t33, void* t34, void* t35, void* t36);
int hxcfgPutASFRecord(hxcfg_api_t* api, int table, int selector, int flags, const void* data,
                      uint32_t length, int reserve);
// A null table removes the stored one, so pass every table that is to be kept.
int hxcfgPutASFRecords(hxcfg_api_t* api, int flags, const void* t32, const void* t33,
                       const void* t34, const void* t35, const void* t36, int reserve);
int hxcfgGetTextRecord(hxcfg_api_t* api, uint8_t type, int selector, char* dst, uint32_t dst_size,
                       hxcfg_rec_header_t* header);
int hxcfgPutTextRecord(hxcfg_api_t* api, uint8_t type, int selector, int flags, const char* text,
                       int reserve);

/* ---- imports and encodings -------------------------------------------------------------- */

int hxcfgImportSystemSMBIOS(hxcfg_api_t* api);
int hxcfgImportSystemSMBIOSviaHXAPI(hxcfg_api_t* api);
int hxcfgImportSMBIOS(hxcfg_api_t* api, FILE* file);
int hxcfgWriteSMBIOS(hxcfg_api_t* api, const uint8_t* entry_point, const uint8_t* table);
int hxcfgGetSystemASF_SDT(void* info, void* alrt, void* rctl, void* rmcp, void* addr);
int hxcfgImportSystemASF_SDT(hxcfg_api_t* api);
int hxcfgGetOsInfo(void* record, uint32_t length);
int hxcfgImportOsInfo(hxcfg_api_t* api);
int hxcfgGetIPv4NameServers(hxcfg_ipv4_rec_t* record);
int hxcfgGetIPv6NameServers(hxcfg_ipv6_rec_t* record);
int hxcfgGetIPv6DUID(hxcfg_ipv6_rec_t* record, uint32_t size);
int hxcfgImportRecord(hxcfg_api_t* api, uint8_t type, int selector, int flags, int reserve,
                      FILE* file, uint32_t size, int base64);
int hxcfgImportRecordFromPEM(hxcfg_api_t* api, uint8_t type, int selector, int flags, int reserve,
                             FILE* file);
int hxcfgImportRecords(hxcfg_api_t* dst, hxcfg_api_t* src, uint8_t type, int index, int mode);

int b64_encode(char* text, uint32_t text_size, const void* data, uint32_t data_length);
int b64_decode(void* data, uint32_t out_size, const char* text, uint32_t text_length, int terminate);
int b64_len(const char* text);

#ifdef __cplusplus
}
#endif
