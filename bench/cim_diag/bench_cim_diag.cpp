// Time to add one diagnostic completion record with its links (and their files) to persisted
// collections that already hold 1,000 records, against the same adds into empty collections, in
// one run. Every add rewrites the collection files, so the full collections cost more per add.
// The persistence root lies in a memory file system when one is there, so disk flushes do not
// dominate. Last line: the ratio of the two medians.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "platform/cmpi/broker/arena.h"
#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "provider/cim/diagnostics/diag_records.h"
#include "hxapi_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

VyxCIMDiagTest::TestParams gParams;
unsigned gNext = 0;

void AddOne() {
    char job[64];
    std::snprintf(job, sizeof job, "QARN:ConcreteJob_QARN:TestEEPROM_%08u-00000000", gNext++);
    gParams.mstrJobID = job;
    gParams.muRecordCounter = 0;
    VyxCIMDiagCompletionRecord::CreateRecord(true, 300, gParams, "", 0);
}

double MedianAddUs(int adds) {
    std::vector<double> us;
    for (int i = 0; i < adds; ++i) {
        cmpibroker::CallScope scope;
        const auto start = Clock::now();
        AddOne();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_cim_diag [--quick]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int filled = quick ? 100 : 1000;
    const int adds = quick ? 5 : 25;
    namespace fs = std::filesystem;
    std::string base = fs::is_directory("/dev/shm") ? "/dev/shm/qvu-bench-diag-XXXXXX" : "/tmp/qvu-bench-diag-XXXXXX";
    if (!mkdtemp(base.data())) return 1;
    setenv("QVU_SYSROOT", base.c_str(), 1);
    setenv("QVU_SIM_HOST", (std::string(QVU_SOURCE_DIR) + "/sim/hosts/empty/host.xml").c_str(), 1);
    hxsim_set_state_dir((base + "/hxsim").c_str());
    hxsim_reset();
    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());
    if (!VyxCIMDataContainer::GetContainer(true)) return 1;
    gParams.mstrTestName = "QARN:TestEEPROM";
    gParams.mstrElementClassName = "QARN_NetworkController";
    gParams.mstrDeviceID = "5:0:0:vyx2nd";
    gParams.muPassCount = 1;

    const double empty = MedianAddUs(adds);
    while (gNext < static_cast<unsigned>(filled)) AddOne();
    const double full = MedianAddUs(adds);

    VyxCIMDataContainer::DestroyContainer();
    VyxCmpiProviderUtil::PopBroker();
    fs::remove_all(base);
    std::printf("add into empty collections: %.1f us (median of %d)\n", empty, adds);
    std::printf("add into collections of %d records: %.1f us (median of %d)\n", filled, full, adds);
    std::printf("cim diag record add ratio vs empty collections: %.1f\n", full / empty);
    return 0;
}
