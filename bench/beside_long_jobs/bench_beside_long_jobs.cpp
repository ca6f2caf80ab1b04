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

// One kind of job started again as soon as the last one ended, on its own connection.
class JobLoop {
 public:
  JobLoop(const std::string& socket, int cpu, const JobKind& kind, const std::string& dir)
      : thread_([this, socket, cpu, &kind, dir] {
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
              for (std::string state; state != "7" && state != "8" && state != "10" && !stop_;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const cim::Instance inst = c.GetInstance(kCimNamespace, *job);
                const cim::Property* p = inst.FindProperty("JobState");
                state = p ? CimText(p->value) : "";
              }
              ++jobs_;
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

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv,
                      "usage: bench_beside_long_jobs [--quick]\n"
                      "  Run it under taskset with a few CPUs: the server takes the first, the clients the rest.\n"))
    return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int n = quick ? 5 : 40;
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
  long runs = iscsiadmRuns();
  const double alone = readsAfterRebuild();
  const double aloneRuns = static_cast<double>(iscsiadmRuns() - runs) / n;
  std::printf("listing after a write that rebuilds the model, no job: median %.2f ms (%d); %.1f iscsiadm runs a listing\n",
              alone, n, aloneRuns);
  double worst = 0;
  for (const JobKind& kind : kKinds) {
    double beside = 0;
    int jobs = 0;
    double besideRuns = 0;
    {
      JobLoop loop(host.run.cimSocket, loopCpu, kind, dir.path().string());
      while (loop.jobs() == 0 && !loop.stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // under way
      if (loop.jobs() == 0) {
        std::fprintf(stderr, "bench_beside_long_jobs: the %s loop ran no job: %s\n", kind.what, loop.refused().c_str());
        return 1;
      }
      const int before = loop.jobs();
      runs = iscsiadmRuns();
      beside = readsAfterRebuild();
      jobs = loop.jobs() - before;
      besideRuns = static_cast<double>(iscsiadmRuns() - runs) / n;
    }
    const double ratio = beside / std::max(alone, 1e-9);
    worst = std::max(worst, ratio);
    std::printf("listing after a write that rebuilds the model, beside a %s loop: median %.2f ms, x%.2f of the same "
                "without a job (goal 1.25); %d jobs meanwhile, %.1f iscsiadm runs a listing\n",
                kind.what, beside, ratio, jobs, besideRuns);
  }
  std::printf("beside long jobs: read after a rebuilding write %.2f of the same without a job (goal 1.25)\n", worst);
  return 0;
}
