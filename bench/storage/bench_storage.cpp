// The storage model's refresh (targets from the node database, each iSCSI device's portals,
// sessions and discovery portals) and the first use of what it leaves to be read (the LUNs of
// every connected session, rescanned and scanned), as one reading call makes them, on the default
// host and on a host with 32 sessions of 4 LUNs each, counting the programs they start. The
// reference is what they cannot do without, run alone in turn with them: one listing of every
// node record, one session listing, one rescan and the scan (inquiry and capacity) of every LUN.
// The last line is the ratio of the two, both hosts added.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "bench/storage_hosts/grown_host_xml.h"
#include "bench/storage_hosts/lun_devices.h"
#include "provider/core/support/QarnCallReading.h"
#include "src/common/text/help_option.h"
#include "provider/model/adapter/HxFunction.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/model/storage/HxStorage.h"
#include "src/common/process/run_program.h"
#include "provider/model/storage/storage_tool.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The default host with `sessions` more targets behind eth4, each logged in at start.
std::string HostWithSessions(const fs::path& dir, unsigned sessions) {
    const std::string xml = benchhosts::GrownHost(static_cast<int>(sessions), [](int) { return 4; });
    const fs::path path = dir / "host.xml";
    std::ofstream(path) << xml;
    // Relative references (images) resolve against the default host's folder.
    fs::create_directory_symlink(fs::path(QVU_DEFAULT_HOST_XML).parent_path() / "images", dir / "images");
    fs::copy(fs::path(QVU_DEFAULT_HOST_XML).parent_path() / "root", dir / "root", fs::copy_options::recursive);
    return path.string();
}

struct Measure {
    double ms = 0;
    unsigned long starts = 0;
};

Measure RefreshOnce() {
    Measure m;
    const unsigned long before = hxmodel::StorageToolStarts();
    const auto start = Clock::now();
    {
        qarn_call_reading::Scope reading;
        VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
        host->refreshISCSITargets();
        host->refreshISCSIDevice();
        for (unsigned i = 0, n = host->GetISCSITargetsCount(true); i < n; ++i) {
            VyxAutoRefCountObjPtr<HxISCSITarget> target;
            if (host->GetISCSITarget(static_cast<unsigned short>(i), target) == 0 && !target.IsNull())
                target->GetISCSILunCount();
        }
    }
    m.ms = Ms(start);
    m.starts = hxmodel::StorageToolStarts() - before;
    return m;
}

// What request 58 does on eth4's device: one rebuild of its sessions, then each session read.
Measure SessionWalk() {
    Measure m;
    const unsigned long before = hxmodel::StorageToolStarts();
    const auto start = Clock::now();
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    for (unsigned a = 0; a < host->GetPhyAdaptersCount(); ++a) {
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        VyxAutoRefCountObjPtr<HxPhysicalPort> port;
        VyxAutoRefCountObjPtr<HxFunction> function;
        VyxAutoRefCountObjPtr<HxISCSIDevice> device;
        if (host->GetPhyAdapter(static_cast<unsigned short>(a), adapter) != 0 ||
            adapter->GetPhyPort("5:0:0:vyx2i_eth4", port) != 0 || port->GetFunction("5:0:0:vyx2i_eth4", function) != 0 ||
            function->GetISCSIDevice(device) != 0)
            continue;
        std::vector<VyxAutoRefCountObjPtr<HxISCSISession>> sessions;
        device->GetSessions(sessions, true);
        for (const auto& s : sessions) {
            ISCSI_SESSION_R_INFO info;
            s->GetISCSISessionInfo(info);
        }
    }
    m.ms = Ms(start);
    m.starts = hxmodel::StorageToolStarts() - before;
    return m;
}

// The LUNs of every session of the host.
benchhosts::LunDevices AllLunDevices() {
    benchhosts::LunDevices all;
    ISCSI_PLATFORM_INFO platform;
    HxUtility::getISCIDistroProperties(HxUtility::getDistroType(), platform);
    std::list<QarnStringT<char>> sessions;
    HxUtility::EnumerateDirectories(platform.SessionClassDir, "session", DT_LNK, sessions);
    if (sessions.empty()) HxUtility::EnumerateDirectories(platform.SessionClassDir, "session", DT_DIR, sessions);
    for (const auto& s : sessions) {
        const benchhosts::LunDevices luns = benchhosts::SessionLunDevices(std::strtoull(s.c_str() + 7, nullptr, 10));
        all.insert(all.end(), luns.begin(), luns.end());
    }
    return all;
}

// What a refresh and its first use cannot do without, started directly.
double UnavoidableStarts(const benchhosts::LunDevices& luns) {
    const auto start = Clock::now();
    hxmodel::RunTool({"iscsiadm", "-m", "node", "-o", "show"});
    hxmodel::RunTool({"iscsiadm", "-m", "session"});
    hxmodel::RunTool({"iscsiadm", "-m", "session", "--rescan"});
    benchhosts::ScanLuns(luns);
    return Ms(start);
}

bool MakeRoot(const std::string& hostXml, const fs::path& root) {
    qvu::RunOptions options;
    options.mergeStderr = true;
    const auto r = qvu::RunProgramOutsideSimulation({QVU_HXSIM, "gen-root", hostXml, root.string()}, options);
    if (!r.ok()) std::fprintf(stderr, "bench_storage: gen-root failed: %s\n", r.output.c_str());
    return r.ok();
}

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_storage [--quick]\n")) return 0;
    int runs = 5;
    unsigned sessions = 32;  // --quick only checks the output, on a smaller second host
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0) runs = 1, sessions = 2;
    char pattern[] = "/tmp/bench-storage-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path work(pattern);
    const fs::path big = work / "big";
    fs::create_directories(big);
    struct Case {
        const char* name;
        std::string hostXml;
        fs::path root;
    };
    const Case cases[] = {{"default host", QVU_DEFAULT_HOST_XML, work / "default-root"},
                          {sessions == 32 ? "32 sessions x 4 LUNs" : "2 sessions x 4 LUNs", HostWithSessions(big, sessions),
                           work / "big-root"}};
    setenv("QVU_SIM_BIN", QVU_SIM_BIN_DIRS, 1);
    double refreshMs = 0, referenceMs = 0;
    for (const Case& c : cases) {
        if (!MakeRoot(c.hostXml, c.root)) return 1;
        setenv("QVU_SIM_HOST", c.hostXml.c_str(), 1);
        setenv("QVU_SYSROOT", c.root.c_str(), 1);
        std::vector<double> refresh, reference;
        unsigned long starts = 0;
        RefreshOnce();  // the host's creation and its first refresh are not the measure
        const benchhosts::LunDevices luns = AllLunDevices();
        for (int r = 0; r < runs; ++r) {
            const Measure m = RefreshOnce();
            refresh.push_back(m.ms);
            starts = m.starts;
            reference.push_back(UnavoidableStarts(luns));
        }
        const Measure walk = SessionWalk();
        DestroyHxHost();
        std::printf("%s: refresh and first use %.1f ms, %lu programs started; three listings and %zu LUN scans"
                    " alone %.1f ms\n",
                    c.name, Median(refresh), starts, luns.size(), Median(reference));
        std::printf("%s: session walk of request 58 %.1f ms, %lu programs started\n", c.name, walk.ms, walk.starts);
        refreshMs += Median(refresh);
        referenceMs += Median(reference);
    }
    fs::remove_all(work);
    std::printf("storage refresh and first use ratio vs the programs they cannot do without: %.2f\n",
                referenceMs > 0 ? refreshMs / referenceMs : 0.0);
    return 0;
}
