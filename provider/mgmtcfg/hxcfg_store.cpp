// The record store: handle, walk, lookup, placement, deletion, compaction, verification and the
// transfer of the buffer to and from the adapter.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "provider/core/support/Wz4Crc32.h"
#include "hxapi.h"
#include "provider/mgmtcfg/hxcfg.h"
#include "provider/mgmtcfg/hxcfg_walk.h"

using namespace hxcfg;

namespace {

constexpr char kWatermark[] = "QARN Mgmt Config";
// The array also holds a closing zero byte, 17 bytes in all; the record stores and compares just
// the 16 characters, without a terminator.
constexpr uint32_t kWatermarkLength = 16;

// Indexed by the negated result code, so the order is fixed: entry 2 is the text for -2. A text
// added at the end also needs the lower bound in hxcfgResultDesc moved.
constexpr const char* kResultTexts[] = {
    "Success", "Failure", "Not Found", "Insufficient Space", "Checksum Mismatch", "Invalid Length",
    "Encrypted Instance", "Insufficient Resources", "Invalid Offset", "Invalid Header",
    "Missing Terminator", "Invalid Account", "Invalid Instance", "Unsupported Record Type",
    "Invalid Ordinal", "Invalid Format", "Invalid Property Length", "Invalid Property Stream",
    "Invalid Watermark", "Duplicate Ordinal", "Invalid Padding",
    "Invalid SMBIOS Entry Point Structure"};

// HXCFG_TYPE_END ends a walk, so no record carries it and callers can pass it to mean any type,
// null records included.
bool Matches(const hxcfg_rec_header_t& h, uint8_t type) {
  return type == HXCFG_TYPE_END || h.type == type;
}

// The order of the tests matters: the header is read after it is known to fit in the buffer, and
// its fields are judged after the end mark is ruled out.
bool RecordValidAt(const hxcfg_api_t* api, uint32_t off) {
  return HeaderFits(api, off) && ReadHeader(api, off).type != HXCFG_TYPE_END &&
         HeaderValid(api, off, ReadHeader(api, off));
}

// Turns the record at `off` into a null record: type, flags, ordinal, lengths and checksum 0, the
// allocation kept and zeroed.
void NullRecord(hxcfg_api_t* api, uint32_t off) {
  hxcfg_rec_header_t h = ReadHeader(api, off);
  std::memset(api->buf + off + kHdr, 0, h.alloc_length);
  h.type = HXCFG_TYPE_NULL;
  h.flags = 0;
  h.ordinal = 0;
  h.data_length = 0;
  h.crc = 0;
  WriteHeader(api, off, h);
}

// Cuts `size` bytes at `off` out of the working length; the freed tail becomes erased bytes.
void CutOut(hxcfg_api_t* api, uint32_t off, uint32_t size) {
  // The ranges may overlap, hence memmove. With buflen 100, off 20 and size 30, the 50 bytes from
  // 50 on move down to 20 and bytes 70 to 99 become 0xFF. buflen itself stays, and pointers to
  // records behind the cut no longer fit.
  std::memmove(api->buf + off, api->buf + off + size, api->buflen - off - size);
  std::memset(api->buf + api->buflen - size, 0xFF, size);
}

}  // namespace

namespace hxcfg {

bool KeysMissing(const hxcfg_api_t* api) { return api->keys_set == 0; }

// Returns the offset of the matching record or -1; the 64-bit result leaves room for both. The
// selector means first match (-1), an exact ordinal, the next ordinal above a number, or a
// zero-based index among the matches. Since -1 has all bits set, it has to be excluded before each
// flag test.
int64_t Find(const hxcfg_api_t* api, uint8_t type, int selector) {
  Walk w(api);
  const uint32_t sel = static_cast<uint32_t>(selector);
  if (selector != -1 && (sel & HXCFG_SEL_ORDINAL)) {
    const uint32_t ordinal = sel & 0xFFFF;
    while (w.Next())
      if (Matches(w.hdr, type) && w.hdr.ordinal == ordinal) return w.off;
    return -1;
  }
  if (selector != -1 && (sel & HXCFG_SEL_NEXT)) {
    const uint32_t n = sel & 0xFFFF;
    // Records need not lie in ordinal order, so the whole walk looks for the smallest ordinal
    // above n. With n = 3 and ordinals 9, 5, 7 the best goes from 9 to 5 and stays there. Ordinal
    // n + 1 ends the search at once, because nothing can be closer.
    int64_t best = -1;
    uint32_t bestOrdinal = 0xFFFF;
    while (w.Next()) {
      if (!Matches(w.hdr, type)) continue;
      if (w.hdr.ordinal == n + 1) return w.off;
      if (w.hdr.ordinal > n && w.hdr.ordinal < bestOrdinal) {
        best = w.off;
        bestOrdinal = w.hdr.ordinal;
      }
    }
    return best;
  }
  // The index counts down on matching records alone, since the type test comes first in the
  // condition; index 2 skips two matches and returns the third.
  int64_t index = selector == -1 ? 0 : selector;
  while (w.Next())
    if (Matches(w.hdr, type) && index-- == 0) return w.off;
  return -1;
}

// Tells how large the data area at `off` could grow without moving the record. `treatNull` is the
// offset of a further record to count as free, for a caller that is about to give that record up.
uint32_t MaxLength(const hxcfg_api_t* api, uint32_t off, int64_t treatNull) {
  const hxcfg_rec_header_t h = ReadHeader(api, off);
  uint64_t room = h.alloc_length;
  uint32_t next = off + kHdr + h.alloc_length;
  // Nothing valid follows, so this is the last record and all capacity behind the used part can be
  // added, up to maxbuflen rather than buflen.
  if (!RecordValidAt(api, next)) {
    const uint32_t used = EndOfRecords(api);
    return static_cast<uint32_t>(room + (api->maxbuflen - used));
  }
  while (RecordValidAt(api, next)) {
    const hxcfg_rec_header_t n = ReadHeader(api, next);
    if (n.type != HXCFG_TYPE_NULL && next != treatNull) break;
    // A swallowed neighbour yields its header as well as its allocation: 32 bytes followed by a
    // null record of 48 make 80 plus kHdr.
    room += kHdr + n.alloc_length;
    next += kHdr + n.alloc_length;
  }
  return static_cast<uint32_t>(std::min<uint64_t>(room, UINT32_MAX));
}

// First fit in buffer order: the first free record whose own area plus the free ones behind it
// reaches `size`. The erased tail counts when the candidate is the last record; otherwise
// appending is left to the caller.
int64_t FindSpace(const hxcfg_api_t* api, uint32_t size, int64_t treatNull) {
  Walk w(api);
  while (w.Next())
    if ((w.hdr.type == HXCFG_TYPE_NULL || w.off == treatNull) && MaxLength(api, w.off, treatNull) >= size)
      return w.off;
  return -1;
}

}  // namespace hxcfg

extern "C" {

const char* hxcfgResultDesc(int code) {
  if (code <= 0 && code >= -21) return kResultTexts[-code];
  return "Unknown";
}

int hxcfgLibRevision(void) { return HXCFG_LIB_REVISION; }

// The handle keeps the caller's pointer and does not touch the buffer's content. Clearing the
// handle also drops keys and the remembered adapter length, so keys have to be set after this
// call.
int hxcfgInit(hxcfg_api_t* api, void* buffer, uint32_t length) {
  if (!api) return HXCFG_FAILURE;
  std::memset(api, 0, sizeof *api);
  api->buf = static_cast<uint8_t*>(buffer);
  // buflen is the working length that truncation and growth change; maxbuflen is the fixed
  // capacity that bounds growth.
  api->buflen = api->maxbuflen = length;
  return 0;
}

int hxcfgFormatBuf(hxcfg_api_t* api) {
  if (!api) return HXCFG_FAILURE;
  // Erases the full capacity, so a tail given up by hxcfgTruncateBuf is covered too; buflen is
  // left as it is.
  if (api->buf) std::memset(api->buf, 0xFF, api->maxbuflen);
  return 0;
}

int hxcfgSetCryptKeys(hxcfg_api_t* api, uint32_t key1, uint32_t key2) {
  if (!api) return HXCFG_FAILURE;
  api->key1 = key1;
  api->key2 = key2;
  // A flag of its own records that keys were given, so KeysMissing does not have to judge by the
  // key values.
  api->keys_set = 1;
  return 0;
}

int hxcfgSetOfflineOMDataStorageSize(hxcfg_api_t* api, uint32_t size) {
  if (!api) return HXCFG_FAILURE;
  api->offline_omdata_storage = size;
  return 0;
}

int hxcfgGetLength(hxcfg_api_t* api) { return static_cast<int>(EndOfRecords(api)); }

int hxcfgGetUnusedLength(hxcfg_api_t* api) {
  return static_cast<int>(api->maxbuflen - EndOfRecords(api));
}

// Returns the number of bytes cut. The capacity stays, so hxcfgGetRecordForUpdate can raise buflen
// again when a record needs the room.
int hxcfgTruncateBuf(hxcfg_api_t* api) {
  const uint32_t used = EndOfRecords(api);
  const uint32_t cut = api->buflen - used;
  api->buflen = used;
  return static_cast<int>(cut);
}

int hxcfgReadNVRAM(hxcfg_api_t* api, uint32_t adapter) {
  // Reset first, so a failed read leaves no length from an earlier one for hxcfgWriteNVRAM to use.
  // An adapter error is passed on unchanged.
  api->nvram_read_length = 0;
  const uint32_t rc = HxapiGetMgmtConfig(adapter, api->buf, api->buflen);
  if (rc != 0) return static_cast<int>(rc);
  api->nvram_read_length = EndOfRecords(api);
  return 0;
}

int hxcfgWriteNVRAM(hxcfg_api_t* api, uint32_t adapter, int* written) {
  if (written) *written = 0;
  // If 600 bytes were read and 400 are in use now, 600 is taken and 604 bytes are written, which
  // covers the old records behind the new end. With a buflen of 602 the same case is clipped to
  // 602.
  uint32_t length = std::max(EndOfRecords(api), api->nvram_read_length);
  // Four erased bytes end the area, and a shorter buffer overwrites the tail of the longer one
  // read before; never more than the buffer holds.
  if (length < api->buflen) length += 4;
  length = std::min(length, api->buflen);
  const uint32_t rc = HxapiSetMgmtConfig(adapter, api->buf, length);
  if (rc != 0) return static_cast<int>(rc);
  if (written) *written = static_cast<int>(length);
  return 0;
}

// Starts a caller-driven walk that hxcfgNextRecord continues. `position` is set even when null is
// returned, while `header` is filled once a header fits.
uint8_t* hxcfgRewind(hxcfg_api_t* api, uint8_t** position, hxcfg_rec_header_t* header) {
  *position = api->buf;
  if (!api->buf || !HeaderFits(api, 0)) return nullptr;
  *header = ReadHeader(api, 0);
  if (header->type == HXCFG_TYPE_END || !HeaderValid(api, 0, *header)) return nullptr;
  return *position;
}

// The step is computed from the caller's header, not from the buffer, so `header` has to come
// unchanged from the call before.
uint8_t* hxcfgNextRecord(hxcfg_api_t* api, uint8_t** position, hxcfg_rec_header_t* header) {
  if (!*position || *position < api->buf || *position >= api->buf + api->buflen ||
      header->type == HXCFG_TYPE_END)
    return nullptr;
  // The sum is formed in 64 bits so that a large allocation cannot wrap round to an earlier
  // offset; the build rules decide which bits of the length count.
  const uint64_t next =
      uint64_t{OffsetOf(api, *position)} + kHdr + (header->alloc_length & RulesOf(api).stepBits);
  // Here position and header stay on the last record. If the test further down fails instead, both
  // have already moved on to the place that ended the walk.
  if (!HeaderFits(api, next)) return nullptr;
  *position = api->buf + next;
  *header = ReadHeader(api, static_cast<uint32_t>(next));
  if (header->type == HXCFG_TYPE_END || !HeaderValid(api, static_cast<uint32_t>(next), *header))
    return nullptr;
  return *position;
}

// `total` adds up headers and allocations, so it is the space the matching records occupy and not
// the length of their data.
int hxcfgEnumRecords(hxcfg_api_t* api, uint8_t type, uint32_t* total) {
  if (total) *total = 0;
  int count = 0;
  Walk w(api);
  while (w.Next()) {
    if (!Matches(w.hdr, type)) continue;
    ++count;
    if (total) *total += kHdr + w.hdr.alloc_length;
  }
  return count;
}

// Returns a pointer into the buffer without testing the checksum. It goes stale as soon as a
// record in front of it is cut out or the record is moved.
hxcfg_rec_header_t* hxcfgGetRecordHeader(hxcfg_api_t* api, uint8_t type, int selector,
                                         hxcfg_rec_header_t* header_copy) {
  const int64_t off = Find(api, type, selector);
  if (off < 0) return nullptr;
  if (header_copy) *header_copy = ReadHeader(api, static_cast<uint32_t>(off));
  return HeaderAt(api, static_cast<uint32_t>(off));
}

int hxcfgGetRecord(hxcfg_api_t* api, uint8_t type, int selector, hxcfg_rec_header_t* header_copy,
                   hxcfg_rec_header_t** header_ptr, uint8_t** data_ptr) {
  const int64_t found = Find(api, type, selector);
  if (found < 0) return HXCFG_NOT_FOUND;
  const uint32_t off = static_cast<uint32_t>(found);
  const hxcfg_rec_header_t h = ReadHeader(api, off);
  // The checksum covers the stored bytes, enciphered where the record is, so it can be tested
  // without keys. The outputs are written afterwards and stay untouched on a mismatch. An empty
  // record passes with a stored checksum of 0.
  if (!(h.flags & HXCFG_REC_FLAG_NO_CHECKSUM) &&
      hxcfgCalcChksum(api->buf + off + kHdr, h.data_length) != h.crc)
    return HXCFG_CHECKSUM_MISMATCH;
  if (header_ptr) *header_ptr = HeaderAt(api, off);
  if (header_copy) *header_copy = h;
  if (data_ptr) *data_ptr = api->buf + off + kHdr;
  return static_cast<int>(h.data_length);
}

// A plain record with `data_ptr` given is returned in place and `dst` is not used; otherwise the
// data is copied to `dst`. The result is the number of bytes delivered, so a record of 300 bytes
// copied into 256 returns 256.
int hxcfgGetRecordData(hxcfg_api_t* api, uint8_t type, int selector, void* dst, uint32_t dst_size,
                       uint8_t** data_ptr, hxcfg_rec_header_t* header_copy) {
  hxcfg_rec_header_t h;
  uint8_t* data = nullptr;
  const int n = hxcfgGetRecord(api, type, selector, &h, nullptr, &data);
  if (n < 0) return n;
  if (header_copy) *header_copy = h;
  // An empty record leaves `dst` and `data_ptr` as the caller set them.
  if (n == 0) return 0;
  const bool enciphered = h.flags & HXCFG_REC_FLAG_ENCRYPTED;
  if (enciphered || !data_ptr) {
    // An enciphered record is only ever handed out as a deciphered copy.
    std::memset(dst, 0, dst_size);
    const uint32_t copied = std::min<uint32_t>(static_cast<uint32_t>(n), dst_size);
    std::memcpy(dst, data, copied);
    if (data_ptr) *data_ptr = static_cast<uint8_t*>(dst);
    if (enciphered) hxcfgCrypt(api, static_cast<uint8_t*>(dst), copied, h.type, selector, h.ordinal);
    return static_cast<int>(copied);
  }
  *data_ptr = data;
  return n;
}

uint32_t crc32i(uint32_t crc, const void* data, uint32_t length) {
  // A length of 0 means that `data` is text whose length is measured here.
  if (data && length == 0) length = static_cast<uint32_t>(std::strlen(static_cast<const char*>(data)));
  return ~Wz4ComputeCrc32(static_cast<const unsigned char*>(data), length, crc);
}

uint32_t hxcfgCalcChksum(const void* data, uint32_t length) {
  // Zero is handled before the call because crc32i would take it as a request to run strlen over
  // the data. Empty records therefore have checksum 0, the value that clearing and nulling write.
  return length == 0 ? 0 : crc32i(0xFFFFFFFFu, data, length);
}

int hxcfgGetNextAvailableOrdinal(hxcfg_api_t* api, uint8_t type) {
  // One walk that marks the ordinals in use.
  static_assert(sizeof(uint64_t) * 1024 * 8 >= 65536, "ordinal bitmap");
  // One bit for each 16-bit ordinal: ordinal 70 is bit 6 of word 1. The search starts at 1 because
  // 0 stands for a record without an ordinal; 65536 reports that no number is free.
  uint64_t used[1024] = {};
  Walk w(api);
  while (w.Next())
    if (Matches(w.hdr, type)) used[w.hdr.ordinal >> 6] |= uint64_t{1} << (w.hdr.ordinal & 63);
  for (uint32_t n = 1; n <= 65535; ++n)
    if (!(used[n >> 6] & (uint64_t{1} << (n & 63)))) return static_cast<int>(n);
  return 65536;
}

// `header_ptr` has to point into this handle's buffer, since its offset is taken from the
// difference.
int hxcfgGetRecordMaxLength(hxcfg_api_t* api, hxcfg_rec_header_t* header_ptr,
                            hxcfg_rec_header_t* header_copy) {
  const uint32_t off = OffsetOf(api, header_ptr);
  if (header_copy) *header_copy = ReadHeader(api, off);
  return static_cast<int>(MaxLength(api, off));
}

hxcfg_rec_header_t* hxcfgFindAvailableSpace(hxcfg_api_t* api, uint32_t size) {
  const int64_t off = FindSpace(api, size);
  return off < 0 ? nullptr : HeaderAt(api, static_cast<uint32_t>(off));
}

// Finds or makes the record, gives it at least `length` plus `reserve` bytes and returns the
// allocation. The header is provisional: the caller fills the data and then calls
// hxcfgUpdateRecord, which enciphers and sets the checksum. Data of a record that stays in place
// is kept, while a moved or new one starts zeroed.
int hxcfgGetRecordForUpdate(hxcfg_api_t* api, uint8_t type, int selector, int flags,
                            uint32_t length, int reserve, hxcfg_rec_header_t** header_ptr,
                            uint8_t** data_ptr) {
  // A negative reserve counts as none here, and the 64-bit sum cannot wrap.
  uint64_t need64 = RoundUp16(uint64_t{length} + (reserve > 0 ? reserve : 0));
  if (RulesOf(api).wrappedNeedIsPadding) {
    // Any reserve other than 0 counts, as an unsigned number; a sum past 32 bits is refused.
    const uint32_t sum = length + (reserve != 0 ? static_cast<uint32_t>(reserve) : 0u);
    const uint32_t rounded = (sum + 15u) & ~15u;
    // Length 20 with reserve 5 gives 25, rounded to 32. With reserve -8 the sum wraps to 12 and
    // rounds to 16, less than the length itself, and is refused.
    if (rounded < length) return HXCFG_INVALID_PADDING;
    need64 = rounded;
  }
  if (need64 > api->maxbuflen) return HXCFG_INSUFFICIENT_SPACE;
  uint32_t need = static_cast<uint32_t>(need64);
  const int64_t existing = Find(api, type, selector);
  int recFlags = flags;
  uint16_t ordinal = 0;
  bool inPlace = false;
  uint32_t oldAlloc = 0;
  if (existing >= 0) {
    const hxcfg_rec_header_t h = ReadHeader(api, static_cast<uint32_t>(existing));
    // An existing record keeps its flags and ordinal; the caller's flags apply here to a new
    // record. hxcfgUpdateRecord can change the flags later.
    recFlags = h.flags;
    ordinal = h.ordinal;
    oldAlloc = h.alloc_length;
    inPlace = MaxLength(api, static_cast<uint32_t>(existing)) >= need;
  }
  // Tested before the buffer is changed, because an enciphered record could be neither opened nor
  // closed again without keys.
  if (recFlags != -1 && (recFlags & HXCFG_REC_FLAG_ENCRYPTED) && KeysMissing(api))
    return HXCFG_ENCRYPTED_INSTANCE;
  // Either the record is new or the old one had no ordinal. An ordinal selector names the number
  // to use; the other selectors get the lowest free one for the type.
  if (ordinal == 0) {
    const uint32_t sel = static_cast<uint32_t>(selector);
    if (selector != -1 && (sel & HXCFG_SEL_ORDINAL))
      ordinal = static_cast<uint16_t>(sel & 0xFFFF);
    else
      ordinal = static_cast<uint16_t>(hxcfgGetNextAvailableOrdinal(api, type));
  }
  uint32_t place;
  if (inPlace) {
    place = static_cast<uint32_t>(existing);
    const hxcfg_rec_header_t h = ReadHeader(api, place);
    // The old content is deciphered in place so that the caller can edit it. It stays readable in
    // the buffer until hxcfgUpdateRecord enciphers it again.
    if (h.flags & HXCFG_REC_FLAG_ENCRYPTED)
      hxcfgCrypt(api, api->buf + place + kHdr, h.data_length, h.type, selector, h.ordinal);
    // An allocation never shrinks in place, so spare room from an earlier reserve survives a
    // shorter write.
    need = std::max(need, oldAlloc);
    // Room taken over from erased space or null records behind starts zeroed.
    if (need > oldAlloc) std::memset(api->buf + place + kHdr + oldAlloc, 0, need - oldAlloc);
  } else {
    // Room is found before the old copy is freed, so a failure changes nothing.
    const int64_t space = FindSpace(api, need, existing);
    if (space >= 0) {
      place = static_cast<uint32_t>(space);
    } else {
      place = EndOfRecords(api);
      // The end has to stay below the capacity, so an appended record that would fill the buffer
      // to its last byte is refused.
      if (uint64_t{place} + kHdr + need >= api->maxbuflen) return HXCFG_INSUFFICIENT_SPACE;
    }
    // The old record is nulled before the new place is zeroed, because the space found may include
    // the old record itself.
    if (existing >= 0) NullRecord(api, static_cast<uint32_t>(existing));
    std::memset(api->buf + place, 0, kHdr + need);
  }
  // Raises the working length after an append or a growth into the tail; later walks stop at
  // buflen and would miss the record otherwise.
  if (uint64_t{place} + kHdr + need > api->buflen) api->buflen = place + kHdr + need;
  hxcfg_rec_header_t h = ReadHeader(api, place);
  h.type = type;
  // With flags of -1 a new record keeps the 0 from the zeroed header.
  if (recFlags != -1) h.flags = static_cast<uint8_t>(recFlags);
  h.ordinal = ordinal;
  h.alloc_length = need;
  h.data_length = length;
  h.crc = 0;
  WriteHeader(api, place, h);
  if (header_ptr) *header_ptr = HeaderAt(api, place);
  if (data_ptr) *data_ptr = api->buf + place + kHdr;
  return static_cast<int>(need);
}

// Completes a record whose data is already in the buffer: measures, enciphers, clears the rest and
// writes the header. The data is not copied here. Flags of -1 keep those in the header.
int hxcfgUpdateRecord(hxcfg_api_t* api, hxcfg_rec_header_t* header_ptr, int selector, int flags,
                      uint8_t* data, uint32_t length) {
  const uint32_t off = OffsetOf(api, header_ptr);
  hxcfg_rec_header_t h = ReadHeader(api, off);
  if (flags == -1) flags = h.flags;
  const bool encipher = flags & HXCFG_REC_FLAG_ENCRYPTED;
  if (encipher && KeysMissing(api)) return HXCFG_ENCRYPTED_INSTANCE;
  int rc = 0;
  if (flags & HXCFG_REC_FLAG_PROPERTY_STREAM) {
    // Callers may pass the whole allocation as the length; the measured stream length replaces it,
    // so data_length ends where the properties do.
    const int n = hxcfgCalcPropertyStreamLength(data, length);
    if (n < 0) {
      // Deciphered data never stays in the buffer: store what is there enciphered again.
      if (!encipher) return HXCFG_INVALID_PROPERTY_STREAM;
      rc = HXCFG_INVALID_PROPERTY_STREAM;
      length = std::min(h.data_length, h.alloc_length);
    } else {
      length = static_cast<uint32_t>(n);
    }
  }
  if (encipher) {
    // Enciphering comes before the checksum in hxcfgUpdateRecordHeader, since readers test the
    // stored bytes. Once it is done, the request flag is dropped.
    hxcfgCrypt(api, data, length, h.type, selector, h.ordinal);
    flags &= ~HXCFG_REC_FLAG_TO_ENCRYPT;
  }
  uint8_t* alloc = api->buf + off + kHdr;
  // The data may begin behind the start of the allocation, so its own offset counts towards the
  // end. With offset 0, length 40 and an allocation of 64, bytes 40 to 63 are zeroed.
  const bool inside = data >= alloc && data <= alloc + h.alloc_length;
  const uint64_t end = (inside ? static_cast<uint32_t>(data - alloc) : 0) + uint64_t{length};
  if (end < h.alloc_length) std::memset(alloc + end, 0, h.alloc_length - end);
  hxcfgUpdateRecordHeader(api, header_ptr, flags, data, length);
  return rc;
}

int hxcfgUpdateRecordHeader(hxcfg_api_t* api, hxcfg_rec_header_t* header_ptr, int flags,
                            const void* data, uint32_t length) {
  const uint32_t off = OffsetOf(api, header_ptr);
  hxcfg_rec_header_t h = ReadHeader(api, off);
  // The flags are stored first because the next test reads the new value to decide about the
  // checksum. Without data, or with the no-checksum flag, the old checksum stays.
  if (flags != -1) h.flags = static_cast<uint8_t>(flags);
  if (data && !(h.flags & HXCFG_REC_FLAG_NO_CHECKSUM)) h.crc = hxcfgCalcChksum(data, length);
  h.data_length = length;
  WriteHeader(api, off, h);
  return 0;
}

int hxcfgPutRawRecord(hxcfg_api_t* api, uint8_t type, int selector, int flags, const void* src,
                      uint32_t length, int reserve) {
  hxcfg_rec_header_t* hdr = nullptr;
  uint8_t* data = nullptr;
  const int rc = hxcfgGetRecordForUpdate(api, type, selector, flags, length, reserve, &hdr, &data);
  if (rc < 0) return rc;
  // Without a source the content stays as hxcfgGetRecordForUpdate left it: old data in place, or
  // zeros.
  if (src) std::memmove(data, src, length);
  return hxcfgUpdateRecord(api, hdr, selector, flags, data, length);
}

// Without data, version and watermark records get their built-in content and replace the first one
// present. Other calls select a free ordinal, so that a new record is made instead of an old one
// being overwritten.
int hxcfgCreateRecord(hxcfg_api_t* api, uint8_t type, int flags, const void* data, uint32_t length,
                      int reserve) {
  if (type == HXCFG_TYPE_VERSION && !data) return hxcfgCreateVersionRecord(api);
  if (type == HXCFG_TYPE_WATERMARK && !data) return hxcfgCreateWatermarkRecord(api, flags);
  return hxcfgPutRecord(api, type, HXCFG_SEL_ORDINAL + hxcfgGetNextAvailableOrdinal(api, type),
                        flags, data, length, reserve);
}

int hxcfgCreateVersionRecord(hxcfg_api_t* api) {
  char text[96];
  // The text needs at most 47 characters, so it is not cut and n is its true length. The time is
  // limited to hours and minutes, and the terminator is not stored.
  const int n = std::snprintf(text, sizeof text, "hxcfgLibRev %u, built %s %.5s",
                              HXCFG_LIB_REVISION, __DATE__, __TIME__);
  return hxcfgPutRawRecord(api, HXCFG_TYPE_VERSION, -1, 0, text, static_cast<uint32_t>(n), 0);
}

int hxcfgCreateWatermarkRecord(hxcfg_api_t* api, int flags) {
  return hxcfgPutRawRecord(api, HXCFG_TYPE_WATERMARK, -1, flags, kWatermark, kWatermarkLength, 0);
}

// Empties the data but keeps type, flags, ordinal and allocation, so the record can still be found
// and refilled in place.
int hxcfgClearRecord(hxcfg_api_t* api, uint8_t type, int selector) {
  const int64_t off = Find(api, type, selector);
  if (off < 0) return HXCFG_NOT_FOUND;
  hxcfg_rec_header_t h = ReadHeader(api, static_cast<uint32_t>(off));
  std::memset(api->buf + off + kHdr, 0, h.alloc_length);
  h.data_length = 0;
  h.crc = 0;
  WriteHeader(api, static_cast<uint32_t>(off), h);
  return 0;
}

// Leaves a null record behind, so the other records keep their offsets and the space can be
// reused. hxcfgRemoveRecord closes the gap instead and shifts what follows.
int hxcfgDeleteRecord(hxcfg_api_t* api, uint8_t type, int selector) {
  const int64_t off = Find(api, type, selector);
  if (off < 0) return HXCFG_NOT_FOUND;
  NullRecord(api, static_cast<uint32_t>(off));
  return 0;
}

int hxcfgRemoveRecord(hxcfg_api_t* api, uint8_t type, int selector) {
  const int64_t off = Find(api, type, selector);
  if (off < 0) return HXCFG_NOT_FOUND;
  CutOut(api, static_cast<uint32_t>(off), kHdr + ReadHeader(api, static_cast<uint32_t>(off)).alloc_length);
  return 0;
}

// Joins each run of null records into its first one and returns how many were absorbed; a run of
// three counts two. The headers of the absorbed records become part of the allocation.
int hxcfgMergeNullRecords(hxcfg_api_t* api) {
  int absorbed = 0;
  uint32_t off = 0;
  while (RecordValidAt(api, off)) {
    hxcfg_rec_header_t h = ReadHeader(api, off);
    uint32_t next = off + kHdr + h.alloc_length;
    if (h.type == HXCFG_TYPE_NULL) {
      while (RecordValidAt(api, next) && ReadHeader(api, next).type == HXCFG_TYPE_NULL) {
        next += kHdr + ReadHeader(api, next).alloc_length;
        ++absorbed;
      }
      h.alloc_length = RoundUp16(next - (off + kHdr));
      std::memset(api->buf + off + kHdr, 0, h.alloc_length);
      WriteHeader(api, off, h);
      // The inner loop stopped here because the record is not null, so it can be stepped over
      // without another look.
      if (RecordValidAt(api, next)) next += kHdr + ReadHeader(api, next).alloc_length;
    }
    off = next;
  }
  return absorbed;
}

// Cuts out null records and records of other types without an allocation, and returns the bytes
// gained, headers included.
int hxcfgRemoveEmptyRecords(hxcfg_api_t* api) {
  int removed = 0;
  uint32_t off = 0;
  while (RecordValidAt(api, off)) {
    const hxcfg_rec_header_t h = ReadHeader(api, off);
    if (h.type == HXCFG_TYPE_NULL || h.alloc_length == 0) {
      // The offset is not advanced after a cut, because the following record has slid into this
      // place.
      CutOut(api, off, kHdr + h.alloc_length);
      removed += static_cast<int>(kHdr + h.alloc_length);
    } else {
      off += kHdr + h.alloc_length;
    }
  }
  return removed;
}

// Trims spare room behind the data and returns the bytes gained. An allocation of 64 with 20 bytes
// of data shrinks to 32. A null record shrinks to its bare header, which hxcfgRemoveEmptyRecords
// can then take out.
int hxcfgCompressRecords(hxcfg_api_t* api) {
  int freed = 0;
  uint32_t off = 0;
  while (RecordValidAt(api, off)) {
    hxcfg_rec_header_t h = ReadHeader(api, off);
    const uint32_t needed = RoundUp16(h.data_length);
    if (h.alloc_length > needed) {
      const uint32_t diff = h.alloc_length - needed;
      // The cut begins behind the header and the kept data, so the header can be rewritten
      // afterwards at the same offset.
      CutOut(api, off + kHdr + needed, diff);
      h.alloc_length = needed;
      WriteHeader(api, off, h);
      freed += static_cast<int>(diff);
    }
    off += kHdr + h.alloc_length;
  }
  return freed;
}

// Stops at the first problem and puts its place in `position`; on success that is the end of the
// records. Nothing in the buffer is changed.
int hxcfgVerifyBuf(hxcfg_api_t* api, uint8_t** position) {
  Walk w(api);
  auto stop = [&](uint32_t off, int rc) {
    if (position) *position = api->buf + off;
    return rc;
  };
  while (w.Next()) {
    const hxcfg_rec_header_t& h = w.hdr;
    const uint8_t* data = api->buf + w.off + kHdr;
    if (h.type != HXCFG_TYPE_NULL && !(h.flags & HXCFG_REC_FLAG_NO_CHECKSUM) &&
        hxcfgCalcChksum(data, h.data_length) != h.crc)
      return stop(w.off, HXCFG_CHECKSUM_MISMATCH);
    // Find returns the first record with this type and ordinal, so another offset means that an
    // earlier one has the same number. The later one is reported, and ordinal 0 is exempt.
    if (RulesOf(api).uniqueOrdinals && h.ordinal != 0 &&
        Find(api, h.type, HXCFG_SEL_ORDINAL | h.ordinal) != w.off)
      return stop(w.off, HXCFG_DUPLICATE_ORDINAL);
    if (h.type == HXCFG_TYPE_WATERMARK) {
      if (h.data_length != kWatermarkLength) return stop(w.off, HXCFG_INVALID_WATERMARK);
      // Deciphering works in place, so it is done on a copy.
      uint8_t copy[kWatermarkLength];
      std::memcpy(copy, data, kWatermarkLength);
      if (h.flags & HXCFG_REC_FLAG_ENCRYPTED)
        hxcfgCrypt(api, copy, kWatermarkLength, HXCFG_TYPE_WATERMARK, -1, h.ordinal);
      if (std::memcmp(copy, kWatermark, kWatermarkLength) != 0)
        return stop(w.off, HXCFG_INVALID_WATERMARK);
    }
    // An enciphered stream cannot be parsed as it is stored, so its structure is not tested.
    if ((h.flags & HXCFG_REC_FLAG_PROPERTY_STREAM) && !(h.flags & HXCFG_REC_FLAG_ENCRYPTED) &&
        hxcfgCalcPropertyStreamLength(data, h.data_length) < 0)
      return stop(w.off, HXCFG_INVALID_PROPERTY_LENGTH);
  }
  const uint32_t end = w.end;
  // Records that fill the working length exactly need no terminator. Otherwise the whole rest has
  // to be erased, not just the first bytes behind the records.
  if (end < api->buflen) {
    if (w.invalid) return stop(end, HXCFG_INVALID_HEADER);
    for (uint32_t i = end; i < api->buflen; ++i)
      if (api->buf[i] != 0xFF) return stop(end, HXCFG_MISSING_TERMINATOR);
  }
  return stop(end, 0);
}

}  // extern "C"
