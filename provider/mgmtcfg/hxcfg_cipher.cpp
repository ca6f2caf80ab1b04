// The record cipher: a per-record MD5 key from the record's identity, the salt and the adapter's
// two key words, and an RC4-shaped stream with extra key-schedule rounds and a replacement byte.
#include <cstring>

#include "provider/mgmtcfg/hxcfg.h"
#include "hxcfg_setting.h"
#include "provider/mgmtcfg/hxcfg_walk.h"

using namespace hxcfg;

namespace {

constexpr char kSalt[] = HXCFG_CIPHER_SALT;
constexpr uint32_t kSaltLength = sizeof kSalt - 1;
static_assert(kSaltLength == 20, "the salt is 20 characters");

void PutLe32(uint8_t out[4], uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Step(uint8_t* S, uint32_t i, uint32_t j, int replace) {
  if (i != j) {
    const uint8_t t = S[i];
    S[i] = S[j];
    S[j] = t;
  } else if (replace) {
    S[i] = static_cast<uint8_t>(HXCFG_CIPHER_REPLACE_BYTE);
  }
}

}  // namespace

extern "C" {

int rc4_prepare_stream(rc4_state_t* state, const uint8_t* key, uint32_t key_length,
                       uint32_t extra_rounds, int replace) {
  for (int i = 0; i < 256; ++i) state->S[i] = static_cast<uint8_t>(i);
  uint32_t j = 0;
  for (uint32_t n = 0; n < 256 + extra_rounds; ++n) {
    const uint32_t i = n % 256;
    j = (j + state->S[i] + key[i % key_length]) % 256;
    Step(state->S, i, j, replace);
  }
  state->i = state->j = 0;
  return static_cast<int>(256 + extra_rounds);
}

int rc4_crypt(rc4_state_t* state, uint8_t* data, uint32_t length, int replace) {
  uint8_t* S = state->S;
  uint32_t i = state->i, j = state->j;
  for (uint32_t n = 0; n < length; ++n) {
    i = (i + 1) % 256;
    j = (j + S[i]) % 256;
    Step(S, i, j, replace);
    data[n] ^= S[(S[i] + S[j]) % 256];
  }
  state->i = static_cast<uint8_t>(i);
  state->j = static_cast<uint8_t>(j);
  return static_cast<int>(length);
}

void hxcfgRecordKey(hxcfg_api_t* api, uint8_t type, int selector, uint16_t header_ordinal,
                    uint8_t key[16]) {
  const uint8_t ordinal = static_cast<uint8_t>(
      header_ordinal ? header_ordinal - 1 : (selector == -1 ? 0 : selector));
  uint8_t k1[4], k2[4];
  PutLe32(k1, api->key1);
  PutLe32(k2, api->key2);
  const uint32_t p1 = api->key1 & 7;
  const uint32_t p2 = p1 + (api->key2 & 7);
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, &type, 1);
  MD5Update(&ctx, &ordinal, 1);
  MD5Update(&ctx, kSalt, kSaltLength);
  MD5Update(&ctx, k2, 4);
  MD5Update(&ctx, kSalt + p1, kSaltLength - p1);
  MD5Update(&ctx, k1, 4);
  MD5Update(&ctx, kSalt + p2, kSaltLength - p2);
  MD5Final(&ctx, key);
}

int hxcfgCrypt(hxcfg_api_t* api, uint8_t* data, uint32_t length, uint8_t type, int selector,
               uint16_t header_ordinal) {
  uint8_t key[16];
  hxcfgRecordKey(api, type, selector, header_ordinal, key);
  rc4_state_t state;
  rc4_prepare_stream(&state, key, sizeof key, HXCFG_CIPHER_EXTRA_ROUNDS, 1);
  const int n = rc4_crypt(&state, data, length, 1);
  std::memset(key, 0, sizeof key);
  std::memset(&state, 0, sizeof state);
  return n;
}

int hxcfgEncryptRecord(hxcfg_api_t* api, uint8_t type, int selector) {
  hxcfg_rec_header_t* hdr = nullptr;
  hxcfg_rec_header_t h;
  uint8_t* data = nullptr;
  const int n = hxcfgGetRecord(api, type, selector, &h, &hdr, &data);
  if (n < 0) return n;
  if (h.flags & HXCFG_REC_FLAG_ENCRYPTED) return 0;
  if (KeysMissing(api)) return HXCFG_ENCRYPTED_INSTANCE;
  const int flags = (h.flags | HXCFG_REC_FLAG_ENCRYPTED) & ~HXCFG_REC_FLAG_TO_ENCRYPT;
  return hxcfgUpdateRecord(api, hdr, selector, flags, data, h.data_length);
}

int hxcfgDecryptRecord(hxcfg_api_t* api, uint8_t type, int selector) {
  hxcfg_rec_header_t* hdr = nullptr;
  hxcfg_rec_header_t h;
  uint8_t* data = nullptr;
  const int n = hxcfgGetRecord(api, type, selector, &h, &hdr, &data);
  if (n < 0) return n;
  if (!(h.flags & HXCFG_REC_FLAG_ENCRYPTED)) return 0;
  hxcfgCrypt(api, data, h.data_length, h.type, selector, h.ordinal);
  return hxcfgUpdateRecord(api, hdr, selector, h.flags & ~HXCFG_REC_FLAG_ENCRYPTED, data,
                           h.data_length);
}

}  // extern "C"
