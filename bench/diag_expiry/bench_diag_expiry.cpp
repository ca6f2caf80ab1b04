// The first call after the diagnostic records of many self tests have expired, against the same
// call on a fresh provider, in one run. Each self test leaves a completion record and its four
// links (each a file); once their date has passed, the first use of the record classes drops
// them. The call is what an EnumerateInstanceNames of each record and link class does first:
// the collection brought up to date. It is timed after 1x and 2x the self tests, so the two
// figures show how the cost grows with what expired. The persistence root lies on disk (TMPDIR,
// else /tmp). Last line: the larger of the two first calls against the fresh one.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "src/common/text/help_option.h"
#include "platform/cmpi/broker/arena.h"
#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/core/support/QarnTimer.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "provider/core/dropped_files.h"
#include "provider/cim/diagnostics/diag_records.h"
#include "hxapi_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint64_t> gNow{1700000000000000ull};
std::uint64_t BenchClock() { return gNow; }

const char* const kClasses[] = {"CIM_DiagnosticCompletionRecord", "CIM_LogManagesRecord",
                                "CIM_RecordAppliesToElement", "CIM_CorrespondingSettingsRecord"};

VyxCIMDiagTest::TestParams gParams;
unsigned gNext = 0;

void AddSelfTestRecords() {
    char job[64];
    std::snprintf(job, sizeof job, "QARN:ConcreteJob_QARN:TestEEPROM_%08u-00000000", gNext++);
    gParams.mstrJobID = job;
    gParams.muRecordCounter = 0;
    cmpibroker::CallScope scope;
    if (VyxCIMDiagCompletionRecord* record = VyxCIMDiagCompletionRecord::CreateRecord(true, 300, gParams, "", 0))
        record->SetExpirationDate(gNow + 300000000ull);
}

// The first call's time: each record and link class brought up to date, as a request's first use.
double FirstCallMs() {
    cmpibroker::CallScope scope;
    const auto start = Clock::now();
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(true);
    for (const char* cls : kClasses)
        if (VyxCIMClassInstances* collection = container ? container->GetInstanceProvider(cls) : nullptr)
            collection->GetCount();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A fresh provider over empty collections; then `count` self tests whose records expire, and the
// first call after their date.
double ExpiredFirstCallMs(unsigned count, double* freshMs) {
    VyxCIMDataContainer::DestroyContainer();
    if (!VyxCIMDataContainer::GetContainer(true)) return -1;
    while (dropped_files::Pending() != 0) dropped_files::RemoveSome();  // what an earlier round left
    *freshMs = FirstCallMs();
    for (unsigned i = 0; i < count; ++i) AddSelfTestRecords();
    gNow += 400000000ull;
    return FirstCallMs();
}

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_diag_expiry [--quick]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const unsigned tests = quick ? 50 : 400;
    namespace fs = std::filesystem;
    // On disk, as a server's persistence root is: removing a file costs there what it costs a server.
    const char* tmp = getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvu-bench-expiry-XXXXXX";
    if (!mkdtemp(base.data())) return 1;
    setenv("QVU_SYSROOT", base.c_str(), 1);
    setenv("QVU_SIM_HOST", (std::string(QVU_SOURCE_DIR) + "/sim/hosts/empty/host.xml").c_str(), 1);
    hxsim_set_state_dir((base + "/hxsim").c_str());
    hxsim_reset();
    QarnTimer::SetTimeStampHook(BenchClock);
    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());
    gParams.mstrTestName = "QARN:TestEEPROM";
    gParams.mstrElementClassName = "QARN_NetworkController";
    gParams.mstrDeviceID = "5:0:0:vyx2nd";
    gParams.muPassCount = 1;

    double fresh1 = 0, fresh2 = 0;
    const double one = ExpiredFirstCallMs(tests, &fresh1);
    const double two = ExpiredFirstCallMs(2 * tests, &fresh2);
    const double fresh = std::max(1e-3, std::min(fresh1, fresh2));

    VyxCIMDataContainer::DestroyContainer();
    VyxCmpiProviderUtil::PopBroker();
    QarnTimer::SetTimeStampHook(nullptr);
    fs::remove_all(base);
    std::printf("first call on a fresh provider: %.3f ms\n", fresh);
    std::printf("first call after %u self tests expired: %.3f ms\n", tests, one);
    std::printf("first call after %u self tests expired: %.3f ms (%.2fx the first)\n", 2 * tests, two, two / one);
    std::printf("diag expiry first call ratio vs fresh server: %.1f\n", std::max(one, two) / fresh);
    return 0;
}
