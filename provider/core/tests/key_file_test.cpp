// A persistent collection's key file kept at the cost of each change: adds appended in place,
// removals left listed as dead until they outnumber the live entries, an append cut short at any
// moment read back as the entries before it, and a file changed behind the collection's back or
// a failed write never appended to blindly. The file's bytes are checked against the format
// built here (magic, CRC over the whole payload, one length-prefixed path per entry), and what a
// later start finds against a load of a copy of the store by a new collection.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "provider/core/support/Wz4Crc32.h"
#include "provider/core/tests/stored_collection.h"
#include "provider/core/tests/test_env.h"
#include "src/common/testing/file_size_limit.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;
using P = VyxCIMPersistenceObj;

using storedtest::kKeyFile;
using storedtest::StoredCollection;
using storedtest::StoredInstance;

std::string PathOf(const std::string& key) {
    StoredInstance inst(key.c_str());
    QarnString path;
    inst.GetClassInstanceFilePath(path);
    return path.c_str();
}

std::string Le32(std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

std::string Entries(const Texts& paths) {
    std::string out;
    for (const std::string& p : paths) out += Le32(static_cast<std::uint32_t>(p.size())) + p;
    return out;
}

// A key file listing the paths, as every writer of the format lays it out.
std::string KeyFileBytes(const Texts& paths) {
    const std::string payload = Entries(paths);
    const unsigned crc = Wz4ComputeCrc32(reinterpret_cast<const unsigned char*>(payload.data()),
                                         static_cast<unsigned>(payload.size()), 0xFFFFFFFFu);
    return Le32(kPersistenceMagic) + Le32(crc) + payload;
}

class KeyFileTest : public testenv::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        testenv::CatchLog();
    }
    void TearDown() override {
        P::SetAppendStepHook(nullptr);
        testenv::ReleaseLog();
        CoreTest::TearDown();
    }
    fs::path KeyFile() const { return Store() / kKeyFile; }
    // Files the instance and adds it; false when either write failed.
    static bool Add(StoredCollection& c, const std::string& key, std::uint64_t expires = 0) {
        auto* inst = new StoredInstance(key.c_str(), expires);
        if (inst->Serialize() != 0) {
            delete inst;
            return false;
        }
        return c.AddInstance(inst);
    }
    // What a new collection loads from a copy of the store, as the next start would; the log
    // lines the load wrote come along.
    Texts LoadedElsewhere(Texts* log = nullptr) {
        const fs::path copy = root_ / "elsewhere";
        fs::remove_all(copy);
        fs::create_directories(copy / "QARN");
        fs::copy(Store(), copy / "QARN/Ethernet", fs::copy_options::recursive);
        setenv("QVU_SYSROOT", copy.c_str(), 1);
        const std::size_t before = testenv::LoggedLines().size();
        Texts keys;
        {
            StoredCollection fresh;
            fresh.EnumIfNeeded();
            keys = fresh.Keys();
        }
        const Texts lines = testenv::LoggedLines();
        if (log) *log = Texts(lines.begin() + static_cast<long>(before), lines.end());
        setenv("QVU_SYSROOT", root_.c_str(), 1);
        return keys;
    }
};

// An append cut off anywhere between its first byte and its CRC (the moment the hook sees, and
// every shorter tail of it) leaves the entries before it readable, with nothing rebuilt; the
// cut-off entry's add had not returned. The next write makes the file clean.
TEST_F(KeyFileTest, AnAppendCutShortLoadsEveryEntryBeforeIt) {
    StoredCollection c;
    c.EnumIfNeeded();
    ASSERT_TRUE(Add(c, "a") && Add(c, "b"));
    const std::string before = testenv::ReadFile(KeyFile());
    ASSERT_EQ(before, KeyFileBytes({PathOf("a"), PathOf("b")}));

    static std::string atTheCut;
    P::SetAppendStepHook([](const char* path) { atTheCut = testenv::ReadFile(path); });
    ASSERT_TRUE(Add(c, "c"));
    P::SetAppendStepHook(nullptr);
    const std::string entry = Entries({PathOf("c")});
    ASSERT_EQ(atTheCut, before + entry) << "the entry is on disk before the CRC that covers it";
    const std::string after = testenv::ReadFile(KeyFile());

    struct Case {
        const char* what;
        std::size_t tail;  // bytes of the new entry that reached the disk
    } cases[] = {
        {"the whole entry, the CRC not yet", entry.size()},
        {"part of its length", 3},
        {"its length alone", 4},
        {"its length and part of its path", 9},
        {"all but its last byte", entry.size() - 1},
    };
    for (const Case& k : cases) {
        testenv::WriteFile(KeyFile(), atTheCut.substr(0, before.size() + k.tail));
        Texts log;
        EXPECT_EQ(LoadedElsewhere(&log), (Texts{"a", "b"})) << k.what;
        EXPECT_TRUE(log.empty()) << k.what << ": " << (log.empty() ? "" : log[0]);
    }
    EXPECT_EQ(after, KeyFileBytes({PathOf("a"), PathOf("b"), PathOf("c")}));
}

// A file that reads, but not cleanly, is written anew by the collection that loaded it before
// anything is added: an entry appended after a cut would never be read, and a path listed twice
// would stay so.
TEST_F(KeyFileTest, AFileLoadedUncleanIsWrittenAnewBeforeAnAdd) {
    const std::string a = PathOf("a"), b = PathOf("b");
    const std::string torn = Entries({a, b}) + Entries({PathOf("c")}).substr(0, 9);
    const unsigned tornCrc = Wz4ComputeCrc32(reinterpret_cast<const unsigned char*>(torn.data()),
                                             static_cast<unsigned>(torn.size()), 0xFFFFFFFFu);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short after its CRC's payload", KeyFileBytes({a, b}) + Entries({PathOf("c")}).substr(0, 9)},
        {"its CRC over a payload that ends inside an entry", Le32(kPersistenceMagic) + Le32(tornCrc) + torn},
        {"a path listed twice", KeyFileBytes({a, b, a})},
    };
    for (const Case& k : cases) {
        fs::remove_all(Store());
        {
            StoredCollection writer;
            writer.EnumIfNeeded();
            ASSERT_TRUE(Add(writer, "a") && Add(writer, "b")) << k.what;
        }
        testenv::WriteFile(KeyFile(), k.bytes);
        StoredCollection restarted;
        restarted.EnumIfNeeded();
        EXPECT_EQ(restarted.Keys(), (Texts{"a", "b"})) << k.what;
        ASSERT_TRUE(Add(restarted, "d")) << k.what;
        EXPECT_EQ(testenv::ReadFile(KeyFile()), KeyFileBytes({a, b, PathOf("d")})) << k.what;
    }
}

// A writer killed in the middle of an add (SIGKILL while its append is in flight) leaves a key
// file that a load reads whole or by its prefix, nothing rebuilt, with every instance whose add
// had returned (and at most the one in flight).
TEST_F(KeyFileTest, AWriterKilledMidAddLosesNoAddThatReturned) {
    for (const std::size_t adds : {40u, 97u, 160u}) {
        fs::remove_all(Store());
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(QVU_KEY_FILE_ADDER), nullptr};
        pid_t child = -1;
        ASSERT_EQ(posix_spawn(&child, QVU_KEY_FILE_ADDER, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        FILE* lines = fdopen(out[0], "r");
        ASSERT_NE(lines, nullptr);
        std::set<std::string> returned;
        char line[64];
        while (returned.size() < adds && std::fgets(line, sizeof line, lines))
            returned.insert(std::string(line, std::strcspn(line, "\n")));
        // The kill comes while an append is in flight: its entry in the file, the CRC over it
        // not yet (the file reads short), or the file unreadable for that moment.
        int status = 0;
        for (bool inFlight = false; !inFlight;) {
            ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the writer stopped before it was killed";
            QarnString payload;
            bool whole = true;
            inFlight = !P::ReadKeyFile(QarnString(kKeyFile), payload, &whole) || !whole;
        }
        kill(child, SIGKILL);
        while (std::fgets(line, sizeof line, lines)) returned.insert(std::string(line, std::strcspn(line, "\n")));
        std::fclose(lines);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped before it was killed";
        ASSERT_GE(returned.size(), adds);

        Texts log;
        const Texts loaded = LoadedElsewhere(&log);
        EXPECT_TRUE(log.empty()) << adds << ": " << (log.empty() ? "" : log[0]);
        const std::set<std::string> found(loaded.begin(), loaded.end());
        EXPECT_TRUE(std::includes(found.begin(), found.end(), returned.begin(), returned.end())) << adds;
        EXPECT_LE(found.size(), returned.size() + 1) << adds;
    }
}

// A file whose CRC covers no prefix that ends where an entry ends stays unreadable: its
// collection is rebuilt from the folder, as for any damaged key file.
TEST_F(KeyFileTest, AFileThatNoPrefixMatchesIsDamaged) {
    StoredCollection c;
    c.EnumIfNeeded();
    ASSERT_TRUE(Add(c, "a") && Add(c, "b"));
    std::string bytes = testenv::ReadFile(KeyFile());
    struct Case {
        const char* what;
        std::size_t at;
    } cases[] = {
        {"a byte of the CRC", 5},
        {"a byte of the first path", 14},
        {"the last byte", bytes.size() - 1},
    };
    for (const Case& k : cases) {
        std::string bad = bytes;
        bad[k.at] ^= 0x40;
        testenv::WriteFile(KeyFile(), bad);
        QarnString payload;
        EXPECT_FALSE(P::ReadKeyFile(QarnString(kKeyFile), payload)) << k.what;
        Texts log;
        EXPECT_EQ(LoadedElsewhere(&log), (Texts{"a", "b"})) << k.what;
        ASSERT_EQ(log.size(), 1u) << k.what;
        EXPECT_NE(log[0].find("is damaged"), std::string::npos) << log[0];
    }
}

// Adds (+), removals (-, as a call deletes) and expiries (~, the remover's sweep) against a model
// of the rule: an add appends a path not listed yet, a removal leaves its entry, and the file is
// written anew with the live paths when dead entries outnumber them (removed when none is live).
// After each step the file is exactly what the model lists and a new load finds the live keys.
TEST_F(KeyFileTest, AddsAndRemovalsKeepTheFileAsTheRuleSays) {
    const char* sequences[] = {
        "+a +b +c -b -c +d",         // dead 2 > live 1 at -c: written anew
        "+a +b -a +a +c",            // a again: listed already, not appended twice
        "+a +b +c +d -a -b -c +a",   // written anew at -c, then a appended
        "+a +b +c ~a ~b +e ~c +a",   // expiries as removals
        "+a +b -a -b +c",            // empty at -b: the file goes, +c writes a new one
        "+a +b +c +d ~b +b -b -d -c -a +f",
    };
    for (const char* sequence : sequences) {
        fs::remove_all(Store());
        StoredCollection c;
        c.EnumIfNeeded();
        Texts listed;             // the model's file
        std::set<std::string> live;
        std::string done;
        for (const char* at = sequence; *at; at += (at[2] ? 3 : 2)) {
            const char op = at[0];
            const std::string key(1, at[1]);
            done += std::string(at, 2) + " ";
            if (op == '+') {
                ASSERT_TRUE(Add(c, key)) << done;
                live.insert(key);
                if (std::find(listed.begin(), listed.end(), PathOf(key)) == listed.end()) listed.push_back(PathOf(key));
            } else if (op == '-') {
                ASSERT_TRUE(c.DeleteInstance(key.c_str())) << done;
                live.erase(key);
            } else {
                InstanceRef inst(c.GetInstance(key.c_str()));
                ASSERT_TRUE(inst) << done;
                ASSERT_TRUE(static_cast<StoredInstance*>(inst.get())->ExpireNow()) << done;
                std::uint64_t next = UINT64_MAX;
                c.SweepExpired(next);
                live.erase(key);
            }
            const std::size_t dead = listed.size() - live.size();
            if (dead > live.size()) {
                Texts kept;
                for (const std::string& p : listed)
                    if (std::any_of(live.begin(), live.end(), [&](const std::string& k) { return PathOf(k) == p; }))
                        kept.push_back(p);
                listed = kept;
            }
            if (live.empty()) {
                EXPECT_FALSE(fs::exists(KeyFile())) << done;
                listed.clear();
            } else {
                EXPECT_EQ(testenv::ReadFile(KeyFile()), KeyFileBytes(listed)) << done;
            }
            EXPECT_EQ(LoadedElsewhere(), Texts(live.begin(), live.end())) << done;
            EXPECT_EQ(c.Keys(), Texts(live.begin(), live.end())) << done;
        }
    }
}

// A file another writer replaced, cut short or removed is written anew from the collection at
// its next change, never appended to.
TEST_F(KeyFileTest, AFileChangedBehindTheCollectionIsWrittenAnew) {
    struct Case {
        const char* what;
        std::string (*change)(const std::string& bytes);
    } cases[] = {
        {"replaced by another writer's file", [](const std::string&) { return KeyFileBytes({PathOf("z")}); }},
        {"a restored copy of the same length", [](const std::string&) { return KeyFileBytes({PathOf("x"), PathOf("y")}); }},
        {"cut short", [](const std::string& b) { return b.substr(0, b.size() - 5); }},
        {"emptied", [](const std::string&) { return std::string(); }},
    };
    for (const Case& k : cases) {
        for (const char* next : {"+c", "-b"}) {
            fs::remove_all(Store());
            StoredCollection c;
            c.EnumIfNeeded();
            ASSERT_TRUE(Add(c, "a") && Add(c, "b"));
            testenv::WriteFile(KeyFile(), k.change(testenv::ReadFile(KeyFile())));
            Texts expected{PathOf("a"), PathOf("b")};
            if (next[0] == '+') {
                ASSERT_TRUE(Add(c, "c")) << k.what;
                expected.push_back(PathOf("c"));
            } else {
                ASSERT_TRUE(c.DeleteInstance("b")) << k.what;
                expected.pop_back();
            }
            EXPECT_EQ(testenv::ReadFile(KeyFile()), KeyFileBytes(expected)) << k.what << ", then " << next;
        }
    }
    // Removed: the next change writes it again.
    fs::remove(KeyFile());
    StoredCollection c;
    c.EnumIfNeeded();
    ASSERT_TRUE(Add(c, "a"));
    fs::remove(KeyFile());
    ASSERT_TRUE(Add(c, "b"));
    EXPECT_EQ(testenv::ReadFile(KeyFile()), KeyFileBytes({PathOf("a"), PathOf("b")}));
}

// A write that fails part way (the disk full after a few bytes) leaves the file as it was, tells
// the add as failed, and the next change writes what the collection holds.
TEST_F(KeyFileTest, AFailedAppendLeavesTheFileAsItWas) {
    StoredCollection c;
    c.EnumIfNeeded();
    ASSERT_TRUE(Add(c, "a") && Add(c, "b"));
    const std::string before = testenv::ReadFile(KeyFile());
    auto* inst = new StoredInstance("c");
    ASSERT_EQ(inst->Serialize(), 0);
    bool added;
    {
        qvutest::FileSizeLimit full(before.size() + 3);
        added = c.AddInstance(inst);
    }
    EXPECT_FALSE(added);
    EXPECT_EQ(testenv::ReadFile(KeyFile()), before);
    EXPECT_FALSE(testenv::LoggedLines().empty());
    ASSERT_TRUE(Add(c, "d"));
    EXPECT_EQ(testenv::ReadFile(KeyFile()), KeyFileBytes({PathOf("a"), PathOf("b"), PathOf("c"), PathOf("d")}));
    EXPECT_EQ(LoadedElsewhere(), (Texts{"a", "b", "c", "d"}));
}

}  // namespace
