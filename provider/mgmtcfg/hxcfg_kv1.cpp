// Entry points of the firmware engine's build: its own handle type over the shared store code
// (the handle's build word selects that build's rules), its readers and writers, the area read
// through the engine's callback, and the text helpers only this build has.
#include "provider/mgmtcfg/hxcfg_kv1.h"

#include <cctype>
#include <cstring>

#include "provider/mgmtcfg/hxcfg_typed.h"
#include "provider/mgmtcfg/hxcfg_walk.h"

namespace hxcfg_kv1 {

namespace {

constexpr uint32_t kEngineBuild = 1;
constexpr int kNoCallback = 55;  // the engine's code for a missing callback word

MgmtConfigReader (*gReaderSource)() = nullptr;

const hxcfg::RecordKind& Kind(uint8_t type) { return *hxcfg::Kv1KindOf(type); }
::hxcfg_api_t* Store(hxcfg_api_t* api) { return &api->store; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// One call of this library's store with the store of this build's handle.
template <class Result, class... Parameters, class... Arguments>
Result ToStore(Result (*call)(::hxcfg_api_t*, Parameters...), hxcfg_api_t* api, Arguments... arguments) {
  return call(Store(api), arguments...);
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
#define FORWARD(result, name, parameters, arguments) \
  result name parameters { return ToStore(::name, HXCFG_ARGUMENTS arguments); }
#define HXCFG_ARGUMENTS(...) __VA_ARGS__
#define OWN(result, name, parameters, arguments)
HXCFG_STORE_CALLS(FORWARD, OWN)
#undef FORWARD
#undef HXCFG_ARGUMENTS
#undef OWN

// ---- typed records ----
HXCFG_KV1_TYPED_CALLS(HXCFG_DEFINE_SINGLE_GET, HXCFG_DEFINE_SINGLE_DEFAULTS_AND_PUT,
                      HXCFG_DEFINE_MULTI_DEFAULTS_AND_PUT)

}  // namespace hxcfg_kv1
