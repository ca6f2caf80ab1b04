// NVRAM, OTP and NIC memory act on file images; writes land in the state directory only.
#include <cstring>
#include <filesystem>
#include <ostream>
#include <fstream>
#include <iterator>
#include <vector>

#include <zlib.h>

#include "platform/hxapi/tests/sim_fixture.h"
#include "platform/hxapi/src/host_model.h"
#include "tests/support/source_host_copy.h"

namespace hxtest {
namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr const char* kKey = "simulated-access-key-for-tests-only-00";

using ImagesTest = SimTest;

TEST_F(ImagesTest, NvramReadsTheHostImageAndWritesAPrivateCopy) {
  Use("default");
  const std::string source = std::string(HX_HOSTS_DIR) + "/default/images/kv2-10g.nvram";
  const std::vector<uint8_t> before = FileBytes(source);
  ASSERT_EQ(before.size(), 0x10000u);
  uint32_t words[4] = {};
  ASSERT_EQ(HxapiReadFirmware(kCnaPort1, 0, words, 4, kKey), HXAPI_SUCCESS);
  EXPECT_EQ(words[0], 0x669955AAu);
  EXPECT_EQ(std::memcmp(words, before.data(), sizeof words), 0);

  const uint32_t patch[2] = {0xDEADBEEF, 0x01020304};
  ASSERT_EQ(HxapiWriteFirmware(kCnaPort2, 0x100, patch, 2, kKey), HXAPI_SUCCESS);
  EXPECT_EQ(FileBytes(source), before);  // the host's own image never changes
  uint32_t back[2] = {};
  ASSERT_EQ(HxapiReadFirmware(kCnaPort1, 0x100, back, 2, kKey), HXAPI_SUCCESS);  // one image per adapter
  EXPECT_EQ(back[0], 0xDEADBEEFu);
  const std::vector<uint8_t> copy = FileBytes(std::string(hxsim_state_dir()) + "/images/kv2-10g.nvram");
  ASSERT_EQ(copy.size(), before.size());
  EXPECT_EQ(std::memcmp(copy.data() + 0x100, patch, sizeof patch), 0);

  // A reload of the host keeps what was written (the copy is the adapter's NVRAM now).
  ASSERT_EQ(HxapiRefreshData(), HXAPI_SUCCESS);
  back[0] = 0;
  ASSERT_EQ(HxapiReadFirmware2(kCnaPort1, 0x100, back, 1, kKey, HX_FW_REGION_NVRAM), HXAPI_SUCCESS);
  EXPECT_EQ(back[0], 0xDEADBEEFu);
}

// With QVU_SYSROOT on a host's static files in the source tree (a copy in the same layout here),
// a write goes to a private state directory: the tree stays as it was.
TEST_F(ImagesTest, NvramWriteLeavesAHostsStaticFilesAsTheyAre) {
  const std::filesystem::path host = qvutest::CopySourceHost(dir_, "default");
  const std::string before = qvutest::TreeListing(dir_ + "/sim");
  hxsim_set_state_dir(nullptr);
  setenv("QVU_SYSROOT", (host / "root").c_str(), 1);
  UsePath((host / "host.xml").string());
  const uint32_t patch[2] = {0xDEADBEEF, 0x01020304};
  EXPECT_EQ(HxapiWriteFirmware(kCnaPort2, 0x100, patch, 2, kKey), HXAPI_SUCCESS);
  uint32_t back[2] = {};
  EXPECT_EQ(HxapiReadFirmware(kCnaPort2, 0x100, back, 2, kKey), HXAPI_SUCCESS);
  EXPECT_EQ(back[0], 0xDEADBEEFu);
  const std::string state = hxsim_state_dir();
  unsetenv("QVU_SYSROOT");
  EXPECT_EQ(qvutest::TreeListing(dir_ + "/sim"), before);
  EXPECT_FALSE(state.empty());
  EXPECT_NE(state.rfind(dir_, 0), 0u) << state;
}

// One ROM image for the boot-agent entry: 55 AA, the PCI data structure at 0x20 with its length
// in 512-byte blocks, code revision, code type and the last-image flag.
std::vector<uint8_t> Rom(uint8_t type, unsigned revision, bool last, unsigned blocks = 1) {
  std::vector<uint8_t> r(blocks * 512, 0x11);
  r[0] = 0x55, r[1] = 0xAA, r[0x18] = 0x20, r[0x19] = 0;
  std::memcpy(&r[0x20], "PCIR", 4);
  r[0x30] = static_cast<uint8_t>(blocks), r[0x31] = 0;
  r[0x32] = static_cast<uint8_t>(revision), r[0x33] = static_cast<uint8_t>(revision >> 8);
  r[0x34] = type;
  r[0x35] = last ? 0x80 : 0;
  return r;
}

// The firmware record's versions of a first-generation NIC.
struct Versions {
  std::string bootCode, agent, mgmt, efiX64;
  bool operator==(const Versions&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Versions& v) {
  return o << "{" << v.bootCode << ", " << v.agent << ", " << v.mgmt << ", " << v.efiX64 << "}";
}
Versions FirmwareVersions(uint32_t handle) {
  HX_FW_INFO info{};
  info.version = 11;
  EXPECT_EQ(HxapiGetFirmwareInfo(handle, &info), HXAPI_SUCCESS);
  return {info.firmware_ver_desc, info.pxe_ver_desc, info.mgmt_ver, info.efi_x64};
}

// Every version follows the NVRAM as it is written (an update through the engine writes it so):
// boot code, boot agent and EFI image, ASF firmware; an image the NVRAM lacks reports none.
TEST_F(ImagesTest, FirmwareVersionsAreReadFromTheNvram) {
  Use("default");
  const Versions shipped{"5.2.3", "8.3.9", "QARN ASF v2.17", "6.2.1"};
  EXPECT_EQ(FirmwareVersions(kKv1Port1), shipped);
  auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<uint8_t> pastEnd = Rom(0, 0x0A12, true);
  pastEnd[0x18] = 0xF0, pastEnd[0x19] = 0xFF;  // the data structure would lie beyond the entry
  std::vector<uint8_t> noLength = cat(Rom(3, 0x0100, false), Rom(0, 0x0A12, true));
  noLength[0x30] = 0;
  std::vector<uint8_t> efiX64 = Rom(3, 0x0703, false);
  efiX64[0x0A] = 0x64, efiX64[0x0B] = 0x86;
  // Boot code opening with a jump over "5.3.0"; boot code without one tells its version bytes.
  const std::vector<uint8_t> jump = {0x0C, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, '5', '.', '3', '.', '0', 0};
  const std::vector<uint8_t> noJump(16, 0x31);
  // ASF INIT image (at 0xB200 in the default image): its text behind the jump, or at its start.
  std::vector<uint8_t> asfJump = {0x0C, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0};
  for (char c : std::string("QARN ASF v2.20")) asfJump.push_back(static_cast<uint8_t>(c));
  asfJump.resize(32, 0);
  std::vector<uint8_t> asfPlain(16, 0);
  for (size_t i = 0; i < 14; ++i) asfPlain[i] = static_cast<uint8_t>("QARN ASF v2.21"[i]);
  const struct {
    const char* name;
    uint32_t offset;
    std::vector<uint8_t> bytes;
    Versions want;
  } cases[] = {
      {"agent: x86 first", 0x1200, cat(Rom(0, 0x0A12, false, 2), Rom(3, 0x0100, true)), {"5.2.3", "10.1.2", "QARN ASF v2.17", ""}},
      {"agent: x86 after EFI x64", 0x1200, cat(efiX64, Rom(0, 0x0903, true)), {"5.2.3", "9.0.3", "QARN ASF v2.17", "7.0.3"}},
      {"agent: EFI only", 0x1200, Rom(3, 0x0100, true), {"5.2.3", "", "QARN ASF v2.17", ""}},
      {"agent: no signature", 0x1200, std::vector<uint8_t>(512, 0), {"5.2.3", "", "QARN ASF v2.17", ""}},
      {"agent: data structure past the entry", 0x1200, pastEnd, {"5.2.3", "", "QARN ASF v2.17", ""}},
      {"agent: image of length 0", 0x1200, noLength, {"5.2.3", "", "QARN ASF v2.17", ""}},
      {"boot code with its text", 0x200, jump, {"5.3.0", "", "QARN ASF v2.17", ""}},
      {"boot code without a text", 0x200, noJump, {"v5.2", "", "QARN ASF v2.17", ""}},
      {"ASF text behind a jump", 0xB200, asfJump, {"v5.2", "", "QARN ASF v2.20", ""}},
      {"ASF text at the start", 0xB200, asfPlain, {"v5.2", "", "QARN ASF v2.21", ""}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> area = c.bytes;
    area.resize((area.size() + 3) / 4 * 4, 0);
    ASSERT_EQ(HxapiWriteFirmware(kKv1Port1, c.offset, reinterpret_cast<const uint32_t*>(area.data()),
                                 static_cast<uint32_t>(area.size() / 4), kKey),
              HXAPI_SUCCESS);
    EXPECT_EQ(FirmwareVersions(kKv1Port1), c.want) << c.name;
    EXPECT_EQ(FirmwareVersions(kKv1Port2), c.want) << c.name << ": the other port reads the same part";
  }
  // A part without an image (a host that names none) leaves host.xml's texts standing.
  UseXml(R"(<host><adapter nicType="2" bus="1" nvramSize="0x1000"><firmware firmware_ver_desc="1.2"
      pxe_ver_desc="3.4.5" mgmt_ver="ASF 2.1"/><port><function mac="02:00:00:00:00:01"/></port></adapter></host>)");
  EXPECT_EQ(FirmwareVersions(0x1010), (Versions{"1.2", "3.4.5", "ASF 2.1", ""}));
}

// Where a host names a first-generation NVRAM image, its <firmware> texts say what that image
// holds: the library's record (read from the image) agrees with every one of them.
TEST_F(ImagesTest, HostsDescribeTheFirmwareTheirImagesHold) {
  int checked = 0;
  for (const auto& dir : std::filesystem::directory_iterator(HX_HOSTS_DIR)) {
    const std::string xml = (dir.path() / "host.xml").string();
    if (!std::filesystem::exists(xml)) continue;
    const hxsim::Host host = hxsim::ParseHostXml(xml);
    for (const hxsim::Adapter& a : host.adapters) {
      if (a.nicType != HX_NIC_TYPE_KV1 || a.nvramImage.empty()) continue;
      SCOPED_TRACE(xml + " " + a.id);
      Versions described;
      for (const hxsim::FieldSet& f : a.sets) {
        if (!f.record.empty() && f.record != "HX_FW_INFO") continue;
        if (f.field == "firmware_ver_desc") described.bootCode = f.value;
        if (f.field == "pxe_ver_desc") described.agent = f.value;
        if (f.field == "mgmt_ver") described.mgmt = f.value;
        if (f.field == "efi_x64") described.efiX64 = f.value;
      }
      UsePath(xml);
      EXPECT_EQ(FirmwareVersions(a.ports.at(0).functions.at(0).handle), described);
      ++checked;
    }
  }
  EXPECT_GE(checked, 1);
}

TEST_F(ImagesTest, FirmwareAccessChecksKeyBoundsAndRegion) {
  UseXml(R"(<host><library accessKey="k-123"/>
      <adapter nicType="2" bus="1" nvramSize="0x1000"><port><function mac="02:00:00:00:00:01"/>
      </port></adapter></host>)");
  uint32_t w = 0;
  struct Case {
    const char* what;
    uint32_t offset, words, region;
    const char* key;
    uint32_t rc;
  };
  const Case cases[] = {
      {"good", 0xFFC, 1, HX_FW_REGION_NVRAM, "k-123", HXAPI_SUCCESS},
      {"past the end", 0xFFC, 2, HX_FW_REGION_NVRAM, "k-123", HXAPI_INVALID_PARAMETER},
      {"offset wraps", 0xFFFFFFFC, 2, HX_FW_REGION_NVRAM, "k-123", HXAPI_INVALID_PARAMETER},
      {"unaligned", 2, 1, HX_FW_REGION_NVRAM, "k-123", HXAPI_INVALID_PARAMETER},
      {"wrong key", 0, 1, HX_FW_REGION_NVRAM, "k-124", HXAPI_ACCESS_DENIED},
      {"no key", 0, 1, HX_FW_REGION_NVRAM, nullptr, HXAPI_ACCESS_DENIED},
      {"unknown region", 0, 1, 7, "k-123", HXAPI_INVALID_PARAMETER},
      {"otp", 0x3FC, 1, HX_FW_REGION_OTP, "k-123", HXAPI_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HxapiReadFirmware2(0x1010, c.offset, &w, c.words, c.key, c.region), c.rc);
  }
  ASSERT_EQ(HxapiReadFirmware(0x1010, 0, &w, 1, "k-123"), HXAPI_SUCCESS);
  EXPECT_EQ(w, 0xFFFFFFFFu);  // an unwritten NVRAM reads erased
}

TEST_F(ImagesTest, OtpProgrammingOnlySetsBits) {
  Use("default");
  // Each write ORs into the word: a 0 in the value leaves a programmed 1 as it is.
  const struct {
    uint32_t value, stored;
  } steps[] = {{0x00FF00F0, 0x00FF00F0}, {0x00000F00, 0x00FF0FF0}, {0x000000F0, 0x00FF0FF0},
               {0x80000001, 0x80FF0FF1}};
  hxsim_log_clear();
  for (const auto& s : steps) {
    SCOPED_TRACE(s.value);
    EXPECT_EQ(HxapiWriteFirmware2(kKv1Port1, 8, &s.value, 1, kKey, HX_FW_REGION_OTP), HXAPI_SUCCESS);
    uint32_t w = 0;
    ASSERT_EQ(HxapiReadFirmware2(kKv1Port1, 8, &w, 1, kKey, HX_FW_REGION_OTP), HXAPI_SUCCESS);
    EXPECT_EQ(w, s.stored);
  }
  char detail[64];
  ASSERT_EQ(hxsim_log_detail(0, detail, sizeof detail), 0);
  EXPECT_STREQ(detail, "addr=0x8 value=0x00ff00f0");
}

TEST_F(ImagesTest, OtpFailingWordsFailTheWholeAccess) {
  UseXml(R"(<host><adapter nicType="2" bus="1">
      <otpfail address="0x24" op="write"/>
      <port><function mac="02:00:00:00:00:01"/></port></adapter></host>)");
  const uint32_t block[3] = {1, 2, 3};
  // A block touching a failing word programs none of its words.
  EXPECT_EQ(HxapiWriteFirmware2(0x1010, 0x20, block, 3, kKey, HX_FW_REGION_OTP), HXAPI_IO_ERROR);
  uint32_t back[3] = {9, 9, 9};
  ASSERT_EQ(HxapiReadFirmware2(0x1010, 0x20, back, 3, kKey, HX_FW_REGION_OTP), HXAPI_SUCCESS);
  EXPECT_EQ(back[0] | back[1] | back[2], 0u);
  EXPECT_EQ(HxapiWriteFirmware2(0x1010, 0x28, &block[2], 1, kKey, HX_FW_REGION_OTP), HXAPI_SUCCESS);
  hxsim_otp_fail(0x1010, 0x28, 1);
  EXPECT_EQ(HxapiReadFirmware2(0x1010, 0x20, back, 3, kKey, HX_FW_REGION_OTP), HXAPI_IO_ERROR);
  EXPECT_EQ(HxapiReadFirmware2(0x1010, 0x20, back, 2, kKey, HX_FW_REGION_OTP), HXAPI_SUCCESS);
}

TEST_F(ImagesTest, OtpWeakBitsStayUnsetWhileTheWriteSucceeds) {
  UseXml(R"(<host><adapter nicType="2" bus="1">
      <otpfail address="0x74" op="weak" mask="0xF00"/>
      <port><function mac="02:00:00:00:00:01"/></port></adapter></host>)");
  hxsim_otp_weak_bits(0x1010, 0x7A, 0x80000000);  // any byte of the word names it
  const uint32_t block[2] = {0x0000F2A1, 0x8000000F};
  hxsim_log_clear();
  ASSERT_EQ(HxapiWriteFirmware2(0x1010, 0x74, block, 2, kKey, HX_FW_REGION_OTP), HXAPI_SUCCESS);
  uint32_t back[2] = {};
  ASSERT_EQ(HxapiReadFirmware2(0x1010, 0x74, back, 2, kKey, HX_FW_REGION_OTP), HXAPI_SUCCESS);
  EXPECT_EQ(back[0], 0x0000F0A1u);
  EXPECT_EQ(back[1], 0x0000000Fu);
  // the log shows what was asked for, not what stuck
  char detail[96];
  ASSERT_EQ(hxsim_log_detail(0, detail, sizeof detail), 0);
  EXPECT_STREQ(detail, "addr=0x74 value=0x0000f2a1 addr=0x78 value=0x8000000f");
  // a weak bit set before (by the image) stays set; other words are not affected
  const uint32_t other = 0x00000F00;
  ASSERT_EQ(HxapiWriteFirmware2(0x1010, 0x70, &other, 1, kKey, HX_FW_REGION_OTP), HXAPI_SUCCESS);
  ASSERT_EQ(HxapiReadFirmware2(0x1010, 0x70, back, 1, kKey, HX_FW_REGION_OTP), HXAPI_SUCCESS);
  EXPECT_EQ(back[0], 0x00000F00u);
  for (const char* bad : {R"(<otpfail address="0x74" op="weak"/>)", R"(<otpfail address="0x74" op="write" mask="1"/>)"}) {
    SCOPED_TRACE(bad);
    const std::string xml = std::string(R"(<host><adapter nicType="2" bus="1">)") + bad +
                            R"(<port><function mac="02:00:00:00:00:01"/></port></adapter></host>)";
    const std::string path = dir_ + "/bad.xml";
    std::ofstream(path) << xml;
    EXPECT_EQ(hxsim_load_host(path.c_str()), -1);
  }
}

TEST_F(ImagesTest, NicMemoryStartsFromHostWordsAndKeepsWrites) {
  UseXml(R"(<host><adapter nicType="2" bus="1" nicMemSize="0x8000">
      <nicmem space="0" offset="0x7014" value="0x12345678"/>
      <port><function mac="02:00:00:00:00:01"/></port></adapter></host>)");
  uint32_t v = 0;
  ASSERT_EQ(HxapiReadNicMem(0x1010, 0, 0x7014, &v, kKey), HXAPI_SUCCESS);
  EXPECT_EQ(v, 0x12345678u);
  ASSERT_EQ(HxapiWriteNicMem(0x1010, 0, 0x20, 0xCAFE, kKey), HXAPI_SUCCESS);
  ASSERT_EQ(HxapiReadNicMem(0x1010, 0, 0x20, &v, kKey), HXAPI_SUCCESS);
  EXPECT_EQ(v, 0xCAFEu);
  ASSERT_EQ(HxapiReadNicMem(0x1010, 0, 0x7014, &v, kKey), HXAPI_SUCCESS);
  EXPECT_EQ(v, 0x12345678u);  // the host's words survive the first write
  ASSERT_EQ(HxapiReadNicMem(0x1010, 1, 0x7014, &v, kKey), HXAPI_SUCCESS);
  EXPECT_EQ(v, 0u);  // another space
  EXPECT_EQ(HxapiReadNicMem(0x1010, 0, 0x8000, &v, kKey), HXAPI_INVALID_PARAMETER);
  EXPECT_EQ(HxapiWriteNicMem(0x1010, 0, 0x7FFE, 1, kKey), HXAPI_INVALID_PARAMETER);
}

TEST_F(ImagesTest, FastbootRegisterIsPerFunctionAndWrittenOnlyUnderItsLock) {
  UseXml(R"(<host><adapter nicType="4" bus="1">
      <port><function pci="0" mac="02:00:00:00:00:01" fastboot="0x8000A5">
        <iscsi mac="02:00:00:00:00:11"/></function></port>
      <port><function pci="1" mac="02:00:00:00:00:02"/></port></adapter></host>)");
  uint32_t v = 0;
  ASSERT_EQ(HxapiReadFastbootReg(0x1010, &v), HXAPI_SUCCESS);
  EXPECT_EQ(v, 0x8000A5u);
  EXPECT_EQ(HxapiWriteFastbootReg(0x1010, 0), HXAPI_ACCESS_DENIED);  // not locked
  EXPECT_EQ(HxapiUnlockFunction(0x1010), HXAPI_NOT_SUPPORTED);
  ASSERT_EQ(HxapiLockFunction(0x1010), HXAPI_SUCCESS);
  EXPECT_EQ(HxapiLockFunction(0x1010), HXAPI_BUSY_LOCKED);
  EXPECT_EQ(HxapiWriteFastbootReg(0x1020, 7), HXAPI_ACCESS_DENIED);  // the lock is the function's own
  ASSERT_EQ(HxapiWriteFastbootReg(0x1010, 0), HXAPI_SUCCESS);
  ASSERT_EQ(HxapiUnlockFunction(0x1010), HXAPI_SUCCESS);
  ASSERT_EQ(HxapiReadFastbootReg(0x1010, &v), HXAPI_SUCCESS);
  EXPECT_EQ(v, 0u);
  ASSERT_EQ(HxapiReadFastbootReg(0x1020, &v), HXAPI_SUCCESS);
  EXPECT_EQ(v, 0u);
  // An offload function has no register and no lock of its own.
  EXPECT_EQ(HxapiLockFunction(0x1011), HXAPI_NOT_SUPPORTED);
  EXPECT_EQ(HxapiReadFastbootReg(0x1011, &v), HXAPI_NOT_SUPPORTED);
  // The log names each call with its handle, the write with its value.
  char call[64], detail[64];
  uint32_t h = 0, r = 0;
  ASSERT_EQ(hxsim_log_entry(6, call, sizeof call, &h, &r), 0);
  EXPECT_STREQ(call, "HxapiWriteFastbootReg");
  EXPECT_EQ(h, 0x1010u);
  EXPECT_EQ(r, HXAPI_SUCCESS);
  ASSERT_EQ(hxsim_log_detail(6, detail, sizeof detail), 0);
  EXPECT_STREQ(detail, "value=0x00000000");
  // A reload of the host starts from its registers again, unlocked.
  ASSERT_EQ(HxapiLockFunction(0x1020), HXAPI_SUCCESS);
  UseXml(R"(<host><adapter nicType="2" bus="1"><port><function mac="02:00:00:00:00:01" fastboot="3"/>
      </port><port><function pci="1" mac="02:00:00:00:00:02"/></port></adapter></host>)");
  ASSERT_EQ(HxapiReadFastbootReg(0x1010, &v), HXAPI_SUCCESS);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(HxapiLockFunction(0x1020), HXAPI_SUCCESS);
}

// The block with its check word: zlib's CRC-32 of the bytes before it, little-endian.
std::vector<uint8_t> Checked(std::vector<uint8_t> b) {
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, b.data(), static_cast<uInt>(b.size() - 4)));
  std::memcpy(b.data() + b.size() - 4, &crc, 4);
  return b;
}

TEST_F(ImagesTest, BootBlocksAreWrittenPerPciFunctionWithValidSizesAndCheckWords) {
  Use("default");
  std::vector<uint8_t> block(2048, 0xA5);
  EXPECT_EQ(HxapiSetIscsiCfg(kCnaIscsi1, block.data(), 2048), HXAPI_INVALID_PARAMETER);  // wrong check word
  EXPECT_EQ(HxapiSetFcoeCfg(kCnaPort1, block.data(), 1024), HXAPI_INVALID_PARAMETER);
  block = Checked(block);
  EXPECT_EQ(HxapiSetIscsiCfg(kCnaPort1, block.data(), 2000), HXAPI_INVALID_PARAMETER);
  ASSERT_EQ(HxapiSetIscsiCfg(kCnaIscsi1, block.data(), 2048), HXAPI_SUCCESS);
  std::vector<uint8_t> back(2048);
  uint32_t size = 2048;
  ASSERT_EQ(HxapiGetIscsiCfg(kCnaPort1, back.data(), &size), HXAPI_SUCCESS);  // same PCI function
  EXPECT_EQ(back, block);
  size = 2048;
  ASSERT_EQ(HxapiGetIscsiCfg(kCnaPort2, back.data(), &size), HXAPI_SUCCESS);
  EXPECT_NE(back, block);  // the other port keeps its own block
  EXPECT_EQ(HxapiSetFcoeCfg(kCnaPort1, block.data(), 2048), HXAPI_INVALID_PARAMETER);
  EXPECT_EQ(HxapiGetIscsiCfg(kKv1Port1, nullptr, &size), HXAPI_NOT_SUPPORTED);
}

// The older iSCSI names serve the same block store: each sees what any other wrote.
TEST_F(ImagesTest, OlderIscsiNamesShareTheBlockStore) {
  Use("default");
  std::vector<uint8_t> block(1024, 0x3C);
  ASSERT_EQ(HxapiSetISCSIConfig2(kCnaPort1, block.data(), 1024), HXAPI_SUCCESS);
  for (auto get : {HxapiGetIscsiCfg, HxapiGetISCSIConfig, HxapiGetISCSIConfig2}) {
    uint32_t size = 0;
    ASSERT_EQ(get(kCnaPort1, nullptr, &size), HXAPI_SUCCESS);
    ASSERT_EQ(size, 1024u);
    std::vector<uint8_t> back(size);
    ASSERT_EQ(get(kCnaPort1, back.data(), &size), HXAPI_SUCCESS);
    EXPECT_EQ(back, block);
  }
  block = Checked(std::vector<uint8_t>(2048, 0x5A));
  ASSERT_EQ(HxapiSetIscsiCfg(kCnaIscsi1, block.data(), 2048), HXAPI_SUCCESS);
  std::vector<uint8_t> back(2048);
  uint32_t size = 2048;
  ASSERT_EQ(HxapiGetISCSIConfig2(kCnaPort1, back.data(), &size), HXAPI_SUCCESS);
  EXPECT_EQ(back, block);
  EXPECT_EQ(HxapiSetISCSIConfig2(kCnaPort1, block.data(), 100), HXAPI_INVALID_PARAMETER);
  EXPECT_EQ(HxapiGetISCSIConfig(kKv1Port1, nullptr, &size), HXAPI_NOT_SUPPORTED);
}

// An unwritten block is an empty configuration the product accepts: words byte-reversed as the
// adapters keep them, the layout version readable after reversal, a valid CRC-32 (zlib's).
TEST_F(ImagesTest, DefaultBootBlocksCarryLayoutVersionAndCrc) {
  // No boot images: the library's own empty blocks.
  UseXml(R"(<host><adapter nicType="5" bus="1"><port><function mac="02:00:00:00:00:01">
      <iscsi mac="02:00:00:00:00:02"/><fcoe mac="02:00:00:00:00:03" wwpn="20:00:02:00:00:00:00:03"
      wwnn="10:00:02:00:00:00:00:03"/></function></port></adapter></host>)");
  const uint32_t kPort = 0x1010;
  struct Case {
    const char* what;
    uint32_t (*get)(uint32_t, void*, uint32_t*);
    uint32_t size;
    uint16_t version;
  };
  const Case cases[] = {{"iscsi", HxapiGetIscsiCfg, 2048, 512}, {"fcoe", HxapiGetFcoeCfg, 1024, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t size = 0;
    ASSERT_EQ(c.get(kPort, nullptr, &size), HXAPI_SUCCESS);
    ASSERT_EQ(size, c.size);
    std::vector<uint8_t> b(size);
    ASSERT_EQ(c.get(kPort, b.data(), &size), HXAPI_SUCCESS);
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, b.data(), size - 4));
    uint32_t stored = 0;
    std::memcpy(&stored, &b[size - 4], 4);
    EXPECT_EQ(stored, crc);
    // Word 0 reversed back: the version is image bytes 2 and 3, stored as bytes 1 and 0.
    const uint16_t version = static_cast<uint16_t>(b[1] | b[0] << 8);
    EXPECT_EQ(version, c.version);
  }
}

TEST_F(ImagesTest, ChipRowPartWrapsAtItsSizeAndScriptedAnswersMayWait) {
  // A 0x1000-byte part on a chip row: its IDs and register, and addresses taken modulo its size.
  const std::string image = dir_ + "/part.nvram";
  std::vector<uint8_t> bytes(0x1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 0x1000);
  UseXml(R"(<host><adapter nicType="2" bus="1" chip="Q268" nvram=")" + image + R"(">
      <port><function mac="02:00:00:00:00:01"/></port></adapter>
      <script><answer call="HxapiWriteFirmware" after="1" times="1" code="12"/></script></host>)");
  const uint32_t h = 0x1010;
  HX_ADAPTER_INFO_EX info{};
  info.version = HX_ADAPTER_INFO_EX_VERSION;
  ASSERT_EQ(HxapiGetPhyNic(h, &info), HXAPI_SUCCESS);
  EXPECT_EQ(info.device_id, 0x2781u);
  EXPECT_EQ(info.upper_misc_host_ctrl_reg >> 12, 0x2B04u);
  uint32_t reg = 0;
  ASSERT_EQ(HxapiReadNicMem(h, 0, 0x7014, &reg, kKey), HXAPI_SUCCESS);
  EXPECT_EQ(reg, 0x01000001u);  // strap code 6

  uint32_t w[2] = {};
  ASSERT_EQ(HxapiReadFirmware(h, 0x3FFC, w, 2, kKey), HXAPI_SUCCESS);  // 0xFFC, then 0x000
  EXPECT_EQ(w[0], 0xFFFEFDFCu);
  EXPECT_EQ(w[1], 0x03020100u);
  EXPECT_EQ(HxapiReadFirmware(h, 0x1000000, w, 1, kKey), HXAPI_INVALID_PARAMETER);  // 16 MiB and up

  const uint32_t marker = 0x55AA6789;
  ASSERT_EQ(HxapiWriteFirmware(h, 0x2000, &marker, 1, kKey), HXAPI_SUCCESS);  // aliases offset 0
  EXPECT_EQ(HxapiWriteFirmware(h, 0x0, &marker, 1, kKey), 12u);             // the scripted second call
  ASSERT_EQ(HxapiWriteFirmware(h, 0x4, &marker, 1, kKey), HXAPI_SUCCESS);
  const std::vector<uint8_t> copy = FileBytes(std::string(hxsim_state_dir()) + "/images/adapter1.nvram");
  ASSERT_EQ(copy.size(), 0x1000u);
  EXPECT_EQ(std::memcmp(copy.data(), &marker, 4), 0);
  EXPECT_EQ(std::memcmp(copy.data() + 4, &marker, 4), 0);
  EXPECT_EQ(FileBytes(image), bytes);  // the host's own image never changes
}

}  // namespace
}  // namespace hxtest
