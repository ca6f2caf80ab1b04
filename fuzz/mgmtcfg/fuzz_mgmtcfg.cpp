// Feeds arbitrary bytes as a configuration-area image: verification, the walk, every typed read,
// puts and compaction must stay inside the buffer; the same bytes as base64 and PEM text.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "provider/mgmtcfg/hxcfg.h"
#include "provider/mgmtcfg/hxcfg_kv1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  // Exact-size heap copy so that any overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  hxcfg_api_t api;
  hxcfgInit(&api, bytes.data(), static_cast<uint32_t>(bytes.size()));
  hxcfgSetCryptKeys(&api, 0x5A17C3E9, 0x0B6D2F41);
  hxcfgVerifyBuf(&api, nullptr);
  uint8_t* pos = nullptr;
  hxcfg_rec_header_t h;
  for (uint8_t* p = hxcfgRewind(&api, &pos, &h); p; p = hxcfgNextRecord(&api, &pos, &h)) {
  }
  union {
    hxcfg_mgmt_rec_t mgmt;
    hxcfg_ipv6_rec_t ipv6;
    hxcfg_account_rec_t account;
    hxcfg_role_rec_t role;
    hxcfg_omdata_rec_t omdata;
    hxcfg_webfile_rec_t webfile;
    uint8_t raw[1024];
  } r;
  hxcfgGetMgmtRecord(&api, &r.mgmt, sizeof r.mgmt, nullptr);
  hxcfgGetIPv6Record(&api, &r.ipv6, sizeof r.ipv6, nullptr);
  for (int i = 0; i < 4; ++i) {
    hxcfgGetAccountRecord(&api, &r.account, sizeof r.account, i, nullptr);
    hxcfgGetRoleRecord(&api, &r.role, sizeof r.role, HXCFG_SEL_NEXT + i, nullptr);
    hxcfgGetOMDataRecord(&api, &r.omdata, sizeof r.omdata, i, nullptr);
    hxcfgGetWebFileRecord(&api, &r.webfile, sizeof r.webfile, i, nullptr);
  }
  uint32_t offset = 0;
  hxcfgGetOMDataLargestAvailableStorage(&api, &offset);
  hxcfgGetSMBIOSRecords(&api, nullptr, r.raw, sizeof r.raw, nullptr);
  hxcfgGetTextRecord(&api, 1, -1, reinterpret_cast<char*>(r.raw), sizeof r.raw, nullptr);
  hxcfgPutMgmtRecord(&api, nullptr, 0, -1, 0);
  hxcfgPutAccountRecord(&api, nullptr, 0, HXCFG_SEL_ORDINAL + 2, HXCFG_REC_FLAG_ENCRYPTED, 0);
  hxcfgUpdatePropertyStreamRecords(&api, 255);
  hxcfgMergeNullRecords(&api);
  hxcfgCompressRecords(&api);
  hxcfgRemoveEmptyRecords(&api);
  hxcfgVerifyBuf(&api, nullptr);

  // The same image through the firmware engine's build (the NVRAM region check reads it so).
  std::vector<uint8_t> region(data, data + size);
  hxcfg_kv1::hxcfg_api_t engine;
  hxcfg_kv1::hxcfgInitKv1(&engine, region.data(), static_cast<uint32_t>(region.size()));
  hxcfg_kv1::hxcfgSetCryptKeysKv1(&engine, 0x5A17C3E9, 0x0B6D2F41);
  hxcfg_kv1::hxcfgVerifyBufKv1(&engine, nullptr);
  hxcfg_kv1::hxcfg_mgmt_rec_t engineMgmt;
  hxcfg_kv1::hxcfg_ipv4_rec_t engineIPv4;
  hxcfg_kv1::hxcfgGetMgmtRecord(&engine, &engineMgmt, sizeof engineMgmt, nullptr);
  hxcfg_kv1::hxcfgGetIPv4Record(&engine, &engineIPv4, sizeof engineIPv4, nullptr);
  uint8_t* stream = nullptr;
  const int streamLength = hxcfg_kv1::hxcfgGetRecord(&engine, 48, -1, nullptr, nullptr, &stream);
  uint8_t ids[16];
  if (streamLength > 0) hxcfg_kv1::hxcfgGetPropertyIDs(stream, static_cast<uint32_t>(streamLength), ids, sizeof ids);
  hxcfg_kv1::hxcfgPutMgmtRecord(&engine, &engineMgmt, sizeof engineMgmt, -1, 0);
  hxcfg_kv1::hxcfgPutIpmiUserRecord(&engine, nullptr, 0, HXCFG_SEL_ORDINAL + 4, 0, 0);
  hxcfg_kv1::hxcfgVerifyBufKv1(&engine, nullptr);

  // The same bytes as text: base64 decoding and a PEM import into a fresh store.
  std::vector<char> text(data, data + size);
  text.push_back('\0');  // a length of 0 measures the text
  uint8_t mac[6];
  hxcfg_kv1::hexcpy(mac, text.data(), sizeof mac);
  std::vector<uint8_t> out(size + 1);
  b64_decode(out.data(), static_cast<uint32_t>(out.size()), text.data(), static_cast<uint32_t>(size), 1);
  if (FILE* f = size ? fmemopen(text.data(), size, "r") : nullptr) {
    std::vector<uint8_t> store(8192, 0xFF);
    hxcfg_api_t dst;
    hxcfgInit(&dst, store.data(), static_cast<uint32_t>(store.size()));
    hxcfgImportRecordFromPEM(&dst, 81, -1, 0, 0, f);
    std::fclose(f);
  }
  return 0;
}
