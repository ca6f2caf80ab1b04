// bench_jni [--quick]: runs the driver's benchmark in a JVM (without -Xcheck:jni, which would time
// the checks) and passes its output on; the last line is the ratio.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "help_option.h"

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_jni [--quick]\n")) return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::vector<std::string> args;
  for (const char* a : {QVU_JAVA_ARGV})
    if (std::strcmp(a, "-Xcheck:jni") != 0 && std::strncmp(a, "-XX:TieredStopAtLevel", 21) != 0) args.push_back(a);
  args.insert(args.end(), {std::string("-Dqvu.core=") + QVU_JNI_FAKE_CORE, "-cp", QVU_JNI_JAR, "BridgeDriver",
                           "bench", quick ? "2" : "20"});
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  execv(cargs[0], cargs.data());
  return 127;
}
