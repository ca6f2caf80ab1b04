/*
 * Builds a fresh simulated host for each test and drives the provider in process through CMPI
 * objects, with no server between. SetUp installs the clock and the thread starter, then
 * UseDiagHost makes a private root, points the environment at it and starts a new data container.
 * Run packs its arguments and goes through Invoke, which collects the results and the out
 * arguments; the value builders at the end supply properties for CreateSetting. The container, the
 * environment, the clock hook and the thread starter are shared by the whole process, so TearDown
 * has to undo the hooks.
 */
#include "provider/cim/tests/diag_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "provider/core/support/QarnTimer.h"
#include "provider/core/data_container.h"
#include "provider/core/dropped_files.h"
#include "provider/cim/diagnostics/diag_test.h"
#include "hxapi_sim.h"
#include "src/common/testing/sim_host.h"

namespace diagtest {

namespace fs = std::filesystem;

// Atomic because job threads may read it while the test moves it, once RunInline(false) gives them
// threads of their own. Adding 1000000 advances the provider by one second.
std::atomic<std::uint64_t> gNow{1700000000000000ull};

namespace {

// Time stands still unless a test writes gNow, so dates can be passed without sleeping.
std::uint64_t TestClock() { return gNow; }

// The body has finished before this returns, so with inline runs a job is over by the time the
// call that started it answers. True reports a successful start; the body's own result is dropped.
bool RunAtOnce(const char*, void* (*body)(void*), void* params) {
    body(params);
    return true;
}

const CMPIBroker* B() { return cmpibroker::Broker(); }

}  // namespace

void DiagTest::SetUp() {
    gNow = 1700000000000000ull;
    QarnTimer::SetTimeStampHook(TestClock);
    // As CimTest::SetUp, without first serving the default host over the shared root.
    char tmpl[] = "/tmp/qvu-cim-XXXXXX";
    // mkdtemp fills in the X's in place, which is why the template is a local array and not a
    // string literal. UseDiagHost builds its root below state_, so this comes first.
    state_ = mkdtemp(tmpl);
    hxsim_set_state_dir(state_.c_str());
    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());
    RunInline(true);
    UseDiagHost("default");
}

void DiagTest::TearDown() {
    // Calls held by a simulated delay are let go before the base class tears down; the clock and
    // the starter stay in place until that is done.
    hxsim_release_delays();
    CimTest::TearDown();
    SetDiagThreadStarter(nullptr);
    QarnTimer::SetTimeStampHook(nullptr);
}

void DiagTest::UseDiagHost(const std::string& name) {
    // The old container goes before its root is wiped and the environment changes under it.
    VyxCIMDataContainer::DestroyContainer();
    host_ = name;
    root_ = (state_ / ("root-" + name)).string();
    // Removes the links themselves, not the host tree they point to. Naming the same host again
    // therefore starts with empty persistence, unlike Restart.
    fs::remove_all(root_);
    fs::create_directories(root_);
    const qvutest::SimHost& host = qvutest::ReadOnlyHost(name);
    // Each top-level entry is linked, not the root as a whole, so a directory the provider adds
    // beside them lands in the private root and not in the shared host.
    for (const auto& e : fs::directory_iterator(host.root())) fs::create_directory_symlink(e.path(), root_ / e.path().filename());
    setenv("QVU_SYSROOT", root_.c_str(), 1);
    setenv("QVU_SIM_HOST", host.xml().c_str(), 1);
    // The host's programs are the stand-ins, never the machine's own.
    setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
    hxsim_reset();
    ASSERT_STREQ(hxsim_last_error(), "");
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
}

// Leaves root_ and the environment alone, so the new container finds what the old one wrote to
// disk.
void DiagTest::Restart() {
    VyxCIMDataContainer::DestroyContainer();
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
}

void DiagTest::RunInline(bool inlineRuns) { SetDiagThreadStarter(inlineRuns ? RunAtOnce : nullptr); }

std::string DiagTest::Controller(const std::string& prefix) {
    // rfind from position 0 can match only at the start, so this is a prefix test: "5:0:0:" finds
    // the first key beginning with it. Without a match the test is marked failed but continues
    // with an empty id.
    for (const std::string& key : Keys("QARN_NetworkController"))
        if (key.rfind(prefix, 0) == 0) return key;
    ADD_FAILURE() << "no network controller " << prefix;
    return "";
}

CMPIObjectPath* DiagTest::ControllerPath(const std::string& id, const char* cls) {
    CMPIObjectPath* op = B()->eft->newObjectPath(B(), "root/zezudevar", cls, nullptr);
    // For CMPI_chars the text pointer itself is passed as the value, whereas a CMPI_ref argument
    // takes the address of the path pointer, as in Run.
    op->ft->addKey(op, "DeviceID", reinterpret_cast<const CMPIValue*>(id.c_str()), CMPI_chars);
    op->ft->addKey(op, "CreationClassName", reinterpret_cast<const CMPIValue*>(cls), CMPI_chars);
    return op;
}

CMPIArgs* DiagTest::Args() { return B()->eft->newArgs(B(), nullptr); }

Call DiagTest::Invoke(const char* cls, const std::string& key, const char* method, const CMPIArgs* in,
                      const std::string& principal) {
    Call call;
    // An unknown key ends here with CMPI_RC_ERR_NOT_FOUND, ret still ~0 and out still null.
    InstanceRef inst(Collection(cls)->GetInstance(key.c_str()));
    if (!inst) {
        call.rc = CMPI_RC_ERR_NOT_FOUND;
        return call;
    }
    cmpibroker::ResultSink sink;
    call.out = Args();
    call.rc = inst->InvokeMethod(cmpibroker::NewCallContext(principal, "root/zezudevar"), method, "root/zezudevar",
                                 sink.cmpi(), in, call.out)
                  .rc;
    // The method's return value arrives as a result item. The last uint32 wins, for example 4096
    // when RunDiagnostic has started a job; a refused call that delivers none leaves ret at ~0.
    for (const auto& item : sink.items())
        if (item.data().type == CMPI_uint32) call.ret = item.data().value.uint32;
    return call;
}

Call DiagTest::Run(const std::string& test, const std::string& device, const std::string& settingId,
                   std::string* jobId, const std::string& principal) {
    CMPIArgs* in = Args();
    CMPIObjectPath* element = ControllerPath(device);
    in->ft->addArg(in, "ManagedElement", reinterpret_cast<const CMPIValue*>(&element), CMPI_ref);
    // An empty id leaves the argument out altogether, so the run names no setting.
    if (!settingId.empty()) {
        CMPIObjectPath* setting = B()->eft->newObjectPath(B(), "root/zezudevar", "QARN_DiagnosticSetting", nullptr);
        setting->ft->addKey(setting, "SettingID", reinterpret_cast<const CMPIValue*>(settingId.c_str()), CMPI_chars);
        in->ft->addArg(in, "DiagSetting", reinterpret_cast<const CMPIValue*>(&setting), CMPI_ref);
    }
    Call call = Invoke("CIM_DiagnosticTest", test, "RunDiagnostic", in, principal);
    if (jobId) {
        // Cleared first, so an id from an earlier run can't pass for this one's when no job comes
        // back.
        jobId->clear();
        CMPIStatus rc{CMPI_RC_OK, nullptr};
        CMPIData job = call.out->ft->getArg(call.out, "Job", &rc);
        if (rc.rc == CMPI_RC_OK && job.type == CMPI_ref) {
            CMPIData key = job.value.ref->ft->getKey(job.value.ref, "InstanceID", nullptr);
            // The key may come back as plain chars or as a CMPI string object, and both are
            // accepted.
            const char* text = key.type == CMPI_chars ? key.value.chars : CmpiText(key.value.string);
            if (text) *jobId = text;
        }
    }
    return call;
}

void DiagTest::Join(const std::string& jobId) {
    VyxCIMDataContainer::GetContainer(false)->DeleteJobThread(jobId.c_str(), false);
}

CMPIInstance* DiagTest::Read(const char* cls, const std::string& key) {
    for (const cimtest::Filled& f : Enumerate(cls))
        if (f.key == key) return f.inst;
    return nullptr;
}

std::uint64_t DiagTest::LogCount(const std::string& test) {
    CMPIInstance* log = Read("CIM_DiagnosticsLog", "QARN:DiagnosticsLog_" + test);
    // A missing log gives ~0, which keeps it apart from an existing log with 0 records. For
    // "QARN:TestEEPROM" the key read is "QARN:DiagnosticsLog_QARN:TestEEPROM".
    if (!log) return ~0ull;
    CMPIData d = log->ft->getProperty(log, "CurrentNumberOfRecords", nullptr);
    return d.value.uint64;
}

std::vector<std::string> DiagTest::Files() { return cimtest::FilesBelow(PersistDir()); }

void DiagTest::WaitUntilDroppedFilesGone() {
    // No call meanwhile: the provider's remover takes them by itself. The bound only ends a hung wait.
    EXPECT_TRUE(dropped_files::WaitUntilNonePending(std::chrono::seconds(120)))
        << dropped_files::Pending() << " dropped files left";
}

CMPIrc DiagTest::CreateSetting(const std::string& id, const std::vector<std::pair<const char*, CMPIData>>& props,
                               const std::string& principal) {
    // The path carries no key; the id travels as the instance's SettingID property.
    CMPIObjectPath* op = B()->eft->newObjectPath(B(), "root/zezudevar", "QARN_DiagnosticSetting", nullptr);
    CMPIInstance* ci = B()->eft->newInstance(B(), op, nullptr);
    ci->ft->setProperty(ci, "SettingID", reinterpret_cast<const CMPIValue*>(id.c_str()), CMPI_chars);
    for (const auto& [name, d] : props) ci->ft->setProperty(ci, name, &d.value, d.type);
    cmpibroker::ResultSink sink;
    return Collection("QARN_DiagnosticSetting")
        ->CreateInstance(cmpibroker::NewCallContext(principal, "root/zezudevar"), sink.cmpi(), op, ci)
        .rc;
}

CMPIData U16(std::uint16_t v) {
    // Zeroing also sets the state to CMPI_goodValue, so the value counts as present and not null;
    // the other builders rely on this too.
    CMPIData d{};
    d.type = CMPI_uint16;
    d.value.uint16 = v;
    return d;
}

CMPIData U32(std::uint32_t v) {
    CMPIData d{};
    d.type = CMPI_uint32;
    d.value.uint32 = v;
    return d;
}

CMPIData Str(const char* text) {
    CMPIData d{};
    d.type = CMPI_string;
    d.value.string = B()->eft->newString(B(), text, nullptr);
    return d;
}

CMPIData U16s(const std::vector<std::uint16_t>& values) {
    CMPIData d{};
    d.type = CMPI_uint16A;
    // An empty vector gives an array of no elements, which is not the same as a null value.
    d.value.array = B()->eft->newArray(B(), static_cast<CMPICount>(values.size()), CMPI_uint16, nullptr);
    for (size_t i = 0; i < values.size(); ++i) {
        CMPIValue v{};
        v.uint16 = values[i];
        d.value.array->ft->setElementAt(d.value.array, static_cast<CMPICount>(i), &v, CMPI_uint16);
    }
    return d;
}

CMPIData Strs(const std::vector<std::string>& values) {
    CMPIData d{};
    d.type = CMPI_stringA;
    // The array holds CMPI_string elements although each one is handed over as CMPI_chars, leaving
    // the broker to make the string objects.
    d.value.array = B()->eft->newArray(B(), static_cast<CMPICount>(values.size()), CMPI_string, nullptr);
    for (size_t i = 0; i < values.size(); ++i)
        d.value.array->ft->setElementAt(d.value.array, static_cast<CMPICount>(i),
                                        reinterpret_cast<const CMPIValue*>(values[i].c_str()), CMPI_chars);
    return d;
}

}  // namespace diagtest
