// Imports: SMBIOS from the simulated host's BIOS memory and from files, operating system, name
// servers, DUID, PEM blocks, records of another buffer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "hxapi_sim.h"
#include "provider/mgmtcfg/tests/store_fixture.h"

using hxcfgtest::Store;
namespace fs = std::filesystem;

namespace {

// A private system root with the files a test writes.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/hxcfg-import-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    setenv("QVU_SYSROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QVU_SYSROOT");
    fs::remove_all(root_);
  }
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(root_ + path).parent_path());
    std::ofstream(root_ + path, std::ios::binary) << text;
  }
  std::string root_;
};

TEST_F(ImportTest, SmbiosFromTheSimulatedBiosMemory) {
  hxsim_set_state_dir((root_ + "/state").c_str());
  ASSERT_EQ(hxsim_load_host((std::string(HX_HOSTS_DIR) + "/default/host.xml").c_str()), 0);
  Store s(16384);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(hxcfgImportSystemSMBIOS(&s.api), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Reading BIOS memory at 0xf0000"), std::string::npos);
  hxcfg_smbios_meta_rec_t meta;
  uint8_t* table = nullptr;
  const int n = hxcfgGetSMBIOSRecords(&s.api, nullptr, &meta, sizeof meta, &table);
  ASSERT_GT(n, 0);
  EXPECT_EQ(meta.table_crc, hxcfgCalcChksum(table, static_cast<uint32_t>(n)));
  EXPECT_GE(s.Header(17, -1).alloc_length, 5000u);
  EXPECT_EQ(hxcfgImportSystemASF_SDT(&s.api), 0);
  EXPECT_EQ(s.Header(36, -1).data_length, 16u);
  hxsim_load_host(nullptr);
  hxsim_set_state_dir(nullptr);
}

// The search takes an entry point only where all its 31 bytes lie inside the 64 KiB copy: the
// last 16-byte slot leaves 16 of them outside.
TEST_F(ImportTest, SmbiosEntryPointMustFitTheCopy) {
  hxsim_set_state_dir((root_ + "/state").c_str());
  const struct {
    const char* entry;
    int rc;
  } cases[] = {{"0xFFFE0", 0}, {"0xFFFF0", HXCFG_NOT_FOUND}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Write("/host.xml", std::string("<host><system hostname=\"bios\" smbiosEntry=\"") + c.entry +
                           "\"/></host>");
    ASSERT_EQ(hxsim_load_host((root_ + "/host.xml").c_str()), 0);
    Store s(16384);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(hxcfgImportSystemSMBIOS(&s.api), c.rc);
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("!Error locating SMBIOS EPS") != std::string::npos, c.rc != 0);
    EXPECT_EQ(hxcfgGetRecordHeader(&s.api, HXCFG_TYPE_SMBIOS_META, -1, nullptr) != nullptr, c.rc == 0);
  }
  hxsim_load_host(nullptr);
  hxsim_set_state_dir(nullptr);
}

TEST_F(ImportTest, SmbiosFileShorterThanItsEntryPointWritesNothing) {
  Store s;
  uint8_t eps[31] = {'_', 'S', 'M', '_'};
  eps[22] = 40;
  Write("/short.bin", std::string(reinterpret_cast<char*>(eps), 31) + std::string(10, 'x'));
  FILE* f = std::fopen((root_ + "/short.bin").c_str(), "rb");
  EXPECT_EQ(hxcfgImportSMBIOS(&s.api, f), -5);
  std::fclose(f);
  EXPECT_EQ(hxcfgGetLength(&s.api), 0);
}

TEST_F(ImportTest, OperatingSystemFromReleaseFiles) {
  hxcfg_os_info_rec_t r;
  Write("/etc/SuSE-release", "SUSE Linux Enterprise Server 10 (x86_64)\nVERSION = 10\nPATCHLEVEL = 2\n");
  hxcfgGetOsInfo(&r, sizeof r);
  EXPECT_EQ(r.os_type, 84);
  EXPECT_STREQ(r.os_version, "10.0.2");
  Write("/etc/redhat-release", "Red Hat Enterprise Linux Server release 6.4 (Santiago Update 4)\n");
  hxcfgGetOsInfo(&r, sizeof r);
  EXPECT_EQ(r.os_type, 79);
  EXPECT_STREQ(r.os_version, "6.4.4");
  fs::remove_all(root_ + "/etc");
  hxcfgGetOsInfo(&r, sizeof r);
  EXPECT_EQ(r.os_type, 36);
  EXPECT_EQ(r.flags & 1, 1u);
  const uint64_t memory = r.memory_size;
  EXPECT_GT(memory, 0u);
}

TEST_F(ImportTest, NameServersAndDuid) {
  hxcfg_ipv4_rec_t v4{};
  hxcfg_ipv6_rec_t v6{};
  std::memset(v4.pri_ns, 9, 4);
  EXPECT_EQ(hxcfgGetIPv4NameServers(&v4), 0);  // no resolv.conf: both zero
  EXPECT_EQ(v4.pri_ns[0], 0);
  Write("/etc/resolv.conf", "nameserver 10.0.0.1\nnameserver fd00::1  \nnameserver\t10.0.0.2\nnameserver 10.0.0.3\n"
                            "nameserverx 10.9.9.9\n");
  ASSERT_EQ(hxcfgGetIPv4NameServers(&v4), 0);
  ASSERT_EQ(hxcfgGetIPv6NameServers(&v6), 0);
  EXPECT_EQ(std::vector<uint8_t>(v4.pri_ns, v4.pri_ns + 4), (std::vector<uint8_t>{10, 0, 0, 1}));
  EXPECT_EQ(std::vector<uint8_t>(v4.sec_ns, v4.sec_ns + 4), (std::vector<uint8_t>{10, 0, 0, 2}));
  EXPECT_EQ(v6.pri_ns[0], 0xfd);
  EXPECT_EQ(v6.pri_ns[15], 1);
  EXPECT_EQ(v6.sec_ns[0], 0);
  EXPECT_EQ(hxcfgGetIPv6DUID(&v6, sizeof v6), -1);  // no DUID file
  const uint16_t len = 3;
  Write("/var/lib/dhcpv6/dhcp6c_duid", std::string(reinterpret_cast<const char*>(&len), 2) + "abc");
  ASSERT_EQ(hxcfgGetIPv6DUID(&v6, sizeof v6), 0);
  EXPECT_EQ(v6.duid_len, 3);
  EXPECT_EQ(std::memcmp(v6.duid, "abc", 3), 0);
  const uint16_t tooLong = 131;
  Write("/var/lib/dhcpv6/dhcp6c_duid", std::string(reinterpret_cast<const char*>(&tooLong), 2) + std::string(131, 'x'));
  EXPECT_EQ(hxcfgGetIPv6DUID(&v6, sizeof v6), -1);
  EXPECT_EQ(v6.duid_len, 0);
  EXPECT_EQ(hxcfgGetIPv6DUID(&v6, 199), -1);
}

TEST_F(ImportTest, PemBlocks) {
  Store s;
  struct Case {
    const char* text;
    int expect;
    const char* body;
  } cases[] = {
      {"junk\n-----BEGIN CERTIFICATE-----\nYWJj\nZGVm\n-----END CERTIFICATE-----\n", 0, "abcdef"},
      {"-----BEGIN RSA PRIVATE KEY-----\r\nYWJj\r\n-----END RSA PRIVATE KEY-----\r\n", 0, "abc"},
      {"-----BEGIN CERTIFICATE-----\nYWJj\n", -15, nullptr},
      {"-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n", -15, nullptr},
      {"no block here\n", -15, nullptr},
  };
  int type = 150;
  for (const Case& c : cases) {
    Write("/pem", c.text);
    FILE* f = std::fopen((root_ + "/pem").c_str(), "r");
    EXPECT_EQ(hxcfgImportRecordFromPEM(&s.api, static_cast<uint8_t>(type), -1, 0, 0, f), c.expect) << c.text;
    std::fclose(f);
    if (c.body) {
      char out[16] = {};
      EXPECT_EQ(hxcfgGetTextRecord(&s.api, static_cast<uint8_t>(type), -1, out, sizeof out, nullptr),
                static_cast<int>(std::strlen(c.body)));
      EXPECT_STREQ(out, c.body);
    } else {
      EXPECT_EQ(hxcfgGetRecordHeader(&s.api, static_cast<uint8_t>(type), -1, nullptr), nullptr);
    }
    ++type;
  }
}

TEST_F(ImportTest, RecordsOfAnotherBufferReplaceAndReencipher) {
  Store src, dst;
  hxcfgSetCryptKeys(&dst.api, 7, 9);
  for (int n = 1; n <= 2; ++n) {
    hxcfg_account_rec_t a{};
    hxcfgGetAccountRecordDefaults(&a, sizeof a, HXCFG_SEL_ORDINAL + n);
    std::strcpy(a.password, "s3cret");
    ASSERT_EQ(hxcfgPutAccountRecord(&src.api, &a, sizeof a, HXCFG_SEL_ORDINAL + n, HXCFG_REC_FLAG_ENCRYPTED, 0), 0);
  }
  for (int n = 1; n <= 3; ++n)
    ASSERT_EQ(hxcfgPutAccountRecord(&dst.api, nullptr, 0, HXCFG_SEL_ORDINAL + n, 0, 0), 0);
  const std::vector<uint8_t> source = src.bytes;
  EXPECT_EQ(hxcfgImportRecords(&dst.api, &src.api, 64, -1, 4), 2);
  EXPECT_EQ(src.bytes, source);  // deciphered in a copy
  EXPECT_EQ(hxcfgEnumRecords(&dst.api, 64, nullptr), 2);
  hxcfg_account_rec_t a;
  hxcfg_rec_header_t h;
  ASSERT_EQ(hxcfgGetAccountRecord(&dst.api, &a, sizeof a, 1, &h), 0);
  EXPECT_STREQ(a.password, "s3cret");
  EXPECT_EQ(h.flags & HXCFG_REC_FLAG_ENCRYPTED, HXCFG_REC_FLAG_ENCRYPTED);
  EXPECT_EQ(dst.Verify(), 0);
}

}  // namespace
