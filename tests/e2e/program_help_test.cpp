// Every program the build puts in bin/ answers "--help": its usage on standard output, status 0,
// and nothing written where it runs (benchmarks do not run, tools do not take "--help" for a
// file name).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/common/testing/run_checked.h"
#include "src/common/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Programs every tree builds, so that the check below can never pass on an empty folder.
const char* const kProductPrograms[] = {"cimserver", "fwengine", "hxcfg", "hxmodel", "hxsim",
                                        "kv1nvram",  "qvucli",   "qvucore-call", "xmlcheck"};

// What a program prints first, when it is not "usage: NAME".
const std::map<std::string, std::string> kUsageLine = {{"qvucli", "qvucli -about"}};

// Files a program must leave where it runs: qvucli opens its log and the core its own at start.
const std::map<std::string, std::set<std::string>> kExpectedFiles = {
    {"qvucli", {"qvucli.log", "qvucore.log"}}};

// Not a program of the suite: the build's host of the tests' precompiled header.
const std::set<std::string> kBuildHelpers = {"qvu_gtest_pch"};

std::vector<std::string> ProgramsInBin() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::path(QVU_BINARY_DIR) / "bin")) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && ::access(entry.path().c_str(), X_OK) == 0 && !kBuildHelpers.count(name))
      names.push_back(name);
  }
  return names;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(ProgramHelp, EveryProgramAnswersHelpAndWritesNothing) {
  const std::vector<std::string> programs = ProgramsInBin();
  for (const char* name : kProductPrograms)
    EXPECT_NE(std::find(programs.begin(), programs.end(), name), programs.end()) << name << " is not in bin/";
  const fs::path home = fs::current_path();
  for (const std::string& name : programs) {
    qvutest::TempDir dir("qvu-help");
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    const std::vector<std::string> argv = {(fs::path(QVU_BINARY_DIR) / "bin" / name).string(), "--help"};
    const auto result = qvutest::Run(argv, qvutest::Options(false));
    fs::current_path(home);
    EXPECT_TRUE(result.ok()) << qvutest::Describe(argv, result);
    const auto usage = kUsageLine.count(name) ? kUsageLine.at(name) : "usage: " + name;
    EXPECT_NE(result.output.find(usage), std::string::npos) << name << " printed:\n" << result.output;
    const auto expected = kExpectedFiles.count(name) ? kExpectedFiles.at(name) : std::set<std::string>{};
    EXPECT_EQ(Entries(dir.path()), expected) << name;
  }
}

}  // namespace
