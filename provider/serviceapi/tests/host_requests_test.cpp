// Requests answered from the host and the management library alone: DCBX and LLDP settings,
// host facts, device reset, result files in /tmp, and the numbers this platform does not offer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "provider/core/data_container.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/serviceapi/requests/dcb_requests.h"
#include "provider/serviceapi/tests/request_test_helpers.h"
#include "src/common/testing/dcb_limit_cases.h"
#include "src/common/testing/run_checked.h"
#include "provider/serviceapi/requests/system_requests.h"

namespace {

using namespace sapitest;

class HostRequestsTest : public RequestsTest {
protected:
    void TearDown() override {
        SetInterfaceAddressSource(nullptr);
        RequestsTest::TearDown();
    }
    Outcome Pnp(std::uint16_t number, const char* name, const std::string& pnp, const std::string& more = "") {
        return Call(number, Doc(std::string(name) + "_INPUT", PnpElement(pnp) + more).c_str());
    }
    // A job request followed to its end. A worker shows its job's end only once it has let go of
    // its data-object locks: the rebuild its mark asked for is deferred while one is held, and
    // the next call must run it however far the worker is from leaving.
    JobView RunJob(std::uint16_t number, const std::string& document) {
        const Outcome o = Call(number, document.c_str());
        EXPECT_EQ(o.jobKind, Arg::Value) << o.ret << " " << o.retVal << " " << o.response;
        const JobView job = FinishedJob(o.jobId);
        EXPECT_EQ(VyxCIMDataContainer::GetContainer(false)->GetImp()->GetDataLockCount(), 0u) << "held past the end";
        return job;
    }
    static HX_DCBX_CFG_PARAMS StoredDcbx(std::uint32_t handle) {
        HX_DCBX_PARAMS p{};
        p.version = HX_DCBX_PARAMS_VERSION;
        EXPECT_EQ(HxapiGetDcbxCfgParams(handle, &p), 0u);
        hxsim_log_clear();
        return p.config;
    }
    static std::uint32_t StoredNvram(std::uint32_t handle) {
        HX_DCB_NVRAM_CFG n{HX_DCB_NVRAM_CFG_VERSION, 0};
        EXPECT_EQ(HxapiGetDcbNvramCfg(handle, &n), 0u);
        hxsim_log_clear();
        return n.dcb_enable;
    }
    static std::vector<std::string> LoggedCalls() {
        std::vector<std::string> out;
        for (std::uint32_t i = 0; i < hxsim_log_count(); ++i) {
            char name[64];
            std::uint32_t handle = 0, result = 0;
            hxsim_log_entry(i, name, sizeof name, &handle, &result);
            out.emplace_back(name);
        }
        return out;
    }
};

// A DCBX record as a client sends it: the four application-priority rows are required, and the
// second priority group has the rest of the link's bandwidth.
std::string DcbxRecord(std::uint32_t dcbEnable, std::uint32_t adminDcbxEnable, std::uint32_t bw0) {
    std::string apps;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "admin_priority_app_" + std::to_string(i);
        apps += "<" + name + "><HxDCBXAdminPriorityAppTable_OUTPUT><valid>0</valid></HxDCBXAdminPriorityAppTable_OUTPUT></" +
                name + ">";
    }
    return "<HxapiDCBXCfgParam_OUTPUT><dcb_enable>" + std::to_string(dcbEnable) + "</dcb_enable><admin_dcbx_enable>" +
           std::to_string(adminDcbxEnable) + "</admin_dcbx_enable><admin_configuration_bw_percentage_0>" +
           std::to_string(bw0) + "</admin_configuration_bw_percentage_0><admin_configuration_bw_percentage_1>" +
           std::to_string(100 - bw0) + "</admin_configuration_bw_percentage_1>" + apps + "</HxapiDCBXCfgParam_OUTPUT>";
}

TEST_F(HostRequestsTest, DcbxReadAnswersTheDefaultTableWhenNoneIsStoredWithTheNvramState) {
    const Function& tenGig = OfType(5);
    hxsim_script_answer("HxapiGetDcbxCfgParams", tenGig.handle, 1, HXAPI_NO_CONFIGURATION);
    Outcome o = Pnp(129, "GetDCBXParams", tenGig.pnp);
    ASSERT_EQ(o.retVal, 0u) << o.response;
    const HX_DCBX_CFG_PARAMS d = DefaultDcbxConfig();
    EXPECT_EQ(d.admin_configuration_bw_percentage[1], 50u);
    EXPECT_EQ(First(o.response, "admin_configuration_bw_percentage_1"), "50");
    EXPECT_EQ(First(o.response, "admin_configuration_ets_pg_3"), "2");
    EXPECT_EQ(First(o.response, "admin_pfc_bitmap"), "8");
    EXPECT_EQ(Elements(o.response, "app_id"), (std::vector<std::string>{"35078", "3260", "0", "0"}));
    EXPECT_EQ(First(o.response, "dcb_enable"), "1");
    EXPECT_EQ(First(o.response, "DcbxRetrievalMethod"), "0");

    // The NVRAM state replaces the table's dcb_enable; a stored configuration replaces the table.
    HX_DCB_NVRAM_CFG off{HX_DCB_NVRAM_CFG_VERSION, 0};
    ASSERT_EQ(HxapiSetDcbNvramCfg(tenGig.handle, &off), 0u);
    hxsim_script_answer("HxapiGetDcbxCfgParams", tenGig.handle, 1, HXAPI_NO_CONFIGURATION);
    o = Pnp(129, "GetDCBXParams", tenGig.pnp);
    EXPECT_EQ(First(o.response, "dcb_enable"), "0");
    EXPECT_EQ(First(o.response, "admin_configuration_bw_percentage_1"), "50");
    o = Pnp(129, "GetDCBXParams", tenGig.pnp);
    EXPECT_EQ(First(o.response, "admin_configuration_bw_percentage_1"),
              std::to_string(StoredDcbx(tenGig.handle).admin_configuration_bw_percentage[1]));
    std::ofstream(root_ / "dcbx.xml") << o.response;
    EXPECT_TRUE(qvutest::Succeeds({"xmllint", "--noout", (root_ / "dcbx.xml").string()}));
}

TEST_F(HostRequestsTest, DcbAndLldpReadsRefuseOtherAdaptersAndUnknownFunctions) {
    const Function& oneGig = OfType(4);
    const Function& tenGig = OfType(5);
    struct Case {
        std::uint16_t number;
        const char* name;
        std::string pnp;
        std::uint32_t retVal;
    } cases[] = {
        {129, "GetDCBXParams", oneGig.pnp, 2014},
        {127, "GetLLDPParams", oneGig.pnp, 2014},
        {129, "GetDCBXParams", "no such function", 2006},  // never a zero configuration
        {127, "GetLLDPParams", tenGig.pnp, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        hxsim_log_clear();
        const Outcome o = Pnp(c.number, c.name, c.pnp);
        EXPECT_EQ(o.retVal, c.retVal) << o.response;
        if (c.retVal == 2014) {
            EXPECT_EQ(LoggedCalls(), std::vector<std::string>{"HxapiGetPhyNic"});
        }
        if (c.retVal == 0) {
            EXPECT_NE(o.response.find("<HxapiLLDPCfgParam_OUTPUT>"), std::string::npos);
        }
    }
    // An unreadable adapter record is the answer, as the set requests report it.
    hxsim_script_answer("HxapiGetPhyNic", tenGig.handle, 1, 5);
    EXPECT_EQ(Pnp(129, "GetDCBXParams", tenGig.pnp).retVal, 5u);

    // Changing LLDP is not offered, but the document is still checked.
    EXPECT_EQ(Pnp(128, "SetLLDPParams", tenGig.pnp).retVal, 2025u);
    EXPECT_EQ(Pnp(128, "SetLLDPParams", tenGig.pnp,
                  "<LLDPParams><HxapiLLDPCfgParam_OUTPUT><tx_fast>3</tx_fast></HxapiLLDPCfgParam_OUTPUT></LLDPParams>")
                  .retVal,
              200u);
}

TEST_F(HostRequestsTest, DcbxSetFollowsItsFlagBits) {
    const Function& tenGig = OfType(5);
    const char* const kGetCfg = "HxapiGetDcbxCfgParams";
    const char* const kGetNvram = "HxapiGetDcbNvramCfg";
    struct Case {
        std::uint32_t flag;
        const char* failingCall;  // scripted to fail once, or null
        std::uint32_t failure;
        std::uint16_t errorCode;  // 0: the job completes
        std::vector<std::string> calls;
    } cases[] = {
        {0, nullptr, 0, 0, {"HxapiGetPhyNic"}},
        {1, nullptr, 0, 200, {"HxapiGetPhyNic"}},
        {5, nullptr, 0, 200, {"HxapiGetPhyNic"}},
        // What is written is laid over what the port holds, read first.
        {2, nullptr, 0, 0, {"HxapiGetPhyNic", kGetCfg, kGetNvram, "HxapiSetDcbNvramCfg"}},
        {4, nullptr, 0, 0, {"HxapiGetPhyNic", kGetCfg, kGetNvram, "HxapiSetDcbxCfgParams"}},
        {12, nullptr, 0, 0, {"HxapiGetPhyNic", kGetCfg, kGetNvram, "HxapiCommitDcbxCfgParams"}},
        {6, nullptr, 0, 0, {"HxapiGetPhyNic", kGetCfg, kGetNvram, "HxapiSetDcbxCfgParams", "HxapiSetDcbNvramCfg"}},
        // A refused set is the answer and its enable state is not written.
        {6, "HxapiSetDcbxCfgParams", 7, 7, {"HxapiGetPhyNic", kGetCfg, kGetNvram, "HxapiSetDcbxCfgParams"}},
        {12, "HxapiCommitDcbxCfgParams", 255, 2053, {"HxapiGetPhyNic", kGetCfg, kGetNvram, "HxapiCommitDcbxCfgParams"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " failing " << (c.failingCall ? c.failingCall : "-"));
        hxsim_set_state_dir((root_ / ("flags" + std::to_string(&c - cases))).c_str());
        hxsim_reset();
        ASSERT_EQ(HxapiInitializeEx(0), 0u);
        // A completed job marks the model and the next call rebuilds it before its own work: a
        // read takes the rebuild the last case left due, whether or not its worker has left yet.
        Pnp(129, "GetDCBXParams", tenGig.pnp);
        if (c.failingCall) hxsim_script_answer(c.failingCall, tenGig.handle, 1, c.failure);
        hxsim_log_clear();
        const JobView job = RunJob(130, Doc("SetDCBXParams_INPUT", PnpElement(tenGig.pnp) + "<Flag>" +
                                                                       std::to_string(c.flag) + "</Flag>" +
                                                                       DcbxRecord(0, 1, 70)));
        // A poll of the job that comes after the mark rebuilds the model: what the request itself
        // called comes before that rebuild's first refresh.
        std::vector<std::string> calls = LoggedCalls();
        calls.erase(std::find(calls.begin(), calls.end(), "HxapiRefreshData"), calls.end());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(job.state, c.errorCode ? 10 : 7);
        EXPECT_EQ(job.errorCode, c.errorCode);
        const HX_DCBX_CFG_PARAMS stored = StoredDcbx(tenGig.handle);
        const bool applied = (c.flag & 4) && !(c.flag & 1) && !c.failingCall;
        EXPECT_EQ(stored.admin_configuration_bw_percentage[0] == 70, applied);
        if (applied) {
            EXPECT_EQ(stored.admin_dcbx_enable, 2u);  // whatever the document said
        }
        EXPECT_EQ(StoredNvram(tenGig.handle), (c.flag & 2) && !(c.flag & 1) && !c.failingCall ? 0u : 1u);
        if (!c.errorCode) {
            EXPECT_NE(job.status.find("SetDCBXParams_OUTPUT"), std::string::npos) << job.status;
        }
    }
    // The last job, whose commit was refused, marked the model too (a poll of the job or the next
    // call rebuilt it); once rebuilt, a call rebuilds nothing.
    Call(2);
    hxsim_log_clear();
    Call(2);
    EXPECT_TRUE(LoggedHandles("HxapiRefreshData").empty());
    // The record is required; the 1 Gbit/s adapter is refused before any change.
    EXPECT_EQ(Call(130, Doc("SetDCBXParams_INPUT", PnpElement(tenGig.pnp)).c_str()).retVal, 2025u);
    EXPECT_EQ(RunJob(130, Doc("SetDCBXParams_INPUT", PnpElement(OfType(4).pnp) + "<Flag>4</Flag>" + DcbxRecord(1, 1, 1)))
                  .errorCode,
              2014);
}

// The configuration read with 129, one value changed and sent back: a value beyond the DCBX
// tables' bounds, or one its word cannot hold, ends the job refused with nothing written, as the
// core and the CIM job refuse it; the largest values within them are taken.
TEST_F(HostRequestsTest, DcbxSetRefusesValuesBeyondTheTables) {
    const Function& tenGig = OfType(5);
    const std::string read = Pnp(129, "GetDCBXParams", tenGig.pnp).response;
    const size_t from = read.find("<HxapiDCBXCfgParam_OUTPUT>");
    const std::string end = "</HxapiDCBXCfgParam_OUTPUT>";
    ASSERT_NE(from, std::string::npos) << read;
    const std::string block = read.substr(from, read.find(end) + end.size() - from);
    const auto with = [&](const std::string& name, const std::string& value) {
        const auto element = [&](const std::string& v) { return "<" + name + ">" + v + "</" + name + ">"; };
        std::string changed = block;
        const size_t at = changed.find(element(First(read, name)));
        EXPECT_NE(at, std::string::npos) << name;
        if (at != std::string::npos) changed.replace(at, element(First(read, name)).size(), element(value));
        return Doc("SetDCBXParams_INPUT", PnpElement(tenGig.pnp) + "<Flag>4</Flag>" + changed);
    };
    const auto app = [](const char* priority, const char* id) {
        return std::string("<HxDCBXAdminPriorityAppTable_OUTPUT><valid>1</valid><priority>") + priority +
               "</priority><traffic_type>0</traffic_type><app_id>" + id + "</app_id></HxDCBXAdminPriorityAppTable_OUTPUT>";
    };
    const struct {
        const char* name;
        std::string value;
        bool fits;
    } values[] = {{"admin_configuration_bw_percentage_0", "300", false},
                  {"admin_configuration_bw_percentage_0", "101", false},
                  {"admin_configuration_bw_percentage_0", "abc", false},
                  {"admin_recommendation_bw_percentage_7", "101", false},
                  {"admin_pfc_bitmap", "256", false},
                  {"admin_pfc_bitmap", "4294967296", false},
                  {"admin_pfc_bitmap", "abc", false},
                  {"admin_pfc_bitmap", "255", true},
                  {"admin_configuration_ets_pg_0", "9", false},
                  {"admin_configuration_ets_pg_0", "8", false},
                  {"admin_configuration_ets_pg_0", "7", true},
                  {"admin_recommendation_ets_pg_1", "8", false},
                  {"admin_priority_app_0", app("9", "35078"), false},
                  {"admin_priority_app_0", app("7", "35078"), true},
                  {"admin_priority_app_1", app("0", "70000"), false},
                  {"admin_priority_app_1", app("0", "65535"), true},
                  {"admin_default_priority", "8", false}};
    for (const auto& v : values) {
        SCOPED_TRACE(std::string(v.name) + "=" + v.value);
        const HX_DCBX_CFG_PARAMS before = StoredDcbx(tenGig.handle);
        // A value its word cannot hold makes the document unusable before any job starts.
        const Outcome o = Call(130, with(v.name, v.value).c_str());
        const bool asJob = o.jobKind == Arg::Value;
        EXPECT_TRUE(asJob || !v.fits);
        const JobView job = asJob ? FinishedJob(o.jobId) : JobView{};
        EXPECT_EQ(asJob ? job.errorCode : o.retVal, v.fits ? 0u : 2042u);
        if (asJob) {
            EXPECT_EQ(job.state, v.fits ? 7 : 10);
        }
        if (v.fits) {
            EXPECT_EQ(First(Pnp(129, "GetDCBXParams", tenGig.pnp).response, v.name), v.value);
        } else {
            const HX_DCBX_CFG_PARAMS after = StoredDcbx(tenGig.handle);
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        }
    }

    // The table every road storing the DCBX tables runs: every application entry is held to the
    // bounds, used or not, and the shares share out the whole link.
    // Each case's worker leaves before the next case, and the last one before the test ends, so
    // that no worker outlives the library it was started on.
    const auto workersLeft = [] {
        VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
        for (int wait = 0; wait < 1000 && container && container->GetImp()->GetJobThreadCount() != 0; ++wait)
            usleep(10000);
    };
    for (const dcbcases::Case& c : dcbcases::Cases()) {
        SCOPED_TRACE(c.what);
        workersLeft();
        std::string changed = block;
        const auto set = [&](const std::string& name, const std::string& value) {
            const std::string whole = Whole(changed, name);
            ASSERT_FALSE(whole.empty()) << name;
            changed.replace(changed.find(whole), whole.size(), "<" + name + ">" + value + "</" + name + ">");
        };
        for (int i = 0; i < 8; ++i) {
            set("admin_configuration_bw_percentage_" + std::to_string(i), std::to_string(c.shares[i]));
            set("admin_recommendation_bw_percentage_" + std::to_string(i), std::to_string(c.recommendation[i]));
        }
        const auto entry = [](const dcbcases::App& a) {
            return "<HxDCBXAdminPriorityAppTable_OUTPUT><valid>" + std::to_string(a.valid) + "</valid><priority>" +
                   std::to_string(a.priority) + "</priority><traffic_type>" + std::to_string(a.traffic_type) +
                   "</traffic_type><app_id>" + std::to_string(a.app_id) + "</app_id></HxDCBXAdminPriorityAppTable_OUTPUT>";
        };
        set("admin_priority_app_0", entry(dcbcases::kFcoeApp));
        set("admin_priority_app_1", entry(c.app));
        const HX_DCBX_CFG_PARAMS before = StoredDcbx(tenGig.handle);
        // Refused before any job starts; taken as a job that completes.
        const Outcome o = Call(130, Doc("SetDCBXParams_INPUT", PnpElement(tenGig.pnp) + "<Flag>4</Flag>" + changed).c_str());
        if (c.refusedFor) {
            EXPECT_NE(o.jobKind, Arg::Value);
            EXPECT_EQ(o.retVal, 2042u);
        } else {
            ASSERT_EQ(o.jobKind, Arg::Value) << o.retVal;
            EXPECT_EQ(FinishedJob(o.jobId).errorCode, 0u);
        }
        const HX_DCBX_CFG_PARAMS after = StoredDcbx(tenGig.handle);
        if (c.refusedFor) {
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
            continue;
        }
        // Stored as given: the library's record and request 129 show it.
        const std::string shown = Pnp(129, "GetDCBXParams", tenGig.pnp).response;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(after.admin_configuration_bw_percentage[i], c.shares[i]);
            EXPECT_EQ(after.admin_recommendation_bw_percentage[i], c.recommendation[i]);
            EXPECT_EQ(First(shown, "admin_configuration_bw_percentage_" + std::to_string(i)), std::to_string(c.shares[i]));
        }
        const auto& stored = after.admin_priority_app[1];
        EXPECT_EQ((dcbcases::App{stored.valid, stored.priority, stored.traffic_type, stored.app_id}), c.app);
        EXPECT_EQ(Whole(Whole(shown, "admin_priority_app_1"), "HxDCBXAdminPriorityAppTable_OUTPUT"), entry(c.app));
    }
    workersLeft();
}

// The request writes DCBX mode 2 whatever 0, 1 or 2 it is given (request 129 answers 1 of an
// adapter keeping no configuration, so its answer goes back as it is); any other mode is refused
// naming the field and what the request writes, never taken with success and replaced.
TEST_F(HostRequestsTest, DcbxSetRefusesAModeOtherThanTheOneItWrites) {
    const Function& tenGig = OfType(5);
    const std::string read = Pnp(129, "GetDCBXParams", tenGig.pnp).response;
    const std::string block = Whole(read, "HxapiDCBXCfgParam_OUTPUT");
    const std::string held = Whole(block, "admin_dcbx_enable");
    ASSERT_FALSE(held.empty()) << read;
    for (const char* mode : {"0", "1", "2", "3", "99", "4294967295"}) {
        SCOPED_TRACE(std::string("admin_dcbx_enable ") + mode);
        std::string changed = block;
        changed.replace(changed.find(held), held.size(), std::string("<admin_dcbx_enable>") + mode + "</admin_dcbx_enable>");
        const HX_DCBX_CFG_PARAMS before = StoredDcbx(tenGig.handle);
        const Outcome o = Call(130, Doc("SetDCBXParams_INPUT", PnpElement(tenGig.pnp) + "<Flag>4</Flag>" + changed).c_str());
        if (std::stoull(mode) <= 2) {
            ASSERT_EQ(o.jobKind, Arg::Value) << o.retVal << " " << o.response;
            EXPECT_EQ(FinishedJob(o.jobId).errorCode, 0u);
            EXPECT_EQ(StoredDcbx(tenGig.handle).admin_dcbx_enable, 2u);
            continue;
        }
        EXPECT_NE(o.jobKind, Arg::Value);
        EXPECT_EQ(o.retVal, 2042u);
        EXPECT_NE(o.response.find("<Setting>admin_dcbx_enable</Setting>"), std::string::npos) << o.response;
        EXPECT_NE(o.response.find("writes 2"), std::string::npos) << o.response;
        const HX_DCBX_CFG_PARAMS after = StoredDcbx(tenGig.handle);
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    }
}

// A writer that fails after the library wrote part of its change: a reset whose enabling fails
// leaves the device disabled, and a DCBX job whose NVRAM write fails leaves the new settings. The
// next call rebuilds every view from the adapter as it was left: after the reset with the model
// read again; after the DCBX job with the model kept, which asks the adapter for its DCBX
// settings at every use.
TEST_F(HostRequestsTest, AWriterThatFailsPartWayMarksTheModel) {
    const Function& f = OfType(5);
    hxsim_reset();
    ASSERT_EQ(HxapiInitializeEx(0), 0u);
    Call(2);  // whatever a former write left due is rebuilt
    hxsim_script_answer_after("HxapiEnableDevice", f.handle, 1, 1, 5);  // disabled, not enabled again
    EXPECT_EQ(Pnp(123, "ResetDevice", f.pnp).retVal, 5u);
    hxsim_log_clear();
    Call(2);
    EXPECT_FALSE(LoggedHandles("HxapiRefreshData").empty()) << "the reset left the device disabled";

    hxsim_script_answer("HxapiSetDcbNvramCfg", f.handle, 1, 7);
    hxsim_log_clear();
    const JobView job = RunJob(130, Doc("SetDCBXParams_INPUT", PnpElement(f.pnp) + "<Flag>6</Flag>" + DcbxRecord(0, 1, 70)));
    EXPECT_EQ(job.errorCode, 7);
    EXPECT_EQ(StoredDcbx(f.handle).admin_configuration_bw_percentage[0], 70) << "the part the job wrote";
    Call(2);
    EXPECT_TRUE(LoggedHandles("HxapiRefreshData").empty()) << "the model was read again for the DCBX job";
    EXPECT_EQ(First(Pnp(129, "GetDCBXParams", f.pnp).response, "admin_configuration_bw_percentage_0"), "70");
}

TEST_F(HostRequestsTest, ResetDisablesThenEnablesUnderThePortLock) {
    const Function& f = OfType(5);
    struct Case {
        std::uint32_t answer, times;  // scripted answers of the first calls
        std::uint32_t retVal;
        std::size_t calls;
    } cases[] = {
        {0, 0, 0, 2},
        {201, 1, 201, 2},  // restartable: enabled again, and 201 is the answer
        {201, 2, 201, 2},  // even when enabling fails
        {5, 1, 5, 1},      // any other refusal leaves the device alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << " x" << c.times);
        hxsim_reset();
        ASSERT_EQ(HxapiInitializeEx(0), 0u);
        if (c.times) hxsim_script_answer("HxapiEnableDevice", f.handle, c.times, c.answer);
        hxsim_log_clear();
        const Outcome o = Pnp(123, "ResetDevice", f.pnp);
        EXPECT_EQ(o.retVal, c.retVal);
        EXPECT_EQ(LoggedHandles("HxapiEnableDevice").size(), c.calls);
    }
    {
        HeldPortLock lock(f.pnp);
        hxsim_log_clear();
        EXPECT_EQ(Pnp(123, "ResetDevice", f.pnp).retVal, 2006u);
        EXPECT_EQ(Pnp(155, "DevicePropChange", f.pnp).retVal, 2006u);
        EXPECT_TRUE(LoggedHandles("HxapiEnableDevice").empty());
    }
    EXPECT_EQ(Pnp(155, "DevicePropChange", f.pnp).retVal, 0u);
    EXPECT_EQ(Pnp(123, "ResetDevice", "no such function").retVal, 2006u);
}

TEST_F(HostRequestsTest, ResultFileTokensArePlainNamesOfRegularFiles) {
    const std::filesystem::path tmp = root_ / "tmp";
    std::filesystem::create_directories(tmp);
    std::ofstream(tmp / "two", std::ios::binary) << std::string("\x07\x01", 2);
    std::ofstream(tmp / "target", std::ios::binary) << "abcd";
    std::filesystem::create_symlink(tmp / "target", tmp / "link");
    ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(tmp / "dir");
    struct Case {
        std::string token;
        std::uint32_t read, remove;
    } cases[] = {
        {"", 2042, 2042},  {"/", 2042, 2042},    {".", 2042, 2042},      {"..", 2042, 2042},
        {"../two", 2042, 2042},                  {std::string(515, 'a'), 2042, 2042},
        {std::string(514, 'a'), 2009, 2006},    {"missing", 2009, 2006}, {"link", 2009, 2006},
        {"fifo", 2009, 2006},                     {"dir", 2009, 2006},     {"two", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token.size() > 20 ? std::to_string(c.token.size()) + " bytes" : c.token);
        const std::string body = "<Token>" + Base64(c.token) + "</Token>";
        const Outcome read = Call(124, Doc("GetReturnCode_INPUT", body).c_str());
        EXPECT_EQ(read.retVal, c.read);
        if (c.read == 0) {
            EXPECT_EQ(First(read.response, "ReturnValue"), "263");  // 0x0107
        }
        EXPECT_EQ(Call(125, Doc("RemoveSentinel_INPUT", body).c_str()).retVal, c.remove);
    }
    EXPECT_FALSE(std::filesystem::exists(tmp / "two"));
    for (const char* kept : {"target", "link", "fifo", "dir"}) EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(tmp / kept))) << kept;
}

TEST_F(HostRequestsTest, HostFactsAndTheCallersRights) {
    // Requests that read nothing answer whatever they are given.
    Outcome o = Call(97, "not XML");
    ASSERT_EQ(o.retVal, 0u);
    EXPECT_EQ(First(o.response, "OperatingSystem"), "1");
    EXPECT_NE(o.response.find("<LINUX_OSVERSIONINFO_OUTPUT>"), std::string::npos);
    EXPECT_EQ(First(Call(154, "").response, "IsAdmin"), "1");
    EXPECT_EQ(First(Call(NumberArg{154}, "", "nobody").response, "IsAdmin"), "0");

    char name[260] = {};
    gethostname(name, sizeof name - 1);
    o = Call(96, Doc("GetComputerNameEx_INPUT", "<FullName>1</FullName>").c_str());
    EXPECT_EQ(First(o.response, "ComputerName"), name);
    EXPECT_NE(o.response.find("<SystemGUID></SystemGUID>"), std::string::npos) << o.response;
    o = Call(96, Doc("GetComputerNameEx_INPUT", "<GetSystemGUID>1</GetSystemGUID>").c_str());
    EXPECT_EQ(First(o.response, "SystemGUID").size(), 32u) << o.response;

    // Any interface but loopback counts, whatever the distribution names it.
    SetInterfaceAddressSource([] { return InterfaceAddresses{{"enp3s0", 0x0A01A8C0}, {"ens1", 0}}; });
    auto dup = [&](std::uint32_t address) {
        return First(Call(136, Doc("IsDupSysIPAddr_INPUT", "<Ipv4Address>" + std::to_string(address) + "</Ipv4Address>").c_str())
                         .response,
                     "IsDuplicate");
    };
    EXPECT_EQ(dup(0x0A01A8C0), "1");
    EXPECT_EQ(dup(0x0B01A8C0), "0");
    EXPECT_EQ(dup(0), "0");  // an unset interface address never matches
    EXPECT_EQ(Call(136, Doc("IsDupSysIPAddr_INPUT", "<Ipv4Address>-1</Ipv4Address>").c_str()).retVal, 2042u);
}

TEST_F(HostRequestsTest, DriverDateAndVersionReadTheirIdAsText) {
    const Function& f = OfType(5);
    HX_ADAPTER_INFO_EX r{};
    r.version = 11;
    ASSERT_EQ(HxapiGetPhyNic(f.handle, &r), 0u);
    Outcome o = Call(184, Doc("GetDeviceDriverVersion_INPUT", "<PnpId>" + Base64(f.pnp) + "</PnpId>").c_str());
    ASSERT_EQ(o.retVal, 0u);
    EXPECT_EQ(First(o.response, "Major"), std::to_string(r.major_version_number));
    EXPECT_EQ(First(o.response, "VersionStr"), std::string(r.info.driver_version).substr(0, 39));
    EXPECT_EQ(First(o.response, "Revision"), "0");
    // No driver date is kept on this platform.
    EXPECT_EQ(Call(183, Doc("GetDeviceDriverDate_INPUT", "<PnpId>" + Base64(f.pnp) + "</PnpId>").c_str()).retVal, 2006u);

    const std::string pad1023(1023 - Base64(f.pnp).size(), ' ');
    const std::string pad1024 = pad1023 + " ";
    struct Case {
        std::string document;
        std::uint32_t retVal;
    } cases[] = {
        {"<GetDeviceDriverVersion_INPUT><PnpId>" + Base64(f.pnp) + pad1023 + "</PnpId></GetDeviceDriverVersion_INPUT>", 0},
        {"<GetDeviceDriverVersion_INPUT><PnpId>" + Base64(f.pnp) + pad1024 + "</PnpId></GetDeviceDriverVersion_INPUT>", 2042},
        {"<GetDeviceDriverVersion_INPUT a=\"1\"><PnpId>" + Base64(f.pnp) + "</PnpId></GetDeviceDriverVersion_INPUT>", 2042},
        {"<GetDeviceDriverVersion_INPUT></GetDeviceDriverVersion_INPUT>", 2042},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(184, c.document.c_str()).retVal, c.retVal) << c.document.size();
}

TEST_F(HostRequestsTest, UnofferedRequestsCheckTheirDocumentThenAnswerAFixedCode) {
    struct Case {
        std::uint16_t number;
        const char* root;  // null: the document is not read
        std::string body;
        std::uint32_t answer;
    } cases[] = {
        {40, "GetNicCategory", "<PnpId>eA==</PnpId>", 2000},
        {82, "SetIScsiInitiatorCHAPSharedSecret", "<SharedSecretLength>6</SharedSecretLength><SharedSecret>c2VjcmV0</SharedSecret>", 200},
        {120, "RegQueryValueEx", "<Key>1</Key><SubKey>s</SubKey><ValueName>v</ValueName>", 200},
        {121, "RegSetValueEx", "<Key>1</Key><RequestBuffer></RequestBuffer>", 200},
        {126, "StartStopService", "<ServiceName>s</ServiceName><Start>1</Start>", 200},
        {131, "CheckServiceStatus", "<ServiceName>s</ServiceName>", 200},
        {147, nullptr, "", 200},
        {152, nullptr, "", 200},
        {153, "SetSystemTOEChimneyStatus", "<SystemTOEChimneyStatus>-1</SystemTOEChimneyStatus>", 200},
        {166, "GetFCoEDriverParams", "<PhyPnpId>eA==</PhyPnpId>", 200},
        {171, "SetFCoEDriverParams", "<XML_FCOE_CONFIG_OUTPUT><ValidFields>1</ValidFields></XML_FCOE_CONFIG_OUTPUT>", 200},
        {185, "GetIscsiDump", "<PhyPnpId>eA==</PhyPnpId>", 200},
        {186, "SetIscsiDump", "<Enable>1</Enable>", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        if (!c.root) {
            EXPECT_EQ(Call(c.number, "not XML at all").retVal, c.answer);
            continue;
        }
        const std::string root = std::string(c.root) + "_INPUT";
        const Outcome o = Call(c.number, Doc(root, c.body).c_str());
        EXPECT_EQ(o.retVal, c.answer);
        EXPECT_EQ(o.responseKind == Arg::Value ? o.response : "", "");
        EXPECT_EQ(Call(c.number, Doc(root + "x", c.body).c_str()).retVal, 2042u);
        EXPECT_EQ(Call(c.number, "not XML").retVal, 2042u);
    }
    EXPECT_EQ(Call(120, Doc("RegSetValueEx_INPUT", "").c_str()).retVal, 2042u);
    EXPECT_EQ(Call(121, Doc("RegSetValueEx_INPUT", "<Key>1</Key>").c_str()).retVal, 2025u);
    EXPECT_EQ(Call(171, Doc("SetFCoEDriverParams_INPUT", "<ResetToDefault>1</ResetToDefault>").c_str()).retVal, 2025u);
    EXPECT_EQ(Call(82, Doc("SetIScsiInitiatorCHAPSharedSecret_INPUT", "<SharedSecretLength>0</SharedSecretLength>").c_str()).retVal, 200u);
}

}  // namespace

namespace {

using namespace sapitest;

using InitiatorRequestsTest = HostRequestsTest;

TEST_F(InitiatorRequestsTest, InitiatorNameIsCheckedBeforeTheFileIsWritten) {
    const std::filesystem::path file = root_ / "etc/iscsi/initiatorname.iscsi";
    auto set = [&](const std::string& name) {
        return Call(179, Doc("SetInitiatorName_INPUT", "<InitiatorName>" + Base64(name) + "</InitiatorName>").c_str()).retVal;
    };
    for (const std::string& hostile : {std::string(""), std::string("host"), std::string("iqn.x\nInitiatorName=iqn.y"),
                                       std::string("iqn.x/../../y"), "iqn." + std::string(220, 'a')}) {
        SCOPED_TRACE(hostile);
        EXPECT_EQ(set(hostile), 2042u);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(Call(NumberArg{179}, Doc("SetInitiatorName_INPUT", "").c_str(), "nobody").ret, 4u);
}

TEST_F(InitiatorRequestsTest, InitiatorPortalsReadTheirIdAsText) {
    const Function& f = OfType(5);
    ASSERT_FALSE(f.iscsi.empty());
    const std::string id = "<PnpId>" + Base64(f.iscsi) + "</PnpId>";
    Outcome o = Call(60, ("<GetiSCSIInitiatorPortals_INPUT><!-- c -->" + id + "<x/></GetiSCSIInitiatorPortals_INPUT>").c_str());
    ASSERT_EQ(o.retVal, 0u);
    EXPECT_NE(o.response.find("<GetiSCSIInitiatorPortals_OUTPUT"), std::string::npos) << o.response;
    for (const auto& portal : Elements(o.response, "IScsiInitiatorPortals")) {
        EXPECT_NE(portal.find("<Version>1</Version>"), std::string::npos);
    }
    struct Case {
        std::string document;
        std::uint32_t retVal;
    } cases[] = {
        {"<GetiSCSIInitiatorPortals_INPUT a=\"1\">" + id + "</GetiSCSIInitiatorPortals_INPUT>", 2042},
        {"<GetiSCSIInitiatorPortalsOniSCSIDevice_INPUT>" + id + "</GetiSCSIInitiatorPortalsOniSCSIDevice_INPUT>", 2042},
        {"<GetiSCSIInitiatorPortals_INPUT></GetiSCSIInitiatorPortals_INPUT>", 2042},
        {"<GetiSCSIInitiatorPortals_INPUT><PnpId>" + Base64("no such device") + "</PnpId></GetiSCSIInitiatorPortals_INPUT>", 2006},
        // An Ethernet function has no iSCSI device.
        {"<GetiSCSIInitiatorPortals_INPUT><PnpId>" + Base64(OfType(2).pnp) + "</PnpId></GetiSCSIInitiatorPortals_INPUT>", 2006},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(60, c.document.c_str()).retVal, c.retVal) << c.document;
}

}  // namespace

namespace {

using namespace sapitest;

TEST_F(HostRequestsTest, TargetsListTheHostsTargetsWhateverTheDocument) {
    const Outcome o = Call(62, "not XML");
    ASSERT_EQ(o.retVal, 0u);
    auto host = GetHxHost();
    const int count = host->refreshISCSITargets(true);
    ASSERT_EQ(Elements(o.response, "IScsiTargets").size(), static_cast<std::size_t>(count)) << o.response;
    for (int i = 0; i < count; ++i) {
        VyxAutoRefCountObjPtr<HxISCSITarget> target;
        ASSERT_EQ(host->GetISCSITarget(static_cast<unsigned short>(i), target, true), 0);
        EXPECT_EQ(Elements(o.response, "TargetId")[i], target->GetId());
    }
    std::ofstream(root_ / "targets.xml") << o.response;
    EXPECT_TRUE(qvutest::Succeeds({"xmllint", "--noout", (root_ / "targets.xml").string()}));
}

}  // namespace
