// bench_jni [--quick]: runs the driver's benchmark in a JVM (without -Xcheck:jni, which would time
// the checks) through the product's runner and passes its output on; the last line is the ratio.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "src/common/process/run_program.h"
#include "src/common/testing/without_seams.h"

int main(int argc, char** argv) {
  // The JVM is the machine's own program, whatever seams the shell exported.
  const qvutest::WithoutSeams onTheMachine;
  if (qvu::AnswerHelp(argc, argv, "usage: bench_jni [--quick]\n")) return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::vector<std::string> args;
  for (const char* a : {QVU_JAVA_ARGV})
    if (std::strcmp(a, "-Xcheck:jni") != 0 && std::strncmp(a, "-XX:TieredStopAtLevel", 21) != 0) args.push_back(a);
  args.insert(args.end(), {std::string("-Dqvu.core=") + QVU_JNI_FAKE_CORE, "-cp", QVU_JNI_JAR, "BridgeDriver",
                           "bench", quick ? "2" : "20"});
  qvu::RunOptions options;
  options.timeoutMs = 600000;
  options.mergeStderr = true;
  const qvu::ProcessResult run = qvu::RunProgram(args, options);
  std::fwrite(run.output.data(), 1, run.output.size(), stdout);
  if (!run.started || run.timedOut || run.outputTooLarge)
    std::fprintf(stderr, "bench_jni: %s %s\n", args[0].c_str(),
                 !run.started ? "did not start" : run.timedOut ? "was killed after 10 minutes" : "printed too much");
  return run.ok() ? 0 : run.exitStatus > 0 ? run.exitStatus : 1;
}
