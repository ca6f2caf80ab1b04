#include "provider/core/instance_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "provider/core/persistence_obj.h"
#include "src/common/sysroot/host_file.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace instance_file {
namespace {

std::atomic<StepHook> gStepHook{nullptr};

void CannotWrite(const std::string& path, int error) {
    VyxCIMPersistenceObj::LogLine("cannot write %s: %s", path.c_str(), std::strerror(error));
}

// Six letters or digits, as mkstemp's: the leftover copies a load sweeps look like this.
std::string Suffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::string s(6, 'x');
    for (char& c : s) c = kChars[random() % (sizeof kChars - 1)];
    return s;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::string SpareFolder() { return qvu::SysPath("/QARN/.spare"); }

std::string Slot(const std::string& folder, std::size_t i) { return folder + "/s" + std::to_string(i); }

// Writes everything from the file's start and flushes; errno tells a failure. A reused inode
// (`reused`) is written over in place and then cut to the new length: emptying it first would free
// its blocks only for the write to take new ones.
bool WriteAllAndFlush(int fd, const std::string& bytes, bool reused) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return (!reused || ftruncate(fd, static_cast<off_t>(bytes.size())) == 0) && fsync(fd) == 0;
}

// Writes, flushes and closes; on failure removes `name` (a file this write made) and logs.
bool Finish(int fd, const std::string& name, const std::string& shownAs, const std::string& bytes,
            bool reused = false) {
    bool ok = WriteAllAndFlush(fd, bytes, reused);
    int failure = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        unlink(name.c_str());
        CannotWrite(shownAs, failure);
    }
    return ok;
}

// Opens with `open`, making the folders above the path again when one is missing: the remover of
// dropped files takes a folder its last file leaves, and may do so between two writes.
template <typename Open>
int OpenMakingFolders(const std::string& path, Open open) {
    const std::shared_lock<std::shared_mutex> use(FolderLock());
    int fd = open();
    for (int again = 0; fd < 0 && errno == ENOENT && again < 3; ++again) {
        MakeFoldersAbove(path);
        Reached(Step::kFoldersMade, path);
        fd = open();
    }
    return fd;
}

// A new file beside the path, named as mkstemp names one.
int MakeCopy(const std::string& path, std::string& copy) {
    return OpenMakingFolders(path, [&] {
        copy = path + ".XXXXXX";
        return mkstemp(copy.data());
    });
}

// A spare moved to a copy's name beside the path and opened; -1 when none is kept. Moving it is
// what takes it: of two writers only one finds it at its slot.
int TakeSpare(const std::string& path, std::string& copy) {
    const std::string folder = SpareFolder();
    for (std::size_t i = 0; i < kSpares; ++i) {
        copy = path + "." + Suffix();
        if (rename(Slot(folder, i).c_str(), copy.c_str()) != 0) continue;
        const int fd = open(copy.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return fd;
        unlink(copy.c_str());
    }
    return -1;
}

// Names that a writer gave a replaced file while it replaced it, left by a process that ended
// before it was done; the replaced file has another name (or none is wanted), so they go, once a
// process for each folder, before the process keeps a file of its own there.
void RemoveLeftKept(const std::string& folder) {
    static std::mutex lock;
    static std::set<std::string> done;
    std::lock_guard<std::mutex> guard(lock);
    if (!done.insert(folder).second) return;
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    std::set<std::string> left;
    while (dirent* e = readdir(d))
        if (std::strncmp(e->d_name, "k.", 2) == 0) left.insert(e->d_name);
    closedir(d);
    for (const std::string& name : left) unlink((folder + "/" + name).c_str());
}

// A second name for the file at the path, in the spare folder, so that the rename over it leaves
// its inode to be a spare; "" when it has none.
std::string KeepReplaced(const std::string& path) {
    const std::string folder = SpareFolder();
    RemoveLeftKept(folder);
    std::string kept = folder + "/k." + Suffix();
    if (link(path.c_str(), kept.c_str()) == 0) return kept;
    if (errno != ENOENT) return "";
    const std::shared_lock<std::shared_mutex> use(FolderLock());
    MakeFoldersAbove(kept);
    return link(path.c_str(), kept.c_str()) == 0 ? kept : "";
}

// The replaced file, which no name but `kept` leads to now, becomes a spare once its old folder's
// new entry is on disk; else it goes.
void OfferSpare(const std::string& kept, const std::string& replacedIn) {
    const int dir = open(replacedIn.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = dir >= 0 && fsync(dir) == 0;
    if (dir >= 0) close(dir);
    const std::string folder = FolderOf(kept);
    for (std::size_t i = 0; flushed && i < kSpares; ++i) {
        if (link(kept.c_str(), Slot(folder, i).c_str()) == 0) break;
        if (errno != EEXIST) break;
    }
    unlink(kept.c_str());
}

bool Replace(const std::string& path, const std::string& bytes) {
    std::string copy;
    int fd = TakeSpare(path, copy);
    const bool reused = fd >= 0;
    if (!reused) fd = MakeCopy(path, copy);
    if (fd < 0) {
        CannotWrite(path, errno);
        return false;
    }
    if (!Finish(fd, copy, path, bytes, reused)) return false;
    Reached(Step::kCopyWritten, path);
    const std::string kept = KeepReplaced(path);
    Reached(Step::kOldKept, path);
    if (rename(copy.c_str(), path.c_str()) != 0) {
        const int failure = errno;
        unlink(copy.c_str());
        if (!kept.empty()) unlink(kept.c_str());
        CannotWrite(path, failure);
        return false;
    }
    Reached(Step::kRenamed, path);
    if (!kept.empty()) OfferSpare(kept, FolderOf(path));
    return true;
}

}  // namespace

std::shared_mutex& FolderLock() {
    static auto* lock = new std::shared_mutex;
    return *lock;
}

void MakeFoldersAbove(const std::string& full) {
    std::string dir = "/";
    std::size_t at = 0;
    while (true) {
        while (at < full.size() && full[at] == '/') ++at;
        const std::size_t end = full.find('/', at);
        if (end == std::string::npos) break;  // what is left is the file name
        dir += full.substr(at, end - at) + "/";
        struct stat st;
        if (stat(dir.c_str(), &st) != 0) mkdir(dir.c_str(), 0700);
        at = end;
    }
}

bool Write(const std::string& path, const std::string& bytes) {
    const int fd = OpenMakingFolders(
        path, [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); });
    if (fd >= 0) return Finish(fd, path, path, bytes);
    if (errno == EEXIST) return Replace(path, bytes);
    CannotWrite(path, errno);
    return false;
}

bool ReplaceAtomically(const std::string& path, const std::string& bytes) {
    std::string copy;
    const int fd = MakeCopy(path, copy);
    if (fd < 0) {
        CannotWrite(path, errno);
        return false;
    }
    if (!Finish(fd, copy, path, bytes)) return false;
    if (rename(copy.c_str(), path.c_str()) != 0) {
        const int failure = errno;
        unlink(copy.c_str());
        CannotWrite(path, failure);
        return false;
    }
    return true;
}

bool ReadWhole(const std::string& path, std::string& bytes, struct stat& st) {
    const int fd = qvu::OpenHostFile(path);
    if (fd < 0) return false;
    bool ok = fstat(fd, &st) == 0;
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        ok = bytes.size() <= qvu::kHostFileLimit;
    }
    close(fd);
    return ok;
}

bool Read(const std::string& path, std::string& bytes) {
    for (int tries = 0; tries < 3; ++tries) {
        std::string read;
        struct stat st;
        if (!ReadWhole(path, read, st)) return false;
        struct stat now;
        if (stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
            bytes = std::move(read);
            return true;
        }
    }
    return false;
}

std::size_t Spares() {
    const std::string folder = SpareFolder();
    std::size_t n = 0;
    for (std::size_t i = 0; i < kSpares; ++i) {
        struct stat st;
        n += stat(Slot(folder, i).c_str(), &st) == 0;
    }
    return n;
}

void SetStepHook(StepHook hook) { gStepHook = hook; }

void Reached(Step step, const std::string& path) {
    if (StepHook hook = gStepHook.load()) hook(step, path.c_str());
}

}  // namespace instance_file
