// Median time of one EnumerateInstances (the collection enumerated afresh each time, every
// instance filled) of the CIM views of the iSCSI sessions and their LUNs, QARN_iSCSISession,
// QARN_LogicalDevice and CIM_SCSIInitiatorTargetLogicalUnitPath, on the default host grown by 8 and
// by 64 logged-in targets of one LUN each (2 and 8 with --quick), with the growth between the two.
// The reference is what a session enumeration cannot do without, run alone in the same process:
// one session listing per iSCSI device that has a network interface for the walk, and one per
// session for its fill (each looks its session up with a rebuild of the device's list). Last line:
// the session enumeration at the larger host against it.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "platform/cmpi/broker/arena.h"
#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "bench/storage_hosts/grown_hosts.h"
#include "hxapi_sim.h"
#include "provider/model/storage/storage_tool.h"
#include "provider/cim/storage/storage_view.h"

extern "C" {
CMPIInstanceMI* QARN_iSCSISessionProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* QARN_LogicalDeviceProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* CIM_SCSIInitiatorTargetLogicalUnitPathProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*,
                                                                                 CMPIStatus*);
}

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

size_t Lines(const fs::path& file) {
    std::ifstream in(file);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

double Median(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

struct Measured {
    double medianUs;
    size_t instances;
};

// `after` runs after each enumeration, outside its time (a reference timed in turn with it sees
// the same load of the machine).
Measured EnumerateMedian(const char* cls, CMPIInstanceMI* mi, int runs, const std::function<void()>& after = {}) {
    const CMPIBroker* b = cmpibroker::Broker();
    std::vector<double> us;
    size_t instances = 0;
    for (int i = 0; i < runs; ++i) {
        cmpibroker::CallScope scope;
        VyxCIMDataContainer::GetContainer(false)->InvalidateInstanceProvider(cls);
        cmpibroker::ResultSink sink;
        CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", cls, nullptr);
        const auto start = Clock::now();
        mi->ft->enumerateInstances(mi, cmpibroker::NewCallContext("root", "root/zezudevar"), sink.cmpi(), op, nullptr);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        instances = sink.items().size();
        if (after) after();
    }
    return {Median(us), instances};
}

// The session listings a session enumeration has to run, run alone.
double ListingStarts(size_t listings) {
    const auto start = Clock::now();
    for (size_t l = 0; l < listings; ++l) hxmodel::RunTool({"iscsiadm", "-m", "session"});
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

using Factory = CMPIInstanceMI* (*)(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
struct View {
    const char* cls;
    Factory factory;
};
const View kViews[] = {
    {"QARN_iSCSISession", QARN_iSCSISessionProvider_Create_InstanceMI},
    {"QARN_LogicalDevice", QARN_LogicalDeviceProvider_Create_InstanceMI},
    {"CIM_SCSIInitiatorTargetLogicalUnitPath", CIM_SCSIInitiatorTargetLogicalUnitPathProvider_Create_InstanceMI},
};
constexpr size_t kViewCount = sizeof kViews / sizeof kViews[0];

struct Size {
    int extra = 0;
    Measured views[kViewCount] = {};
    double iscsiadmPerSessions = 0;  // iscsiadm runs of one session enumeration
    size_t devices = 0;
    double reference = 0;  // the listings it has to run, alone
};

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_cim_iscsi [--quick]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 1 : 5;
    const std::vector<int> sizes = quick ? std::vector<int>{2, 8} : std::vector<int>{8, 64};
    benchhosts::GrownHosts hosts;
    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());
    const CMPIBroker* b = cmpibroker::Broker();

    std::vector<Size> measured;
    for (int extra : sizes) {
        const fs::path root = hosts.Use(std::to_string(extra), benchhosts::GrownHost(extra, [](int) { return 1; }));
        if (root.empty()) return 1;
        Size size;
        size.extra = extra;
        const fs::path calls = root / "var/log/hxsim/iscsiadm.calls";
        // The devices whose rebuild lists the sessions (one without a network interface lists
        // none); their first rebuild reads every session once.
        storage::ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) {
            const size_t before = Lines(calls);
            device.GetSessionCount(true);
            if (Lines(calls) > before) ++size.devices;
        });
        std::vector<double> reference;
        for (size_t v = 0; v < kViewCount; ++v) {
            CMPIInstanceMI* mi = kViews[v].factory(b, nullptr, nullptr);
            const size_t before = Lines(calls);
            const Measured first = EnumerateMedian(kViews[v].cls, mi, 1);
            if (v != 0) {
                size.views[v] = EnumerateMedian(kViews[v].cls, mi, runs);
                continue;
            }
            size.iscsiadmPerSessions = static_cast<double>(Lines(calls) - before);
            size.views[v] = EnumerateMedian(kViews[v].cls, mi, runs, [&] {
                reference.push_back(ListingStarts(size.devices + first.instances));
            });
        }
        size.reference = Median(reference);
        measured.push_back(size);
        VyxCIMDataContainer::DestroyContainer();
    }
    VyxCmpiProviderUtil::PopBroker();

    for (const Size& s : measured) {
        std::printf("%d more sessions:\n", s.extra);
        for (size_t v = 0; v < kViewCount; ++v)
            std::printf("  ei %-40s (%3zu instances) median %12.1f us\n", kViews[v].cls, s.views[v].instances,
                        s.views[v].medianUs);
        std::printf("  iscsiadm runs per session enumeration: %.1f; %zu devices + %zu sessions listings alone: median "
                    "%10.1f us\n",
                    s.iscsiadmPerSessions, s.devices, s.views[0].instances, s.reference);
    }
    const Size& small = measured.front();
    const Size& large = measured.back();
    // Linear is the growth of the sessions; the goal allows a quarter above it (x10 for x8).
    const double linear = static_cast<double>(large.views[0].instances) / small.views[0].instances;
    std::printf("growth from %d to %d more sessions (instances x%.1f):", small.extra, large.extra, linear);
    for (size_t v = 0; v < kViewCount; ++v)
        std::printf(" %s x%.1f", kViews[v].cls, large.views[v].medianUs / small.views[v].medianUs);
    std::printf(" (goal at most x%.1f); listings it has to run alone x%.1f\n", linear * 1.25,
                large.reference / small.reference);
    std::printf("cim iSCSI session enumeration ratio vs the session listings it has to run: %.1f\n",
                large.reference > 0 ? large.views[0].medianUs / large.reference : 0.0);
    return 0;
}
