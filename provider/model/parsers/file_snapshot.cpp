/*
 * Serves repeated reads of small settings files from memory for as long as stat reports the same
 * file identity, size and times. A miss reads the file without holding the lock, and the result is
 * kept only if the file stood still during the reading and was old enough by then. Callers share
 * the kept text through a shared_ptr, so an eviction or a newer copy does not take it from them.
 */
#include "provider/model/parsers/file_snapshot.h"
#include "src/common/sysroot/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

namespace hxmodel {
namespace {

constexpr size_t kMaxKeptFiles = 64;
constexpr off_t kMaxKeptSize = 256 << 10;  // settings files are a few KB
// File times advance in clock ticks; a file this much older than its reading cannot be
// rewritten with the same times any more.
constexpr time_t kSettledSeconds = 2;

struct Identity {
  dev_t dev;
  ino_t ino;
  off_t size;
  timespec mtime;
  timespec ctime;
};

bool Same(const Identity& a, const Identity& b) {
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec && a.ctime.tv_sec == b.ctime.tv_sec &&
         a.ctime.tv_nsec == b.ctime.tv_nsec;
}

Identity IdentityOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct Kept {
  Identity id;
  std::shared_ptr<const std::string> content;
};

std::mutex gMutex;
std::map<std::string, Kept> gKept;

bool ReadAll(int fd, std::string& content) {
  char chunk[16384];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    content.append(chunk, static_cast<size_t>(n));
  }
}

time_t RealNow() { return time(nullptr); }
std::atomic<time_t (*)()> gNow{RealNow};

// With both times at 100, a clock of 102 is still too early and 103 is settled. The change time
// catches a write whose modification time was set back.
bool Settled(const Identity& id) {
  const time_t now = gNow.load()();
  return id.mtime.tv_sec + kSettledSeconds < now && id.ctime.tv_sec + kSettledSeconds < now;
}

}  // namespace

std::shared_ptr<const std::string> ReadFileSnapshot(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gKept.find(path);
    if (it != gKept.end() && Same(it->second.id, IdentityOf(st))) return it->second.content;
  }
  const int fd = qvu::OpenHostFile(path);
  if (fd < 0) return nullptr;
  auto content = std::make_shared<std::string>();
  const bool read = fstat(fd, &st) == 0 && ReadAll(fd, *content);
  struct stat after {};
  const bool unchanged = read && fstat(fd, &after) == 0 && Same(IdentityOf(st), IdentityOf(after));
  close(fd);
  // Kept only when it is the whole of a settled file that the path still names.
  struct stat named {};
  // The size comparison also keeps out files such as those under /proc that report size 0 yet have
  // content.
  if (unchanged && S_ISREG(st.st_mode) && st.st_size <= kMaxKeptSize &&
      static_cast<off_t>(content->size()) == st.st_size && Settled(IdentityOf(st)) &&
      stat(path.c_str(), &named) == 0 && Same(IdentityOf(st), IdentityOf(named))) {
    std::lock_guard<std::mutex> lock(gMutex);
    // Makes room by dropping the first path in sort order, not the oldest copy; replacing a path
    // already kept needs no room.
    if (gKept.size() >= kMaxKeptFiles && !gKept.count(path)) gKept.erase(gKept.begin());
    gKept[path] = Kept{IdentityOf(st), content};
  }
  return content;
}

void SetSnapshotClockForTests(time_t (*now)()) { gNow = now ? now : RealNow; }

}  // namespace hxmodel
