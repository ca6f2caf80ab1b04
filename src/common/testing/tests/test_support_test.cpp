// The shared test helpers: what counts as an expected failure, what a failure message shows, and
// a private folder that goes with its owner only.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "src/common/testing/run_checked.h"
#include "src/common/testing/temp_dir.h"

namespace {

TEST(RunChecked, OnlyAnOrdinaryNonZeroExitIsAnExpectedFailure) {
  struct Case {
    std::vector<std::string> argv;
    bool succeeds, fails;
  } cases[] = {
      {{"true"}, true, false},
      {{"false"}, false, true},
      {{"/bin/sh", "-c", "kill -9 $$"}, false, false},  // a crash is no refusal
      {{"/nonexistent/tool"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qvutest::CommandLine(c.argv));
    EXPECT_EQ(static_cast<bool>(qvutest::Succeeds(c.argv)), c.succeeds);
    EXPECT_EQ(static_cast<bool>(qvutest::Fails(c.argv)), c.fails);
  }
}

TEST(RunChecked, AFailureNamesTheCommandAndShowsBothStreams) {
  const ::testing::AssertionResult r =
      qvutest::Succeeds({"/bin/sh", "-c", "echo out; echo err >&2; exit 3", "it's"});
  ASSERT_FALSE(r);
  EXPECT_STREQ(r.message(), "/bin/sh -c 'echo out; echo err >&2; exit 3' 'it'\\''s' exited with 3:\nout\nerr\n");
}

TEST(RunChecked, WordsSplitAtBlanksAndRefuseShellSyntax) {
  EXPECT_EQ(qvutest::Words(" a  b\tc "), (std::vector<std::string>{"a", "b", "c"}));
  for (const char* line : {"a < in", "a | b", "a 2>/dev/null", "'a b'", "a $(b)", "a && b"}) {
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter intercept(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      qvutest::Words(line);
    }
    EXPECT_EQ(failures.size(), 1) << line;
  }
}

// A folder for the whole program, as a test's keys are.
const qvutest::TempDir& ProgramFolder() {
  static const qvutest::TempDir dir("qvu-tempdir-test");
  return dir;
}

TEST(TempDir, AChildThatExitsLeavesItsParentsFolder) {
  const std::filesystem::path path = ProgramFolder().path();
  // A fork of this program, not a program run: what is tested is a child leaving through exit().
  const pid_t child = fork();
  if (child == 0) std::exit(0);  // the child runs the destructors of static objects
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(TempDir, GoesAtTheEndOfItsScopeWithWhatItHolds) {
  std::filesystem::path path;
  {
    const qvutest::TempDir dir("qvu-tempdir-test");
    path = dir.path();
    std::filesystem::create_directories(path / "sub");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
