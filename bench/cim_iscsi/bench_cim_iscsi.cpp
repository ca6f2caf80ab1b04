// Median time of one EnumerateInstances of QARN_iSCSISession (the collection enumerated afresh
// each time, every session filled) on the default host grown to 32 sessions (6 with --quick), against that of
// CIM_ComputerSystem; also the iscsiadm runs one enumeration costs. Last line: the ratio.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "help_option.h"
#include "arena.h"
#include "cmpi_broker.h"
#include "cmpi_util.h"
#include "data_container.h"
#include "hxapi_sim.h"

extern "C" {
CMPIInstanceMI* QARN_iSCSISessionProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* CIM_ComputerSystemProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
}
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The default host with more logged-in targets behind eth4's offload function.
std::string GrownHost(int extraSessions) {
    std::ifstream in(std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/host.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string xml = text.str();
    std::string more;
    for (int i = 0; i < extraSessions; ++i) {
        char t[512];
        std::snprintf(t, sizeof t,
                      "  <target kind=\"iscsi\" via=\"02:A7:C3:5A:31:11\" name=\"iqn.2001-05.com.example:bench.%02d\"\n"
                      "          portal=\"192.168.51.%d:3260\" node=\"automatic\" iface=\"vyx2i.02:a7:c3:5a:31:11_0\""
                      " session=\"start\">\n"
                      "    <lun number=\"0\" vendor=\"EXAMPLE\" product=\"iSCSI Disk\" revision=\"0001\" blocks=\"2048\"/>\n"
                      "  </target>\n",
                      i, 10 + i);
        more += t;
    }
    xml.insert(xml.rfind("</host>"), more);
    return xml;
}

int Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t Lines(const fs::path& file) {
    std::ifstream in(file);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

struct Measured {
    double medianUs;
    size_t instances;
};

Measured EnumerateMedian(const char* cls, CMPIInstanceMI* mi, int runs) {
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
    }
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], instances};
}

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_cim_iscsi [--quick]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    // The quick form (the CI smoke test) keeps to 6 sessions and one run: the re-reading walk
    // costs a whole session list per index, so 32 sessions take minutes.
    const int runs = quick ? 1 : 5;
    const int extraSessions = quick ? 4 : 30;
    char tmpl[] = "/tmp/qvu-bench-iscsi-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    // Beside the default host's images and static files, which host.xml names relative to itself.
    const fs::path hostDir = dir / "host", host = hostDir / "host.xml", root = dir / "root";
    fs::create_directories(hostDir);
    const std::string source = std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/";
    fs::create_directory_symlink(source + "images", hostDir / "images");
    fs::copy(source + "root", hostDir / "root", fs::copy_options::recursive);
    std::ofstream(host) << GrownHost(extraSessions);
    if (Spawn({QVU_HXSIM, "gen-root", host.string(), root.string()}) != 0) {
        std::fprintf(stderr, "hxsim gen-root failed\n");
        return 1;
    }
    setenv("QVU_SYSROOT", root.c_str(), 1);
    setenv("QVU_SIM_HOST", host.c_str(), 1);
    setenv("QVU_SIM_BIN", QVU_SIM_BIN_DIRS, 1);
    hxsim_set_state_dir(dir.c_str());
    hxsim_reset();
    VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());
    VyxCIMDataContainer::GetContainer(true);

    const CMPIBroker* b = cmpibroker::Broker();
    const fs::path calls = root / "var/log/hxsim/iscsiadm.calls";
    const size_t before = Lines(calls);
    const Measured sessions = EnumerateMedian("QARN_iSCSISession",
                                              QARN_iSCSISessionProvider_Create_InstanceMI(b, nullptr, nullptr), runs);
    const double perEnumeration = static_cast<double>(Lines(calls) - before) / runs;
    const Measured trivial = EnumerateMedian("CIM_ComputerSystem",
                                             CIM_ComputerSystemProvider_Create_InstanceMI(b, nullptr, nullptr), runs);
    VyxCIMDataContainer::DestroyContainer();
    VyxCmpiProviderUtil::PopBroker();
    fs::remove_all(dir);

    std::printf("ei QARN_iSCSISession (%zu sessions)  median %10.1f us\n", sessions.instances, sessions.medianUs);
    std::printf("ei CIM_ComputerSystem                median %10.1f us\n", trivial.medianUs);
    std::printf("iscsiadm runs per session enumeration: %.1f\n", perEnumeration);
    std::printf("cim iSCSI session enumeration ratio vs host system: %.1f\n",
                trivial.medianUs > 0 ? sessions.medianUs / trivial.medianUs : 0.0);
    return 0;
}
