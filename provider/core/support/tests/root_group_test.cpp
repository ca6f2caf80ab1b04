/*
 * Tests the lookup of a user in the root group against a made-up /etc/group. The fixture points
 * QVU_SYSROOT at a fresh directory for each test and removes both afterwards, so the host's own
 * group file plays no part. One test also asks before Groups has written a file.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "provider/core/support/QarnRootGroup.h"

namespace {

// A simulated host root holding only /etc/group.
class RootGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/qvu-rootgroup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        std::filesystem::create_directories(root_ / "etc");
        setenv("QVU_SYSROOT", root_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QVU_SYSROOT");
        std::filesystem::remove_all(root_);
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the next lookup.
    void Groups(const std::string& text) { std::ofstream(root_ / "etc/group") << text; }
    std::filesystem::path root_;
};

TEST_F(RootGroupTest, RootAndListedMembersOnly) {
    Groups("wheel:x:10:bob\nroot:x:0:alice,carol\nadm:x:4:root2\n");
    const std::pair<const char*, bool> cases[] = {
        {"root", true}, {"alice", true}, {"carol", true}, {"bob", false},
        {"ali", false}, {"", false},     {"root2", false}};
    for (const auto& [user, admin] : cases) EXPECT_EQ(QarnIsUserInRootGroup(user), admin) << user;
    EXPECT_FALSE(QarnIsUserInRootGroup(nullptr));
}

TEST_F(RootGroupTest, LargeGroupEntryIsStillRead) {
    std::string members;
    // 600 names with their commas make 80 + 810 + 5000 = 5890 bytes, and dave comes after them
    // all.
    for (int i = 0; i < 600; ++i) members += "member" + std::to_string(i) + ",";
    Groups("wheel:x:10:bob\nroot:x:0:" + members + "dave\n");
    EXPECT_GT(members.size(), 4096u);
    EXPECT_TRUE(QarnIsUserInRootGroup("dave"));
    EXPECT_TRUE(QarnIsUserInRootGroup("member0"));
    EXPECT_FALSE(QarnIsUserInRootGroup("bob"));
}

TEST_F(RootGroupTest, NoGroupFileOrNoRootGroup) {
    EXPECT_TRUE(QarnIsUserInRootGroup("root"));  // no lookup needed
    EXPECT_FALSE(QarnIsUserInRootGroup("alice"));
    Groups("wheel:x:10:alice\n");
    EXPECT_FALSE(QarnIsUserInRootGroup("alice"));
}

}  // namespace
