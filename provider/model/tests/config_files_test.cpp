/*
 * Tests reading, replacing and inserting "key = value" lines in configuration files, and the
 * snapshot reader that keeps file contents between calls. Each fixture test works on files in a
 * temporary directory of its own, writing a file directly, calling the function and comparing
 * either the value returned or the whole file. Whole-file comparison matters because the writers
 * must leave the other lines as they were. Return codes differ by function: the reader gives 1 for
 * found, the writer 0 for success, and the inserter false for success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "provider/model/parsers/config_files.h"
#include "provider/model/parsers/file_snapshot.h"

namespace fs = std::filesystem;

namespace {

class ConfigFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A local array, since mkdtemp writes the chosen name over the X characters.
        char pattern[] = "/tmp/qvu_model_cfg_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/file.conf";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file before the next call reads it.
    void Write(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
    std::string Read() {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_, path_;
};

struct ReadCase {
    const char* content;
    const char* key;
    int result;
    const char* value;
};

TEST_F(ConfigFilesTest, ReadKeyValue) {
    // A commented line does not count, the key matches in any letter case, and a trailing comment
    // is not part of the value. A key without the delimiter, as in "VERSION 12", is not an entry.
    const ReadCase cases[] = {
        {"# VERSION = 9\nVERSION=10\n", "VERSION", 1, "10"},
        {"  VERSION = 11  # comment\n", "version", 1, "11"},
        {"PATCHLEVEL = 2\n", "VERSION", 0, ""},
        {"VERSION\n\n   \nVERSION 12\n", "VERSION", 0, ""},
        {"node.startup = automatic\n", "node.startup", 1, "automatic"},
    };
    for (const auto& c : cases) {
        Write(c.content);
        char out[64] = {};
        EXPECT_EQ(hxmodel::ReadKeyValue(path_.c_str(), c.key, out, sizeof out, "="), c.result) << c.content;
        EXPECT_STREQ(out, c.value) << c.content;
    }
}

TEST_F(ConfigFilesTest, ReadKeyValueErrorsAndCut) {
    char out[4] = {};
    EXPECT_EQ(hxmodel::ReadKeyValue((dir_ + "/missing").c_str(), "k", out, sizeof out, "="), -2);
    EXPECT_EQ(hxmodel::ReadKeyValue(nullptr, "k", out, sizeof out, "="), -1);
    Write("k=abcdef\n");
    EXPECT_EQ(hxmodel::ReadKeyValue(path_.c_str(), "k", out, sizeof out, "="), 1);
    // Four bytes hold three characters and the terminator; a cut value still counts as found.
    EXPECT_STREQ(out, "abc");
}

// A setting written is read back by the next call, however soon and whatever the file's size.
TEST_F(ConfigFilesTest, ReadKeyValueSeesEveryWrite) {
    char out[16] = {};
    Write("k=1\n");
    ASSERT_EQ(hxmodel::ReadKeyValue(path_.c_str(), "k", out, sizeof out, "="), 1);
    // Size and possibly timestamp equal those of the first write, so a kept copy judged by these
    // alone would still answer 1.
    Write("k=2\n");  // in place, same size, within the same clock tick
    ASSERT_EQ(hxmodel::ReadKeyValue(path_.c_str(), "k", out, sizeof out, "="), 1);
    EXPECT_STREQ(out, "2");
    ASSERT_EQ(hxmodel::WriteKeyValue(path_.c_str(), "k", "3", "=", false, false), 0u);
    ASSERT_EQ(hxmodel::ReadKeyValue(path_.c_str(), "k", out, sizeof out, "="), 1);
    EXPECT_STREQ(out, "3");
}

// Lines longer than the reader's piece come in parts; a key starting a later part still counts.
TEST_F(ConfigFilesTest, ReadKeyValueLongLinesInPieces) {
    char out[16] = {};
    // The 2 + 1020 = 1022 characters before "k" end at a piece boundary, so "k=7" opens a later
    // piece and is taken as an entry.
    Write("x=" + std::string(1020, 'a') + "k=7\n");
    EXPECT_EQ(hxmodel::ReadKeyValue(path_.c_str(), "k", out, sizeof out, "="), 1);
    EXPECT_STREQ(out, "7");
    // Here "k" follows only 1002 characters and falls inside a piece, where it is part of the
    // value of x.
    Write("x=" + std::string(1000, 'a') + "k=7\n");
    EXPECT_EQ(hxmodel::ReadKeyValue(path_.c_str(), "k", out, sizeof out, "="), 0);
}

// With every file taken as settled, a kept copy still gives way to any change of the file.
TEST_F(ConfigFilesTest, SnapshotFollowsReplacedAndResizedFiles) {
    // A clock one hour ahead makes files just written look old, so the copies are kept and the
    // checks below exercise their replacement.
    hxmodel::SetSnapshotClockForTests([] { return time(nullptr) + 3600; });
    const std::string other = dir_ + "/other.conf";
    std::ofstream(other) << "k=other\n";
    Write("k=1\n");
    auto read = [](const std::string& path) {
        // The marker keeps a missing file apart from an empty one.
        auto content = hxmodel::ReadFileSnapshot(path);
        return content ? *content : std::string("(none)");
    };
    EXPECT_EQ(read(path_), "k=1\n");
    EXPECT_EQ(read(other), "k=other\n");
    EXPECT_EQ(read(path_), "k=1\n");
    // The new content has the same length as the old, so the size cannot reveal this change.
    ASSERT_EQ(hxmodel::WriteKeyValue(path_.c_str(), "k", "2", "=", false, false), 0u);  // renamed over
    EXPECT_EQ(read(path_), "k=2\n");
    Write("k=22\n");  // in place, another size
    EXPECT_EQ(read(path_), "k=22\n");
    fs::remove(path_);
    EXPECT_EQ(read(path_), "(none)");
    // The shifted clock was set through a free function, not the fixture, and would outlast this
    // test.
    hxmodel::SetSnapshotClockForTests(nullptr);
}

struct WriteCase {
    const char* name;
    const char* before;
    const char* key;
    bool spaced;
    bool append;
    // 0 means written, 6 that the key is missing and append was off.
    unsigned result;
    const char* after;
};

TEST_F(ConfigFilesTest, WriteKeyValue) {
    // An active entry is preferred to a commented one. When only a comment names the key, the new
    // line goes above it and the comment stays. A last line without a newline gains one.
    const WriteCase cases[] = {
        {"replaces", "a = 1\nisns.address = 1.1.1.1\nb = 2\n", "isns.address", true, false, 0,
         "a = 1\nisns.address = 10.0.0.5\nb = 2\n"},
        {"revives_comment", "#isns.address = 192.168.1.2\n", "isns.address", true, false, 0,
         "isns.address = 10.0.0.5\n#isns.address = 192.168.1.2\n"},
        {"comment_with_later_entry", "#isns.address = 1\nisns.address = 2\n", "isns.address", false, false, 0,
         "#isns.address = 1\nisns.address=10.0.0.5\n"},
        {"keeps_last_line", "a = 1\nlast = x", "a", true, false, 0, "a = 10.0.0.5\nlast = x\n"},
        {"missing_not_appended", "a = 1\n", "isns.address", true, false, 6, "a = 1\n"},
        {"missing_appended", "a = 1\n", "isns.address", true, true, 0, "a = 1\nisns.address = 10.0.0.5\n"},
    };
    for (const auto& c : cases) {
        Write(c.before);
        EXPECT_EQ(hxmodel::WriteKeyValue(path_.c_str(), c.key, "10.0.0.5", "=", c.spaced, c.append), c.result)
            << c.name;
        // Checked for the refused case too, which must leave the file as it was.
        EXPECT_EQ(Read(), c.after) << c.name;
    }
}

TEST_F(ConfigFilesTest, WriteKeepsPermissionsAndLeavesNoTemporaryFile) {
    Write("a = 1\n");
    chmod(path_.c_str(), 0600);
    ASSERT_EQ(hxmodel::WriteKeyValue(path_.c_str(), "a", "2", "=", true, false), 0u);
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The directory must hold the configuration file alone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    // Append adds a missing key, not a missing file: this returns 1.
    EXPECT_EQ(hxmodel::WriteKeyValue((dir_ + "/missing").c_str(), "a", "2", "=", true, true), 1u);
}

// Both writers replace the file a link names: the link stays, the file keeps its mode and owner.
TEST_F(ConfigFilesTest, WritesThroughALinkKeepingTheFilesModeAndOwner) {
    const std::string real = dir_ + "/real.conf";
    const struct {
        const char* name;
        // Returns true on success for both writers, which is why the inserter's result is negated.
        bool (*write)(const std::string& path);
        const char* after;
    } writers[] = {
        {"write", [](const std::string& p) { return hxmodel::WriteKeyValue(p.c_str(), "a", "2", "=", true, false) == 0; },
         "[s]\na = 2\n\n"},
        {"insert", [](const std::string& p) { return !hxmodel::InsertKeyValue(p.c_str(), "[s]", "b", "3"); },
         "[s]\na = 1\nb = 3\n\n"},
    };
    for (const auto& w : writers) {
        // Removes the link left by the previous round, not the file it names.
        fs::remove(path_);
        std::ofstream(real) << "[s]\na = 1\n\n";
        chmod(real.c_str(), 0640);
        // Giving a file to another owner needs root, so ownership is checked only then.
        const bool privileged = geteuid() == 0;
        if (privileged) {
            ASSERT_EQ(chown(real.c_str(), 4321, 4322), 0);
        }
        fs::create_symlink("real.conf", path_);
        ASSERT_TRUE(w.write(path_)) << w.name;
        // Renaming a new file over the given path would have replaced the link with a regular
        // file.
        EXPECT_TRUE(fs::is_symlink(path_)) << w.name;
        EXPECT_EQ(Read(), w.after) << w.name;
        struct stat st {};
        ASSERT_EQ(stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << w.name;
        if (privileged) {
            EXPECT_EQ(st.st_uid, 4321u) << w.name;
            EXPECT_EQ(st.st_gid, 4322u) << w.name;
        }
        // The link and its file, with no temporary file beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << w.name;
    }
}

TEST_F(ConfigFilesTest, InsertKeyValue) {
    Write("[discovery]\nfirst = 1\n\n[other]\n");
    // The new line goes before the blank line that ends the section, not to the end of the file.
    EXPECT_FALSE(hxmodel::InsertKeyValue(path_.c_str(), "[discovery]", "added", "yes"));
    EXPECT_EQ(Read(), "[discovery]\nfirst = 1\nadded = yes\n\n[other]\n");

    Write("[discovery]\nfirst = 1\n");
    // No blank line follows the section, so there is no place to insert: the call fails and the
    // file keeps its content.
    EXPECT_TRUE(hxmodel::InsertKeyValue(path_.c_str(), "[discovery]", "added", "yes"));
    EXPECT_EQ(Read(), "[discovery]\nfirst = 1\n");
    EXPECT_TRUE(hxmodel::InsertKeyValue(path_.c_str(), "[discovery]", "", "yes"));
}

TEST(ConfigParse, UnsignedWithBasePrefixes) {
    struct Case {
        const char* text;
        bool whole;
        // Checked even when the text is not a whole number: "12abc" returns false yet gives 12. A
        // leading 0 means octal, so "010" is 8.
        unsigned long long value;
    } cases[] = {{"0x10", true, 16}, {"12abc", false, 12}, {"010", true, 8}, {"42", true, 42}, {"x", false, 0}};
    for (const auto& c : cases) {
        unsigned long long v = 0;
        EXPECT_EQ(hxmodel::ParseUnsigned(c.text, v), c.whole) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

}  // namespace
