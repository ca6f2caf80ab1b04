// The simulated-host fixture: a child's group goes with it, a stop is bounded, a terminal dialogue
// runs any program, and a host's root lives and goes with its object.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "src/common/testing/child_process.h"
#include "src/common/testing/sim_host.h"
#include "src/common/testing/terminal_run.h"
#include "src/common/testing/temp_dir.h"

namespace {

// True once the process has gone (or is a zombie left for its new parent to reap).
bool Gone(pid_t pid) {
  for (int wait = 0; wait < 500; ++wait) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const auto paren = text.rfind(") ");
    if (paren != std::string::npos && text[paren + 2] == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ChildProcess, WhatItLeftInItsGroupGoesWithIt) {
  const qvutest::TempDir dir("qvu-fixture-test");
  qvutest::ChildProgram setup;
  setup.argv = {"/bin/sh", "-c", "sleep 600 & echo $!"};
  setup.output = dir.path() + "/out";
  qvutest::ChildProcess child(setup);
  ASSERT_TRUE(child.Wait());
  EXPECT_EQ(child.exitCode(), 0);
  const pid_t left = std::stoi(child.Output());
  EXPECT_TRUE(Gone(left)) << left;
}

TEST(ChildProcess, AStopIsBoundedAndReaps) {
  const qvutest::TempDir dir("qvu-fixture-test");
  qvutest::ChildProgram setup;
  setup.argv = {"/bin/sh", "-c", "trap '' TERM; echo trapped; sleep 600"};
  setup.output = dir.path() + "/out";
  qvutest::ChildProcess child(setup);
  ASSERT_TRUE(child.started());
  // The signal goes once the shell says it ignores it: on loaded cores it may not have read its
  // command yet when the test goes on, and a shell that dies of SIGTERM needs no SIGKILL.
  const auto limit = std::chrono::steady_clock::now() + qvutest::kRunLimit;
  while (child.Output() != "trapped\n" && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(child.Output(), "trapped\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(child.Stop(SIGTERM, std::chrono::milliseconds(300)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(child.termSignal(), SIGKILL);
  EXPECT_TRUE(Gone(child.pid()));
}

TEST(ChildProcess, ARunPastItsLimitIsKilledAndReported) {
  qvutest::ChildProgram setup;
  setup.argv = {"/bin/sh", "-c", "echo started; exec sleep 600"};
  setup.env = {"PATH=/usr/bin:/bin"};
  const qvutest::ChildOutcome run = qvutest::RunChild(setup, std::chrono::milliseconds(300));
  EXPECT_FALSE(run.finished);
  EXPECT_EQ(run.exitCode, -1);
  EXPECT_EQ(run.output, "started\n");
  EXPECT_NE(run.hang.find("/bin/sh -c echo started; exec sleep 600\nstill running after "), std::string::npos) << run.hang;
}

TEST(ChildProcess, ExactEnvironmentInputAndFolder) {
  const qvutest::TempDir dir("qvu-fixture-test");
  qvutest::ChildProgram setup;
  setup.argv = {"/bin/sh", "-c", "read line; echo \"$line $QVU_TEST_WORD $HOME\"; pwd"};
  setup.env = {"PATH=/usr/bin:/bin", "QVU_TEST_WORD=two"};
  setup.input = "one\n";
  setup.dir = dir.path();
  const qvutest::ChildOutcome run = qvutest::RunChild(setup);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "one two \n" + std::filesystem::canonical(dir.path()).string() + "\n");
}

TEST(Terminal, AnyProgramAnswersItsPrompts) {
  qvutest::ChildProgram setup;
  setup.argv = {"/bin/sh", "-c", "printf 'name? '; read a; stty -echo; printf 'secret? '; read b; stty echo; "
                                "echo \"got $a and ${#b} letters\"; exit 4"};
  const qvutest::TerminalRun run = qvutest::RunInTerminal(setup, {{"name? ", "ann"}, {"secret? ", "hidden", true}});
  EXPECT_TRUE(run.complete);
  EXPECT_EQ(run.exitStatus, 4);
  EXPECT_EQ(run.echoAtStep, (std::vector<bool>{true, false}));
  EXPECT_NE(run.transcript.find("got ann and 6 letters"), std::string::npos) << run.transcript;
  EXPECT_EQ(run.transcript.find("hidden"), std::string::npos) << run.transcript;
}

TEST(SimHost, ItsRootIsGeneratedIntoItsOwnFolderAndGoesWithIt) {
  std::string dir;
  {
    const qvutest::SimHost host("default");
    ASSERT_TRUE(host.ok()) << host.error();
    dir = host.dir();
    EXPECT_EQ(host.root(), dir + "/root");
    EXPECT_EQ(host.xml(), qvutest::SourceDir() + "/sim/hosts/default/host.xml");
    EXPECT_TRUE(std::filesystem::is_directory(host.root() + "/sys"));
    EXPECT_EQ(dir.rfind(std::filesystem::temp_directory_path().string(), 0), 0u) << dir;
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
