#include "provider/cim/software/download_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace software {

namespace {

// The exclusive lock, without waiting: false when another open file holds it.
bool TakeLock(int fd) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

// Whether `path` still names the file open at `fd` (a start may have removed it in between).
bool StillNamed(const std::string& path, int fd) {
    struct stat named {}, open {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

}  // namespace

int CreateDownload(const std::string& dir, std::string& path) {
    // Between its creation and its lock a file is unlocked: a start may take its lock first and
    // remove it. Then the name is no longer this file's, and a new one is made.
    constexpr int kTries = 8;
    for (int i = 0; i < kTries; ++i) {
        std::string name = dir + "/" + kDownloadPrefix + "XXXXXX";
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        if (TakeLock(fd) && StillNamed(name, fd)) {
            path = name;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

void RemoveDownload(const std::string& path, int& lock) {
    if (!path.empty()) ::unlink(path.c_str());
    if (lock >= 0) ::close(lock);
    lock = -1;
}

void RemoveLeftDownloads(const std::string& dir) {
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) return;
    while (const dirent* e = ::readdir(folder)) {
        if (std::strncmp(e->d_name, kDownloadPrefix, std::strlen(kDownloadPrefix)) != 0) continue;
        const std::string path = dir + "/" + e->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Not a file that can hold a lock (a link, say): no process writes there.
            if (errno == ELOOP) ::unlink(path.c_str());
            continue;
        }
        // Removed under the lock, and only while the name is still that file's.
        if (TakeLock(fd) && StillNamed(path, fd)) ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(folder);
}

}  // namespace software
