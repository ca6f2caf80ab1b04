#pragma once
// Record library of the management firmware's configuration area: a buffer of 16-byte aligned,
// typed, checksummed and partly enciphered records, its typed records, opaque-data accounting
// and imports. Plain C functions over a caller-owned handle and buffer; nothing is allocated.
#include <stdint.h>
#include <stdio.h>

#include "provider/mgmtcfg/hxcfg_store_calls.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- handle, header, codes ------------------------------------------------------------- */

typedef struct hxcfg_api {
  uint8_t* buf;
  uint32_t buflen;
  uint32_t maxbuflen;
  uint32_t key1;
  uint32_t key2;
  uint32_t offline_omdata_storage;
  uint32_t nvram_read_length;
  /* 1 once hxcfgSetCryptKeys stored key words: enciphering refuses a handle without them. */
  uint32_t keys_set;
  /* Which build's rules the handle follows: 0 this library (hxcfgInit), 1 the firmware engine's
     build (hxcfg_kv1.h), whose handles are a type of their own. */
  uint32_t build;
} hxcfg_api_t;

typedef struct hxcfg_rec_header {
  uint8_t type;
  uint8_t flags;
  uint16_t ordinal;
  uint32_t alloc_length;
  uint32_t data_length;
  uint32_t crc;
} hxcfg_rec_header_t;

#define HXCFG_LIB_REVISION 140
#define HXCFG_HEADER_SIZE 16

#define HXCFG_REC_FLAG_ENCRYPTED 0x01
#define HXCFG_REC_FLAG_NO_CHECKSUM 0x02
#define HXCFG_REC_FLAG_PROPERTY_STREAM 0x04
#define HXCFG_REC_FLAG_TO_ENCRYPT 0x08

#define HXCFG_SEL_FIRST (-1)
#define HXCFG_SEL_ORDINAL 0x10000
#define HXCFG_SEL_NEXT 0x20000

#define HXCFG_TYPE_NULL 0
#define HXCFG_TYPE_VERSION 1
#define HXCFG_TYPE_WATERMARK 4
#define HXCFG_TYPE_SMBIOS_META 16
#define HXCFG_TYPE_SMBIOS_STRUCTS 17
#define HXCFG_TYPE_BIOS_META 20
#define HXCFG_TYPE_ASF 32
#define HXCFG_TYPE_MGMT 48
#define HXCFG_TYPE_IPV4 49
#define HXCFG_TYPE_IPV6 50
#define HXCFG_TYPE_PET 51
#define HXCFG_TYPE_RSP 52
#define HXCFG_TYPE_CONREDIR 53
#define HXCFG_TYPE_USBREDIR 54
#define HXCFG_TYPE_SMBUS 56
#define HXCFG_TYPE_ACCOUNT 64
#define HXCFG_TYPE_ROLE 65
#define HXCFG_TYPE_WSEVENT_SUBSCRIPTION 72
#define HXCFG_TYPE_ACTIVE_DIRECTORY 88
#define HXCFG_TYPE_WEB_FILE 96
#define HXCFG_TYPE_OS_INFO 112
#define HXCFG_TYPE_SOFTWARE_INFO 113
#define HXCFG_TYPE_OMDATA 128
#define HXCFG_TYPE_OMDATA_STORAGE 129
#define HXCFG_TYPE_8021X 144
#define HXCFG_TYPE_END 255
/* Raw records the management controller keeps. */
#define HXCFG_TYPE_HTTPS_PRIVATE_KEY 80
#define HXCFG_TYPE_HTTPS_SERVER_CERT 81
#define HXCFG_TYPE_HTTPS_TRUSTED_CA 82
#define HXCFG_TYPE_HTTPS_CLIENT_CA 83
#define HXCFG_TYPE_8021X_CA 145

enum {
  HXCFG_SUCCESS = 0,
  HXCFG_FAILURE = -1,
  HXCFG_NOT_FOUND = -2,
  HXCFG_INSUFFICIENT_SPACE = -3,
  HXCFG_CHECKSUM_MISMATCH = -4,
  HXCFG_INVALID_LENGTH = -5,
  HXCFG_ENCRYPTED_INSTANCE = -6,
  HXCFG_INSUFFICIENT_RESOURCES = -7,
  HXCFG_INVALID_OFFSET = -8,
  HXCFG_INVALID_HEADER = -9,
  HXCFG_MISSING_TERMINATOR = -10,
  HXCFG_INVALID_ACCOUNT = -11,
  HXCFG_INVALID_INSTANCE = -12,
  HXCFG_UNSUPPORTED_RECORD_TYPE = -13,
  HXCFG_INVALID_ORDINAL = -14,
  HXCFG_INVALID_FORMAT = -15,
  HXCFG_INVALID_PROPERTY_LENGTH = -16,
  HXCFG_INVALID_PROPERTY_STREAM = -17,
  HXCFG_INVALID_WATERMARK = -18,
  HXCFG_DUPLICATE_ORDINAL = -19,
  HXCFG_INVALID_PADDING = -20,
  HXCFG_INVALID_SMBIOS_EPS = -21
};

const char* hxcfgResultDesc(int code);

/* ---- store ------------------------------------------------------------------------------ */

int hxcfgLibRevision(void);
int hxcfgInit(hxcfg_api_t* api, void* buffer, uint32_t length);
int hxcfgFormatBuf(hxcfg_api_t* api);
int hxcfgSetCryptKeys(hxcfg_api_t* api, uint32_t key1, uint32_t key2);
int hxcfgSetOfflineOMDataStorageSize(hxcfg_api_t* api, uint32_t size);

/* The calls the firmware engine's build provides too. */
HXCFG_STORE_CALLS(HXCFG_DECLARE_CALL, HXCFG_DECLARE_CALL)

uint32_t hxcfgCalcChksum(const void* data, uint32_t length);
uint32_t crc32i(uint32_t crc, const void* data, uint32_t length);
int hxcfgCreateRecord(hxcfg_api_t* api, uint8_t type, int flags, const void* data, uint32_t length,
                      int reserve);
int hxcfgCreateVersionRecord(hxcfg_api_t* api);

int hxcfgClearRecord(hxcfg_api_t* api, uint8_t type, int selector);
int hxcfgDeleteRecord(hxcfg_api_t* api, uint8_t type, int selector);
int hxcfgMergeNullRecords(hxcfg_api_t* api);
int hxcfgCompressRecords(hxcfg_api_t* api);

int hxcfgVerifyBuf(hxcfg_api_t* api, uint8_t** position);
int hxcfgUpdateRecordHeaderOrdinals(hxcfg_api_t* api, uint8_t type);
int hxcfgUpdatePropertyStreamRecords(hxcfg_api_t* api, uint8_t type);

/* ---- cipher ------------------------------------------------------------------------------ */

typedef struct MD5_CTX {
  uint32_t state[4];
  uint32_t count[2];
  uint8_t buffer[64];
} MD5_CTX;

void MD5Init(MD5_CTX* ctx);
void MD5Update(MD5_CTX* ctx, const void* data, uint32_t length);
void MD5Final(MD5_CTX* ctx, uint8_t digest[16]);
uint8_t* MD5_calc(uint8_t digest[16], const void* data, uint32_t length);
char* MD5_hex(char text[33], const uint8_t digest[16]);

typedef struct rc4_state {
  uint8_t S[256];
  uint8_t i;
  uint8_t j;
} rc4_state_t;

int rc4_prepare_stream(rc4_state_t* state, const uint8_t* key, uint32_t key_length,
                       uint32_t extra_rounds, int replace);
int rc4_crypt(rc4_state_t* state, uint8_t* data, uint32_t length, int replace);

int hxcfgCrypt(hxcfg_api_t* api, uint8_t* data, uint32_t length, uint8_t type, int selector,
               uint16_t header_ordinal);
/* The 16-byte key of one record, as hxcfgCrypt derives it. */
void hxcfgRecordKey(hxcfg_api_t* api, uint8_t type, int selector, uint16_t header_ordinal,
                    uint8_t key[16]);
/* hxcfgEncryptRecord is among the calls both builds provide (hxcfg_store_calls.h). */
int hxcfgDecryptRecord(hxcfg_api_t* api, uint8_t type, int selector);

#ifdef __cplusplus
}
#endif

#include "provider/mgmtcfg/hxcfg_records.h"
