// Median time of request 58 (a device's sessions) and request 61 (a target's portals and LUNs)
// on the default host grown by 1, 8 and 64 logged-in targets (the first with as many LUNs),
// against that of request 4 (the physical functions). Last line: the ratio at the largest host.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "help_option.h"
#include "base64.h"
#include "cmpi_broker.h"
#include "cmpi_util.h"
#include "data_container.h"
#include "hxapi_sim.h"
#include "request_base.h"
#include "run_program.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const kTarget = "iqn.2001-05.com.example:bench.00";

// The default host with `targets` more logged-in targets behind eth4's offload function; the
// first has `targets` LUNs, the others one.
std::string GrownHost(int targets) {
    std::ifstream in(std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/host.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str(), more;
    for (int i = 0; i < targets; ++i) {
        char t[512];
        std::snprintf(t, sizeof t,
                      "  <target kind=\"iscsi\" via=\"02:A7:C3:5A:31:11\" name=\"iqn.2001-05.com.example:bench.%02d\"\n"
                      "          portal=\"192.168.51.%d:3260\" node=\"automatic\" iface=\"vyx2i.02:a7:c3:5a:31:11_0\""
                      " session=\"start\">\n",
                      i, 10 + i);
        more += t;
        for (int lun = 0; lun < (i == 0 ? targets : 1); ++lun)
            more += "    <lun number=\"" + std::to_string(lun) +
                    "\" vendor=\"EXAMPLE\" product=\"iSCSI Disk\" revision=\"0001\" blocks=\"2048\"/>\n";
        more += "  </target>\n";
    }
    xml.insert(xml.rfind("</host>"), more);
    return xml;
}

// One request parsed, executed and answered as the ServiceAPI method drives it.
double RequestMedian(std::uint32_t number, const std::string& document, int runs, int& failures) {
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
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

struct Row {
    int size;
    double sessions, luns, listing;
};

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_serviceapi_storage [--quick]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int runs = quick ? 1 : 7;
    const std::vector<int> sizes = quick ? std::vector<int>{1, 8} : std::vector<int>{1, 8, 64};
    char tmpl[] = "/tmp/qvu-bench-sapi-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const fs::path hostDir = dir / "host";
    fs::create_directories(hostDir);
    const std::string source = std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/";
    fs::create_directory_symlink(source + "images", hostDir / "images");
    fs::copy(source + "root", hostDir / "root", fs::copy_options::recursive);
    setenv("QVU_SIM_BIN", QVU_SIM_BIN_DIRS, 1);
    hxsim_set_state_dir(dir.c_str());
    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());

    const std::string device = qvu::serviceapi::base64_encode(
        reinterpret_cast<const unsigned char*>("5:0:0:vyx2i_eth4"), 16);
    const std::string sessions = "<GetSessionsOnIScsiDevice_INPUT><PnpId>" + device + "</PnpId></GetSessionsOnIScsiDevice_INPUT>";
    const std::string luns = std::string("<GetiSCSITargetPortalAndLuns_INPUT><TargetId>") + kTarget +
                             "</TargetId></GetiSCSITargetPortalAndLuns_INPUT>";
    std::vector<Row> rows;
    int failures = 0;
    for (int size : sizes) {
        const fs::path host = hostDir / ("host" + std::to_string(size) + ".xml");
        const fs::path root = dir / ("root" + std::to_string(size));
        std::ofstream(host) << GrownHost(size);
        if (!qvu::RunProgram({QVU_HXSIM, "gen-root", host.string(), root.string()}).ok()) {
            std::fprintf(stderr, "hxsim gen-root failed\n");
            return 1;
        }
        setenv("QVU_SYSROOT", root.c_str(), 1);
        setenv("QVU_SIM_HOST", host.c_str(), 1);
        hxsim_reset();
        VyxCIMDataContainer::GetContainer(true);
        Row row{size, 0, 0, 0};
        row.sessions = RequestMedian(58, sessions, runs, failures);
        row.luns = RequestMedian(61, luns, runs, failures);
        row.listing = RequestMedian(4, "", runs, failures);
        rows.push_back(row);
        VyxCIMDataContainer::DestroyContainer();
    }
    VyxCmpiProviderUtil::PopBroker();
    fs::remove_all(dir);
    if (failures != 0) {
        std::fprintf(stderr, "%d requests failed\n", failures);
        return 1;
    }

    for (const Row& r : rows)
        std::printf("%2d more sessions/LUNs: 58 median %10.1f us, 61 median %10.1f us, 4 median %8.1f us\n", r.size,
                    r.sessions, r.luns, r.listing);
    const Row& last = rows.back();
    std::printf("session and LUN requests ratio vs request 4 at %d: %.1f\n", last.size,
                last.listing > 0 ? (last.sessions + last.luns) / last.listing : 0.0);
    return 0;
}
