// How long CIM AddStaticTarget and RemoveStaticTarget take on a private default host whose
// open-iscsi database holds 9 node records and on one that holds 1,000. Each round adds a new
// name, removes the name the round before added, and adds its own name again (refused: answer 3),
// so every call meets the host changed by the call before, as when an administrator adds and
// removes many targets in a row. Each call looks its name up among the host's targets; a removal
// then deletes the target's records. None should cost more beside more records of other targets.
// Medians and the programs each call started are printed for both sizes; the last line has the
// three ratios of the medians, 1,000 records against 9 (goal: 2 or below each).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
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

// The calls of a round, in their order.
enum Call { kAdd, kRemoval, kRefusedAdd, kCalls };
const char* const kCallNames[kCalls] = {"add", "removal", "refused add"};
const char* const kCallTexts[kCalls] = {"AddStaticTarget of a new name", "RemoveStaticTarget",
                                        "AddStaticTarget of a name that exists"};

struct Phase {
  double medianMs[kCalls] = {};
  double programsPerCall[kCalls] = {};
};

std::string Name(int i) {
  char name[96];
  std::snprintf(name, sizeof name, "iqn.2001-05.com.example:added.%04d", i);
  return name;
}

bool Measure(int records, int rounds, Phase& phase) {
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
  // One call, timed, with the iscsiadm runs it started; false when it did not answer `expected`.
  std::vector<double> ms[kCalls];
  long programs[kCalls] = {};
  const auto call = [&](Call kind, const std::string& name, std::uint64_t expected) {
    std::vector<cim::ParamValue> in{{"TargetName", cim::Value::FromString(name)}}, out;
    if (kind != kRemoval)
      in.insert(in.end(), {{"TargetAlias", cim::Value::FromString("b")},
                           {"Address", cim::Value::FromString("192.168.50.21")},
                           {"Socket", cim::Value::FromUnsigned(cim::Type::Uint32, 3260)}});
    const long before = Lines(calls);
    const auto start = Clock::now();
    const cim::Value ret =
        client.InvokeMethod(kNs, service, kind == kRemoval ? "RemoveStaticTarget" : "AddStaticTarget", in, out);
    ms[kind].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    programs[kind] += Lines(calls) - before;
    if (!ret.isNull && !ret.elements.empty() && ret.elements[0].u == expected) return true;
    std::fprintf(stderr, "bench_static_target: %s of %s answered %s\n", kCallTexts[kind], name.c_str(),
                 ret.isNull || ret.elements.empty() ? "nothing" : std::to_string(ret.elements[0].u).c_str());
    return false;
  };
  if (!call(kAdd, Name(0), 0)) return false;
  ms[kAdd].clear();
  programs[kAdd] = 0;
  for (int i = 1; i <= rounds; ++i)
    if (!call(kAdd, Name(i), 0) || !call(kRemoval, Name(i - 1), 0) || !call(kRefusedAdd, Name(i), 3)) return false;
  for (int kind = 0; kind < kCalls; ++kind) {
    phase.medianMs[kind] = Median(ms[kind]);
    phase.programsPerCall[kind] = static_cast<double>(programs[kind]) / rounds;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_static_target [--quick]\n")) return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int rounds = quick ? 3 : 15, large = quick ? 100 : 1000;
  Phase few, many;
  if (!Measure(9, rounds, few) || !Measure(large, rounds, many)) return 1;
  const Call shown[kCalls] = {kAdd, kRefusedAdd, kRemoval};
  for (const Call kind : shown)
    for (const auto& [records, phase] : {std::pair<int, const Phase*>{9, &few}, {large, &many}})
      std::printf("%s beside %d node records: %.1f ms (median of %d, %.1f iscsiadm runs each)\n", kCallTexts[kind],
                  records, phase->medianMs[kind], rounds, phase->programsPerCall[kind]);
  std::printf("cim static targets ratio 1000 vs 9 node records:");
  for (const Call kind : shown)
    std::printf("%s %s %.1f", kind == shown[0] ? "" : ",", kCallNames[kind], many.medianMs[kind] / few.medianMs[kind]);
  std::printf("\n");
  return 0;
}
