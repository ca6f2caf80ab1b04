// Platform description records: SMBIOS table and description, ASF tables, web file descriptors
// and text records.
#include <algorithm>
#include <cstring>

#include "provider/mgmtcfg/hxcfg.h"
#include "provider/mgmtcfg/hxcfg_walk.h"

using namespace hxcfg;

namespace {
// Thin layer that stores and fetches platform data as records of the configuration area. The
// SMBIOS table and the ASF tables are kept as raw bytes, the table's description is a typed record
// tied to it by a checksum, and a web file descriptor is packed into a property stream. Text goes
// through the same raw record calls. ASF tables are addressed by position, and this array gives
// the fixed size for each position.
constexpr uint32_t kAsfSizes[5] = {12, 100, 36, 20, 16};
// Accepts either form: numbers below 32 are positions counted from HXCFG_TYPE_ASF, larger ones are
// already record types.
uint8_t AsfType(int table) { return static_cast<uint8_t>(table < 32 ? HXCFG_TYPE_ASF + table : table); }
}  // namespace

extern "C" {

int hxcfgPutSMBIOSStructsRecord(hxcfg_api_t* api, int flags, const void* table, uint32_t length,
                                int reserve) {
  hxcfg_rec_header_t* hdr = nullptr;
  uint8_t* data = nullptr;
  const int room = hxcfgGetRecordForUpdate(api, HXCFG_TYPE_SMBIOS_STRUCTS, -1, 0, length, reserve,
                                           &hdr, &data);
  if (room < 0) return room;
  std::memcpy(data, table, length);
  // The record can be given more room than the table needs; clearing the rest keeps bytes of an
  // earlier, longer table from staying behind.
  std::memset(data + length, 0, static_cast<uint32_t>(room) - length);
  // Runs last because the header is updated from the data just copied, with the table's real
  // length rather than the room.
  return hxcfgUpdateRecordHeader(api, hdr, flags, data, length);
}

int hxcfgGetSMBIOSStructsRecord(hxcfg_api_t* api, hxcfg_rec_header_t* header, uint8_t** data_ptr) {
  return hxcfgGetRecord(api, HXCFG_TYPE_SMBIOS_STRUCTS, -1, header, nullptr, data_ptr);
}

int hxcfgGetSMBIOSRecords(hxcfg_api_t* api, hxcfg_rec_header_t* header, void* meta_dst,
                          uint32_t meta_size, uint8_t** data_ptr) {
  hxcfg_smbios_meta_rec_t meta;
  if (int rc = hxcfgGetSMBIOSMetaRecord(api, &meta, sizeof meta, nullptr)) return rc;
  // The description is copied out before the table is checked, so meta_dst and header can be
  // filled although the call fails. A smaller destination gets the leading bytes, a larger one is
  // zero-filled behind them.
  if (meta_dst) {
    std::memset(meta_dst, 0, meta_size);
    std::memcpy(meta_dst, &meta, std::min<uint32_t>(meta_size, sizeof meta));
  }
  hxcfg_rec_header_t h;
  uint8_t* data = nullptr;
  const int n = hxcfgGetSMBIOSStructsRecord(api, &h, &data);
  if (n < 0) return n;
  if (header) *header = h;
  // The description names the checksum of the table it was made for. Storing a new table without a
  // matching description makes this call fail, and data_ptr is then left unset.
  if (meta.table_crc != h.crc) return HXCFG_CHECKSUM_MISMATCH;
  if (data_ptr) *data_ptr = data;
  return n;
}

int hxcfgGetASFRecord(hxcfg_api_t* api, int table, int selector, void* dst, uint32_t dst_size,
                      hxcfg_rec_header_t* header) {
  std::memset(dst, 0, dst_size);
  uint8_t* data = nullptr;
  const int n = hxcfgGetRecord(api, AsfType(table), selector, header, nullptr, &data);
  if (n < 0) return n;
  // An oversized record is refused rather than cut, leaving dst zeroed.
  if (static_cast<uint32_t>(n) > dst_size) return HXCFG_INSUFFICIENT_SPACE;
  std::memcpy(dst, data, n);
  return n;
}

int hxcfgGetASFRecords(hxcfg_api_t* api, void* t32, void* t33, void* t34, void* t35, void* t36) {
  void* dst[5] = {t32, t33, t34, t35, t36};
  int count = 0;
  for (int i = 0; i < 5; ++i)
    if (dst[i] && hxcfgGetASFRecord(api, i, 0, dst[i], kAsfSizes[i], nullptr) == 0) ++count;
  return count;
}

int hxcfgPutASFRecord(hxcfg_api_t* api, int table, int selector, int flags, const void* data,
                      uint32_t length, int reserve) {
  return hxcfgPutRawRecord(api, AsfType(table), selector, flags, data, length, reserve);
}

int hxcfgPutASFRecords(hxcfg_api_t* api, int flags, const void* t32, const void* t33,
                       const void* t34, const void* t35, const void* t36, int reserve) {
  const void* src[5] = {t32, t33, t34, t35, t36};
  // Without this test, a call with no tables would remove all five.
  if (!t32 && !t33 && !t34 && !t35 && !t36) return HXCFG_FAILURE;
  // The stored set is made to match the arguments: passing only t33 writes that table and removes
  // the other four. The first failed write ends the loop, and changes already made stay.
  for (int i = 0; i < 5; ++i) {
    if (src[i]) {
      if (int rc = hxcfgPutRawRecord(api, AsfType(i), 0, flags, src[i], kAsfSizes[i], reserve)) return rc;
    } else {
      hxcfgRemoveRecord(api, AsfType(i), 0);
    }
  }
  return 0;
}

int hxcfgCreateWebFileRecord(hxcfg_api_t* api, const hxcfg_webfile_rec_t* src, uint32_t size) {
  hxcfg_webfile_rec_t r;
  hxcfgGetWebFileRecordDefaults(&r, sizeof r);
  // The caller's bytes overlay the defaults, so a shorter structure keeps defaults for the members
  // it does not reach.
  if (src) std::memcpy(&r, src, std::min<uint32_t>(size, sizeof r));
  // Caller text may fill its field completely; the forced end keeps strlen below within 64
  // characters.
  r.file_name[sizeof r.file_name - 1] = r.content_type[sizeof r.content_type - 1] = '\0';
  // Large enough for the worst case: four 4-byte values take 6 bytes each and two 64-character
  // texts 66 each, 156 in total. That is why the results of the puts need no test.
  uint8_t stream[160] = {};
  const uint32_t cap = sizeof stream;
  if (r.flags) hxcfgPutProperty(stream, cap, 1, &r.flags, 4);
  if (r.file_name[0]) hxcfgPutProperty(stream, cap, 2, r.file_name, static_cast<uint32_t>(std::strlen(r.file_name)));
  if (std::strcmp(r.content_type, "application/octet-string") != 0)
    hxcfgPutProperty(stream, cap, 3, r.content_type, static_cast<uint32_t>(std::strlen(r.content_type)));
  // Written even when 0, as is property 7, unlike flags and property 6, which are left out when 0.
  hxcfgPutProperty(stream, cap, 4, &r.webfile_p4, 4);
  if (r.webfile_p6) hxcfgPutProperty(stream, cap, 6, &r.webfile_p6, 4);
  hxcfgPutProperty(stream, cap, 7, &r.webfile_p7, 4);
  const int length = hxcfgCalcPropertyStreamLength(stream, cap);
  return hxcfgCreateRecord(api, HXCFG_TYPE_WEB_FILE, HXCFG_REC_FLAG_PROPERTY_STREAM, stream,
                           static_cast<uint32_t>(length), 0);
}

int hxcfgGetTextRecord(hxcfg_api_t* api, uint8_t type, int selector, char* dst, uint32_t dst_size,
                       hxcfg_rec_header_t* header) {
  return hxcfgGetRecordData(api, type, selector, dst, dst_size, nullptr, header);
}

int hxcfgPutTextRecord(hxcfg_api_t* api, uint8_t type, int selector, int flags, const char* text,
                       int reserve) {
  // The length excludes the terminating zero, so only the characters are stored.
  return hxcfgPutRawRecord(api, type, selector, flags, text, static_cast<uint32_t>(std::strlen(text)), reserve);
}

}  // extern "C"
