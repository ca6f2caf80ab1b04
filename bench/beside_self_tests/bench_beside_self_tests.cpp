// Reads and writes of the static-target view beside running self tests, against the real server
// of a private default host, the server alone on the first CPU this process may use and its
// clients on the others.
//
// A writer cycles AddStaticTarget, a listing of QARN_iSCSITargetProtocolEndpoint, RemoveStaticTarget
// and the same listing; each listing follows a write, so it is the read a change must show at.
// It runs without a self test, beside one loop of RunDiagnostic (QARN:TestEEPROM on 5:0:0:vyx2nd,
// called again as soon as it answers, as a shell loop of a CIM client does) and beside three
// (5:0:0:vyx2nd, 3:0:1:vyx2nd, 2:0:0:vyx1nd). Then the mix: eight readers list the class
// without pause beside the writer, for a fixed time, without the loops and beside one and three,
// in rounds: each mix beside loops is set against the mix without of its own round (what else
// the machine runs drifts between rounds) and the median of the rounds' ratios is the figure.
//
// The reference, measured in the same run without a self test: a plain listing of the class
// (nothing changed before it) read as the writer reads, the same listing again right after each
// listing that followed a write (half of them with the endpoint an add brought, as half of the
// listings after a write; those after an add and after a removal are printed apart too).
// Listings sent back to back, as many in a row, are timed as well and each ratio printed against
// them too: they find the server's core and the client's running and their caches warm, and
// answer faster than any listing a few milliseconds after the last (on this machine's virtual
// CPUs 0.12 ms back to back, 0.16 after 1 ms in which the server did nothing, 0.18 after 4, 0.24
// after 10), so that a write's own time, whatever it leaves for the read after it to do, costs
// that read half again. Goals: a read after a write, self tests running or not, at most 2 times
// a plain read; the mix beside self tests (reads a second, their 90th percentile, writes) within
// 1.25 of the mix without them; no listing after a write that shows the targets as they were. A line
// apart times a listing after a write that has the whole model read again, beside the loops
// against without: what a rebuild waits for beside self tests.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/cpus.h"
#include "bench/support/process_cpu.h"
#include "platform/cimclient/cim_client.h"
#include "src/common/text/help_option.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using qvue2e::kCimNamespace;

const char* const kView = "QARN_iSCSITargetProtocolEndpoint";
const char* const kLoopControllers[] = {"5:0:0:vyx2nd", "3:0:1:vyx2nd", "2:0:0:vyx1nd"};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

using benchcpus::AllowedCpus;

void PinTo(int cpu) { benchcpus::PinTo(0, cpu); }

// The server's CPU and the clients': each client thread takes the next of them in turn.
struct Cpus {
  int server = 0;
  std::vector<int> clients;
  std::atomic<unsigned> next{0};
  void PinClient() {
    if (!clients.empty()) PinTo(clients[next++ % clients.size()]);
  }
};

// One running loop of RunDiagnostic on a controller, on its own connection.
class SelfTestLoop {
 public:
  SelfTestLoop(const std::string& socket, Cpus& cpus, const cim::ObjectPath& test, const std::string& controller)
      : thread_([this, socket, &cpus, test, controller] {
          cpus.PinClient();
          cimclient::Client c;
          c.ConnectLocal(socket);
          c.SetTimeout(600000);
          const std::vector<cim::ParamValue> in{
              {"ManagedElement", qvue2e::CimReference("QARN_NetworkController", "DeviceID", controller)}};
          while (!stop_) {
            std::vector<cim::ParamValue> out;
            try {
              c.InvokeMethod(kCimNamespace, test, "RunDiagnostic", in, out);
              ++calls_;
            } catch (const std::exception&) {
              return;
            }
          }
        }) {}
  ~SelfTestLoop() {
    stop_ = true;
    thread_.join();
  }
  int calls() const { return calls_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> calls_{0};
  std::thread thread_;
};

// Whether a listing names the target.
bool Lists(const std::vector<cim::ObjectPath>& paths, const std::string& name) {
  for (const cim::ObjectPath& p : paths)
    for (const cim::KeyBinding& k : p.keys)
      if (qvue2e::CimText(k.value).find(name) != std::string::npos) return true;
  return false;
}

// The writer's cycle: its times and what its listings missed.
struct Cycles {
  std::vector<double> readsAfterWrite, writes;
  // The same listings apart: after an add the answer holds one endpoint more than the plain
  // listing's, after a removal as many.
  std::vector<double> readsAfterAdd, readsAfterRemoval;
  // The same listing again right after each of those: a plain read at the writer's pace.
  std::vector<double> readsAgain;
  int stale = 0, failed = 0;
};

class Writer {
 public:
  Writer(cimclient::Client& c, const cim::ObjectPath& service, std::string prefix, bool readsAgain = false)
      : c_(c), service_(service), prefix_(std::move(prefix)), readsAgain_(readsAgain) {}

  // One add, listing, removal, listing.
  void Cycle(Cycles& out) {
    const std::string name = prefix_ + std::to_string(n_++);
    for (const bool add : {true, false}) {
      std::vector<cim::ParamValue> in{{"TargetName", cim::Value::FromString(name)}};
      if (add) {
        in.push_back({"TargetAlias", cim::Value::FromString("")});
        in.push_back({"Address", cim::Value::FromString("192.168.50.78")});
        in.push_back({"Socket", cim::Value::FromUnsigned(cim::Type::Uint32, 3260)});
      }
      std::vector<cim::ParamValue> outArgs;
      auto start = Clock::now();
      const cim::Value answer = c_.InvokeMethod(kCimNamespace, service_, add ? "AddStaticTarget" : "RemoveStaticTarget", in, outArgs);
      out.writes.push_back(Ms(Clock::now() - start));
      if (qvue2e::CimText(answer) != "0") ++out.failed;
      start = Clock::now();
      const std::vector<cim::ObjectPath> listed = c_.EnumerateInstanceNames(kCimNamespace, kView);
      out.readsAfterWrite.push_back(Ms(Clock::now() - start));
      (add ? out.readsAfterAdd : out.readsAfterRemoval).push_back(out.readsAfterWrite.back());
      if (Lists(listed, name) != add) ++out.stale;
      if (readsAgain_) {
        start = Clock::now();
        c_.EnumerateInstanceNames(kCimNamespace, kView);
        out.readsAgain.push_back(Ms(Clock::now() - start));
      }
    }
  }

 private:
  cimclient::Client& c_;
  cim::ObjectPath service_;
  std::string prefix_;
  bool readsAgain_;
  int n_ = 0;
};

struct Mix {
  double readsPerSecond = 0, p90 = 0;
  int writes = 0, stale = 0, failed = 0;
};

class Bench {
 public:
  Bench(const std::vector<int>& allowed)
      : host_([&]() -> qvue2e::PrivateHost* {
          // The server inherits this thread's CPU while it starts (and its programs after it).
          cpus_.server = allowed[0];
          cpus_.clients.assign(allowed.begin() + (allowed.size() > 1 ? 1 : 0), allowed.end());
          PinTo(cpus_.server);
          auto* host = new qvue2e::PrivateHost(dir_, "default");
          cpus_.PinClient();
          return host;
        }()) {
    client_.ConnectLocal(host_->run.cimSocket);
    client_.SetTimeout(600000);
    service_ = qvue2e::CimService(client_, "QARN_iSCSIConfigurationService");
    for (const cim::ObjectPath& p : client_.EnumerateInstanceNames(kCimNamespace, "CIM_DiagnosticTest"))
      if (const cim::KeyBinding* k = p.FindKey("Name"); k && qvue2e::CimText(k->value) == "QARN:TestEEPROM") test_ = p;
  }
  bool ready() const { return host_->server->ready() && !service_.className.empty() && !test_.className.empty(); }
  std::string log() const { return host_->server->log(); }

  std::vector<double> PlainReads(int n) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
      const auto start = Clock::now();
      client_.EnumerateInstanceNames(kCimNamespace, kView);
      ms.push_back(Ms(Clock::now() - start));
    }
    return ms;
  }

  Cycles WriterCycles(int loops, int cycles) {
    const auto running = Loops(loops);
    Cycles out;
    Writer w(client_, service_, "iqn.2026-12.com.example:bench.l" + std::to_string(loops) + ".r" + std::to_string(round_++) + ".",
             true);
    for (int i = 0; i < cycles; ++i) w.Cycle(out);
    return out;
  }

  // Listings each after a write that has the whole model read again (RefreshDiscoveryPortalGroup):
  // the rebuild waits for what holds the model, so this shows what the self tests make it wait for.
  std::vector<double> ReadsAfterRebuild(int loops, int n) {
    const auto running = Loops(loops);
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
      std::vector<cim::ParamValue> out;
      client_.InvokeMethod(kCimNamespace, service_, "RefreshDiscoveryPortalGroup", {}, out);
      const auto start = Clock::now();
      client_.EnumerateInstanceNames(kCimNamespace, kView);
      ms.push_back(Ms(Clock::now() - start));
    }
    return ms;
  }

  // The share of its CPU the server spends on `loops` self-test loops alone, and their calls a second.
  void LoopsAlone(int loops, std::chrono::milliseconds span, double& cpuShare, double& callsPerSecond) {
    const auto running = Loops(loops);
    int calls = 0;
    for (const auto& l : running) calls -= l->calls();
    const double before = ServerCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(span);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cpuShare = (ServerCpuSeconds() - before) / seconds;
    for (const auto& l : running) calls += l->calls();
    callsPerSecond = calls / seconds;
  }

  Mix ReadersBesideWriter(int loops, int readers, std::chrono::milliseconds span) {
    const auto running = Loops(loops);
    std::atomic<bool> stop{false};
    std::mutex latLock;
    std::vector<double> latencies;
    std::atomic<int> reads{0};
    std::vector<std::thread> pool;
    for (int r = 0; r < readers; ++r)
      pool.emplace_back([&] {
        cpus_.PinClient();
        cimclient::Client c;
        c.ConnectLocal(host_->run.cimSocket);
        c.SetTimeout(600000);
        std::vector<double> mine;
        while (!stop) {
          const auto start = Clock::now();
          try {
            c.EnumerateInstanceNames(kCimNamespace, kView);
          } catch (const std::exception&) {
            break;
          }
          mine.push_back(Ms(Clock::now() - start));
        }
        reads += static_cast<int>(mine.size());
        std::lock_guard<std::mutex> lock(latLock);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    Cycles cycles;
    Writer w(client_, service_, "iqn.2026-12.com.example:mix.l" + std::to_string(loops) + ".r" + std::to_string(round_++) + ".");
    const auto start = Clock::now();
    while (Clock::now() - start < span) w.Cycle(cycles);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    for (std::thread& t : pool) t.join();
    Mix m;
    m.readsPerSecond = reads / seconds;
    m.p90 = Percentile(latencies, 0.9);
    m.writes = static_cast<int>(cycles.writes.size());
    m.stale = cycles.stale;
    m.failed = cycles.failed;
    return m;
  }

 private:
  double ServerCpuSeconds() const { return benchcpus::CpuOf(host_->server->pid()).total(); }

  std::vector<std::unique_ptr<SelfTestLoop>> Loops(int n) {
    std::vector<std::unique_ptr<SelfTestLoop>> loops;
    for (int i = 0; i < n; ++i)
      loops.push_back(std::make_unique<SelfTestLoop>(host_->run.cimSocket, cpus_, test_, kLoopControllers[i]));
    // Under way before anything is timed: each loop's first run answered.
    for (const auto& l : loops)
      while (l->calls() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return loops;
  }

  qvue2e::WorkDir dir_;
  Cpus cpus_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  cimclient::Client client_;
  cim::ObjectPath service_, test_;
  int round_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv,
                      "usage: bench_beside_self_tests [--quick]\n"
                      "  Run it under taskset with a few CPUs: the server takes the first, the clients the rest.\n"))
    return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int plain = quick ? 10 : 60, cycles = quick ? 5 : 30, readers = 8, mixRounds = quick ? 1 : 5;
  const auto span = std::chrono::milliseconds(quick ? 1000 : 4000);
  const std::vector<int> allowed = AllowedCpus();
  if (allowed.empty()) return 1;
  Bench bench(allowed);
  if (!bench.ready()) {
    std::fprintf(stderr, "bench_beside_self_tests: no server, service or self test:\n%s\n", bench.log().c_str());
    return 1;
  }
  std::printf("server on CPU %d, clients on %zu other CPU(s)\n", allowed[0], allowed.size() > 1 ? allowed.size() - 1 : 1);
  bench.PlainReads(5);  // the views built once

  const std::vector<double> backToBack = bench.PlainReads(plain);
  const double hotMs = Percentile(backToBack, 0.5);
  std::vector<std::pair<int, Cycles>> rounds;
  for (const int loops : {0, 1, 3}) rounds.emplace_back(loops, bench.WriterCycles(loops, cycles));
  const std::vector<double>& reference = rounds.front().second.readsAgain;
  const double plainMs = Percentile(reference, 0.5);
  std::printf("plain listing of %s at the writer's pace (the listing after a write again): median %.2f ms, "
              "p90 %.2f ms (%zu); back to back: median %.2f ms, p90 %.2f ms (%d)\n",
              kView, plainMs, Percentile(reference, 0.9), reference.size(), hotMs, Percentile(backToBack, 0.9), plain);

  double worstRead = 0;
  int stale = 0, failed = 0;
  for (const auto& [loops, c] : rounds) {
    const double median = Percentile(c.readsAfterWrite, 0.5);
    worstRead = std::max(worstRead, median / plainMs);
    stale += c.stale;
    failed += c.failed;
    std::printf("listing after a write, %d self-test loop(s): median %.2f ms, p90 %.2f ms, x%.1f of a plain listing "
                "(goal 2; x%.1f of one back to back); the writes: median %.2f ms; stale %d, failed writes %d\n",
                loops, median, Percentile(c.readsAfterWrite, 0.9), median / plainMs, median / hotMs,
                Percentile(c.writes, 0.5), c.stale, c.failed);
    std::printf("  of which after an add (one endpoint more): median %.2f ms, x%.1f; after a removal: median %.2f ms, x%.1f\n",
                Percentile(c.readsAfterAdd, 0.5), Percentile(c.readsAfterAdd, 0.5) / plainMs,
                Percentile(c.readsAfterRemoval, 0.5), Percentile(c.readsAfterRemoval, 0.5) / plainMs);
  }

  double rebuildAlone = 0;
  for (const int loops : {0, 1, 3}) {
    const std::vector<double> ms = bench.ReadsAfterRebuild(loops, cycles);
    const double median = Percentile(ms, 0.5);
    if (loops == 0) rebuildAlone = median;
    std::printf("listing after a write that rebuilds the model, %d self-test loop(s): median %.2f ms, p90 %.2f ms, "
                "x%.1f of the same without a self test\n",
                loops, median, Percentile(ms, 0.9), median / std::max(rebuildAlone, 1e-9));
  }

  for (const int loops : {1, 3}) {
    double share = 0, rate = 0;
    bench.LoopsAlone(loops, span / 2, share, rate);
    std::printf("%d self-test loop(s) alone: %.0f RunDiagnostic calls a second, %.0f%% of the server's CPU\n", loops,
                rate, 100 * share);
  }
  // Per loop count (1, 3), each round's ratios: reads a second, their 90th percentile, writes.
  std::vector<double> ratios[2][3];
  for (int round = 1; round <= mixRounds; ++round) {
    const Mix alone = bench.ReadersBesideWriter(0, readers, span);
    stale += alone.stale;
    failed += alone.failed;
    std::printf("%d readers and a writer, round %d, no self test: %.0f reads/s, p90 %.1f ms, %d writes in %.0f s\n",
                readers, round, alone.readsPerSecond, alone.p90, alone.writes,
                std::chrono::duration<double>(span).count());
    for (const int loops : {1, 3}) {
      const Mix m = bench.ReadersBesideWriter(loops, readers, span);
      const double r[3] = {alone.readsPerSecond / std::max(m.readsPerSecond, 1e-9), m.p90 / std::max(alone.p90, 1e-9),
                           static_cast<double>(alone.writes) / std::max(m.writes, 1)};
      for (int k = 0; k < 3; ++k) ratios[loops == 3][k].push_back(r[k]);
      stale += m.stale;
      failed += m.failed;
      std::printf("%d readers and a writer, round %d, %d self-test loop(s): %.0f reads/s, p90 %.1f ms, %d writes; "
                  "against no self test: reads x%.2f slower, p90 x%.2f, writes x%.2f fewer\n",
                  readers, round, loops, m.readsPerSecond, m.p90, m.writes, r[0], r[1], r[2]);
    }
  }
  double worstMix = 0;
  for (const int loops : {1, 3}) {
    double median[3];
    for (int k = 0; k < 3; ++k) median[k] = Percentile(ratios[loops == 3][k], 0.5);
    worstMix = std::max({worstMix, median[0], median[1], median[2]});
    std::printf("%d readers and a writer, %d self-test loop(s), median of %d rounds against the mix without: reads "
                "x%.2f slower, p90 x%.2f, writes x%.2f fewer (goal 1.25)\n",
                readers, loops, mixRounds, median[0], median[1], median[2]);
  }
  std::printf("stale listings after a write: %d, failed writes: %d\n", stale, failed);
  std::printf("beside self tests: read after a write %.1f of a plain read (goal 2), mix %.2f of the mix without (goal 1.25)\n",
              worstRead, worstMix);
  return stale == 0 && failed == 0 ? 0 : 1;
}
