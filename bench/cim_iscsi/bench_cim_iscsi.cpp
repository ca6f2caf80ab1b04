// The CIM views of the iSCSI sessions and their LUNs as the first call after a change of the host
// sees them (the view built again from the model; the provider's clock is moved on by 95 s as
// well, so that CIM_MemberOfCollection, which is also built again 90 s after its last build, is
// timed as the call that meets that rebuild sees it): QARN_iSCSISession, CIM_iSCSIConnection,
// QARN_iSCSIInitiatorProtocolEndpoint, CIM_iSCSISessionStatistics, QARN_LogicalDevice,
// CIM_SCSIInitiatorTargetLogicalUnitPath and CIM_MemberOfCollection, on the default host and on
// it grown by 8, 64 and 254 logged-in targets of one LUN each (2 and 8 with --quick, no 254).
// Printed: each view's median and the programs one call started; the growth from the default
// host to 64 more targets against the growth of the host's records (node records and sessions);
// the growth from 10 to 66
// sessions against the sessions'; each session view at 256 sessions against a second. The
// reference is what the four session views cannot do without, run alone in turn with them: one
// session listing for each view, and one listing of every session's statistics for the
// statistics. Last line: the four session views at 64 more targets against that reference.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "platform/cmpi/broker/arena.h"
#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "provider/core/support/QarnTimer.h"
#include "bench/storage_hosts/grown_hosts.h"
#include "hxapi_sim.h"
#include "provider/model/storage/storage_tool.h"

extern "C" {
CMPIInstanceMI* CIM_MemberOfCollectionProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* QARN_iSCSISessionProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* CIM_iSCSIConnectionProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* QARN_iSCSIInitiatorProtocolEndpointProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*,
                                                                              CMPIStatus*);
CMPIInstanceMI* CIM_iSCSISessionStatisticsProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* QARN_LogicalDeviceProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* CIM_SCSIInitiatorTargetLogicalUnitPathProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*,
                                                                                 CMPIStatus*);
}

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The provider's clock, moved on by 95 s before each timed call.
std::atomic<std::uint64_t> gClockAhead{0};
std::uint64_t AheadClock() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) +
           gClockAhead.load();
}

double Median(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

double UsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

using Factory = CMPIInstanceMI* (*)(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
struct View {
    const char* cls;
    Factory factory;
    bool session;  // one of the session views (the last line's)
};
const View kViews[] = {
    {"QARN_iSCSISession", QARN_iSCSISessionProvider_Create_InstanceMI, true},
    {"CIM_iSCSIConnection", CIM_iSCSIConnectionProvider_Create_InstanceMI, true},
    {"QARN_iSCSIInitiatorProtocolEndpoint", QARN_iSCSIInitiatorProtocolEndpointProvider_Create_InstanceMI, true},
    {"CIM_iSCSISessionStatistics", CIM_iSCSISessionStatisticsProvider_Create_InstanceMI, true},
    {"QARN_LogicalDevice", QARN_LogicalDeviceProvider_Create_InstanceMI, false},
    {"CIM_SCSIInitiatorTargetLogicalUnitPath", CIM_SCSIInitiatorTargetLogicalUnitPathProvider_Create_InstanceMI, false},
    {"CIM_MemberOfCollection", CIM_MemberOfCollectionProvider_Create_InstanceMI, false},
};
constexpr size_t kViewCount = sizeof kViews / sizeof kViews[0];

struct Measured {
    double medianUs = 0;
    size_t instances = 0;
    unsigned long programs = 0;  // programs one call started
};

// One enumeration with every instance filled, the view to be built again.
double EnumerateOnce(const View& view, CMPIInstanceMI* mi, size_t& instances) {
    const CMPIBroker* b = cmpibroker::Broker();
    cmpibroker::CallScope scope;
    gClockAhead += 95000000;
    VyxCIMDataContainer::GetContainer(false)->InvalidateInstanceProvider(view.cls);
    cmpibroker::ResultSink sink;
    CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", view.cls, nullptr);
    const auto start = Clock::now();
    mi->ft->enumerateInstances(mi, cmpibroker::NewCallContext("root", "root/zezudevar"), sink.cmpi(), op, nullptr);
    const double us = UsSince(start);
    instances = sink.items().size();
    return us;
}

// What the four session views cannot do without: a session listing each, and the statistics of
// every session (one listing of them all).
double SessionFloor() {
    const auto start = Clock::now();
    for (int view = 0; view < 4; ++view) hxmodel::RunTool({"iscsiadm", "-m", "session"});
    hxmodel::RunTool({"iscsiadm", "-m", "session", "-s"});
    return UsSince(start);
}

// The records the model reads of the host: node records and sessions.
size_t HostRecords(const fs::path& root) {
    size_t n = 0;
    std::error_code ec;
    for (const char* folder : {"var/lib/iscsi/nodes", "sys/class/iscsi_session"})
        for (fs::recursive_directory_iterator it(root / folder, ec), end; !ec && it != end; it.increment(ec))
            n += it->is_regular_file() || (it.depth() == 0 && it->is_symlink());
    return n;
}

struct Size {
    int extra = 0;
    size_t records = 0;
    Measured views[kViewCount];
    double sessionViews = 0;  // the four session views, medians added
    double floor = 0;         // their reference, median
};

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_cim_iscsi [--quick | --without-256]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // Without the host of 256 sessions (a tree whose views grow as the square of the sessions
    // takes minutes there).
    const bool without256 = argc > 1 && std::strcmp(argv[1], "--without-256") == 0;
    // Nine rounds: the small hosts' calls take a few milliseconds, which one peak of the machine's
    // load doubles.
    const int runs = quick ? 1 : 9;
    std::vector<int> sizes = quick ? std::vector<int>{0, 2, 8} : std::vector<int>{0, 8, 64, 254};
    if (without256) sizes.pop_back();
    const int grown = quick ? 8 : 64, fewer = quick ? 2 : 8;
    benchhosts::GrownHosts hosts;
    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());
    QarnTimer::SetTimeStampHook(AheadClock);
    const CMPIBroker* b = cmpibroker::Broker();

    std::vector<Size> measured;
    for (int extra : sizes) {
        const fs::path root = hosts.Use(std::to_string(extra), benchhosts::GrownHost(extra, [](int) { return 1; }));
        if (root.empty()) return 1;
        Size size;
        size.extra = extra;
        size.records = HostRecords(root);
        const int sizeRuns = extra > 64 ? std::min(runs, 3) : runs;
        std::vector<double> sessionViews, floors;
        std::vector<std::vector<double>> us(kViewCount);
        std::vector<CMPIInstanceMI*> mis;
        for (const View& v : kViews) mis.push_back(v.factory(b, nullptr, nullptr));
        for (size_t v = 0; v < kViewCount; ++v) EnumerateOnce(kViews[v], mis[v], size.views[v].instances);  // built
        // Rounds of every view in turn, then the reference, so that each sees the same load.
        for (int r = 0; r < sizeRuns; ++r) {
            double round = 0;
            for (size_t v = 0; v < kViewCount; ++v) {
                const unsigned long before = hxmodel::StorageToolStarts();
                us[v].push_back(EnumerateOnce(kViews[v], mis[v], size.views[v].instances));
                size.views[v].programs = hxmodel::StorageToolStarts() - before;
                if (kViews[v].session) round += us[v].back();
            }
            sessionViews.push_back(round);
            floors.push_back(SessionFloor());
        }
        for (size_t v = 0; v < kViewCount; ++v) size.views[v].medianUs = Median(us[v]);
        size.sessionViews = Median(sessionViews);
        size.floor = Median(floors);
        measured.push_back(size);
        VyxCIMDataContainer::DestroyContainer();
    }
    QarnTimer::SetTimeStampHook(nullptr);
    VyxCmpiProviderUtil::PopBroker();

    auto at = [&](int extra) -> const Size& {
        return *std::find_if(measured.begin(), measured.end(), [&](const Size& s) { return s.extra == extra; });
    };
    for (const Size& s : measured) {
        std::printf("%d more targets, %zu sessions, %zu node records and sessions:\n", s.extra, s.views[0].instances,
                    s.records);
        for (size_t v = 0; v < kViewCount; ++v)
            std::printf("  ei %-40s (%3zu instances) median %12.1f us, %lu programs\n", kViews[v].cls,
                        s.views[v].instances, s.views[v].medianUs, s.views[v].programs);
        std::printf("  the four session views %12.1f us; 4 session listings and a statistics listing alone %12.1f us\n",
                    s.sessionViews, s.floor);
    }
    const Size &base = at(0), &small = at(fewer), &large = at(grown);
    std::printf("growth from the default host to %d more targets (goal: at most the records', x%.1f):", grown,
                static_cast<double>(large.records) / base.records);
    for (size_t v = 0; v < kViewCount; ++v)
        std::printf(" %s x%.1f", kViews[v].cls, large.views[v].medianUs / base.views[v].medianUs);
    std::printf("\n");
    const double linear = static_cast<double>(large.views[0].instances) / small.views[0].instances;
    std::printf("growth from %zu to %zu sessions (goal at most x%.1f):", small.views[0].instances,
                large.views[0].instances, linear);
    for (size_t v = 0; v < kViewCount; ++v)
        if (kViews[v].session) std::printf(" %s x%.1f", kViews[v].cls, large.views[v].medianUs / small.views[v].medianUs);
    std::printf("; the reference x%.1f\n", large.floor / small.floor);
    if (!quick && !without256) {
        const Size& most = at(254);
        std::printf("%zu sessions (goal: each view within 1000 ms):", most.views[0].instances);
        for (size_t v = 0; v < kViewCount; ++v)
            if (kViews[v].session) std::printf(" %s %.0f ms", kViews[v].cls, most.views[v].medianUs / 1000);
        std::printf("\n");
    }
    std::printf("cim iSCSI session views at %zu sessions ratio vs the listings they cannot do without: %.1f\n",
                large.views[0].instances, large.floor > 0 ? large.sessionViews / large.floor : 0.0);
    return 0;
}
