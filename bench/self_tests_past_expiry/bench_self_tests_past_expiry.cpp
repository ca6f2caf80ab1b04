// What a self-test loop costs the server's CPU once it runs longer than its records live, against
// what it cost before the first of them expired, on a private default host: the server alone on
// the first CPU this process may use (or the first few), the loops' clients on the others.
//
// Each loop calls RunDiagnostic (QARN:TestEEPROM with a setting of its own whose ResultPersistence
// is short) again as soon as it answers, on its own controller (up to six, one per controller of
// the host). Before the records' lifetime has passed every run only adds files; after it the
// remover takes an expired run's files as the loops make new ones, and on a file system without a
// journal each file made then pays for the inodes freed in the last minute. The server's CPU (user
// and system time) a call is printed in windows, with the instance files made and removed a second
// (by a walk of the store), the oldest file past its time (a record's file past its run's end and
// the lifetime, a job's past its end and five minutes, each end read as the file's last write) and
// the server's resident memory. With --drain the windows go on after the loops until no instance
// file is left (every job and record expired and removed), and the server's memory then is set
// against a fresh server's. The last line has the steady state's CPU figure against the one before
// expiry (the reference).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench/support/cpus.h"
#include "bench/support/process_cpu.h"
#include "bench/support/process_memory.h"
#include "platform/cimclient/cim_client.h"
#include "src/common/text/help_option.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/support/cim_xml_post.h"

namespace {

using Clock = std::chrono::steady_clock;
using qvue2e::kCimNamespace;

// The controllers the first loops take (the others take the host's other controllers).
const char* const kControllers[] = {"5:0:0:vyx2nd", "3:0:1:vyx2nd", "2:0:0:vyx1nd"};
const char* const kSetting = "brief";
constexpr int kMostLoops = 6;
// A finished job lives this long (the provider's TimeBeforeRemoval), seconds.
constexpr double kJobLifetime = 300;

struct Options {
  int loops = 3;
  int lifetime = 10;  // the records' ResultPersistence, seconds
  int window = 10;    // seconds
  int seconds = 90;   // the whole loop
  int drain = 0;      // seconds at most after the loops, until no instance file is left
  int serverCpus = 1;
  std::string provider;  // another build's provider library (the tree before a change)
};

// The instance files of the persistence root (relative path -> last write, seconds since the
// epoch): a collection's files lie in its folder, below the key file beside them. Copies being
// written (NAME.XXXXXX) are left out; a walk that met a folder the remover took is made again.
using StoreFiles = std::unordered_map<std::string, double>;
StoreFiles InstanceFiles(const std::filesystem::path& root) {
  StoreFiles files;
  for (int tries = 0; tries < 5; ++tries) {
    files.clear();
    std::error_code e;
    for (auto it = std::filesystem::recursive_directory_iterator(root, e);
         !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e)) {
      if (it.depth() < 1) continue;  // a collection's own key file
      const std::string path = it->path().string();
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const std::string name = it->path().filename().string();
      const std::size_t dot = name.rfind('.');
      if (dot != std::string::npos && name.size() - dot == 7) continue;  // a copy in flight
      files.emplace(path.substr(root.string().size()), st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9);
    }
    if (!e) break;
  }
  return files;
}

// How long past its time the file is, seconds (negative: not yet due). A job's collections (the
// jobs and their associations) hold files five minutes past the job's end, the others a record's.
double PastItsTime(const std::string& relative, double written, double now, int lifetime) {
  const std::size_t first = relative.find('/', 1);
  const std::string collection = relative.substr(0, first);
  const bool job = collection.find("Job") != std::string::npos;
  return now - written - (job ? kJobLifetime : lifetime);
}

double Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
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
    } else if (a == "--provider" && i + 1 < argc) {
      o.provider = argv[++i];
    } else if (!((a == "--loops" && value(o.loops, 1, kMostLoops)) || (a == "--lifetime" && value(o.lifetime, 1, 3600)) ||
                 (a == "--window" && value(o.window, 1, 600)) || (a == "--seconds" && value(o.seconds, 1, 3600)) ||
                 (a == "--drain" && value(o.drain, 0, 3600)) || (a == "--server-cpus" && value(o.serverCpus, 1, 64)))) {
      std::fprintf(stderr, "bench_self_tests_past_expiry: bad argument %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

// The controllers of the host, those of kControllers first.
std::vector<std::string> Controllers(cimclient::Client& client) {
  std::vector<std::string> all(std::begin(kControllers), std::end(kControllers)), others;
  for (const cim::ObjectPath& p : client.EnumerateInstanceNames(kCimNamespace, "QARN_NetworkController"))
    if (const cim::KeyBinding* k = p.FindKey("DeviceID")) {
      const std::string id = qvue2e::CimText(k->value);
      if (std::find(all.begin(), all.end(), id) == all.end()) others.push_back(id);
    }
  std::sort(others.begin(), others.end());
  all.insert(all.end(), others.begin(), others.end());
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv,
                      "usage: bench_self_tests_past_expiry [--quick] [--loops 1..6] [--lifetime S] [--window S] "
                      "[--seconds S] [--drain S] [--server-cpus N] [--provider LIB]\n"
                      "  Run it under taskset with a few CPUs: the server takes the first (N), the loops the rest.\n"
                      "  --drain: after the loops, watch until no instance file is left (at most S seconds).\n"
                      "  --provider: serve another build's libVyxCmpiProvider.so (the tree before a change).\n"))
    return 0;
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  const std::vector<int> allowed = benchcpus::AllowedCpus();
  if (allowed.empty()) return 1;
  const int serverCpus = std::min<int>(o.serverCpus, std::max<int>(1, static_cast<int>(allowed.size()) - 1));
  // The server inherits this thread's CPUs while it starts (and its programs after it).
  {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < serverCpus; ++i) CPU_SET(allowed[i], &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) return 1;
  }
  qvue2e::WorkDir dir;
  qvue2e::PrivateHost host(dir, "default");
  if (!o.provider.empty()) {
    host.server.reset();
    host.server = std::make_unique<qvue2e::CimServer>(host.run.host, host.run.cimSocket, std::vector<std::string>{},
                                                      o.provider);
  }
  const std::vector<int> clients(allowed.begin() + (static_cast<int>(allowed.size()) > serverCpus ? serverCpus : 0),
                                 allowed.end());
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
  const std::vector<std::string> controllers = Controllers(client);
  if (static_cast<int>(controllers.size()) < o.loops) {
    std::fprintf(stderr, "bench_self_tests_past_expiry: %d loops, %zu controllers\n", o.loops, controllers.size());
    return 1;
  }
  const pid_t server = host.server->pid();
  const double freshRss = benchcpus::RssMbOf(server);
  std::printf("server %d on %d CPU(s) from %d, %d loop(s), records living %d s, windows of %d s, %d s%s%s\n",
              static_cast<int>(server), serverCpus, allowed[0], o.loops, o.lifetime, o.window, o.seconds,
              o.provider.empty() ? "" : ", provider ", o.provider.c_str());
  std::fflush(stdout);

  std::vector<std::unique_ptr<SelfTestLoop>> loops;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < o.loops; ++i)
    loops.push_back(std::make_unique<SelfTestLoop>(host.run.cimSocket, clients[(i + 1) % clients.size()], test,
                                                   controllers[i]));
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
  const std::filesystem::path store = host.root / "QARN/Ethernet";
  StoreFiles lastFiles = InstanceFiles(store);
  std::size_t made = 0, removed = 0, madeLoading = 0, removedLoading = 0;
  double worstPast = 0, peakRss = freshRss, loadSeconds = 0, rss = freshRss;
  bool loading = true;
  Clock::time_point windowStart = start, loadEnd = start;
  for (bool first = true;; first = false) {
    if (loading && secondsAt(windowStart) >= o.seconds) {
      // The loops end; with --drain the windows go on until no instance file is left.
      loops.clear();
      loading = false;
      loadEnd = Clock::now();
      loadSeconds = secondsAt(loadEnd);
      if (o.drain == 0) break;
      std::printf("the loops ended after %.0f s; watching until no instance file is left\n", loadSeconds);
    }
    if (!loading && std::chrono::duration<double>(Clock::now() - loadEnd).count() >= o.drain) break;
    if (!loading && lastFiles.empty()) {
      // Every job and record has gone: the server's memory a window later (its remover idle).
      std::this_thread::sleep_for(std::chrono::seconds(o.window));
      rss = benchcpus::RssMbOf(server);
      break;
    }
    // A window lasts its seconds, and on a host too busy to answer a call meanwhile until one is
    // answered: each window's figure is that of calls.
    std::this_thread::sleep_until(windowStart + std::chrono::seconds(o.window));
    while (loading && calls() == lastCalls && !failed()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Clock::time_point windowEnd = Clock::now();
    const benchcpus::ProcessCpu now = benchcpus::CpuOf(server);
    const int n = loading ? calls() : lastCalls;
    const double cpu = now.total() - last.total();
    const int runs = n - lastCalls;
    const double from = secondsAt(windowStart), to = secondsAt(windowEnd), span = to - from;
    // What the window made and removed, and how late the oldest file is.
    StoreFiles files = InstanceFiles(store);
    const double wall = Now();
    std::size_t windowMade = 0, windowRemoved = 0;
    double past = 0;
    for (const auto& [path, written] : files) {
      windowMade += !lastFiles.count(path);
      past = std::max(past, PastItsTime(path, written, wall, o.lifetime));
    }
    for (const auto& entry : lastFiles) windowRemoved += !files.count(entry.first);
    made += windowMade;
    removed += windowRemoved;
    if (loading) {
      madeLoading += windowMade;
      removedLoading += windowRemoved;
    }
    worstPast = std::max(worstPast, past);
    rss = benchcpus::RssMbOf(server);
    peakRss = std::max(peakRss, rss);
    const char* phase = !loading               ? "after the loops"
                        : to <= expiryFrom     ? "before expiry"
                        : from >= expiryFrom + o.window ? "steady"
                                               : "expiry begins";
    std::printf("window %3.0f-%3.0f s: %4d calls, %6.1f ms of server CPU a call (%.1f system), %zu files, "
                "%.0f made and %.0f removed a second, oldest %.0f s past its time, %.0f MB; %s\n",
                from, to, runs, 1000 * cpu / std::max(runs, 1), 1000 * (now.system - last.system) / std::max(runs, 1),
                files.size(), windowMade / span, windowRemoved / span, past, rss, phase);
    std::fflush(stdout);
    if (loading && !first && to <= expiryFrom) {  // the first window holds the collections' first loads and folders
      beforeCpu += cpu;
      beforeSystem += now.system - last.system;
      beforeCalls += runs;
    } else if (loading && from >= expiryFrom + o.window) {
      afterCpu += cpu;
      afterSystem += now.system - last.system;
      afterCalls += runs;
    }
    last = now;
    lastCalls = n;
    lastFiles = std::move(files);
    windowStart = windowEnd;
  }
  const bool loopFailed = failed();
  loops.clear();
  std::printf("files beside %d loop(s): %.0f made and %.0f removed a second; oldest past its time %.0f s "
              "(goal: none more than 60 s)\n",
              o.loops, madeLoading / std::max(loadSeconds, 1.0), removedLoading / std::max(loadSeconds, 1.0), worstPast);
  if (o.drain > 0)
    std::printf("memory: fresh server %.0f MB, at the load's peak %.0f MB, after expiry %.0f MB with %zu files left "
                "(%.1f x fresh; goal at most 2 x fresh plus live jobs)\n",
                freshRss, peakRss, rss, lastFiles.size(), rss / std::max(freshRss, 1.0));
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
