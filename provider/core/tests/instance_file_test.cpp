// Instance files replaced without an inode taken and one freed at each change, and what a writer
// ended at each step of a replacement leaves: the old file or the new one, read whole, and never
// a file whose inode a later write takes over.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "provider/core/instance_file.h"
#include "provider/core/persistence_obj.h"
#include "provider/core/tests/test_env.h"
#include "src/common/testing/file_size_limit.h"

namespace {

using P = VyxCIMPersistenceObj;
using Step = instance_file::Step;

class InstanceFileTest : public testenv::CoreTest {
protected:
    void TearDown() override {
        instance_file::SetStepHook(nullptr);
        testenv::CoreTest::TearDown();
    }
    std::string Read(const char* relative) {
        QarnString out;
        return P::GetFileBuffer(QarnString(relative), 1, out) ? std::string(out.c_str()) : "<unreadable>";
    }
    // The inodes kept as spares.
    std::set<ino_t> Spares() {
        std::set<ino_t> out;
        if (!std::filesystem::exists(root_ / "QARN/.spare")) return out;
        for (const auto& e : std::filesystem::directory_iterator(root_ / "QARN/.spare")) {
            struct stat st;
            if (e.path().filename().string()[0] == 's' && stat(e.path().c_str(), &st) == 0) out.insert(st.st_ino);
        }
        return out;
    }
    ino_t Inode(const char* relative) {
        struct stat st;
        return stat((Store() / relative).c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

// A job's file is written at each of its states and a record's when it is dated: every
// replacement took a new inode and freed the one it replaced, which each file made after it then
// paid for. Now the replaced inodes come back as the copies of later replacements.
TEST_F(InstanceFileTest, ReplacementsReuseTheInodesTheyReplace) {
    P obj;
    std::set<ino_t> inodes;
    for (int i = 0; i < 20; ++i) {
        for (const char* file : {"CIM_X/job", "CIM_Y/record"}) {
            const std::string text = std::string(file) + " " + std::to_string(i);
            const ino_t before = Inode(file);
            const std::set<ino_t> spares = Spares();
            ASSERT_EQ(obj.Serialize(QarnString(text), QarnString(file), 1), 0);
            EXPECT_EQ(Read(file), text);
            inodes.insert(Inode(file));
            if (before == 0) continue;
            // The replaced inode is kept, and the copy was one kept before.
            EXPECT_EQ(Spares().count(before), 1u) << file << " " << i;
            if (!spares.empty()) {
                EXPECT_EQ(spares.count(Inode(file)), 1u) << file << " " << i;
            }
        }
    }
    // The two files' inodes and the spares they pass between them.
    EXPECT_LE(inodes.size(), 4u);
    EXPECT_LE(instance_file::Spares(), instance_file::kSpares);
    for (const char* folder : {"CIM_X", "CIM_Y"})
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Store() / folder), {}), 1) << folder;
}

// A writer ended at each step of a replacement (the copy written, the old file given its second
// name, the copy renamed over it) leaves the file as it was or as written, and the next process's
// replacements of other files, which take the spares, never take the inode the file still has.
TEST_F(InstanceFileTest, AReplacementEndedAtAnyStepLeavesTheOldOrTheNewFile) {
    const struct {
        Step step;
        const char* left;
    } cases[] = {
        {Step::kCopyWritten, "old"},
        {Step::kOldKept, "old"},
        {Step::kRenamed, "new"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(root_ / "QARN");
        P obj;
        ASSERT_EQ(obj.Serialize(QarnString("old"), QarnString("CIM_X/f"), 1), 0);
        ASSERT_EQ(obj.Serialize(QarnString("other"), QarnString("CIM_X/g"), 1), 0);
        // A process of its own, ended at the step (a fork of this one might inherit a lock).
        const std::string step = std::to_string(static_cast<int>(c.step));
        char* argv[] = {const_cast<char*>(QVU_INSTANCE_FILE_REPLACER), const_cast<char*>(step.c_str()),
                        const_cast<char*>("CIM_X/f"), const_cast<char*>("new"), nullptr};
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, QVU_INSTANCE_FILE_REPLACER, nullptr, nullptr, argv, environ), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << static_cast<int>(c.step);
        EXPECT_EQ(Read("CIM_X/f"), c.left) << static_cast<int>(c.step);
        for (int i = 0; i < 2 * static_cast<int>(instance_file::kSpares); ++i)
            ASSERT_EQ(obj.Serialize(QarnString("other " + std::to_string(i)), QarnString("CIM_X/g"), 1), 0);
        EXPECT_EQ(Read("CIM_X/f"), c.left) << static_cast<int>(c.step);
    }
}

// A file made where none was is written at its name (nothing beside it), and one that cannot be
// written (the disk full) leaves nothing at its name; a replacement that cannot be written leaves
// the old file as it was.
TEST_F(InstanceFileTest, ANewFileIsMadeAtItsNameAndAFailedOneLeavesNothing) {
    P obj;
    ASSERT_EQ(obj.Serialize(QarnString("made"), QarnString("CIM_X/a"), 1), 0);
    EXPECT_EQ(Read("CIM_X/a"), "made");
    {
        qvutest::FileSizeLimit full;
        EXPECT_NE(obj.Serialize(QarnString("refused"), QarnString("CIM_X/b"), 1), 0);
        EXPECT_NE(obj.Serialize(QarnString("refused"), QarnString("CIM_X/a"), 1), 0);
    }
    EXPECT_EQ(Read("CIM_X/a"), "made");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Store() / "CIM_X"), {}), 1);
}

}  // namespace
