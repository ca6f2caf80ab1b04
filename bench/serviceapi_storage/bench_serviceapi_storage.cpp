// Median time of request 58 (a device's sessions) and request 61 (a target's portals and LUNs)
// on the default host grown by 1, 8 and 64 logged-in targets (the first with as many LUNs), with
// the growth from 8 to 64 and the session rescans and LUN scans request 61 ran. The reference is
// what request 61 cannot do without, run alone in the same process: the host's target list (one
// listing of every node record), one session listing (the target's session), one session rescan
// and one scan (inquiry and capacity) per LUN of the target. Last line: request 61 against it at 64.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "provider/serviceapi/xml/base64.h"
#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/system/HxUtility.h"
#include "hxapi_sim.h"
#include "provider/serviceapi/framework/request_base.h"
#include "bench/storage_hosts/grown_hosts.h"
#include "bench/storage_hosts/lun_devices.h"
#include "provider/model/storage/storage_tool.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kTarget = "iqn.2001-05.com.example:bench.00";

double Median(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

// One request parsed, executed and answered as the ServiceAPI method drives it.
// `after` runs after each request, outside its time (a reference timed in turn with it sees the
// same load of the machine).
double RequestMedian(std::uint32_t number, const std::string& document, int runs, int& failures,
                     const std::function<void()>& after = {}) {
    std::vector<double> us;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        std::unique_ptr<XMLHxapiBaseClass> request(XMLHxapiBaseClass::CreateObject(number));
        QarnStringT<char> out;
        int rc = request->ParseInputXML(document.c_str());
        if (rc == 0) rc = request->ExecuteMethod();
        if (rc == 0) rc = request->ConstructOutputXML(out);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (rc != 0) ++failures;
        if (after) after();
    }
    return Median(us);
}

// Lines of the stand-in iscsiadm's call log under the root that contain `text`.
long LoggedCalls(const fs::path& root, const char* text) {
    std::ifstream in(root / "var/log/hxsim/iscsiadm.calls");
    long n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
}

using benchhosts::LunDevices;

// The generic device of every LUN behind the target's connected session.
LunDevices TargetLunDevices(const char* targetName) {
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    VyxAutoRefCountObjPtr<HxISCSITarget> target;
    uint64_t sid = 0, sid2 = 0;
    if (host.IsNull() || host->GetISCSITarget(targetName, target, true) != 0 || target.IsNull() ||
        target->GetConnectedSessionID(sid, sid2) != 0)
        return {};
    return benchhosts::SessionLunDevices(sid);
}

// The programs request 61 cannot do without, started directly: one listing of every node record,
// one session listing, one session rescan, and the scan (inquiry and capacity) of every LUN.
double UnavoidableStarts(const LunDevices& devices) {
    const auto start = Clock::now();
    hxmodel::RunTool({"iscsiadm", "-m", "node", "-o", "show"});
    hxmodel::RunTool({"iscsiadm", "-m", "session"});
    hxmodel::RunTool({"iscsiadm", "-m", "session", "--rescan"});
    benchhosts::ScanLuns(devices);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Row {
    int size;
    double sessions, luns, listing;
    long rescans = 0;         // session rescans of one request 61
    unsigned long starts = 0;  // programs one request 61 started
};

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_serviceapi_storage [--quick]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 1 : 7;
    const std::vector<int> sizes = quick ? std::vector<int>{1, 8} : std::vector<int>{1, 8, 64};
    benchhosts::GrownHosts hosts;
    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());

    const std::string device = qvu::serviceapi::base64_encode(
        reinterpret_cast<const unsigned char*>("5:0:0:vyx2i_eth4"), 16);
    const std::string sessions = "<GetSessionsOnIScsiDevice_INPUT><PnpId>" + device + "</PnpId></GetSessionsOnIScsiDevice_INPUT>";
    const std::string luns = std::string("<GetiSCSITargetPortalAndLuns_INPUT><TargetId>") + kTarget +
                             "</TargetId></GetiSCSITargetPortalAndLuns_INPUT>";
    std::vector<Row> rows;
    int failures = 0;
    double reference = 0;
    unsigned lunsScanned = 0;
    for (int size : sizes) {
        // The first target has as many LUNs as there are more targets, the others one.
        const fs::path root = hosts.Use(std::to_string(size), benchhosts::GrownHost(size, [&](int i) {
                                            return i == 0 ? size : 1;
                                        }));
        if (root.empty()) return 1;
        Row row{size, 0, 0, 0};
        row.sessions = RequestMedian(58, sessions, runs, failures);
        const long rescansBefore = LoggedCalls(root, "--rescan");
        const unsigned long startsBefore = hxmodel::StorageToolStarts();
        RequestMedian(61, luns, 1, failures);
        row.rescans = LoggedCalls(root, "--rescan") - rescansBefore;
        row.starts = hxmodel::StorageToolStarts() - startsBefore;
        if (size == sizes.back()) {
            const LunDevices devices = TargetLunDevices(kTarget);
            lunsScanned = static_cast<unsigned>(devices.size());
            std::vector<double> alone;
            row.luns = RequestMedian(61, luns, runs, failures, [&] { alone.push_back(UnavoidableStarts(devices)); });
            reference = lunsScanned != 0 ? Median(alone) : 0;
        } else {
            row.luns = RequestMedian(61, luns, runs, failures);
        }
        row.listing = RequestMedian(4, "", runs, failures);
        rows.push_back(row);
        VyxCIMDataContainer::DestroyContainer();
    }
    VyxCmpiProviderUtil::PopBroker();
    if (failures != 0) {
        std::fprintf(stderr, "%d requests failed\n", failures);
        return 1;
    }

    if (reference <= 0) {
        std::fprintf(stderr, "the target's LUNs could not be scanned alone\n");
        return 1;
    }
    for (const Row& r : rows)
        std::printf("%2d more sessions/LUNs: 58 median %10.1f us, 61 median %10.1f us (%ld rescans, %lu programs),"
                    " 4 median %8.1f us\n",
                    r.size, r.sessions, r.luns, r.rescans, r.starts, r.listing);
    const Row& last = rows.back();
    if (rows.size() >= 2) {
        const Row& before = rows[rows.size() - 2];
        // The goal allows a quarter above linear: x10 where the sessions and LUNs grow x8.
        const double linear = static_cast<double>(last.size) / before.size;
        std::printf("growth from %d to %d: request 58 x%.1f, request 61 x%.1f (linear: x%.1f; goal at most x%.1f),"
                    " programs of request 61 x%.1f\n",
                    before.size, last.size, last.sessions / before.sessions, last.luns / before.luns, linear,
                    linear * 1.25, static_cast<double>(last.starts) / static_cast<double>(before.starts));
    }
    std::printf("one node listing, one session listing, one rescan and %u LUN scans alone: median %10.1f us\n",
                lunsScanned, reference);
    std::printf("request 61 at %d LUNs ratio vs its unavoidable program starts: %.1f\n", last.size,
                last.luns / reference);
    return 0;
}
