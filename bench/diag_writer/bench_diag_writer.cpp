// How long RunDiagnostic of a port takes to answer while another client adds static targets
// through CIM, on a private default host whose open-iscsi database holds 10 node records and on
// one that holds 1,000. Every add writes a node record, so each call after it finds the host
// changed; a diagnostic must not wait for the target records to be read again. The medians are
// printed for both sizes; the last line is their ratio (goal: 2 or below).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/storage_hosts/node_records.h"
#include "platform/cimclient/cim_client.h"
#include "src/common/text/help_option.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kNs = "root/zezudevar";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

cim::ObjectPath FirstPath(cimclient::Client& client, const std::string& cls, const std::string& key,
                          const std::string& prefix) {
  for (const cim::ObjectPath& p : client.EnumerateInstanceNames(kNs, cls))
    for (const cim::KeyBinding& k : p.keys)
      if (k.name == key && !k.value.elements.empty() && k.value.elements[0].str.rfind(prefix, 0) == 0) return p;
  return {};
}

struct Phase {
  double medianMs = 0;
  int adds = 0;
};

// `runs` RunDiagnostic calls of the 10 Gbit/s adapter's first controller while a writer adds
// static targets; each run's job is let end before the next starts (not timed).
bool Measure(int records, int runs, Phase& phase) {
  qvue2e::WorkDir dir;
  qvue2e::PrivateHost host(dir, "default");
  if (!host.server->ready() || !benchhosts::GrowNodeRecords(host.root, records)) {
    std::fprintf(stderr, "bench_diag_writer: no host of %d records:\n%s\n", records, host.server->log().c_str());
    return false;
  }
  cimclient::Client client;
  client.ConnectLocal(host.run.cimSocket);
  client.SetTimeout(600000);
  const cim::ObjectPath controller = FirstPath(client, "QARN_NetworkController", "DeviceID", "5:0:0:");
  const cim::ObjectPath test = FirstPath(client, "CIM_DiagnosticTest", "Name", "QARN:TestEEPROM");
  if (controller.keys.empty() || test.keys.empty()) {
    std::fprintf(stderr, "bench_diag_writer: no controller or test to run\n");
    return false;
  }
  client.EnumerateInstanceNames(kNs, "QARN_iSCSITargetProtocolEndpoint");  // the records read once

  std::atomic<bool> stop{false};
  std::atomic<int> adds{0};
  std::thread writer([&] {
    cimclient::Client w;
    w.ConnectLocal(host.run.cimSocket);
    w.SetTimeout(600000);
    const cim::ObjectPath service = qvue2e::CimService(w, "QARN_iSCSIConfigurationService");
    for (int i = 0; !stop; ++i) {
      char name[96];
      std::snprintf(name, sizeof name, "iqn.2001-05.com.example:writer.%05d", i);
      std::vector<cim::ParamValue> out;
      try {
        w.InvokeMethod(kNs, service, "AddStaticTarget",
                       {{"TargetName", cim::Value::FromString(name)},
                        {"TargetAlias", cim::Value::FromString("w")},
                        {"Address", cim::Value::FromString("192.168.50.21")},
                        {"Socket", cim::Value::FromUnsigned(cim::Type::Uint32, 3260)}},
                       out);
        ++adds;
      } catch (const std::exception&) {
        return;
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the writer under way

  std::vector<double> ms;
  bool ok = true;
  for (int r = 0; r < runs && ok; ++r) {
    std::vector<cim::ParamValue> out;
    const auto start = Clock::now();
    const std::vector<cim::ParamValue> in{{"ManagedElement", cim::Value::FromReference(controller)}};
    const cim::Value ret = client.InvokeMethod(kNs, test, "RunDiagnostic", in, out);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ok = !ret.isNull && !ret.elements.empty() && ret.elements[0].u == 4096 && !out.empty();
    if (!ok) break;
    const std::string job = qvue2e::CimText(out[0].value.elements.at(0).ref->keys.at(0).value);
    for (int tries = 0; tries < 3000; ++tries) {
      const std::string state = qvue2e::CimColumn(client, "CIM_ConcreteJob", "JobState")[job];
      if (state == "7" || state == "8" || state == "10") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  stop = true;
  writer.join();
  if (!ok) {
    std::fprintf(stderr, "bench_diag_writer: RunDiagnostic did not start a job\n");
    return false;
  }
  phase.medianMs = Median(ms);
  phase.adds = adds;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_diag_writer [--quick]\n")) return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int runs = quick ? 2 : 9;
  const int large = 1000;
  Phase few, many;
  if (!Measure(10, runs, few) || !Measure(quick ? 100 : large, runs, many)) return 1;
  std::printf("RunDiagnostic beside a writer, 10 node records: %.1f ms (median of %d; %d targets added meanwhile)\n",
              few.medianMs, runs, few.adds);
  std::printf("RunDiagnostic beside a writer, %d node records: %.1f ms (median of %d; %d targets added meanwhile)\n",
              quick ? 100 : large, many.medianMs, runs, many.adds);
  std::printf("rundiagnostic latency ratio 1000 vs 10 node records: %.1f\n", many.medianMs / few.medianMs);
  return 0;
}
