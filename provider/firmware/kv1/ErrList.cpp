// Engine result texts by code, exported twice: row n holds code n, an end row closes the table.
#include "provider/firmware/kv1/Kv1Codes.h"

#define KV1_EXPORT __attribute__((visibility("default")))
#define KV1_ERR_ROW(name, code, text) {static_cast<uint32_t>(name), text},

extern "C" {
KV1_EXPORT extern const Kv1ErrRow Err_ListKv1[127] = {KV1_ERR_ROWS(KV1_ERR_ROW){0xFFFFFFFFu, nullptr}};
KV1_EXPORT extern const Kv1ErrRow Err_ListKv2[127] = {KV1_ERR_ROWS(KV1_ERR_ROW){0xFFFFFFFFu, nullptr}};
}
