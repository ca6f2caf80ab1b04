// Entry points of the firmware engine's build: its own handle type over the shared store code
// (the handle's build word selects that build's rules), its readers and writers, the area read
// through the engine's callback, and the text helpers only this build has.
#include "hxcfg_kv1.h"

#include <cctype>
#include <cstring>

#include "hxcfg_typed.h"
#include "hxcfg_walk.h"

namespace hxcfg_kv1 {

namespace {

constexpr uint32_t kEngineBuild = 1;
constexpr int kNoCallback = 55;  // the engine's code for a missing callback word

MgmtConfigReader (*gReaderSource)() = nullptr;

const hxcfg::RecordKind& Kind(uint8_t type) { return *hxcfg::Kv1KindOf(type); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

}  // namespace

int hxcfgInitKv1(hxcfg_api_t* api, unsigned char* buffer, unsigned length) {
  if (!api) return HXCFG_FAILURE;
  const int rc = ::hxcfgInit(&api->store, buffer, length);
  api->store.build = kEngineBuild;
  return rc;
}
int hxcfgSetCryptKeysKv1(hxcfg_api_t* api, unsigned key1, unsigned key2) {
  return api ? ::hxcfgSetCryptKeys(&api->store, key1, key2) : HXCFG_FAILURE;
}
int hxcfgFormatBufKv1(hxcfg_api_t* api) { return api ? ::hxcfgFormatBuf(&api->store) : HXCFG_FAILURE; }
int hxcfgVerifyBufKv1(hxcfg_api_t* api, hxcfg_rec_header_t** position) {
  uint8_t* at = nullptr;
  const int rc = ::hxcfgVerifyBuf(&api->store, &at);
  if (position) *position = reinterpret_cast<hxcfg_rec_header_t*>(at);
  return rc;
}

void hxcfgSetMgmtConfigReaderSource(MgmtConfigReader (*source)()) { gReaderSource = source; }

int hxcfgReadNVRAM(hxcfg_api_t* api, uint32_t adapter) {
  api->store.nvram_read_length = 0;
  const MgmtConfigReader read = gReaderSource ? gReaderSource() : nullptr;
  if (!read) return kNoCallback;
  if (const uint32_t rc = read(adapter, api->store.buf, api->store.buflen)) return static_cast<int>(rc);
  api->store.nvram_read_length = static_cast<uint32_t>(::hxcfgGetLength(&api->store));
  return 0;
}

const char* hxcfgResultDesc(int code) { return ::hxcfgResultDesc(code); }

int hexcpy(uint8_t* bytes, const char* text, uint32_t size) {
  std::memset(bytes, 0, size);
  uint32_t written = 0;
  int used = 0;
  while (written < size && text[used]) {
    if (text[used] == '*' && written > 0) {
      std::memset(bytes + written, bytes[written - 1], size - written);
      return used + 1;
    }
    const int high = HexDigit(text[used]);
    const int low = high < 0 ? -1 : HexDigit(text[used + 1]);
    if (low < 0) break;  // a character that is not hexadecimal ends the text
    bytes[written++] = static_cast<uint8_t>(high << 4 | low);
    used += 2;
  }
  return used;
}

int hxcfgGetPropertyIDs(const uint8_t* stream, uint32_t length, uint8_t* ids, uint32_t ids_size) {
  uint64_t p = 0;
  int count = 0;
  while (p + 1 < length && stream[p] != 0) {
    if (static_cast<uint32_t>(count) < ids_size) ids[count] = stream[p];
    ++count;
    p += 2 + uint64_t{stream[p + 1]};
  }
  return count;
}

int hxcfgCryptKv1(hxcfg_api_t* api, uint8_t* data, uint32_t length, uint8_t type, int selector,
                  uint16_t header_ordinal) {
  return ::hxcfgCrypt(&api->store, data, length, type, selector, header_ordinal);
}

int hxcfgGetProperty(const uint8_t* stream, uint32_t length, uint8_t id, void* dst, uint32_t dst_size) {
  return hxcfg::GetPropertyCut(stream, length, id, dst, dst_size);
}

// ---- the shared store, through this build's handle ----
int hxcfgGetLength(hxcfg_api_t* api) { return ::hxcfgGetLength(&api->store); }
int hxcfgGetUnusedLength(hxcfg_api_t* api) { return ::hxcfgGetUnusedLength(&api->store); }
int hxcfgTruncateBuf(hxcfg_api_t* api) { return ::hxcfgTruncateBuf(&api->store); }
int hxcfgWriteNVRAM(hxcfg_api_t* api, uint32_t adapter, int* written) {
  return ::hxcfgWriteNVRAM(&api->store, adapter, written);
}
uint8_t* hxcfgRewind(hxcfg_api_t* api, uint8_t** position, hxcfg_rec_header_t* header) {
  return ::hxcfgRewind(&api->store, position, header);
}
uint8_t* hxcfgNextRecord(hxcfg_api_t* api, uint8_t** position, hxcfg_rec_header_t* header) {
  return ::hxcfgNextRecord(&api->store, position, header);
}
int hxcfgEnumRecords(hxcfg_api_t* api, uint8_t type, uint32_t* total) {
  return ::hxcfgEnumRecords(&api->store, type, total);
}
hxcfg_rec_header_t* hxcfgGetRecordHeader(hxcfg_api_t* api, uint8_t type, int selector,
                                         hxcfg_rec_header_t* header_copy) {
  return ::hxcfgGetRecordHeader(&api->store, type, selector, header_copy);
}
int hxcfgGetRecord(hxcfg_api_t* api, uint8_t type, int selector, hxcfg_rec_header_t* header_copy,
                   hxcfg_rec_header_t** header_ptr, uint8_t** data_ptr) {
  return ::hxcfgGetRecord(&api->store, type, selector, header_copy, header_ptr, data_ptr);
}
int hxcfgGetRecordData(hxcfg_api_t* api, uint8_t type, int selector, void* dst, uint32_t dst_size,
                       uint8_t** data_ptr, hxcfg_rec_header_t* header_copy) {
  return ::hxcfgGetRecordData(&api->store, type, selector, dst, dst_size, data_ptr, header_copy);
}
int hxcfgGetNextAvailableOrdinal(hxcfg_api_t* api, uint8_t type) {
  return ::hxcfgGetNextAvailableOrdinal(&api->store, type);
}
int hxcfgGetRecordMaxLength(hxcfg_api_t* api, hxcfg_rec_header_t* header_ptr,
                            hxcfg_rec_header_t* header_copy) {
  return ::hxcfgGetRecordMaxLength(&api->store, header_ptr, header_copy);
}
hxcfg_rec_header_t* hxcfgFindAvailableSpace(hxcfg_api_t* api, uint32_t size) {
  return ::hxcfgFindAvailableSpace(&api->store, size);
}
int hxcfgGetRecordForUpdate(hxcfg_api_t* api, uint8_t type, int selector, int flags,
                            uint32_t length, int reserve, hxcfg_rec_header_t** header_ptr,
                            uint8_t** data_ptr) {
  return ::hxcfgGetRecordForUpdate(&api->store, type, selector, flags, length, reserve, header_ptr, data_ptr);
}
int hxcfgUpdateRecord(hxcfg_api_t* api, hxcfg_rec_header_t* header_ptr, int selector, int flags,
                      uint8_t* data, uint32_t length) {
  return ::hxcfgUpdateRecord(&api->store, header_ptr, selector, flags, data, length);
}
int hxcfgUpdateRecordHeader(hxcfg_api_t* api, hxcfg_rec_header_t* header_ptr, int flags,
                            const void* data, uint32_t length) {
  return ::hxcfgUpdateRecordHeader(&api->store, header_ptr, flags, data, length);
}
int hxcfgPutRawRecord(hxcfg_api_t* api, uint8_t type, int selector, int flags, const void* src,
                      uint32_t length, int reserve) {
  return ::hxcfgPutRawRecord(&api->store, type, selector, flags, src, length, reserve);
}
int hxcfgPutRecord(hxcfg_api_t* api, uint8_t type, int selector, int flags, const void* data,
                   uint32_t length, int reserve) {
  return ::hxcfgPutRecord(&api->store, type, selector, flags, data, length, reserve);
}
int hxcfgRemoveRecord(hxcfg_api_t* api, uint8_t type, int selector) {
  return ::hxcfgRemoveRecord(&api->store, type, selector);
}
int hxcfgRemoveEmptyRecords(hxcfg_api_t* api) { return ::hxcfgRemoveEmptyRecords(&api->store); }
int hxcfgEncryptRecord(hxcfg_api_t* api, uint8_t type, int selector) {
  return ::hxcfgEncryptRecord(&api->store, type, selector);
}
int hxcfgCreateWatermarkRecord(hxcfg_api_t* api, int flags) {
  return ::hxcfgCreateWatermarkRecord(&api->store, flags);
}

// ---- typed records ----
int hxcfgGetMgmtRecord(hxcfg_api_t* api, hxcfg_mgmt_rec_t* dst, uint32_t size, hxcfg_rec_header_t* header) {
  return hxcfg::Read(&api->store, Kind(HXCFG_TYPE_MGMT), dst, size, -1, header);
}
int hxcfgGetIPv4Record(hxcfg_api_t* api, hxcfg_ipv4_rec_t* dst, uint32_t size, hxcfg_rec_header_t* header) {
  return hxcfg::Read(&api->store, Kind(HXCFG_TYPE_IPV4), dst, size, -1, header);
}

#define SINGLE(X, T, type)                                                                        \
  int hxcfgGet##X##RecordDefaults(T* dst, uint32_t size) {                                        \
    return hxcfg::DefaultsInto(Kind(type), dst, size, -1);                                        \
  }                                                                                               \
  int hxcfgPut##X##Record(hxcfg_api_t* api, const T* src, uint32_t size, int flags, int reserve) { \
    return ::hxcfgPutRecord(&api->store, type, -1, flags, src, size, reserve);                    \
  }
#define MULTI(X, T, type)                                                                          \
  int hxcfgGet##X##RecordDefaults(T* dst, uint32_t size, int selector) {                           \
    return hxcfg::DefaultsInto(Kind(type), dst, size, selector);                                   \
  }                                                                                                \
  int hxcfgPut##X##Record(hxcfg_api_t* api, const T* src, uint32_t size, int selector, int flags, \
                          int reserve) {                                                           \
    return ::hxcfgPutRecord(&api->store, type, selector, flags, src, size, reserve);               \
  }
SINGLE(Mgmt, hxcfg_mgmt_rec_t, HXCFG_TYPE_MGMT)
SINGLE(IPv4, hxcfg_ipv4_rec_t, HXCFG_TYPE_IPV4)
SINGLE(IPv6, hxcfg_ipv6_rec_t, HXCFG_TYPE_IPV6)
SINGLE(PET, hxcfg_pet_rec_t, HXCFG_TYPE_PET)
SINGLE(RSP, hxcfg_rsp_rec_t, HXCFG_TYPE_RSP)
SINGLE(ConRedir, hxcfg_conredir_rec_t, HXCFG_TYPE_CONREDIR)
SINGLE(USBRedir, hxcfg_usbredir_rec_t, HXCFG_TYPE_USBREDIR)
SINGLE(8021x, hxcfg_8021x_rec_t, HXCFG_TYPE_8021X)
SINGLE(ActiveDirectory, hxcfg_ad_rec_t, HXCFG_TYPE_ACTIVE_DIRECTORY)
SINGLE(SMBIOSMeta, hxcfg_smbios_meta_rec_t, HXCFG_TYPE_SMBIOS_META)
SINGLE(BIOSMeta, hxcfg_bios_meta_rec_t, HXCFG_TYPE_BIOS_META)
SINGLE(OsInfo, hxcfg_os_info_rec_t, HXCFG_TYPE_OS_INFO)
SINGLE(SoftwareInfo, hxcfg_software_info_rec_t, HXCFG_TYPE_SOFTWARE_INFO)
MULTI(WSEventSubscription, hxcfg_wsevent_subscription_rec_t, HXCFG_TYPE_WSEVENT_SUBSCRIPTION)
MULTI(Account, hxcfg_account_rec_t, HXCFG_TYPE_ACCOUNT)
MULTI(Role, hxcfg_role_rec_t, HXCFG_TYPE_ROLE)
MULTI(SMBus, hxcfg_smbus_rec_t, HXCFG_TYPE_SMBUS)
MULTI(OMData, hxcfg_omdata_rec_t, HXCFG_TYPE_OMDATA)
MULTI(IpmiUser, hxcfg_ipmi_user_rec_t, HXCFG_TYPE_IPMI_USER)
#undef SINGLE
#undef MULTI

}  // namespace hxcfg_kv1
