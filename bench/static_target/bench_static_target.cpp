// How long CIM AddStaticTarget and RemoveStaticTarget take on a private default host whose
// open-iscsi database holds 9 node records and on one that holds 1,000. Each cycle adds a new
// name, removes the name the cycle before added, and adds its own name again (refused: answer 3),
// so every call meets the host changed by the call before, as when an administrator adds and
// removes many targets in a row. Each call looks its name up among the host's targets; a removal
// then deletes the target's records. None should cost more beside more records of other targets.
//
// Both hosts run at once and the figure is taken in rounds: in each, a few cycles on the small
// host, the same on the large one, and the floor of the work both pay: one run of the iscsiadm
// stand-in (the program a call starts most), timed as the server starts it. Per round each call's
// median on both sizes; the ratios (1,000 records against 9, goal 2 or below each) are the medians
// of the rounds' ratios. A ratio cannot show a cost both sizes pay (an iscsiadm run more on each
// call), so the absolute lines print each call's time, its iscsiadm runs and what is left above
// their floor.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/storage_hosts/node_records.h"
#include "platform/cimclient/cim_client.h"
#include "src/common/process/run_program.h"
#include "src/common/testing/sim_host.h"
#include "src/common/text/help_option.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
const std::string kNs = "root/zezudevar";

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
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

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string Name(int i) {
  char name[96];
  std::snprintf(name, sizeof name, "iqn.2001-05.com.example:added.%04d", i);
  return name;
}

// What one round measured on one host: each call's median, the iscsiadm runs a call started, and
// one iscsiadm run's time.
struct Round {
  double medianMs[kCalls] = {};
  double programsPerCall[kCalls] = {};
  double iscsiadmMs = 0;
};

// A private default host grown to `records` node records, its server and a client of it; cycles
// of the three calls, the names numbered on from one cycle to the next.
class Host {
 public:
  explicit Host(int records) : records_(records), host_(dir_, "default") {
    if (!host_.server->ready() || !benchhosts::GrowNodeRecords(host_.root, records)) {
      std::fprintf(stderr, "bench_static_target: no host of %d records:\n%s\n", records, host_.server->log().c_str());
      return;
    }
    client_.ConnectLocal(host_.run.cimSocket);
    client_.SetTimeout(600000);
    service_ = qvue2e::CimService(client_, "QARN_iSCSIConfigurationService");
    client_.EnumerateInstanceNames(kNs, "QARN_iSCSITargetProtocolEndpoint");  // the records read once
    ready_ = Invoke(kAdd, Name(0), 0, nullptr, nullptr);
  }
  bool ready() const { return ready_; }
  int records() const { return records_; }

  // `cycles` cycles of the calls, and `runs` runs of the iscsiadm stand-in; false when a call did
  // not answer as it should.
  bool Measure(int cycles, int runs, Round& round) {
    std::vector<double> ms[kCalls];
    long programs[kCalls] = {};
    for (int c = 0; c < cycles; ++c, ++added_)
      if (!Invoke(kAdd, Name(added_ + 1), 0, &ms[kAdd], &programs[kAdd]) ||
          !Invoke(kRemoval, Name(added_), 0, &ms[kRemoval], &programs[kRemoval]) ||
          !Invoke(kRefusedAdd, Name(added_ + 1), 3, &ms[kRefusedAdd], &programs[kRefusedAdd]))
        return false;
    for (int kind = 0; kind < kCalls; ++kind) {
      round.medianMs[kind] = Median(ms[kind]);
      round.programsPerCall[kind] = static_cast<double>(programs[kind]) / cycles;
    }
    round.iscsiadmMs = IscsiadmRun(runs);
    return round.iscsiadmMs > 0;
  }

 private:
  // One call, timed, with the iscsiadm runs it started; false when it did not answer `expected`.
  bool Invoke(Call kind, const std::string& name, std::uint64_t expected, std::vector<double>* ms, long* programs) {
    std::vector<cim::ParamValue> in{{"TargetName", cim::Value::FromString(name)}}, out;
    if (kind != kRemoval)
      in.insert(in.end(), {{"TargetAlias", cim::Value::FromString("b")},
                           {"Address", cim::Value::FromString("192.168.50.21")},
                           {"Socket", cim::Value::FromUnsigned(cim::Type::Uint32, 3260)}});
    const long before = Lines(calls());
    const auto start = Clock::now();
    const cim::Value ret =
        client_.InvokeMethod(kNs, service_, kind == kRemoval ? "RemoveStaticTarget" : "AddStaticTarget", in, out);
    if (ms) ms->push_back(Ms(Clock::now() - start));
    if (programs) *programs += Lines(calls()) - before;
    if (!ret.isNull && !ret.elements.empty() && ret.elements[0].u == expected) return true;
    std::fprintf(stderr, "bench_static_target: %s of %s answered %s\n", kCallTexts[kind], name.c_str(),
                 ret.isNull || ret.elements.empty() ? "nothing" : std::to_string(ret.elements[0].u).c_str());
    return false;
  }

  // The median of `runs` runs of the iscsiadm stand-in on this host, started as the server starts
  // its programs (the product's runner, the host's environment): the listing of one target's
  // records, the least a call that starts it pays for each run. 0 when it failed.
  double IscsiadmRun(int runs) {
    const std::vector<std::string> env = qvutest::HostEnvironment(host_.run.host.hostXml(), host_.root.string(), {});
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const std::string& entry : env) {
      const std::string key = entry.substr(0, entry.find('='));
      const char* was = std::getenv(key.c_str());
      saved.emplace_back(key, was ? std::optional<std::string>(was) : std::nullopt);
      setenv(key.c_str(), entry.substr(key.size() + 1).c_str(), 1);
    }
    std::vector<double> ms;
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
      const auto start = Clock::now();
      ok = qvu::RunProgram({"iscsiadm", "-m", "node", "-T", Name(added_)}).ok();
      ms.push_back(Ms(Clock::now() - start));
    }
    for (const auto& [key, was] : saved) {
      if (was) setenv(key.c_str(), was->c_str(), 1);
      else unsetenv(key.c_str());
    }
    return ok ? Median(ms) : 0;
  }

  std::filesystem::path calls() const { return host_.root / "var/log/hxsim/iscsiadm.calls"; }

  int records_;
  qvue2e::WorkDir dir_;
  qvue2e::PrivateHost host_;
  cimclient::Client client_;
  cim::ObjectPath service_;
  int added_ = 0;  // the name the last cycle added and left
  bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_static_target [--quick]\n")) return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int rounds = quick ? 2 : 7, cycles = quick ? 2 : 5, large = quick ? 100 : 1000, runs = quick ? 3 : 9;
  std::vector<std::unique_ptr<Host>> hosts;
  for (const int records : {9, large}) {
    hosts.push_back(std::make_unique<Host>(records));
    if (!hosts.back()->ready()) return 1;
  }
  // Per host and call, over the rounds: the medians, the iscsiadm runs, the floor; per call the
  // rounds' ratios of the large host against the small.
  std::vector<double> ms[2][kCalls], programs[2][kCalls], floor[2], ratios[kCalls];
  for (int r = 1; r <= rounds; ++r) {
    Round round[2];
    for (int h = 0; h < 2; ++h) {
      if (!hosts[h]->Measure(cycles, runs, round[h])) return 1;
      floor[h].push_back(round[h].iscsiadmMs);
      for (int kind = 0; kind < kCalls; ++kind) {
        ms[h][kind].push_back(round[h].medianMs[kind]);
        programs[h][kind].push_back(round[h].programsPerCall[kind]);
      }
    }
    std::printf("round %d (9 / %d records):", r, large);
    for (int kind = 0; kind < kCalls; ++kind) {
      ratios[kind].push_back(round[1].medianMs[kind] / std::max(round[0].medianMs[kind], 1e-9));
      std::printf(" %s %.1f / %.1f ms x%.1f;", kCallNames[kind], round[0].medianMs[kind], round[1].medianMs[kind],
                  ratios[kind].back());
    }
    std::printf(" one iscsiadm run %.2f / %.2f ms\n", round[0].iscsiadmMs, round[1].iscsiadmMs);
  }
  const Call shown[kCalls] = {kAdd, kRefusedAdd, kRemoval};
  for (int h = 0; h < 2; ++h)
    std::printf("one iscsiadm stand-in run beside %d node records (the floor of each run a call starts): %.2f ms "
                "(median of %d rounds)\n",
                hosts[h]->records(), Median(floor[h]), rounds);
  for (const Call kind : shown)
    for (int h = 0; h < 2; ++h) {
      const double each = Median(ms[h][kind]), runsEach = Median(programs[h][kind]);
      std::printf("%s beside %d node records: %.1f ms (median of %d rounds of %d), %.1f iscsiadm runs each, "
                  "%.1f ms above their floor\n",
                  kCallTexts[kind], hosts[h]->records(), each, rounds, cycles, runsEach,
                  each - runsEach * Median(floor[h]));
    }
  std::printf("what it can miss: a cost both sizes pay shows in the absolute lines only (an iscsiadm run more is "
              "about one floor more on both); the ratios tell only what grows with the records\n");
  std::printf("cim static targets ratio 1000 vs 9 node records:");
  for (const Call kind : shown)
    std::printf("%s %s %.1f", kind == shown[0] ? "" : ",", kCallNames[kind], Median(ratios[kind]));
  std::printf("\n");
  return 0;
}
