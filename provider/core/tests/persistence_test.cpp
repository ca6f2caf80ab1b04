// Binary persistence: byte-exact files against golden files written by an independent script,
// every way a file is refused, payload bounds, and the file-name and file-tree rules.
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "provider/core/instance_file.h"
#include "provider/core/persistence_obj.h"
#include "provider/core/tests/test_env.h"

namespace {

using P = VyxCIMPersistenceObj;
using testenv::Golden;
using testenv::ReadFile;
using testenv::WriteFile;

class PersistenceTest : public testenv::CoreTest {};

QarnString Bytes(const std::string& s) { return QarnString(s); }

// The empty payload pins down the header by itself and the nine digits pin down what follows it.
// The two cases use different versions, so a writer that ignored its version argument could not
// match both golden files.
TEST_F(PersistenceTest, WriterProducesGoldenBytes) {
    struct Case {
        const char* golden;
        std::string payload;
        std::uint32_t version;
    } cases[] = {
        {"instance_empty.bin", "", 2},
        {"instance_digits.bin", "123456789", 3},
    };
    for (const Case& c : cases) {
        P obj;
        ASSERT_EQ(obj.Serialize(Bytes(c.payload), QarnString("CIM_X/f"), c.version), 0);
        EXPECT_EQ(ReadFile(Store() / "CIM_X/f"), Golden(c.golden)) << c.golden;
    }
}

TEST_F(PersistenceTest, TypedFieldsMatchGoldenAndReadBack) {
    QarnString payload;
    P::WriteProperty(&payload, true);
    P::WriteProperty(&payload, 1.5f);
    P::WriteProperty(&payload, std::uint16_t{0x1234});
    P::WriteProperty(&payload, std::uint32_t{0xDEADBEEF});
    P::WriteProperty(&payload, std::uint64_t{0x0102030405060708});
    P::WriteProperty(&payload, QarnString("QARN"));
    P::WriteProperty(&payload, std::vector<std::uint16_t>{1, 0xBEEF});
    P obj;
    obj.Serialize(payload, QarnString("CIM_X/fields"), 7);
    EXPECT_EQ(ReadFile(Store() / "CIM_X/fields"), Golden("instance_fields.bin"));

    // The read half starts from the golden bytes, not from the file just written, so a layout
    // mistake made alike in the writer and the reader cannot cancel itself out.
    WriteFile(Store() / "CIM_X/golden", Golden("instance_fields.bin"));
    QarnString read;
    ASSERT_TRUE(P::GetFileBuffer(QarnString("CIM_X/golden"), 7, read));
    std::uint32_t at = 0;
    bool b = false;
    float f = 0;
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    QarnString s;
    std::vector<std::uint16_t> v{9};  // the vector reader appends
    // The reads share one cursor and && runs them left to right, so they must name the fields in
    // the order they were written. The first failure ends the chain with the later variables
    // untouched.
    ASSERT_TRUE(P::ReadProperty(&read, at, b) && P::ReadProperty(&read, at, f) && P::ReadProperty(&read, at, u16) &&
                P::ReadProperty(&read, at, u32) && P::ReadProperty(&read, at, u64) && P::ReadProperty(&read, at, s) &&
                P::ReadProperty(&read, at, v));
    EXPECT_TRUE(b);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(s, "QARN");
    EXPECT_EQ(v, (std::vector<std::uint16_t>{9, 1, 0xBEEF}));
    // The cursor ends exactly at the payload's length, so the seven reads together consumed every
    // byte that was written.
    EXPECT_EQ(at, static_cast<std::uint32_t>(read.GetLength()));
}

TEST_F(PersistenceTest, ReaderRefusesDamagedFiles) {
    const std::string good = Golden("instance_digits.bin");  // version 3
    std::string badMagic = good;
    badMagic[0] = 0x00;
    std::string badCrc = good;
    // The CRC field starts at byte 4, right after the magic, so a single flipped bit there leaves
    // magic, version and payload intact.
    badCrc[4] ^= 0x01;
    struct Case {
        const char* what;
        std::string bytes;
        // This is a lower bound, not an exact match: the version 3 file is accepted when 3 or 2 is
        // asked for and refused at 4. The damaged cases ask for 0, so their refusal cannot come
        // from the version.
        std::uint32_t minVersion;
        bool accepted;
    } cases[] = {
        {"intact, asked for its own version", good, 3, true},
        {"newer than asked", good, 2, true},
        {"older than asked", good, 4, false},
        {"shorter than its header", good.substr(0, 11), 0, false},
        {"bad magic", badMagic, 0, false},
        {"bad CRC", badCrc, 0, false},
        {"truncated payload", good.substr(0, good.size() - 1), 0, false},
    };
    for (const Case& c : cases) {
        WriteFile(Store() / "CIM_X/f", c.bytes);
        // The sentinel shows that a refused file leaves the caller's buffer as it was, so a caller
        // may keep a default there.
        QarnString out("unchanged");
        EXPECT_EQ(P::GetFileBuffer(QarnString("CIM_X/f"), c.minVersion, out), c.accepted) << c.what;
        if (!c.accepted) {
            EXPECT_EQ(out, "unchanged") << c.what;
        }
    }
    QarnString out;
    EXPECT_FALSE(P::GetFileBuffer(QarnString("CIM_X/missing"), 0, out));
}

TEST_F(PersistenceTest, EveryFlippedByteIsDetected) {
    for (const char* name : {"instance_fields.bin", "job_completed.bin", "keyfile_two.bin"}) {
        const std::string good = Golden(name);
        const bool keyFile = std::string(name).rfind("keyfile", 0) == 0;
        // Instance files hold their version in bytes 8 to 11, which the loop skips: with a minimum
        // of 0 a flipped version still passes the comparison. A key file has no version, so the
        // skipped range is put past its end and all its bytes are tried.
        const size_t versionAt = keyFile ? good.size() : 8;  // the version field is checked by value
        for (size_t i = 0; i < good.size(); ++i) {
            if (i >= versionAt && i < versionAt + 4) continue;
            std::string bad = good;
            bad[i] ^= 0x40;
            WriteFile(Store() / "f", bad);
            QarnString out;
            // The overload without a version reads the key file layout, the one with a version the
            // instance layout. Reading a file with the wrong one would fail even on undamaged
            // bytes and prove nothing about the flip.
            const bool read = keyFile ? P::GetFileBuffer(QarnString("f"), out) : P::GetFileBuffer(QarnString("f"), 0, out);
            EXPECT_FALSE(read) << name << " byte " << i;
        }
    }
}

TEST_F(PersistenceTest, KeyFileGoldenAndItems) {
    QarnString payload;
    P::WriteProperty(&payload, QarnString("CIM_ConcreteJob/a"));
    P::WriteProperty(&payload, QarnString("CIM_ConcreteJob/b"));
    ASSERT_TRUE(P::WriteToKeyFile(payload, "CIM_ConcreteJob.bin"));
    EXPECT_EQ(ReadFile(Store() / "CIM_ConcreteJob.bin"), Golden("keyfile_two.bin"));

    QarnString read, item;
    ASSERT_TRUE(P::GetFileBuffer(QarnString("CIM_ConcreteJob.bin"), read));
    // Each entry is a 4-byte length and its path, 4 + 17 = 21 bytes here, so the cursor goes 0,
    // 21, 42 and the call at 42 returns false, which ends the loop.
    std::uint32_t at = 0;
    std::vector<std::string> items;
    while (P::GetBufferNextItem(&read, at, item)) items.push_back(item.c_str());
    EXPECT_EQ(items, (std::vector<std::string>{"CIM_ConcreteJob/a", "CIM_ConcreteJob/b"}));

    P::WriteToKeyFile(QarnString(), "empty.bin");
    // A key file without entries is still a valid file: the load succeeds and simply yields no
    // item. The buffer held two paths before this call, so the false below also shows that a load
    // replaces the old content.
    ASSERT_TRUE(P::GetFileBuffer(QarnString("empty.bin"), read));
    at = 0;
    EXPECT_FALSE(P::GetBufferNextItem(&read, at, item));
}

TEST_F(PersistenceTest, ReadsNeverGoPastThePayload) {
    // The buffer is 7 bytes long, a 4-byte count of 100 and three letters. A string would need 100
    // more bytes, a vector of 16-bit values 200, and a 64-bit value 8 bytes from the start, one
    // more than there are.
    QarnString buf;
    P::WriteProperty(&buf, std::uint32_t{100});  // a string count larger than what follows
    buf.Append("abc");
    struct Case {
        const char* what;
        std::function<bool(std::uint32_t&)> read;
    } cases[] = {
        {"string longer than the rest", [&](std::uint32_t& at) { QarnString s; return P::ReadProperty(&buf, at, s); }},
        {"vector longer than the rest", [&](std::uint32_t& at) { std::vector<std::uint16_t> v; return P::ReadProperty(&buf, at, v); }},
        {"u64 over the end", [&](std::uint32_t& at) { std::uint64_t v; return P::ReadProperty(&buf, at, v); }},
        {"u16 at the end", [&](std::uint32_t& at) { at = 7; std::uint16_t v; return P::ReadProperty(&buf, at, v); }},
    };
    for (auto& c : cases) {
        // The cursor starts afresh for each case; the last one moves it to 7 itself, exactly the
        // end, where not even one byte is left.
        std::uint32_t at = 0;
        EXPECT_FALSE(c.read(at)) << c.what;
    }
    QarnString two;
    P::WriteProperty(&two, std::uint32_t{2});
    std::uint32_t at = 0;
    bool b = false;
    EXPECT_FALSE(P::ReadProperty(&two, at, b));  // 2 is not a bool
    // A bool takes four bytes in the payload, and the cursor moves past them even though the value
    // is refused. The return value, not the cursor, tells whether the read worked.
    EXPECT_EQ(at, 4u);
}

TEST_F(PersistenceTest, ProcessedNamesAreInjective) {
    // Keys that the old rule (dropping the letters of "QARN:ConcreteJob_") merged into one name.
    const char* keys[] = {
        "QARN:ConcreteJob_Diag_000F4240-0000000A", "QARN:ConcreteJob_Diag_000F4240-0000000C",
        "QARN:ConcreteJob_Diag_000F4240-00000000", "a/b", "a_2Fb", "a_b", "", "..", "."};
    // The set drops duplicates, so its final size equals the number of keys only if no two names
    // are the same. The pair a/b and a_2Fb would collide under a rule that wrote the slash as _2F
    // but left underscores alone.
    std::set<std::string> names;
    for (const char* key : keys) {
        QarnString name;
        P::GetProcessedName(QarnString(key), name);
        // The name brings its own leading slash, which is what lets it be appended straight to the
        // collection's folder. A key of two dots kept as it is would give CIM_X/.. here.
        EXPECT_EQ(name.c_str()[0], '/');
        EXPECT_TRUE(P::IsSafeRelativePath(QarnString("CIM_X") + name.c_str())) << key;
        names.insert(name.c_str());
    }
    EXPECT_EQ(names.size(), std::size(keys));

    QarnString longName;
    P::GetProcessedName(QarnString(std::string(600, 'k')), longName);
    // Walks the components between slashes, starting after the leading one; the last runs to the
    // end of the string. Copied unchanged, the 600 letters would form one component far over the
    // limit, so the name has to be broken up or shortened.
    for (size_t at = 1, end; at < longName.str().size(); at = end + 1) {
        end = longName.str().find('/', at);
        if (end == std::string::npos) end = longName.str().size();
        EXPECT_LE(end - at, 255u);  // no file-name component over the file system's limit
    }
}

TEST_F(PersistenceTest, FilesAreReplacedWholeInOwnerOnlyDirectories) {
    P obj;
    obj.Serialize(QarnString("first"), QarnString("CIM_X/f"), 1);
    obj.Serialize(QarnString("second"), QarnString("CIM_X/f"), 1);
    QarnString out;
    ASSERT_TRUE(P::GetFileBuffer(QarnString("CIM_X/f"), 1, out));
    EXPECT_EQ(out, "second");
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(Store() / "CIM_X")) {
        (void)e;
        ++entries;  // no temporary file is left behind
    }
    EXPECT_EQ(entries, 1u);
    for (auto dir : {root_ / "QARN", Store(), Store() / "CIM_X"}) {
        struct stat st;
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        // The mask leaves only the permission bits, since st_mode also carries the file type. The
        // folders above the collection's are checked too, as the write had to make them as well.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
    }
    P::RemoveRelativeFilePath(QarnString("CIM_X/f"));
    EXPECT_FALSE(std::filesystem::exists(Store() / "CIM_X/f"));
    P::RemoveRelativeFilePath(QarnString("CIM_X/f"));  // a missing file is not an error
}

// A file's folders go with their last file, up to the collection's folder; one with another
// file stays.
TEST_F(PersistenceTest, RemovedFileTakesItsEmptyFoldersAlong) {
    P obj;
    obj.Serialize(QarnString("a"), QarnString("CIM_X/k1/s1/f"), 1);
    obj.Serialize(QarnString("b"), QarnString("CIM_X/k1/s2/f"), 1);
    // Only s1 is empty after this removal; k1 still holds s2, so the clearing of folders stops
    // there.
    P::RemoveRelativeFilePath(QarnString("CIM_X/k1/s1/f"));
    EXPECT_FALSE(std::filesystem::exists(Store() / "CIM_X/k1/s1"));
    EXPECT_TRUE(std::filesystem::exists(Store() / "CIM_X/k1/s2/f"));
    // Now s2 and then k1 become empty and go, while CIM_X stays although nothing is left in it.
    P::RemoveRelativeFilePath(QarnString("CIM_X/k1/s2/f"));
    EXPECT_FALSE(std::filesystem::exists(Store() / "CIM_X/k1"));
    EXPECT_TRUE(std::filesystem::is_directory(Store() / "CIM_X"));
    // a missing file removes no folder
    obj.Serialize(QarnString("c"), QarnString("CIM_X/k2/f"), 1);
    P::RemoveRelativeFilePath(QarnString("CIM_X/k2/g/h"));
    EXPECT_TRUE(std::filesystem::exists(Store() / "CIM_X/k2/f"));
}

// A write into a folder whose last file another thread removes meanwhile, taking the folder with
// it (as the remover of dropped files does), makes the folder again: no write is lost. Counted
// over many writes, each racing the other thread's removal.
TEST_F(PersistenceTest, AWriteBesideTheRemovalOfItsFoldersLastFileIsKept) {
    // Atomic because the remover polls it without a lock. The counter of lost writes needs no such
    // care, as only the main thread touches it.
    std::atomic<bool> done{false};
    std::thread remover([&] {
        P other;
        while (!done) {
            other.Serialize(QarnString("r"), QarnString("CIM_X/k/s/r"), 1);
            P::RemoveRelativeFilePath(QarnString("CIM_X/k/s/r"));
        }
    });
    P obj;
    int lost = 0;
    for (int i = 0; i < 1500; ++i) {
        if (obj.Serialize(QarnString("w"), QarnString("CIM_X/k/s/w"), 1) != 0) ++lost;
        // Without this removal the file w would stay in the folder and the other thread could
        // never empty it, so there would be no race after the first write.
        P::RemoveRelativeFilePath(QarnString("CIM_X/k/s/w"));
    }
    // Must come before the join, since the remover loops until it sees the flag.
    done = true;
    remover.join();
    EXPECT_EQ(lost, 0);
}

// A writer held where its folders are made and its entry is not yet in them, while a remover
// takes the folder's other file (as the remover of dropped files does) and with it the folders
// it leaves empty. Each time the writer is there, one removal runs: it must wait for the writer
// (instance_file::FolderLock), or it takes the folders at every try and the write is lost.
namespace held_writer {
std::mutex lock;
std::condition_variable changed;
// Rounds: the writer raises asked each time it is held, the remover raises done after each
// removal, so a removal is owed while asked is greater than done. The mutex above guards these and
// the two flags below.
int asked = 0, done = 0;
bool waiting = false, stop = false;
constexpr const char* kEntry = "/CIM_X/k/s/w";

// The hook gets a longer path, so only its end is compared; the length test comes first to keep
// the subtraction from wrapping. The remover's own file, ending in /r, must not match: its thread
// would then wait for a removal that only it can carry out.
bool IsEntry(const std::string& path) {
    const std::string entry = kEntry;
    return path.size() >= entry.size() && path.compare(path.size() - entry.size(), entry.size(), entry) == 0;
}

// Runs on both threads. A removal that has to wait sets the flag and returns at once; the writer,
// its folders made, opens a round and sleeps until that round's removal has finished or reports
// that it waits. If the removal went through and the writer tries again, the next call opens
// another round.
void Hook(instance_file::Step step, const char* path) {
    std::unique_lock<std::mutex> guard(lock);
    if (step == instance_file::Step::kRemovalWaits) {
        waiting = true;
        changed.notify_all();
        return;
    }
    if (step != instance_file::Step::kFoldersMade || !IsEntry(path)) return;
    const int round = ++asked;
    // Cleared for each round, so a flag left from an earlier one cannot release the writer before
    // this round's removal has got anywhere.
    waiting = false;
    changed.notify_all();
    // Until the removal is over, or waits for this writer.
    changed.wait(guard, [&] { return done >= round || waiting; });
}

void Remove() {
    std::unique_lock<std::mutex> guard(lock);
    while (true) {
        changed.wait(guard, [] { return stop || asked > done; });
        // Reached with nothing owed only when stop was set, so a round already asked for is still
        // carried out before the thread ends.
        if (asked == done) return;
        // The calls below can enter the hook on this same thread, and it takes this mutex, which
        // is not recursive.
        guard.unlock();
        P other;
        // Puts a file beside the writer's coming entry, so that removing it leaves the folders
        // empty and due to be taken away.
        other.Serialize(QarnString("r"), QarnString("CIM_X/k/s/r"), 1);
        P::RemoveRelativeFilePath(QarnString("CIM_X/k/s/r"));
        guard.lock();
        ++done;
        changed.notify_all();
    }
}
}  // namespace held_writer

TEST_F(PersistenceTest, ARemovalOfEmptyFoldersWaitsForTheWriterAboutToFillThem) {
    using namespace held_writer;
    const struct {
        const char* road;
        std::function<bool()> write;
    } roads[] = {
        {"a new instance file", [] { return P().Serialize(QarnString("w"), QarnString("CIM_X/k/s/w"), 1) == 0; }},
        {"a rename into the folder",
         [] {
             // The first write goes to another name and is not held by the hook; only the rename
             // into k/s reaches the watched entry.
             return P().Serialize(QarnString("w"), QarnString("CIM_X/from"), 1) == 0 &&
                    P::RenameRelativeFilePath(QarnString("CIM_X/from"), QarnString("CIM_X/k/s/w"));
         }},
    };
    for (const auto& r : roads) {
        std::filesystem::remove_all(Store() / "CIM_X");
        // Reset without the lock, which is fine only because no remover thread is running at this
        // point.
        asked = done = 0;
        waiting = stop = false;
        std::thread remover(Remove);
        instance_file::SetStepHook(Hook);
        const bool written = r.write();
        instance_file::SetStepHook(nullptr);
        {
            std::lock_guard<std::mutex> guard(lock);
            // Set under the mutex so the remover cannot miss it between testing its condition and
            // going to sleep, which would leave the join below waiting forever.
            stop = true;
        }
        changed.notify_all();
        // The join also makes sure that a removal still under way has ended before the file is
        // looked for.
        remover.join();
        EXPECT_TRUE(written) << r.road;
        EXPECT_GE(asked, 1) << r.road << ": the writer was never held between its folders and its entry";
        QarnString read;
        EXPECT_TRUE(P::GetFileBuffer(QarnString("CIM_X/k/s/w"), 1, read) && read == "w") << r.road;
    }
}

TEST_F(PersistenceTest, KeyFilePathsMustStayInsideTheRoot) {
    // Paths are judged by their form, not only by where they lead: CIM_X//x would stay inside the
    // root but is refused for its empty component, and CIM_X/../../x goes one folder down and two
    // up, ending outside.
    const std::pair<const char*, bool> cases[] = {
        {"CIM_ConcreteJob/x", true}, {"../x", false}, {"CIM_X/../../x", false},
        {"/etc/passwd", false},      {"", false},     {"CIM_X//x", false},
    };
    for (auto [path, safe] : cases) EXPECT_EQ(P::IsSafeRelativePath(QarnString(path)), safe) << path;
}

}  // namespace
