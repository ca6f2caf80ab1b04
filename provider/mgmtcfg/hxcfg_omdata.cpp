// Opaque management data: storage size, free-run accounting over the descriptors, block
// creation, and the block bytes in the adapter's management data area.
#include <algorithm>
#include <cstring>
#include <vector>

#include "hxapi.h"
#include "provider/mgmtcfg/hxcfg.h"

namespace {

// Manages a storage area shared by blocks, each described by a descriptor record whose flag bit 0
// marks it as in use. Free space is not stored anywhere: it is worked out on each call by
// collecting the used blocks and walking the gaps between them. Creation picks the tightest gap
// and fills in an unused descriptor, while reads, writes and clears go to the adapter at the
// descriptor's offset. Those three check against the storage size kept in the handle, so that size
// has to be established before them.
struct Block {
  uint32_t offset;
  uint32_t size;
};

// Descriptors by index until the reader answers non-zero.
template <class Fn>
void ForEachDescriptor(hxcfg_api_t* api, Fn fn) {
  // One buffer is reused for every descriptor, so a callback must copy what it wants to keep. A
  // false answer from the callback ends the walk early.
  hxcfg_omdata_rec_t r;
  for (int i = 0; hxcfgGetOMDataRecord(api, &r, sizeof r, i, nullptr) == 0; ++i)
    if (!fn(i, r)) break;
}

std::vector<Block> BlocksInUse(hxcfg_api_t* api) {
  std::vector<Block> blocks;
  ForEachDescriptor(api, [&](int, const hxcfg_omdata_rec_t& r) {
    // A block occupies its reserved max_size, not the data_size currently filled, so a half-empty
    // block still blocks its whole range.
    if (r.flags & 1) blocks.push_back({r.offset, r.max_size});
    return true;
  });
  return blocks;
}

// Moves p past blocks that start exactly there, repeating because the list is unsorted. With
// blocks (64, 32) and (0, 64), p goes 0, 64, 96. Zero-sized blocks are passed over, since they
// would never advance p and the loop would not end.
uint64_t Skip(const std::vector<Block>& blocks, uint64_t p) {
  for (bool moved = true; moved;) {
    moved = false;
    for (const Block& b : blocks)
      if (b.offset == p && b.size != 0) {
        p += b.size;
        moved = true;
        break;
      }
  }
  return p;
}

// The run ends at the nearest block start beyond p, or at the end of storage when no block
// follows.
int64_t RunLength(const std::vector<Block>& blocks, uint64_t p, uint64_t storage) {
  uint64_t end = storage;
  for (const Block& b : blocks)
    if (b.offset > p && b.offset < end) end = b.offset;
  return static_cast<int64_t>(end) - static_cast<int64_t>(p);
}

// Walks the free runs; `take` sees each (start, length). Answers 0 or a library code.
template <class Take>
int FreeRuns(hxcfg_api_t* api, Take take) {
  // Zero storage returns 0 without calling take, the same answer as a completed walk; callers that
  // must tell them apart ask for the total again.
  const int storage = hxcfgGetOMDataTotalStorage(api);
  if (storage <= 0) return storage;
  const std::vector<Block> blocks = BlocksInUse(api);
  uint64_t p = 0;
  // With 256 bytes of storage and blocks (0, 64) and (128, 32), take sees (64, 64) and then (160,
  // 96).
  while (p < static_cast<uint64_t>(storage)) {
    p = Skip(blocks, p);
    if (p > static_cast<uint64_t>(storage)) return HXCFG_INVALID_OFFSET;
    const int64_t r = RunLength(blocks, p, static_cast<uint64_t>(storage));
    if (r < 0) return HXCFG_INVALID_LENGTH;
    take(static_cast<uint32_t>(p), static_cast<uint32_t>(r));
    // Reached when used blocks extend exactly to the end of storage; take has then seen one run of
    // length 0.
    if (r == 0) break;
    p += static_cast<uint64_t>(r);
  }
  return 0;
}

// The 4-byte aligned span around [start, start + length), in 64 bits so no range check wraps.
struct Span {
  uint64_t first;
  uint64_t length;
};
// Rounds the start down and the end up to multiples of 4. Start 69 with length 6 ends at 75,
// giving first 68 and length 8.
Span AlignedSpan(uint64_t start, uint64_t length) {
  const uint64_t first = start & ~uint64_t{3};
  const uint64_t last = (start + length + 3) & ~uint64_t{3};
  return {first, last - first};
}

// The sum is made in 64 bits, so a large offset cannot wrap round to a small one and pass.
bool OutsideStorage(const hxcfg_api_t* api, const hxcfg_omdata_rec_t* r) {
  return uint64_t{r->offset} + r->data_size > api->offline_omdata_storage;
}

}  // namespace

extern "C" {

int hxcfgGetOMDataTotalStorage(hxcfg_api_t* api) {
  // A size held in the handle takes precedence over the one in the storage record's header.
  if (api->offline_omdata_storage) return static_cast<int>(api->offline_omdata_storage);
  hxcfg_rec_header_t h;
  if (!hxcfgGetRecordHeader(api, HXCFG_TYPE_OMDATA_STORAGE, -1, &h)) return HXCFG_NOT_FOUND;
  return static_cast<int>(h.alloc_length);
}

int hxcfgGetOMDataTotalAvailableStorage(hxcfg_api_t* api) {
  const int storage = hxcfgGetOMDataTotalStorage(api);
  if (storage <= 0) return storage;
  // Signed and wider than the sizes, so descriptors that reserve more than the storage give a
  // negative rest, reported as an invalid length.
  int64_t left = storage;
  for (const Block& b : BlocksInUse(api)) left -= b.size;
  return left < 0 ? HXCFG_INVALID_LENGTH : static_cast<int>(left);
}

int hxcfgGetOMDataLargestAvailableStorage(hxcfg_api_t* api, uint32_t* offset) {
  uint32_t bestStart = 0, best = 0;
  const int rc = FreeRuns(api, [&](uint32_t start, uint32_t length) {
    // The strict comparison keeps the lowest offset among runs of equal length.
    if (length > best) {
      best = length;
      bestStart = start;
    }
  });
  if (rc < 0 || (rc == 0 && hxcfgGetOMDataTotalStorage(api) <= 0)) return rc;
  if (offset) *offset = bestStart;
  return static_cast<int>(best);
}

// Best fit: the shortest run that still holds size bytes. With free runs of 64 and 96 bytes, a
// request for 50 answers 64 and one for 80 answers 96. A request for 100 answers 0 with offset 0,
// so the result must be checked before the offset is used.
int hxcfgGetOMDataSmallestAvailableStorage(hxcfg_api_t* api, uint32_t* offset, uint32_t size) {
  uint32_t bestStart = 0, best = 0;
  bool found = false;
  const int rc = FreeRuns(api, [&](uint32_t start, uint32_t length) {
    if (length >= size && (!found || length < best)) {
      found = true;
      best = length;
      bestStart = start;
    }
  });
  if (rc < 0 || (rc == 0 && hxcfgGetOMDataTotalStorage(api) <= 0)) return rc;
  if (offset) *offset = bestStart;
  return static_cast<int>(best);
}

int hxcfgCreateOMDataInstance(hxcfg_api_t* api, uint32_t size, int owner, const char* data_format,
                              const char* element_name) {
  if (owner < 1 || owner > 64) return HXCFG_INVALID_ACCOUNT;
  uint32_t start = 0;
  const int run = hxcfgGetOMDataSmallestAvailableStorage(api, &start, size);
  // The negative test comes first because a failure code cast to unsigned would look like a huge
  // run.
  if (run < 0 || static_cast<uint32_t>(run) < size || run == 0) return HXCFG_INSUFFICIENT_SPACE;
  int index = -1;
  // Takes the first readable descriptor whose in-use bit is clear; when all are taken, creation
  // fails even if space is left.
  ForEachDescriptor(api, [&](int i, const hxcfg_omdata_rec_t& r) {
    if (r.flags & 1) return true;
    index = i;
    return false;
  });
  if (index < 0) return HXCFG_INSUFFICIENT_RESOURCES;
  hxcfg_omdata_rec_t d;
  std::memset(&d, 0, sizeof d);
  d.flags = 1;
  d.owner = static_cast<uint8_t>(owner);
  d.offset = start;
  d.max_size = size;
  // Owners 1 to 32 map to bits 0 to 31 of the first mask pair, and 33 to 64 to the same bits of
  // the ad_ pair. Owner 5 gives 0x10, owner 40 gives 0x80 in the ad_ masks.
  if (owner <= 32) {
    d.read_access = d.write_access = 1u << (owner - 1);
  } else {
    d.ad_read_access = d.ad_write_access = 1u << (owner - 33);
  }
  // Copies at most 64 characters into a zeroed 65-byte field, so the text stays terminated.
  if (data_format) std::strncpy(d.data_format, data_format, 64);
  if (element_name) std::strncpy(d.element_name, element_name, 64);
  const int rc = hxcfgPutOMDataRecord(api, &d, sizeof d, index, -1, 0);
  return rc < 0 ? rc : index;
}

uint32_t hxcfgGetOfflineOMDataStorageSize(hxcfg_api_t* api, uint32_t adapter) {
  uint32_t size = 0;
  // The configuration's own storage record wins; the adapter is asked only when that record cannot
  // be read and an adapter number is given.
  const int n = hxcfgGetRecord(api, HXCFG_TYPE_OMDATA_STORAGE, -1, nullptr, nullptr, nullptr);
  if (n >= 0) {
    size = static_cast<uint32_t>(n);
  } else if (adapter) {
    uint32_t length = 0;
    if (HxapiGetMgmtDataLength(adapter, &length) == 0) size = length;
  }
  // Stored even when it is 0. The range check of reads, writes and clears uses this value, and
  // with 0 it refuses a record whose offset plus data_size is above 0.
  api->offline_omdata_storage = size;
  return size;
}

int hxcfgReadOMData(hxcfg_api_t* api, uint32_t adapter, const hxcfg_omdata_rec_t* record,
                    uint32_t offset, void* dst, uint32_t dst_size) {
  if (offset >= record->data_size) return HXCFG_INVALID_OFFSET;
  if (OutsideStorage(api, record)) return HXCFG_INVALID_LENGTH;
  // A request past the used bytes is shortened silently; the result is a status, not a count, so
  // the caller derives the count from data_size.
  const uint32_t count = std::min(record->data_size - offset, dst_size);
  const Span span = AlignedSpan(uint64_t{record->offset} + offset, count);
  std::vector<uint8_t> buf;
  try {
    buf.resize(span.length);
  } catch (...) {
    return HXCFG_INSUFFICIENT_RESOURCES;
  }
  const uint32_t rc = HxapiGetMgmtData(adapter, static_cast<uint32_t>(span.first), buf.data(),
                                       static_cast<uint32_t>(span.length));
  // Skips the bytes added in front by the alignment: for start 69 the span begins at 68 and the
  // copy at buffer byte 1.
  if (rc == 0)
    std::memcpy(dst, buf.data() + (uint64_t{record->offset} + offset - span.first), count);
  return static_cast<int>(rc);
}

int hxcfgWriteOMData(hxcfg_api_t* api, uint32_t adapter, const hxcfg_omdata_rec_t* record,
                     uint32_t offset, const void* src, uint32_t length) {
  if (offset >= record->max_size) return HXCFG_INVALID_OFFSET;
  if (OutsideStorage(api, record) || uint64_t{offset} + length > record->max_size)
    return HXCFG_INVALID_LENGTH;
  const Span span = AlignedSpan(uint64_t{record->offset} + offset, length);
  std::vector<uint8_t> buf;
  try {
    buf.resize(span.length);
  } catch (...) {
    return HXCFG_INSUFFICIENT_RESOURCES;
  }
  const uint32_t first = static_cast<uint32_t>(span.first);
  const uint32_t size = static_cast<uint32_t>(span.length);
  // The aligned span can include bytes of neighbouring data, so it is read first, patched and
  // written back whole.
  if (uint32_t rc = HxapiGetMgmtData(adapter, first, buf.data(), size)) return static_cast<int>(rc);
  std::memcpy(buf.data() + (uint64_t{record->offset} + offset - span.first), src, length);
  return static_cast<int>(HxapiSetMgmtData(adapter, first, buf.data(), size));
}

int hxcfgClearOMData(hxcfg_api_t* api, uint32_t adapter, hxcfg_omdata_rec_t* record) {
  if (OutsideStorage(api, record)) return HXCFG_INVALID_LENGTH;
  // Changes only the caller's structure, and before the allocation and the adapter write, so it
  // stays 0 if either fails. The range check above needs the old value.
  record->data_size = 0;
  std::vector<uint8_t> zero;
  try {
    zero.assign(record->max_size, 0);
  } catch (...) {
    return HXCFG_INSUFFICIENT_RESOURCES;
  }
  // Zeroes the whole reserved range, not just the part that held data.
  return static_cast<int>(HxapiSetMgmtData(adapter, record->offset, zero.data(), record->max_size));
}

}  // extern "C"
