// Latency of one qvucli run against a running cimserver on the default simulated host, as a
// ratio to the start of a bare program that only loads the core library with dlopen. Everything
// runs on one CPU (the first this process may use), so that a request's round trip never waits for
// a wake-up on another CPU, whose cost varies from run to run.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "tests/e2e/e2e_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

template <typename Run>
double TimeMs(Run run, int& failures) {
  const auto start = Clock::now();
  if (run().exitStatus != 0) ++failures;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_cli [--quick] [--runs N]\n")) return 0;
  int runs = 20;  // a measurement takes the median of at least 20 runs; --quick only checks the output
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) runs = 2;
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(20, std::atoi(argv[i + 1]));
  }

  cpu_set_t allowed, one;
  CPU_ZERO(&one);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  int cpu = 0;
  while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
  CPU_SET(cpu, &one);
  if (cpu == CPU_SETSIZE || sched_setaffinity(0, sizeof one, &one) != 0) {
    std::fprintf(stderr, "bench_cli: cannot pin to one CPU\n");
    return 1;
  }
  std::printf("cimserver, qvucli and the bare process on CPU %d\n", cpu);

  qvue2e::WorkDir dir;
  const auto socket = dir.path() / "cim.sock";
  qvue2e::CimServer server(qvue2e::SimHost{"default"}, socket);
  if (!server.ready()) {
    std::fprintf(stderr, "bench_cli: cimserver did not start:\n%s\n", server.log().c_str());
    return 1;
  }
  qvue2e::QvucliRun how;
  how.host = qvue2e::SimHost{"default"};
  how.cimSocket = socket.string();
  how.isolate = qvue2e::CanIsolate();

  // Until the whole chain answers (a port listed, no request failing on the way), -about stands in.
  const qvue2e::RunResult probe = qvue2e::RunQvucli(dir, how, {"-showadapter"});
  const bool listsPort = probe.output.find("FCoE : ") != std::string::npos ||
                         probe.output.find("iSCSI : ") != std::string::npos;
  const bool chainWorks =
      probe.exitStatus == 0 && listsPort && probe.output.find("Failed") == std::string::npos;
  const std::string command = chainWorks ? "-showadapter" : "-about";
  std::printf("timed command: qvucli %s%s\n", command.c_str(),
              chainWorks ? "" : " (-showadapter does not yet run the whole chain cleanly on this build)");
  std::printf("runs: %d each, interleaved; namespaces: %s\n", runs, how.isolate ? "yes" : "no");

  const std::string bare = std::string(QVU_BINARY_DIR) + "/bin/bench_cli_bare_process";
  std::vector<double> cli, reference;
  int failures = 0;
  for (int i = 0; i < runs; ++i) {
    cli.push_back(TimeMs([&] { return qvue2e::RunQvucli(dir, how, {command}); }, failures));
    reference.push_back(TimeMs([&] { return qvue2e::RunProgram(dir, how, {bare}); }, failures));
  }
  if (failures) {
    std::fprintf(stderr, "bench_cli: %d runs failed\n", failures);
    return 1;
  }
  const double cliMedian = Median(cli);
  const double referenceMedian = Median(reference);
  std::printf("qvucli %s median: %.2f ms\n", command.c_str(), cliMedian);
  std::printf("bare dlopen process median: %.2f ms\n", referenceMedian);
  std::printf("%s latency ratio vs bare process: %.1f\n", command.c_str() + 1,
              cliMedian / referenceMedian);
  return 0;
}
