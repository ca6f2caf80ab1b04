// The change probe of a folder tree: every kind of change a writer of open-iscsi's records makes
// (a record added, rewritten in place, replaced by a renamed copy, removed; a folder made or
// removed with its records; the whole tree made after the probe started) shows at the next call,
// and a call after no change says so.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "provider/cim/folder_watch.h"

namespace {

namespace fs = std::filesystem;

class FolderWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/qvu-folder-watch-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        top_ = templ;
    }
    void TearDown() override { fs::remove_all(top_); }
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    fs::path top_;
};

TEST_F(FolderWatchTest, EveryChangeShowsAtTheNextCallAndOnlyThen) {
    const fs::path nodes = top_ / "iscsi/nodes";
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"the tree made", [&] { fs::create_directories(nodes); }},
        {"a target folder", [&] { fs::create_directories(nodes / "iqn.t1/10.0.0.1,3260,1"); }},
        {"a record in it", [&] { Write(nodes / "iqn.t1/10.0.0.1,3260,1/default", "node.startup = manual\n"); }},
        {"the record rewritten in place, same size",
         [&] { Write(nodes / "iqn.t1/10.0.0.1,3260,1/default", "node.startup = manuaL\n"); }},
        {"the record replaced by a renamed copy",
         [&] {
             Write(nodes / "iqn.t1/10.0.0.1,3260,1/.new", "node.startup = automatic\n");
             fs::rename(nodes / "iqn.t1/10.0.0.1,3260,1/.new", nodes / "iqn.t1/10.0.0.1,3260,1/default");
         }},
        {"a folder and its record at once",
         [&] {
             fs::create_directories(nodes / "iqn.t2/10.0.0.2,3260,1");
             Write(nodes / "iqn.t2/10.0.0.2,3260,1/default", "x\n");
         }},
        {"a record of the folder made at once", [&] { Write(nodes / "iqn.t2/10.0.0.2,3260,1/default", "y\n"); }},
        {"a target removed", [&] { fs::remove_all(nodes / "iqn.t1"); }},
        {"the whole tree removed", [&] { fs::remove_all(top_ / "iscsi"); }},
        {"the tree made again with a record",
         [&] {
             fs::create_directories(nodes);
             Write(nodes / "r", "z\n");
         }},
        {"a record of the new tree", [&] { Write(nodes / "r", "zz\n"); }},
    };
    FolderWatch watch((top_ / "iscsi").string());
    EXPECT_TRUE(watch.Changed()) << "the first call";
    EXPECT_FALSE(watch.Changed()) << "nothing there, nothing changed";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(watch.Changed());
        EXPECT_FALSE(watch.Changed());
        EXPECT_FALSE(watch.Changed());
    }
    EXPECT_TRUE(watch.Watching());
    // Reading records is no change.
    std::ifstream(nodes / "r").get();
    fs::directory_iterator{nodes};
    EXPECT_FALSE(watch.Changed());
}

}  // namespace
