#pragma once
// Stand-ins for iscsiadm and sg_readcap found first through QVU_SIM_BIN: each logs its argument
// vector (one argument a line, "--" after each call) and answers the output recorded for exactly
// that argument list, with its exit status; any other call exits 21, as iscsiadm does when it
// finds no records.
#include <filesystem>
#include <string>
#include <vector>

#include "core/iscsi/tests/adapter_test_support.h"
#include "core/api/tests/core_test_support.h"

namespace adaptertest {

class FakeTools {
 public:
  explicit FakeTools(const std::filesystem::path& dir)
      : dir_(dir), bin_(dir / "bin"), env_("QVU_SIM_BIN", (dir / "bin").string()) {
    std::filesystem::create_directories(dir / "answers");
    const std::string script =
        "#!/bin/sh\n"
        "dir='" + dir.string() + "'\n"
        "{ printf '%s\\n' \"${0##*/}\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; "
        "printf -- '--\\n'; } >>\"$dir/argv.log\"\n"
        "key=\"${0##*/} $*\"\n"
        "for f in \"$dir\"/answers/*; do\n"
        "  [ -f \"$f\" ] || continue\n"
        "  IFS= read -r first <\"$f\"\n"
        "  if [ \"$first\" = \"$key\" ]; then rc=$(sed -n 2p \"$f\"); sed -n '3,$p' \"$f\"; exit \"$rc\"; fi\n"
        "done\n"
        "exit 21\n";
    for (const char* tool : {"iscsiadm", "sg_readcap"}) coretest::WriteFile(bin_ / tool, script, 0755);
  }

  // Output and exit status of `command` (the program name and its arguments joined by blanks).
  void Answer(const std::string& command, const std::string& output, int status = 0) {
    coretest::WriteFile(dir_ / "answers" / std::to_string(answers_++), command + "\n" + std::to_string(status) + "\n" + output);
  }

  // `tool` is not there to start from now on, as on a host that lacks it.
  void Remove(const std::string& tool) { std::filesystem::remove(bin_ / tool); }

  // Every call as its argument vector, program name first.
  std::vector<std::vector<std::string>> Calls() const {
    std::vector<std::vector<std::string>> calls(1);
    std::string log = coretest::ReadFile(dir_ / "argv.log"), line;
    size_t start = 0;
    while (start < log.size()) {
      const size_t end = log.find('\n', start);
      line = log.substr(start, end - start);
      start = end == std::string::npos ? log.size() : end + 1;
      if (line == "--") calls.emplace_back();
      else calls.back().push_back(line);
    }
    calls.pop_back();
    return calls;
  }

 private:
  std::filesystem::path dir_, bin_;
  ScopedEnv env_;
  int answers_ = 0;
};

}  // namespace adaptertest
