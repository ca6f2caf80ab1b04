// A simulated run loads the HBA API wrapper only when the wrapper's configuration names the
// simulated vendor library and nothing else: every other library it named would be this
// machine's, reaching real adapters.
#include "core/api/hba_conf_guard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/api/tests/core_test_support.h"
#include "core/iscsi/tests/adapter_test_support.h"

namespace {

namespace fs = std::filesystem;
using adaptertest::ScopedEnv;

// Read as the wrapper reads it (tests/e2e/simulated_run_isolation.sh shows the wrapper itself
// loading what the hostile ones name), or refused with the reason it cannot be.
TEST(HbaConfGuard, OnlyTheSimulatedVendorLibraryMayBeNamed) {
  coretest::TempWorkDir work;
  const std::string lib = (work.path() / "libsimvendor.so").string();
  coretest::WriteFile(lib, "not loaded here");
  const std::string link = (work.path() / "link.so").string();
  fs::create_symlink(lib, link);
  const std::string machine = "/usr/lib/libmachinevendor.so";
  struct Case { std::string conf; std::string refusedFor; };  // refusedFor: "" = allowed
  const Case cases[] = {
      {"qvusim " + lib + "\n", ""},
      {"# comment\n\ndebuglevel 3\nqvusim\t" + link + "\n", ""},  // the same file by a link
      // The wrapper keeps a carriage return in the path it loads.
      {"qvusim " + lib + "\r\n", "carriage return (line 1)"},
      {"qvusim " + lib + std::string("\n#\0 nul\n", 8), "NUL byte (line 2)"},
      // The wrapper reads 511 characters at a time: a longer comment goes on as a line.
      {"#" + std::string(510, 'x') + "\nqvusim " + lib + "\n", ""},
      {"#" + std::string(511, 'x') + "\nqvusim " + lib + "\n", "line of 512 characters (line 1)"},
      {"qvusim " + lib + "\n#" + std::string(510, 'x') + "evil " + machine + "\n",
       "longer than the 511 the HBA API reads at a time"},
      // Blanks and tabs alone part the wrapper's words.
      {"qvusim\v" + lib + "\n", "\"qvusim\v"},
      {"qvusim " + std::string(300, '/') + lib + "\n", "longer than the 63 or 255 characters"},
      {"qvusim " + lib + "\nvendor " + machine + "\n", "\"" + machine + "\""},
      {"vendor " + machine, "\"" + machine + "\""},                  // no end of line
      {"", "names no HBA vendor library"},
      {"# the machine's file as shipped\n#debuglevel 3\n", "names no HBA vendor library"},
      {" # indented\nqvusim " + lib + "\n", "\"indented\""},  // not a comment to the wrapper: a library
      {"qvusim\n", "\"qvusim\""},
      {"qvusim " + lib + " " + machine + "\n", machine},
      {"qvusim " + (work.path() / "missing.so").string() + "\n", "missing.so"},
  };
  for (const Case& c : cases) {
    const std::string fault = qvu::HbaConfFault(c.conf, lib);
    if (c.refusedFor.empty()) {
      EXPECT_EQ(fault, "") << c.conf;
      continue;
    }
    EXPECT_NE(fault.find(c.refusedFor), std::string::npos) << c.conf << "\n" << fault;
    EXPECT_NE(fault.find("platform/hbaapi/with-hba-conf.sh"), std::string::npos) << fault;
  }
}

TEST(HbaConfGuard, ASimulatedRunNamesTheLibraryItMayLoad) {
  ScopedEnv root("QVU_SYSROOT", "/");
  ScopedEnv simBin("QVU_SIM_BIN", "");
  ScopedEnv host("QVU_SIM_HOST", "");
  ScopedEnv vendor("QVU_HBA_VENDOR_LIB", "");
  ScopedEnv hostname("QVU_SIM_HOSTNAME", "");
  EXPECT_EQ(qvu::SimulatedHbaFault(), "");  // the real machine: its own configuration
  setenv("QVU_SYSROOT", "/tmp/qvu-simulated-root", 1);
  const std::string fault = qvu::SimulatedHbaFault();
  EXPECT_NE(fault.find("QVU_HBA_VENDOR_LIB names no simulated HBA vendor library"), std::string::npos) << fault;
  EXPECT_NE(fault.find("./run.sh"), std::string::npos) << fault;
}

}  // namespace
