// What a self-test loop costs the server's CPU once it runs longer than its records live, against
// what it cost before the first of them expired, on a private default host: the server alone on
// the first CPU this process may use, the loops' clients on the others.
//
// Each loop calls RunDiagnostic (QARN:TestEEPROM with a setting of its own whose ResultPersistence
// is short) again as soon as it answers, on its own controller. Before the records' lifetime has
// passed every run only adds files; after it the remover takes an expired run's files as the loops
// make new ones, and on a file system without a journal each file made then pays for the inodes
// freed in the last minute. The server's CPU (user and system time) a call is printed in windows;
// the last line has the steady state's figure against the one before expiry (the reference).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/cpus.h"
#include "bench/support/process_cpu.h"
#include "platform/cimclient/cim_client.h"
#include "src/common/text/help_option.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/support/cim_xml_post.h"

namespace {

using Clock = std::chrono::steady_clock;
using qvue2e::kCimNamespace;

const char* const kControllers[] = {"5:0:0:vyx2nd", "3:0:1:vyx2nd", "2:0:0:vyx1nd"};
const char* const kSetting = "brief";

struct Options {
  int loops = 3;
  int lifetime = 10;  // the records' ResultPersistence, seconds
  int window = 10;    // seconds
  int seconds = 90;   // the whole loop
};

// The files below a folder (the persistence root's instance and key files); a walk that met a
// folder the remover took meanwhile is made again.
std::size_t FilesBelow(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for (int tries = 0; tries < 5; ++tries) {
    n = 0;
    std::error_code e;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, e);
         !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e))
      n += it->is_regular_file(e);
    if (!e) break;
  }
  return n;
}

// One running loop of RunDiagnostic with the short-lived setting on a controller.
class SelfTestLoop {
 public:
  SelfTestLoop(const std::string& socket, int cpu, const cim::ObjectPath& test, const std::string& controller)
      : thread_([this, socket, cpu, test, controller] {
          if (cpu >= 0) benchcpus::PinTo(0, cpu);
          cimclient::Client c;
          c.ConnectLocal(socket);
          c.SetTimeout(600000);
          const std::vector<cim::ParamValue> in{
              {"ManagedElement", qvue2e::CimReference("QARN_NetworkController", "DeviceID", controller)},
              {"DiagSetting", qvue2e::CimReference("QARN_DiagnosticSetting", "SettingID", kSetting)}};
          while (!stop_) {
            std::vector<cim::ParamValue> out;
            try {
              c.InvokeMethod(kCimNamespace, test, "RunDiagnostic", in, out);
              ++calls_;
            } catch (const std::exception& e) {
              std::fprintf(stderr, "RunDiagnostic on %s: %s\n", controller.c_str(), e.what());
              failed_ = true;
              return;
            }
          }
        }) {}
  ~SelfTestLoop() {
    stop_ = true;
    thread_.join();
  }
  int calls() const { return calls_; }
  bool failed() const { return failed_; }

 private:
  std::atomic<bool> stop_{false}, failed_{false};
  std::atomic<int> calls_{0};
  std::thread thread_;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&](int& into, int low, int high) {
      if (i + 1 >= argc) return false;
      into = std::atoi(argv[++i]);
      return into >= low && into <= high;
    };
    if (a == "--quick") {
      o.loops = 1;
      o.lifetime = 6;
      o.window = 2;
      o.seconds = 14;
    } else if (!((a == "--loops" && value(o.loops, 1, 3)) || (a == "--lifetime" && value(o.lifetime, 1, 3600)) ||
                 (a == "--window" && value(o.window, 1, 600)) || (a == "--seconds" && value(o.seconds, 1, 3600)))) {
      std::fprintf(stderr, "bench_self_tests_past_expiry: bad argument %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv,
                      "usage: bench_self_tests_past_expiry [--quick] [--loops 1..3] [--lifetime S] [--window S] "
                      "[--seconds S]\n"
                      "  Run it under taskset with a few CPUs: the server takes the first, the loops the rest.\n"))
    return 0;
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  const std::vector<int> allowed = benchcpus::AllowedCpus();
  if (allowed.empty()) return 1;
  // The server inherits this thread's CPU while it starts (and its programs after it).
  benchcpus::PinTo(0, allowed[0]);
  qvue2e::WorkDir dir;
  qvue2e::PrivateHost host(dir, "default");
  const std::vector<int> clients(allowed.begin() + (allowed.size() > 1 ? 1 : 0), allowed.end());
  benchcpus::PinTo(0, clients[0]);
  if (!host.server->ready()) {
    std::fprintf(stderr, "bench_self_tests_past_expiry: no server:\n%s\n", host.server->log().c_str());
    return 1;
  }
  const std::string created = qvutest::PostCimXml(
      host.run.cimSocket, "CreateInstance", "root%2Fzezudevar",
      "<IMETHODCALL NAME=\"CreateInstance\"><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE "
      "NAME=\"zezudevar\"/></LOCALNAMESPACEPATH><IPARAMVALUE NAME=\"NewInstance\"><INSTANCE "
      "CLASSNAME=\"QARN_DiagnosticSetting\"><PROPERTY NAME=\"SettingID\" TYPE=\"string\"><VALUE>" +
          std::string(kSetting) + "</VALUE></PROPERTY><PROPERTY NAME=\"ResultPersistence\" TYPE=\"sint64\"><VALUE>" +
          std::to_string(o.lifetime) + "</VALUE></PROPERTY></INSTANCE></IPARAMVALUE></IMETHODCALL>");
  if (created.find("<ERROR") != std::string::npos || created.find("IRETURNVALUE") == std::string::npos) {
    std::fprintf(stderr, "bench_self_tests_past_expiry: the setting was not made:\n%s\n", created.c_str());
    return 1;
  }
  cimclient::Client client;
  client.ConnectLocal(host.run.cimSocket);
  cim::ObjectPath test;
  for (const cim::ObjectPath& p : client.EnumerateInstanceNames(kCimNamespace, "CIM_DiagnosticTest"))
    if (const cim::KeyBinding* k = p.FindKey("Name"); k && qvue2e::CimText(k->value) == "QARN:TestEEPROM") test = p;
  if (test.className.empty()) {
    std::fprintf(stderr, "bench_self_tests_past_expiry: no self test\n");
    return 1;
  }
  const pid_t server = host.server->pid();
  std::printf("server %d on CPU %d, %d loop(s), records living %d s, windows of %d s, %d s\n",
              static_cast<int>(server), allowed[0], o.loops, o.lifetime, o.window, o.seconds);
  std::fflush(stdout);

  std::vector<std::unique_ptr<SelfTestLoop>> loops;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < o.loops; ++i)
    loops.push_back(std::make_unique<SelfTestLoop>(host.run.cimSocket, clients[(i + 1) % clients.size()], test,
                                                   kControllers[i]));
  const auto calls = [&] {
    int n = 0;
    for (const auto& l : loops) n += l->calls();
    return n;
  };
  const auto failed = [&] {
    for (const auto& l : loops)
      if (l->failed()) return true;
    return false;
  };
  const auto secondsAt = [&](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
  // No record expires before the lifetime has passed since the first call answered (a record
  // expires that long after its run ended, and a run ends after its call answered): windows that
  // end before hold no expiry; those that begin a window after it are the steady state.
  while (calls() == 0 && !failed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double expiryFrom = secondsAt(Clock::now()) + o.lifetime;
  double beforeCpu = 0, afterCpu = 0, beforeSystem = 0, afterSystem = 0;
  int beforeCalls = 0, afterCalls = 0;
  benchcpus::ProcessCpu last = benchcpus::CpuOf(server);
  int lastCalls = calls();
  const std::filesystem::path store = host.root / "QARN";
  Clock::time_point windowStart = start;
  for (bool first = true; secondsAt(windowStart) < o.seconds; first = false) {
    // A window lasts its seconds, and on a host too busy to answer a call meanwhile until one is
    // answered: each window's figure is that of calls.
    std::this_thread::sleep_until(windowStart + std::chrono::seconds(o.window));
    while (calls() == lastCalls && !failed()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Clock::time_point windowEnd = Clock::now();
    const benchcpus::ProcessCpu now = benchcpus::CpuOf(server);
    const int n = calls();
    const double cpu = now.total() - last.total();
    const int made = n - lastCalls;
    const double from = secondsAt(windowStart), to = secondsAt(windowEnd);
    const char* phase = to <= expiryFrom ? "before expiry" : from >= expiryFrom + o.window ? "steady" : "expiry begins";
    std::printf("window %3.0f-%3.0f s: %4d calls, %6.1f ms of server CPU a call (%.1f system), %zu files; %s\n", from,
                to, made, 1000 * cpu / std::max(made, 1), 1000 * (now.system - last.system) / std::max(made, 1),
                FilesBelow(store), phase);
    std::fflush(stdout);
    if (!first && to <= expiryFrom) {  // the first window holds the collections' first loads and folders
      beforeCpu += cpu;
      beforeSystem += now.system - last.system;
      beforeCalls += made;
    } else if (from >= expiryFrom + o.window) {
      afterCpu += cpu;
      afterSystem += now.system - last.system;
      afterCalls += made;
    }
    last = now;
    lastCalls = n;
    windowStart = windowEnd;
  }
  const bool loopFailed = failed();
  loops.clear();
  if (beforeCalls == 0 || afterCalls == 0) {
    // Too short a run for both phases (the first window is left out).
    std::printf("past the records' lifetime: too short a run to tell (before: %d calls, after: %d)\n", beforeCalls,
                afterCalls);
    return 1;
  }
  const double before = 1000 * beforeCpu / beforeCalls, after = 1000 * afterCpu / afterCalls;
  std::printf("of which the kernel's: %.1f ms a call against %.1f before\n", 1000 * afterSystem / afterCalls,
              1000 * beforeSystem / beforeCalls);
  std::printf("past the records' lifetime: %.1f ms of server CPU a call against %.1f before, x%.2f\n", after, before,
              after / before);
  return loopFailed ? 1 : 0;
}
