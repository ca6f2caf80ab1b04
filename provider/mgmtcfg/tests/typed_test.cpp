// Property streams, typed records and opaque-data accounting.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "provider/mgmtcfg/tests/store_fixture.h"

using hxcfgtest::Hex;
using hxcfgtest::Store;

namespace {

// A property is stored as an id byte, a length byte and the value, and the next one follows
// directly. An id of 0 ends the stream unless the data is full.
TEST(PropertyStream, ReadWriteAndLimits) {
  uint8_t s[16] = {};
  const uint32_t v = 0xAABBCCDD;
  EXPECT_EQ(hxcfgPutProperty(s, sizeof s, 1, &v, 4), 4);
  EXPECT_EQ(hxcfgPutProperty(s, sizeof s, 2, "ab", 2), 2);
  // Two properties take (2 + 4) + (2 + 2) = 10 bytes; the zeros behind them are not counted.
  EXPECT_EQ(hxcfgCalcPropertyStreamLength(s, sizeof s), 10);
  uint8_t out[8];
  EXPECT_EQ(hxcfgGetProperty(s, 10, 2, out, sizeof out), 2);
  // The result is the stored length, 2, but the room behind the value is cleared as well: out was
  // never initialized, and its third and fourth bytes must be 0.
  EXPECT_EQ(std::memcmp(out, "ab\0\0", 4), 0);
  EXPECT_EQ(hxcfgGetProperty(s, 10, 9, out, sizeof out), -2);
  // A longer value of a present property: cut out and appended with the new length.
  EXPECT_EQ(hxcfgPutProperty(s, sizeof s, 2, "abcd", 4), 4);
  // The 4-byte integer lies low byte first. The two properties now fill 12 of the 16 bytes, and
  // the tail stays zero.
  const uint8_t expect[] = {1, 4, 0xDD, 0xCC, 0xBB, 0xAA, 2, 4, 'a', 'b', 'c', 'd', 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(s, expect, sizeof s), 0);
  // ... and when it cannot fit, nothing changes.
  EXPECT_EQ(hxcfgPutProperty(s, sizeof s, 1, "123456789", 9), -3);
  EXPECT_EQ(std::memcmp(s, expect, sizeof s), 0);
  // A stream that fills its data has no terminator and still reads.
  uint8_t full[6] = {3, 4, 1, 2, 3, 4};
  EXPECT_EQ(hxcfgCalcPropertyStreamLength(full, 6), 6);
  EXPECT_EQ(hxcfgGetProperty(full, 6, 3, out, sizeof out), 4);
  const uint8_t past[] = {3, 9, 1};
  // The same overlong property has two codes: measuring the stream gives -17, reading from it
  // gives -16.
  EXPECT_EQ(hxcfgCalcPropertyStreamLength(past, 3), -17);
  EXPECT_EQ(hxcfgGetProperty(past, 3, 3, out, sizeof out), -16);
  std::vector<uint8_t> big(300, 0);
  const std::vector<uint8_t> value(256, 'v');
  // 255 is the largest length one byte can hold. The 256-byte value that follows gets -16 and not
  // -3, although only 43 bytes are left, so the length is judged before the room.
  EXPECT_EQ(hxcfgPutProperty(big.data(), 300, 7, value.data(), 255), 255);
  EXPECT_EQ(hxcfgPutProperty(big.data(), 300, 8, value.data(), 256), -16);
}

TEST(TypedRecords, AbsentRecordsReadAsDefaults) {
  Store s;
  hxcfg_mgmt_rec_t m;
  // The return code says that the record is absent, yet the structure is filled with defaults.
  // Callers may use it after -2.
  EXPECT_EQ(hxcfgGetMgmtRecord(&s.api, &m, sizeof m, nullptr), -2);
  EXPECT_EQ(m.flags, 0xFF0200A3u);
  EXPECT_EQ(m.rmcp_port, 623);
  EXPECT_EQ(m.https_port, 664);
  EXPECT_EQ(m.http_session_timeout, 30);
  EXPECT_EQ(m.log_flush_interval, 5);
  EXPECT_STREQ(m.http_realm, "Talvenor Management Service");
  EXPECT_STREQ(m.cim_org_id, "QARN");
  hxcfg_account_rec_t a;
  // The ordinal in the selector picks which defaults are filled in, and it is also copied to the
  // ordinal field even though no record exists.
  EXPECT_EQ(hxcfgGetAccountRecord(&s.api, &a, sizeof a, HXCFG_SEL_ORDINAL + 1, nullptr), -2);
  EXPECT_STREQ(a.user_id, "Administrator");
  EXPECT_EQ(a.roles, 1u);
  EXPECT_EQ(a.flags, 3u);
  EXPECT_EQ(a.ordinal, 1);
  EXPECT_EQ(a.password[0], 0);
  hxcfg_role_rec_t r;
  hxcfgGetRoleRecord(&s.api, &r, sizeof r, 3, nullptr);
  EXPECT_STREQ(r.element_name, "Auditor Role");
  // The whole array is compared, so a privilege byte set by mistake anywhere else fails too.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(r.privileges[i], i == 21 ? 0x11 : 0) << i;
  // An ordinal without a named role gets names made from its number.
  hxcfgGetRoleRecord(&s.api, &r, sizeof r, HXCFG_SEL_ORDINAL + 9, nullptr);
  EXPECT_STREQ(r.element_name, "Role 9");
  EXPECT_STREQ(r.common_name, "QARN:Role9");
  hxcfg_smbus_rec_t b;
  hxcfgGetSMBusRecord(&s.api, &b, sizeof b, HXCFG_SEL_ORDINAL + 1, nullptr);
  EXPECT_EQ(b.flags, 0xFF000183u);
}

// The stream each typed record's defaults are written as, byte for byte.
TEST(TypedRecords, DefaultStreamsAreGolden) {
  // All the records go into this one store, one per type, so the size must hold them together and
  // a later write must not disturb an earlier one.
  Store s(16384);
  std::ostringstream got;
  struct Kind {
    const char* name;
    uint8_t type;
    int (*put)(hxcfg_api_t*);
  } kinds[] = {
      {"mgmt", 48, [](hxcfg_api_t* a) { return hxcfgPutMgmtRecord(a, nullptr, 0, 0, 0); }},
      {"ipv4", 49, [](hxcfg_api_t* a) { return hxcfgPutIPv4Record(a, nullptr, 0, 0, 0); }},
      {"ipv6", 50, [](hxcfg_api_t* a) { return hxcfgPutIPv6Record(a, nullptr, 0, 0, 0); }},
      {"pet", 51, [](hxcfg_api_t* a) { return hxcfgPutPETRecord(a, nullptr, 0, 0, 0); }},
      {"rsp", 52, [](hxcfg_api_t* a) { return hxcfgPutRSPRecord(a, nullptr, 0, 0, 0); }},
      {"conredir", 53, [](hxcfg_api_t* a) { return hxcfgPutConRedirRecord(a, nullptr, 0, 0, 0); }},
      {"usbredir", 54, [](hxcfg_api_t* a) { return hxcfgPutUSBRedirRecord(a, nullptr, 0, 0, 0); }},
      {"smbus", 56, [](hxcfg_api_t* a) { return hxcfgPutSMBusRecord(a, nullptr, 0, 0, 0, 0); }},
      {"account", 64, [](hxcfg_api_t* a) { return hxcfgPutAccountRecord(a, nullptr, 0, HXCFG_SEL_ORDINAL + 2, 0, 0); }},
      {"role", 65, [](hxcfg_api_t* a) { return hxcfgPutRoleRecord(a, nullptr, 0, HXCFG_SEL_ORDINAL + 2, 0, 0); }},
      {"wsevent", 72, [](hxcfg_api_t* a) { return hxcfgPutWSEventSubscriptionRecord(a, nullptr, 0, 0, 0, 0); }},
      {"ad", 88, [](hxcfg_api_t* a) { return hxcfgPutActiveDirectoryRecord(a, nullptr, 0, 0, 0); }},
      {"osinfo", 112, [](hxcfg_api_t* a) { return hxcfgPutOsInfoRecord(a, nullptr, 0, 0, 0); }},
      {"swinfo", 113, [](hxcfg_api_t* a) { return hxcfgPutSoftwareInfoRecord(a, nullptr, 0, 0, 0); }},
      {"omdata", 128, [](hxcfg_api_t* a) { return hxcfgPutOMDataRecord(a, nullptr, 0, 0, 0, 0); }},
      {"8021x", 144, [](hxcfg_api_t* a) { return hxcfgPut8021xRecord(a, nullptr, 0, 0, 0); }},
      {"smbiosmeta", 16, [](hxcfg_api_t* a) { return hxcfgPutSMBIOSMetaRecord(a, nullptr, 0, 0, 0); }},
      {"biosmeta", 20, [](hxcfg_api_t* a) { return hxcfgPutBIOSMetaRecord(a, nullptr, 0, 0, 0); }},
  };
  // A null record pointer with size 0 makes each writer store its defaults. Flags of 0 leave the
  // data plain, so the bytes read through hxcfgGetRecord are the stream itself and can be compared
  // as text.
  for (const Kind& k : kinds) {
    ASSERT_EQ(k.put(&s.api), 0) << k.name;
    uint8_t* data = nullptr;
    const int n = hxcfgGetRecord(&s.api, k.type, -1, nullptr, nullptr, &data);
    ASSERT_GT(n, 0) << k.name;
    got << k.name << ' ' << Hex(data, static_cast<size_t>(n)) << '\n';
  }
  // The expected text is read before the file may be rewritten, so a run with HXCFG_WRITE_GOLDEN
  // set still compares with the old text. A changed stream passes from the next run on.
  std::ifstream in(std::string(QVU_SOURCE_DIR) + "/provider/mgmtcfg/tests/testdata/default_streams.txt");
  std::stringstream expect;
  expect << in.rdbuf();
  if (std::getenv("HXCFG_WRITE_GOLDEN")) std::ofstream(std::string(QVU_SOURCE_DIR) + "/provider/mgmtcfg/tests/testdata/default_streams.txt") << got.str();
  EXPECT_EQ(got.str(), expect.str());
}

TEST(TypedRecords, WritesKeepUnknownPropertiesAndZeroExtendShortOnes) {
  Store s;
  // http_port stored as one byte, an unknown property 99, http_realm stored with 20 bytes.
  uint8_t stream[64] = {};
  const uint8_t port = 80;
  // The field is wider than the one byte stored, and reading must clear the rest. If the high byte
  // of a value such as 623 (0x026F) were left in place, 80 would read as 592 (0x0250).
  hxcfgPutProperty(stream, sizeof stream, 4, &port, 1);
  hxcfgPutProperty(stream, sizeof stream, 99, "keep", 4);
  // All 20 bytes are stored, padding zeros included, so the stored length is larger than the text
  // and the string ends inside the value.
  const char realm[20] = "short realm";
  hxcfgPutProperty(stream, sizeof stream, 6, realm, sizeof realm);
  // 3 bytes for the port, 6 for property 99 and 22 for the realm make 31. The zeros in the rest of
  // the array end the stream.
  const int len = hxcfgCalcPropertyStreamLength(stream, sizeof stream);
  ASSERT_EQ(hxcfgPutRawRecord(&s.api, 48, -1, HXCFG_REC_FLAG_PROPERTY_STREAM, stream, static_cast<uint32_t>(len), 0), 0);
  hxcfg_mgmt_rec_t m;
  ASSERT_EQ(hxcfgGetMgmtRecord(&s.api, &m, sizeof m, nullptr), 0);
  EXPECT_EQ(m.http_port, 80);
  EXPECT_STREQ(m.http_realm, "short realm");
  // At 43 characters the text does not fit the 20 stored bytes, so the property must be cut out
  // and appended, and the record must grow with it.
  std::strcpy(m.http_realm, "A realm longer than the twenty bytes stored");
  ASSERT_EQ(hxcfgPutMgmtRecord(&s.api, &m, sizeof m, -1, 0), 0);
  hxcfg_mgmt_rec_t back;
  ASSERT_EQ(hxcfgGetMgmtRecord(&s.api, &back, sizeof back, nullptr), 0);
  EXPECT_STREQ(back.http_realm, m.http_realm);
  uint8_t* data = nullptr;
  const int n = hxcfgGetRecord(&s.api, 48, -1, nullptr, nullptr, &data);
  uint8_t keep[8];
  // The structure has no field for property 99, so only the stream can show that the typed write
  // merged into the old data and did not replace it.
  EXPECT_EQ(hxcfgGetProperty(data, static_cast<uint32_t>(n), 99, keep, sizeof keep), 4);
  EXPECT_EQ(s.Verify(), 0);
}

// Writing an account can create a record only when the selector names an ordinal. A position, or
// the next-ordinal form, has to match a record that exists, and ordinals outside the permitted
// range get a code of their own.
TEST(TypedRecords, AccountSelectorRules) {
  Store s;
  hxcfg_account_rec_t a{};
  struct Case {
    int selector;
    int expect;
  } cases[] = {{HXCFG_SEL_ORDINAL + 33, -14}, {HXCFG_SEL_ORDINAL + 0, -14}, {32, -12}, {-1, -12},
               {HXCFG_SEL_NEXT + 1, -12}, {HXCFG_SEL_ORDINAL + 5, 0}};
  // The order of the cases matters. The one that succeeds comes last, so the position selectors
  // before it meet a store without accounts.
  for (const Case& c : cases)
    EXPECT_EQ(hxcfgPutAccountRecord(&s.api, nullptr, 0, c.selector, 0, 0), c.expect) << std::hex << c.selector;
  hxcfg_rec_header_t h;
  ASSERT_EQ(hxcfgGetAccountRecord(&s.api, &a, sizeof a, HXCFG_SEL_ORDINAL + 5, &h), 0);
  EXPECT_EQ(h.ordinal, 5);
  EXPECT_EQ(a.ordinal, 5);
  // Sixteen characters without the final zero; after enciphering and reading back, the text must
  // still end in the right place.
  std::strcpy(a.user_id, "sixteen-chars-xy");
  ASSERT_EQ(hxcfgPutAccountRecord(&s.api, &a, sizeof a, HXCFG_SEL_ORDINAL + 5, HXCFG_REC_FLAG_ENCRYPTED, 0), 0);
  hxcfg_account_rec_t back;
  ASSERT_EQ(hxcfgGetAccountRecord(&s.api, &back, sizeof back, HXCFG_SEL_ORDINAL + 5, nullptr), 0);
  EXPECT_STREQ(back.user_id, "sixteen-chars-xy");
  hxcfg_ad_rec_t ad{};
  // The structure starts zeroed, so the byte after the 253 letters ends the string. The value
  // comes close to the 255 bytes that a property can hold.
  std::memset(ad.password, 'p', 253);
  ASSERT_EQ(hxcfgPutActiveDirectoryRecord(&s.api, &ad, sizeof ad, HXCFG_REC_FLAG_ENCRYPTED, 0), 0);
  hxcfg_ad_rec_t adBack;
  ASSERT_EQ(hxcfgGetActiveDirectoryRecord(&s.api, &adBack, sizeof adBack, nullptr), 0);
  EXPECT_EQ(std::strlen(adBack.password), 253u);
  EXPECT_EQ(s.Verify(), 0);
}

// Descriptors at the given [offset, offset + size) blocks in a storage of `storage` bytes.
void Blocks(Store& s, uint32_t storage, std::initializer_list<std::pair<uint32_t, uint32_t>> blocks, int unused = 2) {
  // The size set here is what the free-space functions measure against, so no storage record has
  // to be written into the buffer.
  hxcfgSetOfflineOMDataStorageSize(&s.api, storage);
  int n = 0;
  for (auto [offset, size] : blocks) {
    // The list order gives the ordinals, from 1 up, and the blocks are stored as given: nothing
    // here checks that they are apart or inside the storage.
    hxcfg_omdata_rec_t d{};
    d.flags = 1;
    d.owner = 1;
    d.offset = offset;
    d.max_size = size;
    ASSERT_EQ(hxcfgPutOMDataRecord(&s.api, &d, sizeof d, HXCFG_SEL_ORDINAL + ++n, 0, 0), 0);
  }
  // Descriptors written from defaults describe no block. They are the free entries that
  // hxcfgCreateOMDataInstance needs to place one.
  for (int i = 0; i < unused; ++i) ASSERT_EQ(hxcfgPutOMDataRecord(&s.api, nullptr, 0, HXCFG_SEL_ORDINAL + ++n, 0, 0), 0);
}

TEST(OpaqueData, FreeRuns) {
  // smallestOf is the size asked for, and smallest is the shortest free run that can hold it. With
  // [0, 100) and [300, 400) taken out of 1024, the free runs are 200 bytes at 100 and 624 at 400.
  // Asking for 150 gives the first, asking for 300 the second. In the last case an empty block
  // takes nothing, and of two runs of 500 bytes the one at the lower offset is reported.
  struct Case {
    const char* name;
    std::initializer_list<std::pair<uint32_t, uint32_t>> blocks;
    uint32_t smallestOf;
    int available, largest, largestAt, smallest, smallestAt;
  } cases[] = {
      {"no blocks", {}, 100, 1024, 1024, 0, 1024, 0},
      {"two blocks, 150", {{0, 100}, {300, 100}}, 150, 824, 624, 400, 200, 100},
      {"two blocks, 300", {{0, 100}, {300, 100}}, 300, 824, 624, 400, 624, 400},
      {"adjacent chain", {{0, 100}, {100, 150}}, 1, 774, 774, 250, 774, 250},
      {"empty block", {{0, 0}, {500, 24}}, 1, 1000, 500, 0, 500, 0},
  };
  for (const Case& c : cases) {
    Store s;
    Blocks(s, 1024, c.blocks);
    // No case expects 99, so a first call that leaves the offset unset is noticed.
    uint32_t at = 99;
    EXPECT_EQ(hxcfgGetOMDataTotalAvailableStorage(&s.api), c.available) << c.name;
    EXPECT_EQ(hxcfgGetOMDataLargestAvailableStorage(&s.api, &at), c.largest) << c.name;
    EXPECT_EQ(at, static_cast<uint32_t>(c.largestAt)) << c.name;
    EXPECT_EQ(hxcfgGetOMDataSmallestAvailableStorage(&s.api, &at, c.smallestOf), c.smallest) << c.name;
    EXPECT_EQ(at, static_cast<uint32_t>(c.smallestAt)) << c.name;
  }
}

TEST(OpaqueData, StorageSizeAndCreation) {
  Store s;
  EXPECT_EQ(hxcfgGetOMDataTotalStorage(&s.api), -2);
  // The storage record is given a length and no data: its length is the storage size.
  ASSERT_EQ(hxcfgPutRawRecord(&s.api, HXCFG_TYPE_OMDATA_STORAGE, -1, 0, nullptr, 1024, 0), 0);
  EXPECT_EQ(hxcfgGetOMDataTotalStorage(&s.api), 1024);
  // A size set this way takes precedence over the storage record still in the buffer.
  hxcfgSetOfflineOMDataStorageSize(&s.api, 2048);
  EXPECT_EQ(hxcfgGetOMDataTotalStorage(&s.api), 2048);
  // One block and one free descriptor remain, with 1948 bytes free from offset 100.
  Blocks(s, 2048, {{0, 100}}, 1);
  EXPECT_EQ(hxcfgCreateOMDataInstance(&s.api, 10, 0, "f", "n"), -11);
  EXPECT_EQ(hxcfgCreateOMDataInstance(&s.api, 4096, 1, "f", "n"), -3);
  // The result is the position of the descriptor used, counted from 0, so it serves directly as
  // the selector in the read below. The block goes right behind the first one, at 100.
  ASSERT_EQ(hxcfgCreateOMDataInstance(&s.api, 64, 40, "application/x-test", "blob"), 1);
  hxcfg_omdata_rec_t d;
  ASSERT_EQ(hxcfgGetOMDataRecord(&s.api, &d, sizeof d, 1, nullptr), 0);
  EXPECT_EQ(d.offset, 100u);
  // The third argument, 40, ends up as bit 7 of the two ad masks, 40 - 33 = 7, and leaves the
  // plain access masks at zero.
  EXPECT_EQ(d.ad_read_access, 1u << 7);
  EXPECT_EQ(d.ad_write_access, 1u << 7);
  EXPECT_EQ(d.read_access | d.write_access, 0u);
  EXPECT_STREQ(d.data_format, "application/x-test");
  EXPECT_STREQ(d.element_name, "blob");
  // Every descriptor in use: no block, although storage is free.
  EXPECT_EQ(hxcfgCreateOMDataInstance(&s.api, 64, 1, "f", "n"), -7);
}

TEST(PlatformRecords, SmbiosAsfAndWebFiles) {
  Store s(16384);
  uint8_t eps[31] = {'_', 'S', 'M', '_'};
  // Bytes 6 and 7 hold the version, byte 22 the low byte of the table length and byte 28 that of
  // the structure count. The length must agree with the ten bytes of table.
  eps[6] = 2;
  eps[7] = 7;
  eps[22] = 10;
  eps[28] = 1;
  const uint8_t table[10] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0};
  ASSERT_EQ(hxcfgWriteSMBIOS(&s.api, eps, table), 0);
  // The write reserves far more than the ten bytes of the table, so the record can take a longer
  // one without moving.
  EXPECT_EQ(s.Header(17, -1).alloc_length, 5008u);
  uint8_t* data = nullptr;
  EXPECT_EQ(hxcfgGetSMBIOSRecords(&s.api, nullptr, nullptr, 0, &data), 10);
  // Only the table is replaced, with 8 bytes, while the entry point data still describes 10.
  // Reading the set together detects the mismatch.
  ASSERT_EQ(hxcfgPutSMBIOSStructsRecord(&s.api, -1, table, 8, 0), 0);
  EXPECT_EQ(hxcfgGetSMBIOSRecords(&s.api, nullptr, nullptr, 0, &data), -4);
  uint8_t t34[36] = {7};
  ASSERT_EQ(hxcfgPutASFRecord(&s.api, 33, 0, 0, std::vector<uint8_t>(100, 1).data(), 100, 0), 0);
  // The call writes the tables as a set: one passed as null is removed if present, so type 33,
  // stored just before, must be gone. A call with no table at all is refused.
  ASSERT_EQ(hxcfgPutASFRecords(&s.api, 0, nullptr, nullptr, t34, nullptr, nullptr, 0), 0);
  EXPECT_EQ(hxcfgGetRecordHeader(&s.api, 33, -1, nullptr), nullptr);
  uint8_t small[50];
  EXPECT_EQ(hxcfgGetASFRecord(&s.api, 2, 0, small, sizeof small, nullptr), 36);
  EXPECT_EQ(hxcfgPutASFRecords(&s.api, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0), -1);
  hxcfg_webfile_rec_t w{};
  hxcfgGetWebFileRecordDefaults(&w, sizeof w);
  std::strcpy(w.file_name, "index.html");
  ASSERT_EQ(hxcfgCreateWebFileRecord(&s.api, &w, sizeof w), 0);
  // The same name may be stored twice. Each creation adds a record with the next free ordinal, so
  // position 1 holds ordinal 2.
  ASSERT_EQ(hxcfgCreateWebFileRecord(&s.api, &w, sizeof w), 0);
  EXPECT_EQ(s.Header(96, 1).ordinal, 2);
  hxcfg_webfile_rec_t back;
  ASSERT_EQ(hxcfgGetWebFileRecord(&s.api, &back, sizeof back, 0, nullptr), 0);
  EXPECT_STREQ(back.content_type, "application/octet-string");
  EXPECT_STREQ(back.file_name, "index.html");
  uint8_t* stream = nullptr;
  const int n = hxcfgGetRecord(&s.api, 96, 0, nullptr, nullptr, &stream);
  // The new record leaves properties 1 and 3 out of its stream altogether; they are not stored
  // with empty values.
  EXPECT_EQ(hxcfgGetProperty(stream, static_cast<uint32_t>(n), 1, small, 4), -2);
  EXPECT_EQ(hxcfgGetProperty(stream, static_cast<uint32_t>(n), 3, small, 4), -2);
  EXPECT_EQ(s.Verify(), 0);
}

}  // namespace
