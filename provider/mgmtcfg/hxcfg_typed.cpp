// Typed read and write of property-stream records, driven by the record tables.
#include "provider/mgmtcfg/hxcfg_typed.h"

#include "provider/mgmtcfg/hxcfg_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace hxcfg {

// Turns a selector into the number that the defaults are built for: counted from 1 for accounts,
// from 0 otherwise. Index 2 and ordinal 3 mean the same record and give 3 for an account and 2 for
// the rest.
uint32_t InstanceOf(Instance rule, int selector) {
  const uint32_t sel = static_cast<uint32_t>(selector);
  uint32_t n;
  if (rule == Instance::Account) {
    if (selector == -1) n = 1;
    else if (sel & HXCFG_SEL_ORDINAL) n = sel & 0xFFFF;
    else n = (sel & 0xFFFF) + 1;  // next-ordinal and index selectors
  } else {
    if (selector == -1) n = 0;
    else if (sel & HXCFG_SEL_ORDINAL) n = (sel & 0xFFFF) - 1;
    else n = sel & 0xFFFF;
  }
  // Kept to one byte, so an account ordinal of 256 gives 0.
  return n & 0xFF;
}

// Later steps win: zeros first, then the defaults by number, then those that depend on the raw
// selector. Both functions are optional.
void Defaults(const RecordKind& k, uint8_t* work, int selector) {
  std::memset(work, 0, k.size);
  if (k.defaults) k.defaults(work, InstanceOf(k.instance, selector));
  if (k.selectorDefaults) k.selectorDefaults(work, selector);
}

// Lays the stored properties over the defaults. `dst` is filled even when the record is not found
// or fails its checksum, so the caller gets the defaults together with the negative result.
int Read(hxcfg_api_t* api, const RecordKind& k, void* dst, uint32_t size, int selector,
         hxcfg_rec_header_t* header) {
  uint8_t work[1024];
  Defaults(k, work, selector);
  uint8_t readBuf[1024];
  uint8_t* data = nullptr;
  const int sel = k.instance == Instance::None ? -1 : selector;
  // Passing `data` lets a plain record be parsed directly in the store; readBuf is used for the
  // deciphered copy of an enciphered one. Kinds without instances always select the first record.
  const int n = hxcfgGetRecordData(api, k.type, sel, readBuf, k.readSize, &data, header);
  const bool cut = RulesOf(api).cutLongValues;
  if (n > 0)
    for (size_t i = 0; i < k.fieldCount; ++i) {
      const Field& f = k.fields[i];
      if (cut)
        GetPropertyCut(data, static_cast<uint32_t>(n), f.id, work + f.offset, f.width ? f.width : f.bytes);
      else
        hxcfgGetProperty(data, static_cast<uint32_t>(n), f.id, work + f.offset, f.bytes);
    }
  // The copy held deciphered content, so it is wiped from the stack.
  if (n > 0 && data == readBuf) std::memset(readBuf, 0, sizeof readBuf);
  // Accounts and roles carry their own number: a header without an ordinal reports it.
  if (n >= 0 && header && header->ordinal == 0) {
    if (k.type == HXCFG_TYPE_ACCOUNT) header->ordinal = work[offsetof(hxcfg_account_rec_t, ordinal)];
    if (k.type == HXCFG_TYPE_ROLE) header->ordinal = work[offsetof(hxcfg_role_rec_t, role_id)];
  }
  if (dst) {
    // A larger destination ends in zeros and a smaller one receives the leading part, so callers
    // with another structure size still work.
    std::memset(dst, 0, size);
    std::memcpy(dst, work, std::min<uint32_t>(size, k.size));
  }
  std::memset(work, 0, sizeof work);
  return n < 0 ? n : 0;
}

// Writes the fields into the property stream of the record. The full allocation serves as the
// limit while the properties are put, and hxcfgUpdateRecord then measures the real length.
int Write(hxcfg_api_t* api, const RecordKind& k, const void* src, uint32_t size, int selector,
          int flags, int reserve) {
  const int sel = k.instance == Instance::None ? -1 : selector;
  if (flags != -1 && (flags & HXCFG_REC_FLAG_ENCRYPTED) && KeysMissing(api))
    return HXCFG_ENCRYPTED_INSTANCE;
  hxcfg_rec_header_t* hdr = nullptr;
  uint8_t* data = nullptr;
  const int room = hxcfgGetRecordForUpdate(api, k.type, sel, HXCFG_REC_FLAG_PROPERTY_STREAM,
                                           k.capacity, reserve, &hdr, &data);
  if (room < 0) return room;
  uint8_t work[1024];
  // Defaults come first, so a source shorter than the structure, or none at all, still gives each
  // field a value.
  Defaults(k, work, sel);
  if (src) std::memcpy(work, src, std::min<uint32_t>(size, k.size));
  const uint32_t capacity = static_cast<uint32_t>(room);
  for (size_t i = 0; i < k.fieldCount; ++i) {
    const Field& f = k.fields[i];
    // A property that cannot be written is left as it is; the record is still written.
    if (f.width)
      hxcfgPutPropertyString(data, capacity, f.id, reinterpret_cast<const char*>(work + f.offset), f.width);
    else
      hxcfgPutProperty(data, capacity, f.id, work + f.offset, f.bytes);
  }
  std::memset(work, 0, sizeof work);
  return hxcfgUpdateRecord(api, hdr, sel, flags == -1 ? -1 : flags | HXCFG_REC_FLAG_PROPERTY_STREAM,
                           data, capacity);
}

int Put(hxcfg_api_t* api, const RecordKind& k, const void* src, uint32_t size, int selector,
        int flags, int reserve) {
  // Accounts and roles have their selector checked before the buffer is touched; other kinds go
  // straight to the write.
  if (k.type == HXCFG_TYPE_ACCOUNT || k.type == HXCFG_TYPE_ROLE)
    if (int rc = CheckAccountSelector(selector)) return rc;
  return Write(api, k, src, size, selector, flags, reserve);
}

const RecordKind* KindOf(uint8_t type) {
  for (size_t i = 0; i < kKindCount; ++i)
    if (kKinds[i]->type == type) return kKinds[i];
  return nullptr;
}

}  // namespace hxcfg

using namespace hxcfg;

extern "C" {

int hxcfgPutRecord(hxcfg_api_t* api, uint8_t type, int selector, int flags, const void* data,
                   uint32_t length, int reserve) {
  // The build rules decide which types are written field by field. A type they do not know is
  // stored as raw bytes.
  if (const RecordKind* k = RulesOf(api).kindOf(type)) return Put(api, *k, data, length, selector, flags, reserve);
  return hxcfgPutRawRecord(api, type, selector, flags, data, length, reserve);
}

// Reads each typed record and writes it back, so the stream gets the fields of the current tables,
// with defaults where the read supplied them. A record that cannot be read is passed over; a
// failed write ends the run.
int hxcfgUpdatePropertyStreamRecords(hxcfg_api_t* api, uint8_t type) {
  for (size_t i = 0; i < kKindCount; ++i) {
    const RecordKind& k = *kKinds[i];
    if (type != HXCFG_TYPE_END && k.type != type) continue;
    uint8_t work[1024];
    hxcfg_rec_header_t h;
    if (k.instance == Instance::None) {
      if (Read(api, k, work, k.size, -1, &h) != 0) continue;
      if (int rc = Write(api, k, work, k.size, -1, h.flags | HXCFG_REC_FLAG_PROPERTY_STREAM, 0)) return rc;
      continue;
    }
    uint32_t ordinal = 0;
    // Advances by ordinal and not by index, because a write may move the record and change its
    // index. Ordinals 1 and 4 are reached from 0 and from 1, and the search from 4 ends the loop.
    // Records with ordinal 0 are not reached this way; hxcfgUpdateRecordHeaderOrdinals gives them
    // a number.
    while (ordinal < 0xFFFF && Read(api, k, work, k.size, HXCFG_SEL_NEXT + static_cast<int>(ordinal), &h) == 0) {
      // Without progress the same record would be selected for ever.
      if (h.ordinal <= ordinal) break;
      if (int rc = Write(api, k, work, k.size, HXCFG_SEL_ORDINAL + h.ordinal,
                         h.flags | HXCFG_REC_FLAG_PROPERTY_STREAM, 0))
        return rc;
      ordinal = h.ordinal;
    }
  }
  return 0;
}

// Gives a number to each record whose header has none and returns how many were changed. Records
// keep their place and type, so the index stays right while headers are rewritten.
int hxcfgUpdateRecordHeaderOrdinals(hxcfg_api_t* api, uint8_t type) {
  int changed = 0;
  const uint32_t first = type == HXCFG_TYPE_END ? 1 : type;
  const uint32_t last = type == HXCFG_TYPE_END ? 254 : type;
  for (uint32_t t = first; t <= last; ++t) {
    for (int index = 0;; ++index) {
      hxcfg_rec_header_t* hdr = hxcfgGetRecordHeader(api, static_cast<uint8_t>(t), index, nullptr);
      if (!hdr) break;
      hxcfg_rec_header_t h;
      // Copied out and back because the header in the byte buffer may not be aligned for direct
      // access.
      std::memcpy(&h, hdr, sizeof h);
      if (h.ordinal != 0) continue;
      uint32_t ordinal = 0;
      if (t == HXCFG_TYPE_ACCOUNT) {
        hxcfg_account_rec_t a;
        if (hxcfgGetAccountRecord(api, &a, sizeof a, index, nullptr) == 0) ordinal = a.ordinal;
      } else if (t == HXCFG_TYPE_ROLE) {
        hxcfg_role_rec_t r;
        if (hxcfgGetRoleRecord(api, &r, sizeof r, index, nullptr) == 0) ordinal = r.role_id;
      }
      // Used when the record has no number of its own. Each number is stored before the next
      // search, so two records in a row do not get the same one.
      if (ordinal == 0) ordinal = static_cast<uint32_t>(hxcfgGetNextAvailableOrdinal(api, static_cast<uint8_t>(t)));
      h.ordinal = static_cast<uint16_t>(ordinal);
      std::memcpy(hdr, &h, sizeof h);
      ++changed;
    }
  }
  return changed;
}

}  // extern "C"
