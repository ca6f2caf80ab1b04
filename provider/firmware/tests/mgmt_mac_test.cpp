// The dedicated-MAC writer in process on the default host's first-generation NIC, whose
// management-configuration area lives in a private state directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/kv1/images/MgmtMac.h"
#include "provider/core/support/QarnSleep.h"
#include "hxapi_mgmt.h"
#include "hxapi_sim.h"
#include "provider/mgmtcfg/hxcfg.h"
#include "provider/firmware/tests/sim_nic.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"

namespace {

namespace k = hxcfg_kv1;
// Checks the management-configuration code by its stored bytes, its text and its adapter calls.
// The fixture loads a simulated host, points the engine's globals at that host's adapter, and
// collects emitted text and requested sleeps. The tests then set or read the dedicated MAC, pass
// record stores to write_records, run a full restore, and check a raw region. Results are read
// back through the simulated adapter, and several are verified with a second build of the
// configuration library. The engine globals must be set before an engine call and are reset after
// each test. The last test runs the tool as separate processes instead.
constexpr uint32_t kKv1 = 0x1010;

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> b = ReadBytes(path);
    return {b.begin(), b.end()};
}

// Kept at file scope because the sleep hook is a plain function pointer without a context
// argument. It outlives each fixture object, so SetUp clears it.
std::vector<unsigned> gSleeps;
void RecordSleep(unsigned ms) { gSleeps.push_back(ms); }

// Gives each test its own temporary root, so a MAC stored by one test is not seen by the next. The
// engine holds pointers into this object (gpNvm to table_, the sink to this), which ties its
// globals to the fixture's lifetime.
class DedicatedMac : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fwmac-XXXXXX";
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and root_ is copied from it afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        // Set before Load, so that the host's stored areas are already redirected when the first
        // adapter call is made.
        hxsim_set_state_dir((root_ + "/state").c_str());
        Kv1SetSink(&DedicatedMac::Capture, this);
        gSleeps.clear();
        QarnSetSleepHook(RecordSleep);
        Load(std::string(FW_HOSTS_DIR) + "/default/host.xml", kKv1);
    }
    // Selects the host's NIC as the engine's NIC 0.
    void Load(const std::string& hostXml, uint32_t handle) {
        ASSERT_EQ(hxsim_load_host(hostXml.c_str()), 0) << hxsim_last_error();
        HxapiInitializeEx(0);
        // Clears what an earlier Load left in this shared global. It has to come before the
        // version fields are filled in, as it would wipe them.
        std::memset(&gNicInfo, 0, sizeof gNicInfo);
        gNicInfo.adapter_info.version = HX_ADAPTER_INFO_EX_VERSION;
        gNicInfo.qarn_info.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
        ASSERT_EQ(HxapiGetPhyNic(handle, &gNicInfo.adapter_info), 0u);
        ASSERT_EQ(HxapiGetQARNNicInfoEx(handle, &gNicInfo.qarn_info), 0u);
        // The engine finds its adapter as g_QarnNics[g_uCurSel]; with one entry, index 0 is the
        // sole valid selection.
        g_QarnNics = &gNicInfo;
        g_uCurSel = 0;
        kv1_nvm_interface(&table_);
        gpNvm = &table_;
        // Drops the calls made while loading, so that later checks of the call log see the calls
        // of the test itself.
        hxsim_log_clear();
    }
    void TearDown() override {
        // Hook, table and sink are detached while this object still exists; gpNvm and the sink
        // would otherwise dangle once the fixture is destroyed.
        QarnSetSleepHook(nullptr);
        gpNvm = nullptr;
        Kv1SetSink(nullptr, nullptr);
        HxapiUninitialize();
        hxsim_set_state_dir(nullptr);
        hxsim_load_host(nullptr);
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // Asks for the length first and sizes the buffer from it. The checks are EXPECT rather than
    // ASSERT because a function that returns a value cannot use ASSERT.
    std::vector<uint8_t> Area() {
        uint32_t size = 0;
        EXPECT_EQ(HxapiGetMgmtConfigLength(kKv1, &size), 0u);
        std::vector<uint8_t> b(size);
        EXPECT_EQ(HxapiGetMgmtConfig(kKv1, b.data(), size), 0u);
        return b;
    }
    // The area through this library's first build, with the adapter's keys.
    int VerifyWithFirstBuild() {
        // Verifies a copy of the stored area, through the hxcfg functions outside the k namespace.
        // Records written by the hxcfg_kv1 build are thus judged by the other build; the tests
        // take 0 as success.
        std::vector<uint8_t> area = Area();
        hxcfg_api_t api;
        hxcfgInit(&api, area.data(), static_cast<uint32_t>(area.size()));
        uint32_t key1 = 0, key2 = 0;
        HxapiGetMgmtOTPKeys(kKv1, &key1, &key2);
        hxcfgSetCryptKeys(&api, key1, key2);
        return hxcfgVerifyBuf(&api, nullptr);
    }
    // Joins the captured output whose flags equal the argument exactly; it is not a mask test. The
    // tests use 0 for reports and 0x10100 for error lines.
    std::string Text(unsigned flags) const {
        std::string s;
        for (const auto& c : texts_)
            if (c.channel == Kv1Channel::Output && c.flags == flags) s += c.text;
        return s;
    }
    std::vector<Captured> texts_;
    std::string root_;
    // The table gpNvm points at; it must live as long as the engine may be called.
    _KV1_NVM_INTERFACE_ table_{};

private:
    // Static because the sink takes a plain function pointer; self is the this pointer that SetUp
    // registered.
    static void Capture(void* self, Kv1Channel ch, unsigned flags, const char* text) {
        static_cast<DedicatedMac*>(self)->texts_.push_back({ch, flags, text});
    }
};

TEST_F(DedicatedMac, SetThenGetRoundTripsAndTheStoreStillVerifies) {
    // Twelve hexadecimal digits and the terminator. A second argument of 1 reads into the buffer,
    // 0 stores from it, and a result of 1 means success.
    char mac[13] = {};
    ASSERT_EQ(mancfg_dedicated_MAC(mac, 1), 1) << Text(0) << Text(0x10100);
    EXPECT_STREQ(mac, "02A7C310160D");  // the default host's stored MAC
    const std::string report = Text(0);
    EXPECT_NE(report.find("Device #0: Kestrun Barvind 1Gb 2-port Adapter\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Version (Stored)     : Custodra QARN ASF v2.17\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Configuration Data   : 16384 bytes allocated, "), std::string::npos) << report;

    char set[13] = "02A7C35A2B3C";
    ASSERT_EQ(mancfg_dedicated_MAC(set, 0), 1) << Text(0x10100);
    // Without this the next read could pass on text left from the first one.
    std::memset(mac, 0, sizeof mac);
    ASSERT_EQ(mancfg_dedicated_MAC(mac, 1), 1);
    EXPECT_STREQ(mac, "02A7C35A2B3C");
    EXPECT_EQ(VerifyWithFirstBuild(), 0);
    // The adapter took the write at the first attempt, so no retry pause was requested.
    EXPECT_TRUE(gSleeps.empty());
    EXPECT_EQ(Text(0x10100), "");

    // A set text other than twelve hexadecimal digits writes nothing.
    const std::vector<uint8_t> before = Area();
    hxsim_log_clear();
    // The texts are, in order, eleven digits, thirteen digits, twelve characters with a G,
    // nothing, and digits with separators. Each is copied to a std::string because the function
    // takes a writable char pointer.
    for (const char* bad : {"02A7C35A2B3", "02A7C35A2B3CD", "02A7C35A2B3G", "", "02:A7:C3:5A"}) {
        std::string text = bad;
        EXPECT_EQ(mancfg_dedicated_MAC(text.data(), 0), 0) << bad;
    }
    // The log shows that the refusal comes before the adapter is asked to write, which comparing
    // the area alone could not tell from rewriting identical bytes.
    EXPECT_FALSE(Called("HxapiSetMgmtConfig"));
    EXPECT_EQ(Area(), before);
}

TEST_F(DedicatedMac, AnAreaWithoutAManagementRecordGivesNothing) {
    // Builds an area whose single record is a watermark: it is readable and has a record, but none
    // that could hold the MAC.
    std::vector<uint8_t> area(16384, 0xFF);
    k::hxcfg_api_t api{};
    k::hxcfgInitKv1(&api, area.data(), static_cast<uint32_t>(area.size()));
    k::hxcfgSetCryptKeysKv1(&api, 0x5A17C3E9, 0x0B6D2F41);
    ASSERT_EQ(k::hxcfgCreateWatermarkRecord(&api, HXCFG_REC_FLAG_ENCRYPTED), 0);
    ASSERT_EQ(HxapiSetMgmtConfig(kKv1, area.data(), static_cast<uint32_t>(area.size())), 0u);
    hxsim_log_clear();
    // Twelve characters and the terminator fill the buffer completely, so a partial write on the
    // failing path would show.
    char mac[13] = "untouched!!!";
    EXPECT_EQ(mancfg_dedicated_MAC(mac, 1), 0);
    EXPECT_STREQ(mac, "untouched!!!");
    char set[13] = "02A7C35A2B3C";
    EXPECT_EQ(mancfg_dedicated_MAC(set, 0), 0);
    EXPECT_EQ(mancfg_dedicated_MAC(nullptr, 1), 1);  // the report alone
    // The one record counted here is the watermark created above, 32 bytes in all.
    EXPECT_NE(Text(0).find(", 32 bytes used in 1 records\n"), std::string::npos) << Text(0);
    EXPECT_FALSE(Called("HxapiSetMgmtConfig"));
}

TEST_F(DedicatedMac, ABusyAdapterIsAskedTwentyTimes) {
    char set[13] = "02A7C35A2B3C";
    // Scripts 19 answers of 63 for the write. The twentieth attempt gets the simulator's normal
    // answer and succeeds, with a 250 ms pause after each refusal: 19 pauses.
    hxsim_script_answer("HxapiSetMgmtConfig", kKv1, 19, 63);
    EXPECT_EQ(mancfg_dedicated_MAC(set, 0), 1) << Text(0x10100);
    EXPECT_EQ(gSleeps, std::vector<unsigned>(19, 250));

    const std::vector<uint8_t> before = Area();
    gSleeps.clear();
    std::string other = "0A0B0C0D0E0F";
    // One refusal more uses up all twenty attempts. There are still 19 pauses, since the last
    // refusal is reported at once instead of being waited on.
    hxsim_script_answer("HxapiSetMgmtConfig", kKv1, 20, 63);
    EXPECT_EQ(mancfg_dedicated_MAC(other.data(), 0), 0);
    EXPECT_EQ(gSleeps, std::vector<unsigned>(19, 250));
    // The captured text was not cleared after the first part, so this exact match also shows that
    // the 19 refusals before that success printed no error.
    EXPECT_EQ(Text(0x10100), "!HXAPI ERROR 63 Writing management configuration data\n");
    EXPECT_EQ(Area(), before);
    // A failed length query goes on with 0 bytes allocated; the read decides.
    hxsim_script_answer("HxapiGetMgmtConfigLength", kKv1, 1, 12);
    char mac[13] = {};
    EXPECT_EQ(mancfg_dedicated_MAC(mac, 1), 1);
    // The value from the first, accepted write; the refused 0A0B0C0D0E0F never reached the area.
    EXPECT_STREQ(mac, "02A7C35A2B3C");
    EXPECT_NE(Text(0).find("Configuration Data   : 0 bytes allocated, "), std::string::npos);
}

// Records beyond the adapter's area: the insufficient-space line, then the step's failure line.
TEST_F(DedicatedMac, RecordsLargerThanTheAreaAreRefused) {
    // The working buffer is 64 KiB so that the 20000-byte record fits here, while the adapter's
    // area of 16384 bytes cannot take it. The refusal therefore comes from write_records and not
    // from building the record.
    std::vector<uint8_t> buffer(65536, 0);
    k::hxcfg_api_t api{};
    k::hxcfgInitKv1(&api, buffer.data(), static_cast<uint32_t>(buffer.size()));
    k::hxcfgFormatBufKv1(&api);
    const std::vector<uint8_t> big(20000, 0x5A);
    ASSERT_EQ(k::hxcfgPutRawRecord(&api, 7, -1, 0, big.data(), static_cast<uint32_t>(big.size()), 0), 0);
    const std::vector<uint8_t> before = Area();
    // A null path selects the adapter as destination; a path would write a file instead.
    EXPECT_EQ(write_records(&api, kKv1, nullptr, 0, 1), 0);
    EXPECT_EQ(Text(0x10100),
              "!ERROR: Insufficient NVRAM allocated for \"MPE Config\" data\n!HXAPI ERROR 3 Writing management "
              "configuration data\n");
    EXPECT_EQ(Area(), before);
}

// Enciphered records get an enciphered watermark; the data images move to their areas.
TEST_F(DedicatedMac, WatermarkAndDataImagesBeforeTheWrite) {
    std::vector<uint8_t> buffer(16384, 0xFF);
    ASSERT_EQ(HxapiSetMgmtConfig(kKv1, buffer.data(), 16384), 0u);  // an erased area to write into
    k::hxcfg_api_t api{};
    k::hxcfgInitKv1(&api, buffer.data(), static_cast<uint32_t>(buffer.size()));
    k::hxcfgFormatBufKv1(&api);
    k::hxcfgSetCryptKeysKv1(&api, 0x5A17C3E9, 0x0B6D2F41);
    // An account record marked encrypted, with no watermark beside it, is what makes write_records
    // create one.
    ASSERT_EQ(k::hxcfgPutAccountRecord(&api, nullptr, 0, HXCFG_SEL_ORDINAL + 2, HXCFG_REC_FLAG_ENCRYPTED, 0), 0);
    std::vector<uint8_t> opaque(64);
    // Bytes counting up from 0 make a shifted or reordered copy differ from the original.
    for (size_t i = 0; i < opaque.size(); ++i) opaque[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(k::hxcfgPutRawRecord(&api, 129, -1, 0, opaque.data(), 64, 0), 0);
    const char web[] = "web pages, exactly 32 bytes....";  // 31 characters and the terminator
    ASSERT_EQ(k::hxcfgPutRawRecord(&api, 97, -1, 0, web, 32, 0), 0);
    // Once the web data record has been taken out, this one must still be found, which shows that
    // the records behind it stay reachable.
    ASSERT_EQ(k::hxcfgPutRawRecord(&api, 9, -1, 0, "after", 5, 0), 0);  // right behind the web data
    EXPECT_EQ(write_records(&api, kKv1, nullptr, kMoveOpaqueData | kMoveWebData, 1), 1) << Text(0x10100);
    const std::string lines = Text(0);
    EXPECT_NE(lines.find("to NVRAM\nEncrypted records detected... Creating watermark...\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Importing 64 bytes of Opaque Management Data...\n"), std::string::npos);
    EXPECT_NE(lines.find("Importing 32 bytes of Web Data...\n"), std::string::npos);
    EXPECT_EQ(VerifyWithFirstBuild(), 0);
    std::vector<uint8_t> area = Area();
    hxcfg_api_t first;
    hxcfgInit(&first, area.data(), static_cast<uint32_t>(area.size()));
    hxcfg_rec_header_t h{};
    ASSERT_NE(hxcfgGetRecordHeader(&first, HXCFG_TYPE_WATERMARK, -1, &h), nullptr);
    EXPECT_TRUE(h.flags & HXCFG_REC_FLAG_ENCRYPTED);
    // Types 129 and 97 are gone from the stored area: their contents moved to the data areas
    // rather than being copied there.
    EXPECT_EQ(hxcfgGetRecordHeader(&first, 129, -1, nullptr), nullptr);
    EXPECT_EQ(hxcfgGetRecordHeader(&first, 97, -1, nullptr), nullptr);
    EXPECT_GT(hxcfgGetRecord(&first, 9, -1, nullptr, nullptr, nullptr), 0);
    std::vector<uint8_t> moved(64);
    ASSERT_EQ(HxapiGetMgmtData(kKv1, 0, moved.data(), 64), 0u);
    EXPECT_EQ(moved, opaque);
    uint32_t webLength = 0;
    ASSERT_EQ(HxapiGetMgmtWebDataLength(kKv1, &webLength), 0u);
    // The stored web length is four more than the 32 bytes imported.
    EXPECT_EQ(webLength, 36u);

    // A plain watermark is enciphered; without images both areas are emptied.
    texts_.clear();
    // Works on the same api as the first write. The images were taken out of its own buffer then,
    // so the second write finds none and truncates both areas.
    k::hxcfgRemoveRecord(&api, HXCFG_TYPE_WATERMARK, -1);
    // Flags of 0 create a plain watermark while the account record is still encrypted;
    // write_records has to bring the two into line.
    ASSERT_EQ(k::hxcfgCreateWatermarkRecord(&api, 0), 0);
    EXPECT_EQ(write_records(&api, kKv1, nullptr, kMoveOpaqueData | kMoveWebData, 1), 1);
    EXPECT_NE(Text(0).find("Encrypting watermark...\nTruncating MPE_DATA directory entry\nTruncating MPE_WEB_DATA"),
              std::string::npos) << Text(0);
    EXPECT_EQ(HxapiGetMgmtWebDataLength(kKv1, &webLength), 0u);
    EXPECT_EQ(webLength, 0u);
    EXPECT_EQ(VerifyWithFirstBuild(), 0);
}

// The file form: private, replaced whole, a link at the path replaced rather than followed.
TEST_F(DedicatedMac, RecordsWrittenToAFile) {
    std::vector<uint8_t> buffer(4096, 0);
    k::hxcfg_api_t api{};
    k::hxcfgInitKv1(&api, buffer.data(), static_cast<uint32_t>(buffer.size()));
    k::hxcfgFormatBufKv1(&api);
    ASSERT_EQ(k::hxcfgPutIPv4Record(&api, nullptr, 0, 0, 0), 0);
    const std::string target = root_ + "/target", link = root_ + "/records";
    // The link leads to a file with known contents. Writing through the link would change these
    // three bytes.
    SimNic::Write(target, {1, 2, 3});
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    hxsim_log_clear();
    ASSERT_EQ(write_records(&api, kKv1, link.c_str(), 0, 1), 1);
    struct stat st {};
    // lstat looks at the path itself, so a link left in place would fail the regular-file test
    // below.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{1, 2, 3}));
    const std::vector<uint8_t> written = ReadBytes(link);
    EXPECT_EQ(written.size(), 80u);  // the used length: one header and a 64-byte allocation
    // The file is the used front part of the buffer, byte for byte; the rest of the 4096 bytes is
    // left out.
    EXPECT_TRUE(std::equal(written.begin(), written.end(), buffer.begin()));
    EXPECT_NE(Text(0).find("Writing 1 configuration records (80 bytes) to " + link + "\nFile size: 80 bytes\n"),
              std::string::npos) << Text(0);
    EXPECT_FALSE(Called("HxapiSetMgmtConfig"));
    // A missing parent directory makes the write fail with the system's error text and a result of
    // 0.
    EXPECT_EQ(write_records(&api, kKv1, (root_ + "/no/such/dir/file").c_str(), 0, 0), 0);
    EXPECT_NE(Text(0x10100).find("No such file or directory"), std::string::npos);
}

// A restore on a chip that runs the management firmware reads the dedicated MAC before the bulk
// write and writes it back after the last step.
TEST_F(DedicatedMac, RestoreOnACustodraChipKeepsTheMac) {
    kv1img::Image image = kv1img::DefaultHostImage();
    image.b[0xA0] = 0x16;
    image.b[0xA1] = 0x31;  // the Q328 row's device, whose part holds 256 KiB
    // 0x40000 bytes are 256 KiB. The added part is filled with 0xFF, the erased state of flash.
    image.b.resize(0x40000, 0xFF);
    // Seals again because the two bytes changed above lie in the image that was already built.
    image.Seal();
    FwEngineTarget t;
    t.nvramFile = root_ + "/part.nvram";
    t.chip = "Q328";
    SimNic::Write(t.nvramFile, image.b);
    std::string error;
    const std::string hostDir = MakeNvramHost(t, error);
    ASSERT_FALSE(hostDir.empty()) << error;
    std::string xml = ReadText(t.hostXml);
    // Finds the end of the adapter's opening tag. The insertion point is two characters on, past
    // the bracket and the newline, which makes the mgmt element a child of the adapter.
    const size_t adapterEnd = xml.find(">\n", xml.find("<adapter"));
    ASSERT_NE(adapterEnd, std::string::npos);
    xml.insert(adapterEnd + 2, "    <mgmt processors=\"5\" enabled=\"yes\" config=\"" + std::string(FW_HOSTS_DIR) +
                                   "/default/images/kv1.mgmtcfg\" otpKey1=\"0x5A17C3E9\" otpKey2=\"0x0B6D2F41\"/>\n");
    SimNic::Write(t.hostXml, std::vector<uint8_t>(xml.begin(), xml.end()));
    // SetUp has already opened the default host. That session is closed before the new one is
    // loaded, and Load then refills gNicInfo for the new handle.
    HxapiUninitialize();
    Load(t.hostXml, t.handle);
    // Without this condition the restore would have no dedicated MAC to keep and the test would
    // prove nothing.
    ASSERT_TRUE(util_isCustodra());
    ASSERT_EQ(SetSelectedNIC(0), 0);
    HasEEPROMInfo();
    const std::string dump = root_ + "/dump.bin";
    SimNic::Write(dump, image.b);
    hxsim_log_clear();
    Words r{{"restorenvram", dump}};
    EXPECT_EQ(r.Cmd(CmdRestoreNvram), 0) << Text(0) << Text(0x10100);
    EXPECT_NE(Text(0).find("Restoring original management controller dedicated MAC address: 02A7C310160D\n"),
              std::string::npos) << Text(0);
    // The area is read after the header's write, before the 4 KiB steps, and stored after the last.
    std::vector<std::string> order;
    char call[64];
    uint32_t h, result;
    // Keeps three kinds of call and folds direct repeats, so a run of many HxapiWriteFirmware
    // calls becomes one entry. The expected list then depends on the order of the phases and not
    // on the number of steps.
    for (uint32_t i = 0; i < hxsim_log_count(); ++i)
        if (hxsim_log_entry(i, call, sizeof call, &h, &result) == 0 &&
            (!std::strcmp(call, "HxapiGetMgmtConfig") || !std::strcmp(call, "HxapiSetMgmtConfig") ||
             !std::strcmp(call, "HxapiWriteFirmware")) && (order.empty() || order.back() != call))
            order.push_back(call);
    EXPECT_EQ(order, (std::vector<std::string>{"HxapiWriteFirmware", "HxapiGetMgmtConfig", "HxapiWriteFirmware",
                                               "HxapiGetMgmtConfig", "HxapiSetMgmtConfig"}));
    char mac[13] = {};
    EXPECT_EQ(mancfg_dedicated_MAC(mac, 1), 1);
    EXPECT_STREQ(mac, "02A7C310160D");
    // TearDown removes root_; the directory made by MakeNvramHost is removed here.
    RemoveTree(hostDir);
}

// The NVRAM check's management-configuration region: the engine's build verifies its records
// with the adapter's keys, and a repeated ordinal fails it at that record.
TEST_F(DedicatedMac, ManagementRegionCheckVerifiesTheRecords) {
    std::vector<uint8_t> region = Area();
    const unsigned size = static_cast<unsigned>(region.size());
    EXPECT_EQ(eprom_chksum_mgmtcfg(region.data(), 0, size), 0);
    EXPECT_EQ(Text(0), "-------- -------- Ok\n");
    k::hxcfg_api_t api{};
    k::hxcfgInitKv1(&api, region.data(), size);
    // The header pointer leads into region itself, so changing the ordinal below alters the bytes
    // that the next check reads.
    k::hxcfg_rec_header_t* second = k::hxcfgGetRecordHeader(&api, HXCFG_TYPE_ACCOUNT, 1, nullptr);
    ASSERT_NE(second, nullptr);
    second->ordinal = 1;
    char where[32];
    // The expected text gives the record's distance from the start of the region, in at least five
    // hexadecimal digits.
    std::snprintf(where, sizeof where, "Error -19 at offset %05lX",
                  static_cast<unsigned long>(reinterpret_cast<uint8_t*>(second) - region.data()));
    texts_.clear();
    EXPECT_EQ(eprom_chksum_mgmtcfg(region.data(), 0, size), 1);
    EXPECT_EQ(Text(0x10100), where);
    // The region still has the repeated ordinal, so the result is 1 either way; the text shows
    // that the failed key query ended the check first.
    hxsim_script_answer("HxapiGetMgmtOTPKeys", kKv1, 1, 12);
    texts_.clear();
    EXPECT_EQ(eprom_chksum_mgmtcfg(region.data(), 0, size), 1);
    EXPECT_EQ(Text(0x10100), "Failed to read NVRAM!\r\n");
}

// fwengine's word on a private state of the default host: set, then read back by another run.
TEST_F(DedicatedMac, FwengineWordSetsAndReadsTheMac) {
    const std::string store = std::string(FW_HOSTS_DIR) + "/default/images/kv1.mgmtcfg";
    const std::vector<uint8_t> source = ReadBytes(store);
    std::filesystem::create_directories(root_ + "/sysroot");
    // Each call starts a new process on the same sysroot directory, so a value read by a later run
    // must have been stored outside the process.
    auto run = [&](const std::string& args) {
        int exit = -1;
        const std::string out = RunTool("--host " + std::string(FW_HOSTS_DIR) + "/default/host.xml --handle 0x1010 mgmtmac " + args,
                                        &exit, root_ + "/sysroot");
        return out + "exit=" + std::to_string(exit);
    };
    std::string out = run("02A7C35A2B3C");
    // writes=0 although the MAC was set: the tool's counters do not include the
    // management-configuration write.
    EXPECT_NE(out.find("done: code=0 writes=0 bytes=0\nexit=0"), std::string::npos) << out;
    out = run("");
    EXPECT_NE(out.find("mac=02A7C35A2B3C\ndone: code=0"), std::string::npos) << out;
    EXPECT_NE(out.find("HXAPI v"), std::string::npos) << out;
    out = run("02A7C35A2B3");
    EXPECT_NE(out.find("done: code=1 writes=0 bytes=0\nexit=1"), std::string::npos) << out;
    EXPECT_NE(run("").find("mac=02A7C35A2B3C\n"), std::string::npos);
    // The image that the host file names is unchanged; the new MAC went to the private state.
    EXPECT_EQ(ReadBytes(store), source);
}

}  // namespace
