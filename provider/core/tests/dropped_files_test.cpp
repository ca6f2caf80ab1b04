// The remover of dropped files keeps up with what is dropped: it pauses between turns while it
// keeps up, takes turn after turn once the oldest queued file has waited too long, and new work
// that would make files waits for it then.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "provider/core/dropped_files.h"
#include "provider/core/tests/test_env.h"

namespace {

namespace fs = std::filesystem;

class DroppedFilesTest : public testenv::CoreTest {
protected:
    void TearDown() override {
        dropped_files::StopRemover();
        testenv::CoreTest::TearDown();
    }
    // `turns` turns' worth of files made and dropped with no remover running.
    void DropFiles(std::size_t turns, const std::string& folder) {
        dropped_files::StopRemover();
        for (std::size_t i = 0; i < turns * dropped_files::kRemovalsPerTurn; ++i) {
            const std::string relative = folder + "/f" + std::to_string(i);
            testenv::WriteFile(Store() / relative, "x");
            dropped_files::Drop(QarnString(relative.c_str()));
        }
        ASSERT_EQ(dropped_files::Pending(), turns * dropped_files::kRemovalsPerTurn);
    }
};

TEST_F(DroppedFilesTest, ARemoverBehindTakesItsQueueWithoutPausesAndNewWorkWaitsForIt) {
    const struct {
        const char* what;
        std::size_t turns;
        std::chrono::milliseconds waited;  // how long the files waited before the remover starts
        std::size_t paused;    // the turns it paused after
    } rows[] = {
        {"keeping up: a pause after every turn", 4, std::chrono::milliseconds(0), 4},
        {"behind: a pause only once the queue is empty", 40, dropped_files::kPacedWithin, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        DropFiles(row.turns, "A");
        dropped_files::AgeQueued(row.waited);
        const dropped_files::RemoverTurns before = dropped_files::Turns();
        dropped_files::StartRemover();
        ASSERT_TRUE(dropped_files::WaitUntilNonePending(std::chrono::seconds(120)));
        dropped_files::StopRemover();
        const dropped_files::RemoverTurns after = dropped_files::Turns();
        EXPECT_EQ(after.taken - before.taken, row.turns);
        EXPECT_EQ(after.paused - before.paused, row.paused);
        EXPECT_FALSE(fs::exists(Store() / "A/f0"));
    }

    // Far behind: new work waits until the remover has caught up (none waits without a remover).
    DropFiles(40, "B");
    dropped_files::AgeQueued(2 * dropped_files::kNewWorkWaitsPast);
    EXPECT_TRUE(dropped_files::WaitWhileBehind(std::chrono::milliseconds(0)));
    dropped_files::StartRemover();
    ASSERT_TRUE(dropped_files::WaitWhileBehind(std::chrono::seconds(120)));
    EXPECT_LE(dropped_files::Pending(), dropped_files::kRemovalsPerTurn);
}

}  // namespace
