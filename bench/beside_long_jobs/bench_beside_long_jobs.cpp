// A listing after a write that has the whole model read again, beside a long job other than a
// self test run in a loop (a firmware installation, a driver configuration, a port configuration,
// each started again as soon as the last one ended, as a client's loop does), against the same
// without a job, on the real server of a private default host: the server alone on the first CPU
// this process may use, its clients on the others.
//
// The write is RefreshDiscoveryPortalGroup, and the listing of QARN_iSCSITargetProtocolEndpoint
// after it waits for the rebuild, which waits for whatever holds the model: so this shows what a
// running long job's worker makes a rebuild wait for (its job's file writes, each flushed). Goal:
// within 1.25 of the same without a job.
//
// The figure is taken in rounds: in each, every kind of job's loop runs between two phases of
// listings without a job, its reference the mean of those two, so a ratio sets phases of the same
// seconds side by side, not a loop against one reference the machine's load has moved since. Each
// kind's figure is the median of its rounds' ratios; the last line has the largest of those
// medians. A loop stops after its job's end, so the next reference runs beside no job.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/cpus.h"
#include "platform/cimclient/cim_client.h"
#include "src/common/text/help_option.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using qvue2e::CimText;
using qvue2e::kCimNamespace;

const char* const kView = "QARN_iSCSITargetProtocolEndpoint";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A kind of long job: its service, method and arguments (made on the bench's connection).
struct JobKind {
  const char* what;
  const char* service;
  const char* method;
  std::vector<cim::ParamValue> (*args)(cimclient::Client&, const std::string& dir);
};

cim::Value Words(std::uint16_t word) {
  cim::Value v = cim::Value::FromUnsigned(cim::Type::Uint16, word);
  v.isArray = true;
  return v;
}

const JobKind kKinds[] = {
    // An image of the bench's folder onto the boot code of the 10 Gbit/s adapter's first port.
    {"firmware installation", "CIM_SoftwareInstallationService", "InstallFromURI",
     [](cimclient::Client&, const std::string& dir) {
       return std::vector<cim::ParamValue>{
           {"Target", qvue2e::CimReference("CIM_SoftwareIdentity", "InstanceID",
                                           "Network Controller Boot Code Firmware 5:0:0:vyx2nd")},
           {"URI", cim::Value::FromString("file://" + dir + "/fw.bin")},
           {"InstallOptions", Words(5)}};
     }},
    // JumboPacket 4000 on the same port's driver, no restart of the host.
    {"driver configuration", "QARN_DriverParamCfgService", "ModifyDriverSettings",
     [](cimclient::Client&, const std::string&) {
       const std::string settings =
           "<INSTANCE CLASSNAME=\"QARN_DriverParameterSettings\"><PROPERTY.ARRAY NAME=\"DriverSettings\" "
           "TYPE=\"string\"><VALUE.ARRAY><VALUE><INSTANCE CLASSNAME=\"QARN_DriverSettingInt\"><PROPERTY "
           "NAME=\"InstanceID\" TYPE=\"string\"><VALUE>JumboPacket</VALUE></PROPERTY><PROPERTY NAME=\"CurrentValue\" "
           "TYPE=\"uint32\"><VALUE>4000</VALUE></PROPERTY></INSTANCE></VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>";
       return std::vector<cim::ParamValue>{
           {"Driver", qvue2e::CimReference("CIM_SoftwareIdentity", "InstanceID",
                                           "Network Controller Driver vyx2nd 5:0:0:vyx2nd")},
           {"Settings", cim::Value::FromString(settings)},
           {"Options", Words(1)}};
     }},
    // The port's DCBX settings as it holds them now, no restart of the host.
    {"port configuration", "QARN_PhysicalPortConfigurationService", "SetDCBXConfig",
     [](cimclient::Client& c, const std::string&) {
       const cim::Value port = qvue2e::CimReference("QARN_PhysicalPort", "Tag", "5#0#0");
       std::vector<cim::ParamValue> out;
       c.InvokeMethod(kCimNamespace, qvue2e::CimService(c, "QARN_PhysicalPortConfigurationService"),
                      "GetCurrentDCBXConfig", {{"PhysicalPort", port}}, out);
       std::string current;
       for (const cim::ParamValue& p : out)
         if (p.name == "CurrentConfiguration") current = CimText(p.value);
       return std::vector<cim::ParamValue>{
           {"PhysicalPort", port}, {"ConfigToBeApplied", cim::Value::FromString(current)}, {"Options", Words(1)}};
     }},
};

// One kind of job started again as soon as the last one ended, on its own connection; or, with
// `pollsOnly`, one job and then its polls alone, as often, with no job running (what the client's
// own calls cost the listings).
class JobLoop {
 public:
  JobLoop(const std::string& socket, int cpu, const JobKind& kind, const std::string& dir, bool pollsOnly = false)
      : thread_([this, socket, cpu, &kind, dir, pollsOnly] {
          struct Stopped {
            std::atomic<bool>& flag;
            ~Stopped() { flag = true; }
          } stopped{stopped_};
          if (cpu >= 0) benchcpus::PinTo(0, cpu);
          cimclient::Client c;
          c.ConnectLocal(socket);
          c.SetTimeout(600000);
          const cim::ObjectPath service = qvue2e::CimService(c, kind.service);
          const std::vector<cim::ParamValue> in = kind.args(c, dir);
          while (!stop_) {
            try {
              std::vector<cim::ParamValue> out;
              const cim::Value answer = c.InvokeMethod(kCimNamespace, service, kind.method, in, out);
              std::optional<cim::ObjectPath> job;
              for (const cim::ParamValue& p : out)
                if (p.name == "Job" && !p.value.elements.empty() && p.value.elements[0].ref) job = *p.value.elements[0].ref;
              if (job) job->nameSpace = kCimNamespace;
              if (!job) {  // refused: no job to run beside
                refused_ = "answered " + CimText(answer);
                return;
              }
              // The job is followed to its end even when told to stop: the next reference runs
              // beside no job.
              for (std::string state; state != "7" && state != "8" && state != "10";) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const cim::Instance inst = c.GetInstance(kCimNamespace, *job);
                const cim::Property* p = inst.FindProperty("JobState");
                state = p ? CimText(p->value) : "";
              }
              ++jobs_;
              while (pollsOnly && !stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                c.GetInstance(kCimNamespace, *job);
              }
            } catch (const std::exception& e) {
              refused_ = e.what();
              return;
            }
          }
        }) {}
  ~JobLoop() {
    stop_ = true;
    thread_.join();
  }
  int jobs() const { return jobs_; }
  // Why the loop stopped before its end ("" while it runs): read once it stopped.
  bool stopped() const { return stopped_; }
  std::string refused() const { return refused_; }

 private:
  std::atomic<bool> stopped_{false};
  std::string refused_;
  std::atomic<bool> stop_{false};
  std::atomic<int> jobs_{0};
  std::thread thread_;
};

// A phase's figures summed over the rounds: each round's ratio to its own reference.
struct Series {
  std::vector<double> ratios, references, medians;
  int jobs = 0;
  double runs = 0;  // iscsiadm runs a listing, summed over the rounds
};

double Lowest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Highest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv,
                      "usage: bench_beside_long_jobs [--quick]\n"
                      "  Run it under taskset with a few CPUs: the server takes the first, the clients the rest.\n"))
    return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int n = quick ? 5 : 15;           // listings a phase
  const int rounds = quick ? 2 : 9;       // the figure: the median of the rounds' ratios
  const std::vector<int> allowed = benchcpus::AllowedCpus();
  if (allowed.empty()) return 1;
  const int clientCpu = allowed.size() > 1 ? allowed[1] : -1;
  const int loopCpu = allowed.size() > 2 ? allowed[2] : clientCpu;
  qvue2e::WorkDir dir;
  benchcpus::PinTo(0, allowed[0]);  // the server inherits this CPU while it starts
  qvue2e::PrivateHost host(dir, "default");
  if (clientCpu >= 0) benchcpus::PinTo(0, clientCpu);
  std::FILE* image = std::fopen((dir.path() / "fw.bin").c_str(), "wb");
  if (image) {
    const std::string bytes(70000, '\0');
    std::fwrite(bytes.data(), 1, bytes.size(), image);
    std::fclose(image);
  }
  cimclient::Client client;
  client.ConnectLocal(host.run.cimSocket);
  client.SetTimeout(600000);
  const cim::ObjectPath service = qvue2e::CimService(client, "QARN_iSCSIConfigurationService");
  if (!host.server->ready() || service.className.empty()) {
    std::fprintf(stderr, "bench_beside_long_jobs: no server or service:\n%s\n", host.server->log().c_str());
    return 1;
  }
  std::printf("server on CPU %d, clients on %zu other CPU(s)\n", allowed[0], allowed.size() > 1 ? allowed.size() - 1 : 1);
  for (int i = 0; i < 5; ++i) client.EnumerateInstanceNames(kCimNamespace, kView);  // the views built once

  // Listings each after a write that has the whole model read again.
  auto readsAfterRebuild = [&] {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
      std::vector<cim::ParamValue> out;
      client.InvokeMethod(kCimNamespace, service, "RefreshDiscoveryPortalGroup", {}, out);
      const auto start = Clock::now();
      client.EnumerateInstanceNames(kCimNamespace, kView);
      ms.push_back(Ms(Clock::now() - start));
    }
    return Median(ms);
  };
  // The iscsiadm runs the server started so far (the stand-in logs each): a rebuild of the whole
  // model starts about five, so their count per listing shows what the jobs' ends had read again.
  const std::filesystem::path calls = host.root / "var/log/hxsim/iscsiadm.calls";
  const auto iscsiadmRuns = [&] {
    const std::string all = qvue2e::ReadAll(calls);
    return static_cast<long>(std::count(all.begin(), all.end(), '\n'));
  };
  // One phase's median listing, with the iscsiadm runs a listing started, into `series`.
  const auto phase = [&](Series& series) {
    const long before = iscsiadmRuns();
    const double ms = readsAfterRebuild();
    series.runs += static_cast<double>(iscsiadmRuns() - before) / n;
    series.medians.push_back(ms);
    return ms;
  };

  // Per round, phases of listings in turn without a job and beside one: reference, reference,
  // loop, reference, loop, reference, loop, reference, polls alone, reference. Each loop is set against the mean of the
  // references just before and just after it (a load that moved meanwhile moves both sides); the
  // first two references against each other are what the figure cannot tell from noise. The
  // kinds' order turns each round, so that none always comes first.
  constexpr std::size_t kKindCount = sizeof kKinds / sizeof kKinds[0];
  // After the kinds, the driver configuration's polls alone (no job running): not in the figure,
  // it tells the client's calls from the job's own cost.
  constexpr std::size_t kPollsOnly = kKindCount, kDriver = 1;  // kKinds[1]: the driver configuration
  const auto what = [&](std::size_t kind) {
    return kind == kPollsOnly ? std::string("client polling a finished ") + kKinds[kDriver].what + "'s job"
                              : std::string(kKinds[kind].what) + " loop";
  };
  Series idle;
  Series beside[kKindCount + 1];
  for (int round = 1; round <= rounds; ++round) {
    Series references;
    const double first = phase(references);
    double before = phase(references);
    idle.references.push_back(first);
    idle.ratios.push_back(before / std::max(first, 1e-9));
    std::printf("round %d: no job %.2f / %.2f ms x%.2f;", round, first, before, idle.ratios.back());
    for (std::size_t k = 0; k <= kKindCount; ++k) {
      const std::size_t kind = k == kKindCount ? kPollsOnly : (k + static_cast<std::size_t>(round)) % kKindCount;
      double with = 0;
      {
        JobLoop loop(host.run.cimSocket, loopCpu, kKinds[kind == kPollsOnly ? kDriver : kind], dir.path().string(),
                     kind == kPollsOnly);
        while (loop.jobs() == 0 && !loop.stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // under way
        if (loop.jobs() == 0) {
          std::fprintf(stderr, "bench_beside_long_jobs: the %s ran no job: %s\n", what(kind).c_str(),
                       loop.refused().c_str());
          return 1;
        }
        const int jobs = loop.jobs();
        with = phase(beside[kind]);
        beside[kind].jobs += loop.jobs() - jobs;
      }  // the loop's last job ended
      const double after = phase(references), alone = (before + after) / 2;
      beside[kind].references.push_back(alone);
      beside[kind].ratios.push_back(with / std::max(alone, 1e-9));
      std::printf(" %s %.2f ms x%.2f, no job %.2f;", kind == kPollsOnly ? "polls alone" : kKinds[kind].what, with,
                  beside[kind].ratios.back(), after);
      before = after;
    }
    idle.runs += references.runs / static_cast<double>(references.medians.size());
    std::printf("\n");
  }

  std::printf("listing after a write that rebuilds the model, no job against no job in the same round: median x%.2f "
              "(rounds x%.2f-x%.2f), references %.2f-%.2f ms; %.1f iscsiadm runs a listing\n",
              Median(idle.ratios), Lowest(idle.ratios), Highest(idle.ratios), Lowest(idle.references),
              Highest(idle.references), idle.runs / rounds);
  double worst = 0;
  for (std::size_t kind = 0; kind <= kKindCount; ++kind) {
    const Series& s = beside[kind];
    const double ratio = Median(s.ratios);
    if (kind != kPollsOnly) worst = std::max(worst, ratio);
    std::printf("listing after a write that rebuilds the model, beside a %s: median %.2f ms, x%.2f of the "
                "listings without a job just before and after it (median of %d rounds, x%.2f-x%.2f; %s); "
                "%.1f jobs a round meanwhile, %.1f iscsiadm runs a listing\n",
                what(kind).c_str(), Median(s.medians), ratio, rounds, Lowest(s.ratios), Highest(s.ratios),
                kind == kPollsOnly ? "not in the figure" : "goal 1.25", static_cast<double>(s.jobs) / rounds,
                s.runs / rounds);
  }
  std::printf("what it can miss: a cost within the no-job pair's swing (x%.2f-x%.2f a round), one that only a loop "
              "longer than a phase (%d listings) builds up, and what a job costs the server that delays no "
              "listing\n",
              Lowest(idle.ratios), Highest(idle.ratios), n);
  std::printf("beside long jobs: read after a rebuilding write %.2f of the same without a job (goal 1.25)\n", worst);
  return 0;
}
