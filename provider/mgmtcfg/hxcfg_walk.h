#pragma once
// Internal helpers of the record store: header access by offset and the buffer walk.
#include <cstring>

#include "provider/mgmtcfg/hxcfg.h"

namespace hxcfg {

struct RecordKind;

// What sets the two builds of the library apart, one row per build (hxcfg_api_t::build).
struct BuildRules {
  uint32_t invalidAllocBits;     // alloc_length bits that make a header invalid
  uint32_t stepBits;             // alloc_length bits that count in a step to the next record
  bool wrappedNeedIsPadding;     // placement: a length + reserve that wraps answers -20
  bool uniqueOrdinals;           // verification: a repeated ordinal of a type answers -19
  bool cutLongValues;            // typed reads: a long value is cut to the field, strings read with their width
  const RecordKind* (*kindOf)(uint8_t type);
};
const BuildRules& RulesOf(const hxcfg_api_t* api);

constexpr uint32_t kHdr = HXCFG_HEADER_SIZE;

inline uint32_t RoundUp16(uint64_t n) { return static_cast<uint32_t>((n + 15) & ~uint64_t{15}); }

inline hxcfg_rec_header_t ReadHeader(const hxcfg_api_t* api, uint32_t off) {
  hxcfg_rec_header_t h;
  std::memcpy(&h, api->buf + off, sizeof h);
  return h;
}
inline void WriteHeader(hxcfg_api_t* api, uint32_t off, const hxcfg_rec_header_t& h) {
  std::memcpy(api->buf + off, &h, sizeof h);
}
inline uint32_t OffsetOf(const hxcfg_api_t* api, const void* p) {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - api->buf);
}
inline hxcfg_rec_header_t* HeaderAt(hxcfg_api_t* api, uint32_t off) {
  return reinterpret_cast<hxcfg_rec_header_t*>(api->buf + off);
}

// A header at `off` may be read when its 16 bytes lie inside buflen.
inline bool HeaderFits(const hxcfg_api_t* api, uint64_t off) { return off + kHdr <= api->buflen; }

inline bool HeaderValid(const hxcfg_api_t* api, uint32_t off, const hxcfg_rec_header_t& h) {
  if (h.type == HXCFG_TYPE_END) return true;
  return (h.alloc_length & RulesOf(api).invalidAllocBits) == 0 && h.alloc_length <= api->buflen &&
         uint64_t{off} + kHdr + h.alloc_length <= api->buflen && h.data_length <= h.alloc_length;
}

// Walks the records in buffer order. `Next` answers false at the end of records, which `end`
// then names; `invalid` tells whether the walk stopped at an invalid header.
struct Walk {
  explicit Walk(const hxcfg_api_t* a) : api(a) {}
  bool Next() {
    if (started) off += kHdr + hdr.alloc_length;
    started = true;
    if (!api->buf || !HeaderFits(api, off)) return Stop();
    hdr = ReadHeader(api, off);
    if (hdr.type == HXCFG_TYPE_END) return Stop();
    if (!HeaderValid(api, off, hdr)) {
      invalid = true;
      return Stop();
    }
    end = off;
    return true;
  }
  const hxcfg_api_t* api;
  uint32_t off = 0;  // current record
  uint32_t end = 0;  // after a false Next: the end of records
  hxcfg_rec_header_t hdr{};
  bool started = false;
  bool invalid = false;

 private:
  bool Stop() {
    end = off;
    return false;
  }
};

inline uint32_t EndOfRecords(const hxcfg_api_t* api) {
  Walk w(api);
  while (w.Next()) {
  }
  return w.end;
}

// Offset of the record a selector names, or -1. `treatNull` names a record the lookup sees as a
// null record (placement looks for room as if the old copy were already freed).
int64_t Find(const hxcfg_api_t* api, uint8_t type, int selector);

uint32_t MaxLength(const hxcfg_api_t* api, uint32_t off, int64_t treatNull = -1);
int64_t FindSpace(const hxcfg_api_t* api, uint32_t size, int64_t treatNull = -1);
bool KeysMissing(const hxcfg_api_t* api);

// Property read that zero-fills the destination and cuts a longer value to it.
int GetPropertyCut(const uint8_t* stream, uint32_t length, uint8_t id, void* dst, uint32_t dst_size);

}  // namespace hxcfg
