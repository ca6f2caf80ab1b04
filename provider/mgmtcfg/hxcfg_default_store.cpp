#include "provider/mgmtcfg/hxcfg_default_store.h"

namespace {
constexpr int kAccounts = 8;
constexpr int kRoles = 4;
constexpr int kDescriptors = 8;
}  // namespace

bool HxcfgIsSecretType(uint8_t type) {
  return type == HXCFG_TYPE_ACCOUNT || type == HXCFG_TYPE_RSP ||
         type == HXCFG_TYPE_ACTIVE_DIRECTORY || type == HXCFG_TYPE_8021X ||
         type == HXCFG_TYPE_HTTPS_PRIVATE_KEY;
}

int HxcfgEnsureWatermark(hxcfg_api_t* api) {
  if (hxcfgGetRecordHeader(api, HXCFG_TYPE_WATERMARK, -1, nullptr)) return 0;
  return hxcfgCreateWatermarkRecord(api, HXCFG_REC_FLAG_ENCRYPTED);
}

int HxcfgFlagsForPut(hxcfg_api_t* api, uint8_t type, int selector, int* flags) {
  hxcfg_rec_header_t h;
  *flags = hxcfgGetRecordHeader(api, type, selector, &h) ? h.flags : 0;
  if (!HxcfgIsSecretType(type)) return 0;
  *flags |= HXCFG_REC_FLAG_ENCRYPTED;
  return HxcfgEnsureWatermark(api);
}

int HxcfgCreateDefaultStore(hxcfg_api_t* api) {
  const int enc = HXCFG_REC_FLAG_ENCRYPTED;
  int rc = hxcfgCreateVersionRecord(api);
  if (!rc) rc = hxcfgCreateWatermarkRecord(api, enc);
  if (!rc) rc = hxcfgPutMgmtRecord(api, nullptr, 0, 0, 0);
  if (!rc) rc = hxcfgPutIPv4Record(api, nullptr, 0, 0, 0);
  if (!rc) rc = hxcfgPutIPv6Record(api, nullptr, 0, 0, 0);
  if (!rc) rc = hxcfgPutPETRecord(api, nullptr, 0, 0, 0);
  if (!rc) rc = hxcfgPutRSPRecord(api, nullptr, 0, enc, 0);
  for (int n = 1; !rc && n <= kAccounts; ++n)
    rc = hxcfgPutAccountRecord(api, nullptr, 0, HXCFG_SEL_ORDINAL + n, enc, 0);
  for (int n = 1; !rc && n <= kRoles; ++n)
    rc = hxcfgPutRoleRecord(api, nullptr, 0, HXCFG_SEL_ORDINAL + n, 0, 0);
  if (!rc) rc = hxcfgPut8021xRecord(api, nullptr, 0, enc, 0);
  if (!rc) rc = hxcfgPutActiveDirectoryRecord(api, nullptr, 0, enc, 0);
  for (int n = 1; !rc && n <= kDescriptors; ++n)
    rc = hxcfgPutOMDataRecord(api, nullptr, 0, HXCFG_SEL_ORDINAL + n, 0, 0);
  return rc;
}
