// Record store: walk, lookup, placement, deletion, compaction and verification.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "provider/mgmtcfg/tests/store_fixture.h"

using hxcfgtest::Store;

namespace {

// Byte i is seed + 7 * i modulo 256, so Bytes(3, 250) gives 250, 1, 8. Two seeds differ at every
// position, which lets a comparison tell old data from new.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// The last argument of hxcfgPutRawRecord, the reserve, stays 0 here, so the allocation is just the
// data length rounded up to a multiple of 16.
int Put(Store& s, uint8_t type, int selector, const std::vector<uint8_t>& data, int flags = 0) {
  return hxcfgPutRawRecord(&s.api, type, selector, flags, data.data(), static_cast<uint32_t>(data.size()), 0);
}

// A failed lookup comes back as an empty vector, so an absent record and one without data look
// alike to the caller. The 4096 bytes of room exceed the longest data these tests store, 300
// bytes.
std::vector<uint8_t> Read(Store& s, uint8_t type, int selector) {
  std::vector<uint8_t> out(4096);
  const int n = hxcfgGetRecordData(&s.api, type, selector, out.data(), static_cast<uint32_t>(out.size()),
                                   nullptr, nullptr);
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

TEST(Store, EmptyBufferHasNoRecordsAndVerifies) {
  Store s(1024);
  EXPECT_EQ(hxcfgGetLength(&s.api), 0);
  // No room is set aside for a header: an empty store reports its whole size as unused.
  EXPECT_EQ(hxcfgGetUnusedLength(&s.api), 1024);
  EXPECT_EQ(s.Verify(), 0);
  // Ordinals start at 1; 0 is never handed out, which lets the selector test use 0 for "not
  // found".
  EXPECT_EQ(hxcfgGetNextAvailableOrdinal(&s.api, 64), 1);
  EXPECT_EQ(hxcfgInit(nullptr, nullptr, 0), -1);
  EXPECT_STREQ(hxcfgResultDesc(-18), "Invalid Watermark");
  EXPECT_STREQ(hxcfgResultDesc(-22), "Unknown");
}

// Each case damages a fresh store that holds a 20-byte record of type 200 and then the watermark,
// and expects the one result code that names the damage.
TEST(Store, VerificationFaults) {
  struct Case {
    const char* name;
    void (*spoil)(Store&);
    int expect;
  } cases[] = {
      {"byte after the last record", [](Store& s) { s.bytes[hxcfgGetLength(&s.api) + 5] = 0; }, -10},
      {"allocation not a multiple of 16",
       [](Store& s) {
         // With a null last argument the call still returns a pointer into the buffer, so the
         // header is changed in place. The true allocation is 32 for 20 bytes of data.
         hxcfg_rec_header_t* h = hxcfgGetRecordHeader(&s.api, 200, -1, nullptr);
         h->alloc_length = 24;
       },
       -9},
      {"data changed under its checksum", [](Store& s) { s.bytes[16 + 2] ^= 1; }, -4},
      {"watermark of 15 bytes",
       [](Store& s) { hxcfgPutRawRecord(&s.api, 4, -1, 0, "QARN Mgmt Confi", 15, 0); }, -18},
      {"watermark of 17 bytes",
       [](Store& s) { hxcfgPutRawRecord(&s.api, 4, -1, 0, "QARN Mgmt Config!", 17, 0); }, -18},
      {"other watermark text",
       [](Store& s) { hxcfgPutRawRecord(&s.api, 4, -1, 0, "QARN Mgmt Confix", 16, 0); }, -18},
      {"property stream past its data",
       [](Store& s) {
         // Property 1 claims 9 bytes while only 2 follow its id and length in the 4-byte record.
         const uint8_t stream[] = {1, 9, 0, 0};
         hxcfgPutRawRecord(&s.api, 201, -1, HXCFG_REC_FLAG_PROPERTY_STREAM | HXCFG_REC_FLAG_NO_CHECKSUM,
                           stream, 4, 0);
         // Written through the raw path the stream is measured, so shorten the header by hand.
         hxcfgGetRecordHeader(&s.api, 201, -1, nullptr)->data_length = 4;
       },
       -16},
  };
  for (const Case& c : cases) {
    Store s(1024);
    ASSERT_EQ(Put(s, 200, -1, Bytes(20, 1)), 0);
    ASSERT_EQ(hxcfgCreateWatermarkRecord(&s.api, 0), 0);
    // The store must verify before it is spoiled; otherwise the code expected below could come
    // from the setup.
    ASSERT_EQ(s.Verify(), 0) << c.name;
    c.spoil(s);
    EXPECT_EQ(s.Verify(), c.expect) << c.name;
  }
}

TEST(Store, EncipheredWatermarkVerifiesOnlyWithItsKeys) {
  Store s(1024);
  ASSERT_EQ(hxcfgCreateWatermarkRecord(&s.api, HXCFG_REC_FLAG_ENCRYPTED), 0);
  // The watermark is the only record, so its data starts at offset 16, right after the 16-byte
  // header.
  EXPECT_NE(std::memcmp(s.bytes.data() + 16, "QARN Mgmt Config", 16), 0);
  EXPECT_EQ(s.Verify(), 0);
  // The stored bytes stay as they are; deciphered with other key words they no longer give the
  // watermark text, and that is reported as an invalid watermark.
  hxcfgSetCryptKeys(&s.api, 1, 2);
  EXPECT_EQ(s.Verify(), -18);
}

// The record of type 51 directly behind type 50 blocks growth in place: 20 bytes were allocated as
// 32, and 100 bytes need 112. The move has to keep ordinal 1, since callers find records by it.
TEST(Store, RecordThatCannotGrowMovesWithItsOrdinal) {
  Store s(2048);
  ASSERT_EQ(Put(s, 50, -1, Bytes(20, 1)), 0);
  ASSERT_EQ(Put(s, 51, -1, Bytes(40, 2)), 0);
  ASSERT_EQ(Put(s, 50, HXCFG_SEL_ORDINAL + 1, Bytes(100, 3)), 0);
  // The old place is a null record of the old size; the record now lives at the end.
  hxcfg_rec_header_t first;
  std::memcpy(&first, s.bytes.data(), sizeof first);
  EXPECT_EQ(first.type, 0);
  // The null record keeps the old allocation, because the walk to the next record steps over it by
  // that length.
  EXPECT_EQ(first.alloc_length, 32u);
  const hxcfg_rec_header_t moved = s.Header(50, -1);
  EXPECT_EQ(moved.ordinal, 1);
  EXPECT_EQ(Read(s, 50, -1), Bytes(100, 3));
  // A record of the null record's size reuses it.
  ASSERT_EQ(Put(s, 52, -1, Bytes(30, 4)), 0);
  // 30 bytes round up to 32, the exact size of the hole, so type 52 appears at offset 0.
  std::memcpy(&first, s.bytes.data(), sizeof first);
  EXPECT_EQ(first.type, 52);
  EXPECT_EQ(s.Verify(), 0);
}

TEST(Store, LastRecordGrowsInPlaceAndEndPlacementNeedsRoomBeforeTheCapacity) {
  Store s(256);
  ASSERT_EQ(Put(s, 60, -1, Bytes(16, 1)), 0);
  ASSERT_EQ(Put(s, 60, -1, Bytes(200, 2)), 0);
  // Nothing follows the record, so growing from 16 to 208 allocated bytes leaves its header at the
  // start of the buffer.
  EXPECT_EQ(hxcfgGetRecordHeader(&s.api, 60, -1, nullptr), reinterpret_cast<hxcfg_rec_header_t*>(s.bytes.data()));
  EXPECT_EQ(s.Verify(), 0);
  // 16 + 208 used; a record ending exactly at 256 (header 16 + 16 data) is refused, unchanged.
  const std::vector<uint8_t> before = s.bytes;
  EXPECT_EQ(Put(s, 61, -1, Bytes(16, 3)), -3);
  EXPECT_EQ(s.bytes, before);
}

TEST(Store, FailedMoveLeavesTheBufferByteIdentical) {
  Store s(256);
  ASSERT_EQ(Put(s, 70, -1, Bytes(40, 1)), 0);
  ASSERT_EQ(Put(s, 71, -1, Bytes(40, 2)), 0);
  const std::vector<uint8_t> before = s.bytes;
  // Each record takes 16 + 48 bytes, 128 in all. 180 bytes need 16 + 192 more at the end, which
  // makes 336 in a store of 256. Room has to be checked before the old record is made null, or the
  // refusal would lose it.
  EXPECT_EQ(Put(s, 70, -1, Bytes(180, 3)), -3);
  EXPECT_EQ(s.bytes, before);
}

TEST(Store, SelectorsAndOrdinals) {
  Store s(2048);
  // The ordinals are written in falling order so that position in the buffer and ordinal order
  // disagree; a lookup that confuses the two then fails.
  for (int ordinal : {5, 3, 1}) ASSERT_EQ(Put(s, 80, HXCFG_SEL_ORDINAL + ordinal, Bytes(4, 0)), 0);
  // The lowest free number is returned, 2, and not the highest in use plus one, 6.
  EXPECT_EQ(hxcfgGetNextAvailableOrdinal(&s.api, 80), 2);
  // A plain selector counts positions from 0, so 2 finds ordinal 1, the third record written, and
  // -1 takes the first. HXCFG_SEL_ORDINAL asks for an exact ordinal. HXCFG_SEL_NEXT asks for the
  // lowest ordinal above the given one, wherever it lies. With both set, the exact match wins: 3
  // finds 3 and not 5.
  struct Case {
    int selector;
    int ordinal;  // 0: not found
  } cases[] = {{-1, 5}, {0, 5}, {2, 1}, {3, 0}, {HXCFG_SEL_ORDINAL + 3, 3}, {HXCFG_SEL_ORDINAL + 4, 0},
               {HXCFG_SEL_NEXT + 0, 1}, {HXCFG_SEL_NEXT + 1, 3}, {HXCFG_SEL_NEXT + 3, 5},
               {HXCFG_SEL_NEXT + 5, 0}, {HXCFG_SEL_ORDINAL + HXCFG_SEL_NEXT + 3, 3}};
  for (const Case& c : cases) {
    hxcfg_rec_header_t h{};
    hxcfg_rec_header_t* p = hxcfgGetRecordHeader(&s.api, 80, c.selector, &h);
    EXPECT_EQ(p ? h.ordinal : 0, c.ordinal) << std::hex << c.selector;
  }
  // Over ordinals 5 and 3, the next above 0 is 3.
  ASSERT_EQ(hxcfgDeleteRecord(&s.api, 80, HXCFG_SEL_ORDINAL + 1), 0);
  hxcfg_rec_header_t h{};
  ASSERT_NE(hxcfgGetRecordHeader(&s.api, 80, HXCFG_SEL_NEXT + 0, &h), nullptr);
  EXPECT_EQ(h.ordinal, 3);
}

TEST(Store, EncipheredRecordsAreReadThroughACopy) {
  Store s;
  const std::vector<uint8_t> secret = Bytes(40, 9);
  ASSERT_EQ(Put(s, 52, -1, secret, HXCFG_REC_FLAG_ENCRYPTED), 0);
  uint8_t* inBuffer = nullptr;
  hxcfg_rec_header_t h;
  ASSERT_EQ(hxcfgGetRecord(&s.api, 52, -1, &h, nullptr, &inBuffer), 40);
  // hxcfgGetRecord points at the stored bytes, which are still enciphered; plain text comes only
  // from hxcfgGetRecordData.
  EXPECT_NE(std::vector<uint8_t>(inBuffer, inBuffer + 40), secret);
  uint8_t copy[64];
  uint8_t* data = nullptr;
  ASSERT_EQ(hxcfgGetRecordData(&s.api, 52, -1, copy, sizeof copy, &data, nullptr), 40);
  // The returned pointer is the caller's own buffer, so deciphering leaves the stored bytes and
  // their checksum alone.
  EXPECT_EQ(data, copy);
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 40), secret);
  EXPECT_EQ(s.Verify(), 0);
}

TEST(Store, EncipheringWithoutKeyWordsIsRefusedAndChangesNothing) {
  Store s(1024, false);
  // A plain record needs no key words. It is here so that hxcfgEncryptRecord below has a record to
  // refuse.
  ASSERT_EQ(Put(s, 90, -1, Bytes(20, 1)), 0);
  const std::vector<uint8_t> before = s.bytes;
  EXPECT_EQ(Put(s, 52, -1, Bytes(20, 2), HXCFG_REC_FLAG_ENCRYPTED), -6);
  EXPECT_EQ(hxcfgEncryptRecord(&s.api, 90, -1), -6);
  EXPECT_EQ(hxcfgCreateWatermarkRecord(&s.api, HXCFG_REC_FLAG_ENCRYPTED), -6);
  EXPECT_EQ(s.bytes, before);
  // Key words that were read as 0 and 0 are key words.
  hxcfgSetCryptKeys(&s.api, 0, 0);
  EXPECT_EQ(hxcfgCreateWatermarkRecord(&s.api, HXCFG_REC_FLAG_ENCRYPTED), 0);
  EXPECT_EQ(s.Verify(), 0);
}

// Random sequences of changes against a model of what each (type, ordinal) holds.
TEST(Store, RandomChangesKeepRecordsOrdinalsAndVerification) {
  // The fixed seed makes a failing round and step come up again on the next run.
  std::mt19937 rng(27);
  for (int round = 0; round < 20; ++round) {
    Store s(8192);
    std::map<std::pair<int, int>, std::vector<uint8_t>> model;
    for (int step = 0; step < 150; ++step) {
      const int type = 100 + static_cast<int>(rng() % 4);
      const int ordinal = 1 + static_cast<int>(rng() % 6);
      const auto key = std::make_pair(type, ordinal);
      // Half of the steps write, and deleting, removing, merging and compressing get one in eight
      // each. Compressing is followed by the removal of empty records about half of the time.
      switch (rng() % 8) {
        case 0: case 1: case 2: case 3: {
          const auto data = Bytes(1 + rng() % 300, static_cast<uint8_t>(rng()));
          const int flags = rng() % 3 == 0 ? HXCFG_REC_FLAG_ENCRYPTED : 0;
          const bool existed = model.count(key);
          // The drawn flags count only for a new record; an existing one is rewritten with -1 in
          // their place.
          const int rc = Put(s, static_cast<uint8_t>(type), HXCFG_SEL_ORDINAL + ordinal, data, existed ? -1 : flags);
          // The model changes only on success, so the final comparison also proves that a refused
          // write left the old data intact. No other failure than -3 is accepted. At most 24
          // records of 16 + 304 bytes, 7680 in all, can be live in the 8192.
          if (rc == 0) model[key] = data;
          else ASSERT_EQ(rc, -3);
          break;
        }
        case 4:
          // model.erase returns 1 or 0, so this one expression both updates the model and tells
          // whether the store should have found the record.
          EXPECT_EQ(hxcfgDeleteRecord(&s.api, static_cast<uint8_t>(type), HXCFG_SEL_ORDINAL + ordinal),
                    model.erase(key) ? 0 : -2);
          break;
        case 5:
          EXPECT_EQ(hxcfgRemoveRecord(&s.api, static_cast<uint8_t>(type), HXCFG_SEL_ORDINAL + ordinal),
                    model.erase(key) ? 0 : -2);
          break;
        case 6:
          hxcfgMergeNullRecords(&s.api);
          break;
        default:
          hxcfgCompressRecords(&s.api);
          if (rng() % 2) hxcfgRemoveEmptyRecords(&s.api);
          break;
      }
      // Checking after each step pins a broken store on the change that broke it.
      ASSERT_EQ(s.Verify(), 0) << "round " << round << " step " << step;
    }
    for (const auto& [k, data] : model) {
      hxcfg_rec_header_t h{};
      ASSERT_NE(hxcfgGetRecordHeader(&s.api, static_cast<uint8_t>(k.first), HXCFG_SEL_ORDINAL + k.second, &h), nullptr);
      EXPECT_EQ(h.ordinal, k.second);
      EXPECT_EQ(Read(s, static_cast<uint8_t>(k.first), HXCFG_SEL_ORDINAL + k.second), data);
    }
    // Type 255 counts the records of all types and type 0 the null ones, so the difference is the
    // live records. A leftover copy that no lookup reaches would show up here.
    EXPECT_EQ(hxcfgEnumRecords(&s.api, 255, nullptr) - hxcfgEnumRecords(&s.api, 0, nullptr),
              static_cast<int>(model.size()));
  }
}

}  // namespace
