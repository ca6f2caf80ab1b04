// The firmware engine's build of the record library: its own records and rules over the shared
// store, and stores that pass between the two builds.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "provider/mgmtcfg/hxcfg_default_store.h"
#include "provider/mgmtcfg/hxcfg_kv1.h"
#include "provider/mgmtcfg/tests/store_fixture.h"

using hxcfgtest::Hex;

namespace {

namespace k = hxcfg_kv1;

constexpr uint32_t kKey1 = 0x5A17C3E9, kKey2 = 0x0B6D2F41;

struct Kv1Store {
  explicit Kv1Store(uint32_t size = 8192) : bytes(size, 0) {
    k::hxcfgInitKv1(&api, bytes.data(), size);
    k::hxcfgFormatBufKv1(&api);
    k::hxcfgSetCryptKeysKv1(&api, kKey1, kKey2);
  }
  std::string Stream(uint8_t type, int selector) {
    uint8_t* data = nullptr;
    const int n = k::hxcfgGetRecord(&api, type, selector, nullptr, nullptr, &data);
    return n < 0 ? "absent" : Hex(data, static_cast<size_t>(n));
  }
  int Verify() { return k::hxcfgVerifyBufKv1(&api, nullptr); }
  std::vector<uint8_t> bytes;
  k::hxcfg_api_t api{};
};

std::string Golden(const std::string& name, const std::string& got) {
  const std::string path = std::string(QVU_SOURCE_DIR) + "/provider/mgmtcfg/tests/testdata/" + name;
  if (std::getenv("HXCFG_WRITE_GOLDEN")) std::ofstream(path) << got;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The records this build writes from its defaults, and the 948-, 32- and 44-byte structures.
TEST(Kv1Records, DefaultRecordsAndStructuresAreGolden) {
  Kv1Store s(16384);
  ASSERT_EQ(k::hxcfgPutMgmtRecord(&s.api, nullptr, 0, 0, 0), 0);
  ASSERT_EQ(k::hxcfgPutIPv4Record(&s.api, nullptr, 0, 0, 0), 0);
  ASSERT_EQ(k::hxcfgPutPETRecord(&s.api, nullptr, 0, 0, 0), 0);
  ASSERT_EQ(k::hxcfgPutWSEventSubscriptionRecord(&s.api, nullptr, 0, 0, 0, 0), 0);
  for (int n = 1; n <= 5; ++n) {
    ASSERT_EQ(k::hxcfgPutAccountRecord(&s.api, nullptr, 0, HXCFG_SEL_ORDINAL + n, 0, 0), 0) << n;
    ASSERT_EQ(k::hxcfgPutRoleRecord(&s.api, nullptr, 0, HXCFG_SEL_ORDINAL + n, 0, 0), 0) << n;
    ASSERT_EQ(k::hxcfgPutIpmiUserRecord(&s.api, nullptr, 0, HXCFG_SEL_ORDINAL + n, 0, 0), 0) << n;
  }
  for (int sel : {-1, HXCFG_SEL_ORDINAL + 2, 5})
    ASSERT_EQ(k::hxcfgPutSMBusRecord(&s.api, nullptr, 0, sel, 0, 0), 0) << sel;
  std::ostringstream got;
  for (uint8_t type : {48, 49, 51, 72}) got << int{type} << ' ' << s.Stream(type, -1) << '\n';
  for (uint8_t type : {56, 64, 65, 68})
    for (int i = 0; i < 5; ++i) got << int{type} << '.' << i << ' ' << s.Stream(type, i) << '\n';
  k::hxcfg_mgmt_rec_t m;
  k::hxcfg_ipv4_rec_t v4;
  k::hxcfg_ipmi_user_rec_t u;
  k::hxcfgGetMgmtRecordDefaults(&m, sizeof m);
  k::hxcfgGetIPv4RecordDefaults(&v4, sizeof v4);
  k::hxcfgGetIpmiUserRecordDefaults(&u, sizeof u, HXCFG_SEL_ORDINAL + 4);
  got << "mgmt_rec " << Hex(reinterpret_cast<uint8_t*>(&m), sizeof m) << '\n'
      << "ipv4_rec " << Hex(reinterpret_cast<uint8_t*>(&v4), sizeof v4) << '\n'
      << "ipmi_user_rec.4 " << Hex(reinterpret_cast<uint8_t*>(&u), sizeof u) << '\n';
  EXPECT_EQ(got.str(), Golden("kv1_default_records.txt", got.str()));
  EXPECT_EQ(s.Verify(), 0);

  // A few values read straight off the layout, so the golden file cannot drift unnoticed.
  EXPECT_EQ(m.mgmt_p84, 0xFF001100u);
  EXPECT_EQ(m.mgmt_p82, 60u);
  EXPECT_EQ(m.mgmt_p83, 4);
  EXPECT_EQ(m.mgmt_p96, 0xFF000000u);
  EXPECT_EQ(m.http_port, 623);
  EXPECT_EQ((std::vector<uint16_t>{v4.ipv4_p80, v4.ipv4_p81, v4.ipv4_p82, v4.ipv4_p83}),
            (std::vector<uint16_t>{60, 64, 4, 0}));
  EXPECT_STREQ(u.user_name, "Administrator");
  EXPECT_EQ(u.privilege, 4);
  EXPECT_EQ(u.flags, 0xFF000012u);
  k::hxcfg_account_rec_t a;
  struct { int n; const char* user; uint32_t roles, flags; uint8_t privilege; } accounts[] = {
      {1, "", 4, 0x13, 2}, {2, "Administrator", 1, 0x1B, 4}, {3, "Operator", 2, 0x13, 3},
      {4, "Auditor", 0xC, 0x3, 15}, {7, "", 0, 0, 15}};
  for (const auto& c : accounts) {
    k::hxcfgGetAccountRecordDefaults(&a, sizeof a, HXCFG_SEL_ORDINAL + c.n);
    EXPECT_STREQ(a.user_id, c.user) << c.n;
    EXPECT_EQ(a.roles, c.roles) << c.n;
    EXPECT_EQ(a.flags, c.flags) << c.n;
    EXPECT_EQ(a.privilege, c.privilege) << c.n;
  }
  hxcfg_smbus_rec_t b;
  struct { int selector; uint32_t flags; uint8_t index; } smbus[] = {
      {-1, 0xFF000183, 0xFF}, {HXCFG_SEL_ORDINAL + 2, 0xFF000004, 2}, {0, 0xFF000183, 0}, {5, 0, 5}};
  for (const auto& c : smbus) {
    k::hxcfgGetSMBusRecordDefaults(&b, sizeof b, c.selector);
    EXPECT_EQ(b.flags, c.flags) << c.selector;
    EXPECT_EQ(b.smbus_index, c.index) << c.selector;
  }
  k::hxcfg_role_rec_t r;
  for (auto [n, p16] : {std::pair{1, 8}, {2, 4}, {3, 2}, {4, 0}}) {
    k::hxcfgGetRoleRecordDefaults(&r, sizeof r, HXCFG_SEL_ORDINAL + n);
    EXPECT_EQ(r.role_p16, p16) << n;
  }
  // The WS-event property 5 is two bytes wide here.
  uint8_t* value = nullptr;
  uint8_t* data = nullptr;
  const int n = k::hxcfgGetRecord(&s.api, 72, -1, nullptr, nullptr, &data);
  EXPECT_EQ(k::hxcfgGetPropertyPtr(data, static_cast<uint32_t>(n), 5, &value), 2);
}

// The store rules of this build that the first build does not have.
TEST(Kv1Records, StoreRules) {
  // Two accounts that share an ordinal: the first build accepts them, this one does not.
  {
    Kv1Store s;
    ASSERT_EQ(k::hxcfgPutRawRecord(&s.api, 64, HXCFG_SEL_ORDINAL + 3, 0, "a", 1, 0), 0);
    ASSERT_EQ(k::hxcfgPutRawRecord(&s.api, 64, 1, 0, "b", 1, 0), 0);
    k::hxcfgGetRecordHeader(&s.api, 64, 1, nullptr)->ordinal = 3;
    hxcfg_api_t first;
    hxcfgInit(&first, s.bytes.data(), static_cast<uint32_t>(s.bytes.size()));
    EXPECT_EQ(hxcfgVerifyBuf(&first, nullptr), 0);
    k::hxcfg_rec_header_t* at = nullptr;
    EXPECT_EQ(k::hxcfgVerifyBufKv1(&s.api, &at), HXCFG_DUPLICATE_ORDINAL);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(at), s.bytes.data() + 32);
  }
  // A length whose top bit is set makes the header invalid.
  {
    Kv1Store s;
    ASSERT_EQ(k::hxcfgPutRawRecord(&s.api, 7, -1, 0, "abc", 3, 0), 0);
    k::hxcfgGetRecordHeader(&s.api, 7, -1, nullptr)->alloc_length |= 0x80000000u;
    EXPECT_EQ(s.Verify(), HXCFG_INVALID_HEADER);
    EXPECT_EQ(k::hxcfgGetLength(&s.api), 0);
  }
  // A reserve that carries length + reserve past 32 bits is refused, nothing placed.
  {
    Kv1Store s;
    EXPECT_EQ(k::hxcfgPutRawRecord(&s.api, 7, -1, 0, "abcdefghijklmnopqrstuvwxyz0123456789", 36, -16), HXCFG_INVALID_PADDING);
    EXPECT_EQ(k::hxcfgGetLength(&s.api), 0);
    EXPECT_EQ(k::hxcfgPutRawRecord(&s.api, 7, -1, 0, "abc", 3, 29), 0);
    EXPECT_EQ(k::hxcfgGetRecordHeader(&s.api, 7, -1, nullptr)->alloc_length, 32u);
  }
  // A longer string value of a present property moves to the stream's end; the stream stays valid.
  {
    Kv1Store s;
    k::hxcfg_mgmt_rec_t m;
    k::hxcfgGetMgmtRecordDefaults(&m, sizeof m);
    uint8_t stream[64] = {};
    hxcfgPutProperty(stream, sizeof stream, 6, "short", 5);
    hxcfgPutProperty(stream, sizeof stream, 4, "\x50\x00", 2);
    ASSERT_EQ(k::hxcfgPutRawRecord(&s.api, 48, -1, HXCFG_REC_FLAG_PROPERTY_STREAM, stream, 11, 0), 0);
    std::strcpy(m.http_realm, "a realm longer than five");
    ASSERT_EQ(k::hxcfgPutMgmtRecord(&s.api, &m, sizeof m, -1, 0), 0);
    k::hxcfg_mgmt_rec_t back;
    ASSERT_EQ(k::hxcfgGetMgmtRecord(&s.api, &back, sizeof back, nullptr), 0);
    EXPECT_STREQ(back.http_realm, m.http_realm);
    uint8_t* data = nullptr;
    const int n = k::hxcfgGetRecord(&s.api, 48, -1, nullptr, nullptr, &data);
    uint8_t ids[64];
    const int count = k::hxcfgGetPropertyIDs(data, static_cast<uint32_t>(n), ids, sizeof ids);
    EXPECT_EQ(count, 34);
    EXPECT_EQ(ids[0], 4);  // the rewritten property left its place
    EXPECT_EQ(ids[count - 1], 97);
    EXPECT_EQ(k::hxcfgGetPropertyIDs(data, static_cast<uint32_t>(n), ids, 2), 34);  // counts past the room
    EXPECT_EQ(s.Verify(), 0);
  }
}

TEST(Kv1Records, TextAndPropertyHelpers) {
  struct { const char* text; uint32_t size; int used; std::vector<uint8_t> bytes; } cases[] = {
      {"02A7C35A2B3C", 6, 12, {0x02, 0xA7, 0xC3, 0x5A, 0x2B, 0x3C}},
      {"02a7c35a2b3c99", 6, 12, {0x02, 0xA7, 0xC3, 0x5A, 0x2B, 0x3C}},
      {"AB*", 4, 3, {0xAB, 0xAB, 0xAB, 0xAB}},
      {"*AB", 2, 0, {0, 0}},
      {"12G4", 3, 2, {0x12, 0, 0}},
      {"1-23", 2, 0, {0, 0}},
      {"123", 2, 2, {0x12, 0}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.size, 0xEE);
    EXPECT_EQ(k::hexcpy(out.data(), c.text, c.size), c.used) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
  }
  // Values longer than the destination are cut, not left out.
  const uint8_t stream[] = {9, 4, 1, 2, 3, 4};
  uint8_t two[2] = {0xEE, 0xEE};
  EXPECT_EQ(k::hxcfgGetProperty(stream, sizeof stream, 9, two, sizeof two), 4);
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(two[1], 2);
  EXPECT_STREQ(k::hxcfgResultDesc(-19), "Duplicate Ordinal");
  EXPECT_STREQ(k::hxcfgResultDesc(-20), "Invalid Padding");
  EXPECT_STREQ(k::hxcfgResultDesc(5), "Unknown");
  // Without the engine's callback the area cannot be read.
  Kv1Store s;
  k::hxcfgSetMgmtConfigReaderSource(nullptr);
  EXPECT_EQ(k::hxcfgReadNVRAM(&s.api, 0x1010), 55);
  k::hxcfgSetMgmtConfigReaderSource([]() -> k::MgmtConfigReader { return nullptr; });
  EXPECT_EQ(k::hxcfgReadNVRAM(&s.api, 0x1010), 55);
  k::hxcfgSetMgmtConfigReaderSource(nullptr);
}

// A store the first build wrote, read and rewritten by this build, still verifies there, and the
// first build's values stay as they were.
TEST(Kv1Records, StoresPassBetweenTheBuilds) {
  hxcfgtest::Store first(16384);
  ASSERT_EQ(HxcfgCreateDefaultStore(&first.api), 0);
  hxcfg_mgmt_rec_t before;
  ASSERT_EQ(hxcfgGetMgmtRecord(&first.api, &before, sizeof before, nullptr), 0);
  std::strcpy(before.cim_compsys_role, "Kept across builds");
  ASSERT_EQ(hxcfgPutMgmtRecord(&first.api, &before, sizeof before, -1, 0), 0);

  k::hxcfg_api_t engine;
  ASSERT_EQ(k::hxcfgInitKv1(&engine, first.bytes.data(), static_cast<uint32_t>(first.bytes.size())), 0);
  k::hxcfgSetCryptKeysKv1(&engine, kKey1, kKey2);
  ASSERT_EQ(k::hxcfgVerifyBufKv1(&engine, nullptr), 0);
  k::hxcfg_mgmt_rec_t m;
  ASSERT_EQ(k::hxcfgGetMgmtRecord(&engine, &m, sizeof m, nullptr), 0);
  EXPECT_STREQ(m.cim_compsys_role, "Kept across builds");
  EXPECT_EQ(m.mgmt_p84, 0xFF001100u);  // absent from the first build's record: the default
  k::hexcpy(m.dedicated_mac, "02A7C35A2B3C", sizeof m.dedicated_mac);
  ASSERT_EQ(k::hxcfgPutMgmtRecord(&engine, &m, sizeof m, -1, 0), 0);
  ASSERT_EQ(k::hxcfgPutIpmiUserRecord(&engine, nullptr, 0, HXCFG_SEL_ORDINAL + 2, HXCFG_REC_FLAG_ENCRYPTED, 0), 0);
  EXPECT_EQ(k::hxcfgVerifyBufKv1(&engine, nullptr), 0);

  EXPECT_EQ(first.Verify(), 0);
  hxcfg_mgmt_rec_t after;
  ASSERT_EQ(hxcfgGetMgmtRecord(&first.api, &after, sizeof after, nullptr), 0);
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
  hxcfg_account_rec_t a;
  ASSERT_EQ(hxcfgGetAccountRecord(&first.api, &a, sizeof a, HXCFG_SEL_ORDINAL + 1, nullptr), 0);
  EXPECT_STREQ(a.user_id, "Administrator");
  // The first build rewrites the wider record in place and keeps what it does not know.
  ASSERT_EQ(hxcfgPutMgmtRecord(&first.api, &after, sizeof after, -1, 0), 0);
  k::hxcfg_mgmt_rec_t again;
  ASSERT_EQ(k::hxcfgGetMgmtRecord(&engine, &again, sizeof again, nullptr), 0);
  EXPECT_EQ(Hex(again.dedicated_mac, 6), "02a7c35a2b3c");
  EXPECT_EQ(first.Verify(), 0);
}

}  // namespace
