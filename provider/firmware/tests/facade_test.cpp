// The facade's scope, the result-code tables, the host's callback table and the front end's
// update sequence over a recording engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "provider/firmware/FwUpgrade.h"
#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/kv1/Kv1Codes.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

// The records a PCI function hands to the front end (the model defines them in the provider).
_HX_ADAPTER_INFO_EX g_AdapterInfoEx;
_HX_QARN_ADAPTER_INFO_EX g_QarnAdapterInfoEx;

namespace {

// Puts a text on one line, so that it can be compared with one line of the golden file. Only
// carriage returns and line feeds are rewritten; a backslash is copied as it is, so a text with a
// literal backslash and n would look the same as one with a line feed. The text must not be null.
std::string Escape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r') out += "\\r";
        else if (*p == '\n') out += "\\n";
        else out += *p;
    }
    return out;
}

TEST(ResultCodes, TablesMatchTheGoldenTextsRowByCodeAndEndRow) {
    std::ifstream golden(std::string(FW_TESTDATA) + "/result_texts.txt");
    std::string line;
    // Each golden line is the code, a space and the escaped text. Row n must carry code n, for
    // codes 0 to 125, and both tables must hold the same texts. The ASSERT ends the test at the
    // first missing golden line, since later comparisons would use a stale line.
    for (uint32_t n = 0; n < 126; ++n) {
        ASSERT_TRUE(std::getline(golden, line)) << n;
        EXPECT_EQ(Err_ListKv1[n].code, n);
        EXPECT_EQ(std::to_string(n) + " " + Escape(Err_ListKv1[n].text), line);
        EXPECT_STREQ(Err_ListKv1[n].text, Err_ListKv2[n].text) << n;
        EXPECT_EQ(Err_ListKv2[n].code, n);
    }
    // Row 126 ends each table: a code of all ones with a null text, so a search by code can stop
    // there and must not print that row's text.
    for (const Kv1ErrRow* t : {Err_ListKv1, Err_ListKv2}) {
        EXPECT_EQ(t[126].code, 0xFFFFFFFFu);
        EXPECT_EQ(t[126].text, nullptr);
    }
}

TEST(HostTable, WordsInOrderWithTheHostGlobals) {
    _KV1_NVM_INTERFACE_ t;
    // A nonzero fill makes a checked word that kv1_nvm_interface leaves unset show up as a wrong
    // pointer, where a zero fill could pass for a deliberate null.
    std::memset(&t, 0xA5, sizeof t);
    ASSERT_EQ(kv1_nvm_interface(&t), &t);
    EXPECT_EQ(t.get_version, &hx_get_version);
    EXPECT_EQ(t.read_fw, &hx_read_fw);
    EXPECT_EQ(t.write_fw, &hx_write_fw);
    EXPECT_EQ(t.read_nic_mem, &hx_read_nic_mem);
    EXPECT_EQ(t.write_nic_mem, &hx_write_nic_mem);
    EXPECT_EQ(t.get_mgmt_config, &hx_get_mgmt_config);
    EXPECT_EQ(t.get_asf_table, &hx_get_asf_table);
    EXPECT_EQ(t.get_svc_name, &hx_get_svc_name);
    EXPECT_EQ(t.init_diag, &hx_init_diag);
    EXPECT_EQ(t.enable_dev, &hx_enable_dev);
    EXPECT_EQ(t.suspend_drv_ex, &hx_suspend_drv_ex);
    EXPECT_EQ(t.resume_drv_ex, &hx_resume_drv_ex);
    EXPECT_EQ(t.uninit_diag, &hx_uninit_diag);
    EXPECT_EQ(t.output, &Output);
    EXPECT_EQ(t.disp_wait, &scrn_dispWait);
    EXPECT_EQ(t.response, &scrn_response);
    EXPECT_EQ(t.yes_no, &scrn_yes_no);
    EXPECT_EQ(t.get_user_input, &GetUserInput);
    EXPECT_EQ(t.set_cursor_color, &SetCursorColor);
    EXPECT_EQ(t.debug_print, &PrintForFwUpg);
    EXPECT_EQ(t.nics, g_QarnNics);
    // The globals go into the table by address, so a change made on either side is seen by the
    // other. The same holds for the six entries below.
    EXPECT_EQ(t.m_global_vars.g_hLogFile, &g_hLogFile);
    EXPECT_EQ(t.m_global_vars.g_nQarnNics, &g_nQarnNics);
    EXPECT_EQ(t.m_global_vars.g_uCurSel, &g_uCurSel);
    EXPECT_EQ(t.m_global_vars.g_uFlags, &g_uFlags);
    EXPECT_EQ(t.m_global_vars.g_MemRef, &g_MemRef);
    EXPECT_EQ(t.m_global_vars.gReturnCode, &gReturnCode);
    EXPECT_EQ(t.m_global_vars.g_bAppendMACAtEnd, &g_bAppendMACAtEnd);
    EXPECT_EQ(t.read_fw2, &hx_read_fw2);
    EXPECT_EQ(t.write_fw2, &hx_write_fw2);
    // These are the starting values of the host globals. They hold only while no test that ran
    // earlier in this process has left other values behind.
    EXPECT_EQ(g_hLogFile, -1);
    EXPECT_EQ(g_nQarnNics, 1u);
    EXPECT_EQ(g_uCurSel, 0u);
    EXPECT_EQ(g_uFlags, 4u);
    EXPECT_EQ(SetCursorColor(7), 1);
}

TEST(HostTable, AccessKeyHas38Characters) { EXPECT_EQ(std::strlen(Kv1AccessKey()), 38u); }

// ---- facade scope -------------------------------------------------------------------------

// A table with one NIC record and the host globals, every device word missing.
struct BareTable {
    // The braces zero the record and the table, so each function word that a test does not set is
    // null. The table points into this object, so a copy would still refer to the members of the
    // original; use it in place.
    _NIC_INFO nic{};
    unsigned count = 1, sel = 0, flags = 4;
    _KV1_NVM_INTERFACE_ table{};
    BareTable() {
        table.nics = &nic;
        table.m_global_vars.g_nQarnNics = &count;
        table.m_global_vars.g_uCurSel = &sel;
        table.m_global_vars.g_uFlags = &flags;
    }
};

// Holds the table that was current while the engine ran. It is kept for comparing addresses and is
// not read through, because the operation that set it is over by then.
_KV1_NVM_INTERFACE_* gSeenTable = nullptr;
uint32_t RecordingInitDiag(uint32_t) {
    gSeenTable = gpNvm;
    return 1;  // a refused lock: the engine fails, the scope must still end
}

TEST(Facade, EveryOperationClearsTheTableAfterwards) {
    // The getter hands out one shared object, not a new one per call.
    EXPECT_EQ(get_FwUpgKv1(), get_FwUpgKv1());
    EXPECT_EQ(get_FwUpgKv1(), &gFwUpgKv1);
    BareTable bare;
    _KV1_NVM_INTERFACE_& t = bare.table;
    t.init_diag = RecordingInitDiag;
    IFwUpgKv1& e = *get_FwUpgKv1();
    char word[] = "cmd";
    char* argv[] = {word, nullptr};
    std::vector<unsigned> devices;
    _HX_ADAPTER_INFO_EX adapter{};
    unsigned v1 = 0, v2 = 0;
    unsigned char value[130];
    // Each operation is wrapped in a closure so that one loop can make the same check after each
    // of them. The closures capture by reference and run inside this test, while the locals are
    // still alive.
    const std::vector<std::function<void()>> ops = {
        [&] { e.CmdDev(t, 1, argv); }, [&] { e.CmdQuit(t, 1, argv); }, [&] { e.CmdLog(t, 1, argv); },
        [&] { e.CmdDir(t, 1, argv); }, [&] { e.CmdUpgfrm(t, 1, argv); },
        [&] { e.CmdDumpNvram(t, 1, argv); }, [&] { e.CmdSeChkSum(t, 1, argv); },
        [&] { e.CmdRestoreNvram(t, 1, argv); }, [&] { e.CmdAsfPrg(t, 1, argv); },
        [&] { e.CmdErase(t, 1, argv); }, [&] { e.CmdSeRead(t, 1, argv); },
        [&] { e.CmdSeWrite(t, 1, argv); }, [&] { e.CmdSeCfg(t, 1, argv); },
        [&] { e.CmdAsfCfg(t, 1, argv); }, [&] { e.CmdSePrg(t, 1, argv); }, [&] { e.CmdWol(t, 1, argv); },
        [&] { e.CmdNvmPrg(t, 1, argv); }, [&] { e.CmdNvmCfg(t, 1, argv); },
        [&] { e.CmdNicReset(t, 1, argv); }, [&] { e.CmdOtpChk(t, 1, argv); },
        [&] { e.FilterDev_getDevices(t, word, 0, devices); },
        [&] { EXPECT_TRUE(e.FilterDev_isDeviceSupported(t, adapter)); },  // chip code 0: an early chip
        [&] { EXPECT_FALSE(e.FilterDev_isValidFwFile(t, word, 0)); },
        [&] { EXPECT_FALSE(e.FilterDev_getFwFileVerStr(t, word, 0, word)); },
        [&] { EXPECT_EQ(e.util_SetSelectedNic(t, 0), kLockFailed); },
        [&] { e.util_EXTVPD_Search(t, 'V', '0', 1, value); }, [&] { e.util_GetPXEVer(t, &v1, &v2); },
    };
    // Guards the list against a dropped entry. An operation added to the facade needs a closure
    // above and a higher number here.
    ASSERT_EQ(ops.size(), 27u);
    for (size_t i = 0; i < ops.size(); ++i) {
        ops[i]();
        // Checked after each operation, not once at the end, because the next call would set the
        // pointer again and hide which operation left it behind. The index in the message is the
        // position in the list.
        EXPECT_EQ(gpNvm, nullptr) << "operation " << i;
    }
    // During the call the engine saw a table of its own, not the caller's.
    ASSERT_NE(gSeenTable, nullptr);
    EXPECT_NE(gSeenTable, &t);
}

TEST(Facade, MissingWordsAnswer55) {
    BareTable bare;
    _KV1_NVM_INTERFACE_& t = bare.table;
    // The kv1 functions below take no table argument; they work on the one this scope object makes
    // current, and it stays current until the test ends.
    SObject scope(&t);
    uint32_t w = 0;
    // With the device words null, each of these must answer 55 and not call through the null
    // pointer.
    EXPECT_EQ(kv1::NvRead(0, &w, 1), 55u);
    EXPECT_EQ(kv1::NvWrite(0, &w, 1), 55u);
    EXPECT_EQ(kv1::RegRead(0x7014, &w), 55u);
    EXPECT_EQ(kv1::RegWrite(0x7014, 0), 55u);
    EXPECT_EQ(kv1::InitDiag(), 55u);
    // The OTP read reports its own code here, not the 55 of the register and NVRAM accesses.
    EXPECT_EQ(util_OTP_read32(20, &w), kOtpRead);
    // With no way to ask the user, the answer counts as no, so nothing that needs consent goes
    // ahead.
    EXPECT_FALSE(kv1::AskYes("?"));
    kv1::Out(0, "nothing to print to");  // no output word: silently nothing
}

// ---- front end over a recording engine ------------------------------------------------------

struct Call {
    std::string op;
    std::vector<std::string> argv;
};

// Takes the place of the engine behind the front end. Each recorded method appends itself to calls
// and returns the answer the test has put in the fields, so a test sets the fields, runs the front
// end and then compares Trace with the expected sequence.
class RecordingEngine : public IFwUpgKv1 {
public:
    std::vector<Call> calls;
    bool supported = true;
    // For quit, 1 is the good answer, while for the other three it is 0. A quit of 95 stands for a
    // needed reboot and 18 for a failed restart in the cases below.
    int select = 0, upgrade = 0, config = 0, quit = 1;
    bool markFailed = false, markPassed = false;
    unsigned writes = 0;              // write calls the upgrade makes through the table
    bool loseDump = false;            // the dump is taken away while the upgrade writes
    std::vector<int> restoreAnswers;  // one per restore; 0 once they run out
    unsigned restoreWrites = 0;       // write calls each restore makes before it answers
    std::string restoreSays;          // the error text each failing restore outputs

    // Copies the arguments into strings, because argv belongs to the caller and may be gone when
    // the trace is read.
    int Record(const char* op, int argc, char** argv) {
        Call c{op, {}};
        for (int i = 0; i < argc; ++i) c.argv.push_back(argv[i]);
        calls.push_back(c);
        return 0;
    }
// The name is turned into a string, so the recorded op is the method's own name and the expected
// traces can use it directly.
#define FAKE(name) \
    int name(Kv1Table, int argc, char** argv) override { return Record(#name, argc, argv); }
    FAKE(CmdDev) FAKE(CmdLog) FAKE(CmdDir) FAKE(CmdDumpNvram) FAKE(CmdSeChkSum) FAKE(CmdAsfPrg)
    FAKE(CmdErase) FAKE(CmdSeRead) FAKE(CmdSeWrite) FAKE(CmdSeCfg) FAKE(CmdAsfCfg) FAKE(CmdSePrg)
    FAKE(CmdWol) FAKE(CmdNvmPrg) FAKE(CmdNicReset) FAKE(CmdOtpChk)
#undef FAKE
    int CmdRestoreNvram(Kv1Table t, int argc, char** argv) override {
        // Recorded before counting, so that the current restore is included and n starts at 1.
        // With restoreAnswers {18}, the first restore has n = 1 and answers 18; the second has n =
        // 2, past the end, and answers 0. The count runs over calls, so calls must be cleared
        // between cases.
        Record("CmdRestoreNvram", argc, argv);
        const size_t n = std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.op == "CmdRestoreNvram"; });
        const int rc = n <= restoreAnswers.size() ? restoreAnswers[n - 1] : 0;
        uint32_t word = 0;
        // The writes go through the table's own word, which is how the front end can tell a
        // restore that touched the NVRAM from one that was refused beforehand.
        for (unsigned i = 0; i < restoreWrites; ++i) t.write_fw(0, 0, &word, 1, nullptr);
        if (rc != 0 && !restoreSays.empty()) t.output(kOutError, "%s", restoreSays.c_str());
        // A good restore takes back the failure mark that the upgrade set in the NIC record.
        if (rc == 0) t.nics->update_failed = 0;
        return rc;
    }
    int CmdQuit(Kv1Table t, int argc, char** argv) override {
        EXPECT_EQ(t.nics, &gNicInfo);
        Record("CmdQuit", argc, argv);
        return quit;
    }
    int CmdUpgfrm(Kv1Table t, int argc, char** argv) override {
        Record("CmdUpgfrm", argc, argv);
        // The dump path is the last argument. A dump is made only when writes is nonzero, so an
        // upgrade refused before writing leaves no file behind.
        if (writes && argc > 1) std::ofstream(argv[argc - 1]) << "the NVRAM as it was";  // the dump comes first
        uint32_t word = 0;
        for (unsigned i = 0; i < writes; ++i) t.write_fw(0, 0, &word, 1, nullptr);
        // Removed after the writes, so the NVRAM has changed and there is nothing left to roll
        // back from.
        if (loseDump) std::remove(argv[argc - 1]);
        if (markFailed) t.nics->update_failed = 1;
        if (markPassed) t.nics->update_passed = 1;
        return upgrade;
    }
    int CmdNvmCfg(Kv1Table t, int argc, char** argv) override {
        Record("CmdNvmCfg", argc, argv);
        uint32_t word = 0;
        // Writes like the upgrade does but makes no dump, which is the difference the front end
        // has to notice when this call fails.
        for (unsigned i = 0; i < writes; ++i) t.write_fw(0, 0, &word, 1, nullptr);
        return config;
    }
    int FilterDev_getDevices(Kv1Table, char*, unsigned, std::vector<unsigned>&) override { return 0; }
    bool FilterDev_isDeviceSupported(Kv1Table t, _HX_ADAPTER_INFO_EX& a) override {
        calls.push_back({"isDeviceSupported", {}});
        // The record was filled before the first call: library records, no-reset choice.
        EXPECT_EQ(t.nics, &gNicInfo);
        EXPECT_EQ(gNicInfo.adapter_info.device_id, a.device_id);
        EXPECT_EQ(gNicInfo.qarn_info.bond_id, 0x5Au);
        // SetUp leaves this mark at 1, so a 0 here shows that the front end cleared it before
        // asking the engine anything.
        EXPECT_EQ(gNicInfo.update_failed, 0u);
        return supported;
    }
    bool FilterDev_isValidFwFile(Kv1Table, char*, unsigned) override { return false; }
    bool FilterDev_getFwFileVerStr(Kv1Table, char*, unsigned, char*) override { return false; }
    int util_SetSelectedNic(Kv1Table, unsigned nic) override {
        calls.push_back({"select", {std::to_string(nic)}});
        return select;
    }
    int util_EXTVPD_Search(Kv1Table, char, char, int, unsigned char*) override { return 0; }
    int util_GetPXEVer(Kv1Table, unsigned*, unsigned*) override { return 0; }

    // Writes each call as its name, its arguments in brackets and a semicolon, as in "select
    // [0];CmdQuit;". The brackets show where an argument ends: [-c -p] is one argument, [-c] [-p]
    // would be two.
    std::string Trace() const {
        std::ostringstream s;
        for (const auto& c : calls) {
            s << c.op;
            for (const auto& a : c.argv) s << " [" << a << "]";
            s << ";";
        }
        return s.str();
    }
};

class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be a writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/fwfront-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Only the path is set. The file must not exist yet, since the front end refuses an update
        // when a dump is already there.
        dump_ = dir_ + "/nvram.dump";
        std::memset(&g_AdapterInfoEx, 0, sizeof g_AdapterInfoEx);
        std::memset(&g_QarnAdapterInfoEx, 0, sizeof g_QarnAdapterInfoEx);
        g_AdapterInfoEx.device_id = 0x2781;
        g_QarnAdapterInfoEx.bond_id = 0x5A;
        gNicInfo.update_failed = 1;  // left over from an earlier update: must be cleared
        Kv1UseEngine(&engine_);
    }
    void TearDown() override {
        // The engine is a member of the fixture, so the front end must let go of it before the
        // fixture is destroyed.
        Kv1UseEngine(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string p = dir_ + "/" + name;
        // Binary mode keeps a carriage return and line feed exactly as the test wrote them.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    int Run(bool noReset, bool force, const char* kind, const std::string& image, unsigned& code) {
        return FwUpgKv1(noReset, force, kind, image.c_str(), dump_.c_str(), code);
    }
    std::string dir_, dump_;
    RecordingEngine engine_;
};

TEST_F(FrontEnd, UpgradeWordsPerKindAndFlags) {
    struct Case {
        bool noReset, force;
        const char* kind;
        const char* words;  // between "upgrade" and the two paths
    };
    // The last case shows the splitting rule: the kind is cut once, at the first run of spaces,
    // and the rest stays one argument. So "-ib   -c -p" becomes [-ib] [-c -p].
    const Case cases[] = {
        {false, false, "-bc", "[-bc]"},
        {true, false, "-ib", "[-noreset] [-ib]"},
        {false, true, "-asf", "[-F] [-asf]"},
        {true, true, "-ib -c", "[-noreset] [-F] [-ib] [-c]"},
        {false, false, "-ib   -c -p", "[-ib] [-c -p]"},
    };
    for (const Case& c : cases) {
        engine_.calls.clear();
        // A value the front end would not return here, so a code that was never set cannot pass as
        // 0.
        unsigned code = 99;
        EXPECT_EQ(Run(c.noReset, c.force, c.kind, "/img", code), 0) << c.kind;
        EXPECT_EQ(code, 0u);
        EXPECT_EQ(engine_.Trace(), std::string("isDeviceSupported;select [0];CmdUpgfrm [upgrade] ") +
                                       c.words + " [/img] [" + dump_ + "];CmdQuit;")
            << c.kind;
        EXPECT_EQ(gNicInfo.no_reset, c.noReset ? 1u : 0u);
    }
}

TEST_F(FrontEnd, VpdKindsPassTheFilesFirstLine) {
    const std::string f = Write("v0.txt", "ASSET-0042\r\nsecond line\n");
    unsigned code = 99;
    EXPECT_EQ(Run(false, false, "-vpdv0", f, code), 0);
    EXPECT_EQ(engine_.Trace(), "isDeviceSupported;select [0];CmdNvmCfg [cfg] [-vpdv0] [ASSET-0042];CmdQuit;");

    engine_.calls.clear();
    // The file is read after the NIC is selected and before anything is configured, so an
    // unreadable one gives code 13 without a CmdNvmCfg. CmdQuit still runs, because the selection
    // has to be undone.
    EXPECT_EQ(Run(false, false, "-vpdyb", dir_ + "/missing", code), 1);
    EXPECT_EQ(code, 13u);
    EXPECT_EQ(engine_.Trace(), "isDeviceSupported;select [0];CmdQuit;");

    // A configuration write that failed took no dump: no restore is tried, and the front end says
    // so instead of calling the NVRAM mixed.
    engine_.calls.clear();
    engine_.writes = 1;
    engine_.config = 18;
    std::string texts;
    // The sink is a plain function pointer, so the lambda captures nothing and gets the string
    // through the pointer argument. The string is a local, so the sink must be taken away before
    // the test returns.
    Kv1SetSink([](void* to, Kv1Channel, unsigned, const char* text) { *static_cast<std::string*>(to) += text; }, &texts);
    EXPECT_EQ(Run(false, false, "-vpdv0", f, code), 1);
    Kv1SetSink(nullptr, nullptr);
    EXPECT_EQ(code, 18u);
    std::string trace = engine_.Trace();
    // The directory name differs on each run, so the dump path is replaced by D before comparing.
    // The loop ends because D cannot contain the path again.
    for (size_t p; (p = trace.find(dump_)) != std::string::npos;) trace.replace(p, dump_.size(), "D");
    EXPECT_EQ(trace, "isDeviceSupported;select [0];CmdNvmCfg [cfg] [-vpdv0] [ASSET-0042];CmdQuit;");
    EXPECT_NE(texts.find("The NVRAM write failed. No dump was taken before it"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("left mixed"), std::string::npos) << texts;
}

TEST_F(FrontEnd, AnswersAndTheRestoreRule) {
    struct Case {
        const char* name;
        bool supported;
        int select, upgrade, quit;
        bool failed, passed;
        unsigned writes;
        std::vector<int> restores;
        // The answer is the coarse result and code the detailed one: success is 0 with 0, a
        // failure is 1 with the engine's code, and a needed reboot is 16 with 95.
        int answer;
        unsigned code;
        const char* trace;
        bool mixed;  // the front end says the NVRAM is left mixed
        bool lost;   // the dump is gone before the rollback: nothing to restore, the NVRAM may be mixed
    };
    // The cases keep pointers into these strings through c_str, so the strings must stay alive and
    // unchanged while the loop runs.
    const std::string up = "isDeviceSupported;select [0];CmdUpgfrm [upgrade] [-bc] [/img] [D];";
    const std::string restore = "CmdRestoreNvram [restorenvram] [D];";
    const std::string ok = up + "CmdQuit;", restored = up + restore + "CmdQuit;",
                      twice = up + restore + restore + "CmdQuit;", thrice = up + restore + restore + restore + "CmdQuit;";
    // A failed upgrade is rolled back if it wrote anything, whatever the marks say: code 35 with
    // two writes restores, code 22 with none does not. A restore is tried up to three times, and
    // the code stays that of the upgrade even when a restore succeeds. An unsupported device ends
    // before selection, so it has no CmdQuit; a failed selection still gets one.
    const Case cases[] = {
        {"unsupported", false, 0, 0, 1, false, false, 0, {}, 1, 16, "isDeviceSupported;", false, false},
        {"selection fails", true, 8, 0, 1, false, false, 0, {}, 1, 8, "isDeviceSupported;select [0];CmdQuit;", false, false},
        {"refused, nothing written", true, 0, 22, 1, false, false, 0, {}, 1, 22, ok.c_str(), false, false},
        {"write failed", true, 0, 18, 1, true, false, 1, {}, 1, 18, restored.c_str(), false, false},
        {"written, then failed", true, 0, 35, 1, false, true, 2, {}, 1, 35, restored.c_str(), false, false},
        // An erase that failed before any mark was set (the ASF writer's first steps).
        {"erased, nothing marked", true, 0, 18, 1, false, false, 3, {}, 1, 18, restored.c_str(), false, false},
        {"restore fails once", true, 0, 18, 1, true, false, 1, {18}, 1, 18, twice.c_str(), false, false},
        {"restore keeps failing", true, 0, 18, 1, true, false, 1, {18, 18, 18}, 1, 18, thrice.c_str(), true, false},
        {"reboot needed", true, 0, 0, 95, false, false, 4, {}, 16, 95, ok.c_str(), false, false},
        {"restart failed", true, 0, 0, 18, false, false, 4, {}, 1, 18, ok.c_str(), false, false},
        {"dump gone", true, 0, 18, 1, true, false, 1, {}, 1, 18, ok.c_str(), false, true},
    };
    std::string texts;
    Kv1SetSink([](void* to, Kv1Channel, unsigned, const char* text) { *static_cast<std::string*>(to) += text; }, &texts);
    for (const Case& c : cases) {
        engine_.calls.clear();
        texts.clear();
        engine_.supported = c.supported;
        engine_.select = c.select;
        engine_.upgrade = c.upgrade;
        engine_.quit = c.quit;
        engine_.markFailed = c.failed;
        engine_.markPassed = c.passed;
        engine_.writes = c.writes;
        engine_.restoreAnswers = c.restores;
        engine_.loseDump = c.lost;
        unsigned code = 99;
        EXPECT_EQ(Run(false, false, "-bc", "/img", code), c.answer) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        std::string trace = engine_.Trace();
        for (size_t p; (p = trace.find(dump_)) != std::string::npos;) trace.replace(p, dump_.size(), "D");
        EXPECT_EQ(trace, c.trace) << c.name;
        EXPECT_EQ(texts.find("it is left mixed") != std::string::npos, c.mixed) << c.name << texts;
        // Only a dump that no restore brought back is still needed. A failed update that left the
        // NVRAM as it was removes its dump; a completed one keeps it (the earlier firmware).
        EXPECT_EQ(FwUpgKv1DumpNeeded(), c.mixed) << c.name;
        EXPECT_EQ(FwUpgKv1LeftMixed(), c.mixed || c.lost) << c.name;
        EXPECT_EQ(texts.find("may be left mixed") != std::string::npos, c.lost) << c.name << texts;
        // The dump remains if it was made, was not lost, and either the upgrade succeeded or the
        // rollback failed. "reboot needed" has 4 writes and upgrade 0, so it stays; "write failed"
        // has 1 write and upgrade 18 but was restored, so it is removed.
        EXPECT_EQ(access(dump_.c_str(), F_OK) == 0, c.writes > 0 && !c.lost && (c.upgrade == 0 || c.mixed)) << c.name;
        ::unlink(dump_.c_str());
    }
    Kv1SetSink(nullptr, nullptr);
}

// A dump that is there already may be the only good copy of a NIC's NVRAM (an update whose
// process ended before it restored): the update is refused before anything runs, and the dump
// keeps its bytes.
TEST_F(FrontEnd, ADumpAlreadyThereIsKeptAndRefusesTheUpdate) {
    Write("nvram.dump", "another NIC's NVRAM");
    // Starts at 0 so that the 50 has to come from the front end.
    unsigned code = 0;
    EXPECT_EQ(Run(false, false, "-bc", "/img", code), 1);
    EXPECT_EQ(code, 50u);
    // An empty trace means that not even the support check was made.
    EXPECT_EQ(engine_.Trace(), "");
    std::ifstream in(dump_);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "another NIC's NVRAM");
    // The file exists, but this run did not make it, so it is not reported as a dump the run still
    // needs.
    EXPECT_FALSE(FwUpgKv1DumpNeeded());
}

// The restore kind brings the NIC back from a dump an earlier process left, with the rollback's
// tries, and says whether the dump is still the only good copy. A file the engine refuses before it
// writes is tried once: the NVRAM is as it was, and the engine's reason is passed on.
TEST_F(FrontEnd, RestoreKindRestoresALeftDump) {
    struct Case {
        const char* name;
        bool dumpThere;
        std::vector<int> restores;
        unsigned writes;
        int answer;
        unsigned code;
        const char* trace;
        // These two differ when the engine refuses the file: the dump was not brought back, so it
        // is still needed, but nothing was written, so the NVRAM is not mixed.
        bool needed, mixed;
        const char* reason;
    };
    const std::string restore = "CmdRestoreNvram [restorenvram] [D];";
    const std::string once = "isDeviceSupported;select [0];" + restore + "CmdQuit;";
    const std::string thrice = "isDeviceSupported;select [0];" + restore + restore + restore + "CmdQuit;";
    // The write count decides about another try. With one write per restore, three failures give
    // three tries; with none, the first refusal is final. The refused case still lists three
    // failing answers, so that an unwanted second try would fail too and show in the trace. A
    // missing dump gives 63 before any engine call.
    const Case cases[] = {
        {"no dump", false, {}, 0, 1, 63, "", false, false, ""},
        {"restored", true, {}, 1, 0, 0, once.c_str(), false, false, ""},
        {"never restored", true, {18, 18, 18}, 1, 1, 18, thrice.c_str(), true, true,
         "Write failed! Restoring the NVRAM from D again. Write failed! Restoring the NVRAM from D again. "
         "Write failed! The NVRAM could not be restored from D: it is left mixed, part old and part new content, "
         "and the NIC may not start. Restore that file with 'restorenvram' before the NIC restarts."},
        {"refused, nothing written", true, {19, 19, 19}, 0, 1, 19, once.c_str(), true, false,
         "Wrong file size! NVRAM size 0x00010000, file size 0x00008000"},
    };
    for (const Case& c : cases) {
        engine_.calls.clear();
        engine_.restoreAnswers = c.restores;
        engine_.restoreWrites = c.writes;
        // The engine's texts end their lines with carriage return and line feed, while the
        // expected reason is a single line: the breaks become spaces and the one at the end is
        // dropped.
        engine_.restoreSays = c.writes ? "Write failed!\r\n" : "Wrong file size!\r\nNVRAM size 0x00010000, file size 0x00008000\r\n";
        ::unlink(dump_.c_str());
        if (c.dumpThere) Write("nvram.dump", "the NVRAM as it was");
        unsigned code = 99;
        // For this kind the dump to restore from goes in as the image argument, not as the dump
        // argument.
        EXPECT_EQ(FwUpgKv1(false, false, kFwRestoreKind, dump_.c_str(), "", code), c.answer) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        std::string trace = engine_.Trace();
        for (size_t p; (p = trace.find(dump_)) != std::string::npos;) trace.replace(p, dump_.size(), "D");
        EXPECT_EQ(trace, c.trace) << c.name;
        EXPECT_EQ(FwUpgKv1DumpNeeded(), c.needed) << c.name;
        EXPECT_EQ(FwUpgKv1LeftMixed(), c.mixed) << c.name;
        std::string reason = FwUpgKv1Reason();
        // The front end's own messages name the dump file, so the reason needs the same
        // replacement as the trace.
        for (size_t p; (p = reason.find(dump_)) != std::string::npos;) reason.replace(p, dump_.size(), "D");
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    engine_.restoreWrites = 0;
    engine_.restoreSays.clear();
}

}  // namespace
