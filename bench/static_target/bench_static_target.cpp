// How long CIM AddStaticTarget takes on a private default host whose open-iscsi database holds 9
// node records and on one that holds 1,000. Each add writes a node record, so every add after the
// first meets the host changed by the one before, as when an administrator adds many targets in
// a row. An add looks up the name among the host's targets (a target of that name or of that LUN
// id refuses it) and marks the model; its cost should not depend on how many other records there
// are. Medians and the programs one add started are printed for both sizes; the last line is the
// ratio of the medians (goal: 2 or below).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/storage_hosts/node_records.h"
#include "platform/cimclient/cim_client.h"
#include "src/common/text/help_option.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kNs = "root/zezudevar";

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  return static_cast<long>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

struct Phase {
  double medianMs = 0;
  double programsPerAdd = 0;
};

bool Measure(int records, int adds, Phase& phase) {
  qvue2e::WorkDir dir;
  qvue2e::PrivateHost host(dir, "default");
  if (!host.server->ready() || !benchhosts::GrowNodeRecords(host.root, records)) {
    std::fprintf(stderr, "bench_static_target: no host of %d records:\n%s\n", records, host.server->log().c_str());
    return false;
  }
  cimclient::Client client;
  client.ConnectLocal(host.run.cimSocket);
  client.SetTimeout(600000);
  const cim::ObjectPath service = qvue2e::CimService(client, "QARN_iSCSIConfigurationService");
  client.EnumerateInstanceNames(kNs, "QARN_iSCSITargetProtocolEndpoint");  // the records read once
  const std::filesystem::path calls = host.root / "var/log/hxsim/iscsiadm.calls";
  std::vector<double> ms;
  const long before = Lines(calls);
  for (int i = 0; i < adds; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "iqn.2001-05.com.example:added.%04d", i);
    std::vector<cim::ParamValue> out;
    const auto start = Clock::now();
    const cim::Value ret = client.InvokeMethod(kNs, service, "AddStaticTarget",
                                               {{"TargetName", cim::Value::FromString(name)},
                                                {"TargetAlias", cim::Value::FromString("b")},
                                                {"Address", cim::Value::FromString("192.168.50.21")},
                                                {"Socket", cim::Value::FromUnsigned(cim::Type::Uint32, 3260)}},
                                               out);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (ret.isNull || ret.elements.empty() || ret.elements[0].u != 0) {
      std::fprintf(stderr, "bench_static_target: AddStaticTarget of %s answered %s\n", name,
                   ret.isNull || ret.elements.empty() ? "nothing" : std::to_string(ret.elements[0].u).c_str());
      return false;
    }
  }
  phase.medianMs = Median(ms);
  phase.programsPerAdd = static_cast<double>(Lines(calls) - before) / adds;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_static_target [--quick]\n")) return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int adds = quick ? 3 : 15, large = quick ? 100 : 1000;
  Phase few, many;
  if (!Measure(9, adds, few) || !Measure(large, adds, many)) return 1;
  std::printf("AddStaticTarget beside 9 node records: %.1f ms (median of %d adds, %.1f iscsiadm runs each)\n",
              few.medianMs, adds, few.programsPerAdd);
  std::printf("AddStaticTarget beside %d node records: %.1f ms (median of %d adds, %.1f iscsiadm runs each)\n", large,
              many.medianMs, adds, many.programsPerAdd);
  std::printf("cim AddStaticTarget ratio 1000 vs 9 node records: %.1f\n", many.medianMs / few.medianMs);
  return 0;
}
