// The host restart that storage, ethernet and software jobs share, on a fresh copy of the default
// host: it reaches init's stand-in, or a test's replacement, and never the machine's own init.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "provider/cim/tests/cim_test_env.h"
#include "provider/cim/host_reboot.h"

namespace {

namespace fs = std::filesystem;
using namespace cimtest;

class HostRebootTest : public CimTest {
protected:
    void SetUp() override {
        CimTest::SetUp();
        root_ = state_ / "root";
        ASSERT_EQ(GenerateRoot("default", root_), 0);
        setenv("QVU_SYSROOT", root_.c_str(), 1);
    }
    fs::path root_;
};

// A restart asked for by a completed job reaches init's stand-in on a simulated host, and nothing
// at all when the stand-in cannot be found: the machine's own init is never the fallback.
TEST_F(HostRebootTest, RestartGoesOnlyToTheStandInOfInit) {
    const fs::path log = root_ / "var/log/hxsim/init.calls";
    EXPECT_TRUE(host_reboot::RebootSystem());
    ASSERT_TRUE(fs::exists(log));
    EXPECT_EQ(ReadText(log), "init 6\n");
    // A simulated host without a simulated root starts nothing, the stand-in neither.
    const std::string standIns = getenv("QVU_SIM_BIN");
    unsetenv("QVU_SYSROOT");
    EXPECT_FALSE(host_reboot::RebootSystem());
    setenv("QVU_SYSROOT", root_.c_str(), 1);
    setenv("QVU_SIM_BIN", (state_ / "no-bin").c_str(), 1);
    EXPECT_FALSE(host_reboot::RebootSystem());
    EXPECT_EQ(ReadText(log), "init 6\n");
    setenv("QVU_SIM_BIN", standIns.c_str(), 1);
}

// A test's replacement runs instead of init, and its answer is the restart's.
TEST_F(HostRebootTest, AReplacementRunsInsteadAndAnswers) {
    static int calls;
    calls = 0;
    for (const bool works : {true, false}) {
        host_reboot::SetRebootForTest(works ? +[] { return ++calls, true; } : +[] { return ++calls, false; });
        EXPECT_EQ(host_reboot::RebootSystem(), works);
    }
    host_reboot::SetRebootForTest(nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(fs::exists(root_ / "var/log/hxsim/init.calls"));
}

}  // namespace
