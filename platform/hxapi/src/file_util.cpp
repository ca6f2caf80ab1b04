#include "platform/hxapi/src/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace hxsim {

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  // Size first: NVRAM images run to megabytes.
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  return !in.bad() && in.gcount() == size;
}

bool ReadableSize(const std::string& path, uint64_t& size) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (ok) size = static_cast<uint64_t>(st.st_size);
  return ok;
}

bool ReadText(const std::string& path, std::string& text) {
  std::vector<uint8_t> b;
  if (!ReadFile(path, b)) return false;
  text.assign(b.begin(), b.end());
  return true;
}

namespace {

bool SameFile(int fd, const std::string& path) {
  struct stat held {}, named {};
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// A temporary beside `path` that this writer holds: created (or taken over from a writer that is
// gone), locked and still named by its name once locked. The lock is what tells a live writer's
// temporary from a cut one (ClearCutWrites); a name another writer holds, one of this process in
// a call that waits while writing, is passed for the next.
int OpenHeldTemporary(const std::string& path, std::string& tmp) {
  const std::string base = path + ".tmp." + std::to_string(getpid());
  int k = 0;
  for (int tries = 0; tries < 16 && k < 8; ++tries) {
    tmp = k == 0 ? base : base + "." + std::to_string(k);
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int why = errno;
      close(fd);
      if (why != EWOULDBLOCK) return -1;
      ++k;
      continue;
    }
    // A sweep may have taken the name between the open and the lock: then the name is made again.
    if (SameFile(fd, tmp) && ftruncate(fd, 0) == 0) return fd;
    close(fd);
  }
  return -1;
}

// True for the names OpenHeldTemporary gives: NAME.tmp.PID or NAME.tmp.PID.K.
bool IsTemporaryName(const std::string& name) {
  const size_t at = name.rfind(".tmp.");
  if (at == std::string::npos || at == 0) return false;
  const std::string tail = name.substr(at + 5);
  size_t dots = 0;
  for (size_t i = 0; i < tail.size(); ++i) {
    if (tail[i] == '.') {
      if (++dots > 1 || i == 0 || i + 1 == tail.size()) return false;
    } else if (tail[i] < '0' || tail[i] > '9') {
      return false;
    }
  }
  return !tail.empty();
}

}  // namespace

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                     const std::function<void()>& beforeRename) {
  std::string tmp;
  const int fd = OpenHeldTemporary(path, tmp);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      unlink(tmp.c_str());
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  const bool synced = fsync(fd) == 0;
  if (beforeRename) beforeRename();
  // Renamed while locked, so that no sweep takes the name from under the rename.
  if (!synced || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    close(fd);
    return false;
  }
  return close(fd) == 0;
}

size_t ClearCutWrites(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  size_t removed = 0;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (!IsTemporaryName(name)) continue;
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // Unlocked: its writer ended before the rename. Checked again by name under the lock, since
    // a writer may have renamed it (and another made the name anew) since the open.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        SameFile(fd, path) && unlink(path.c_str()) == 0)
      ++removed;
    close(fd);
  }
  closedir(d);
  return removed;
}

bool WriteTextAtomic(const std::string& path, const std::string& text) {
  return WriteFileAtomic(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool MakeDirs(const std::string& path) {
  if (path.empty()) return false;
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RootMadeFrom(const std::string& root, const std::string& hostXml) {
  const std::string marker = root + "/" + kRootMarker;
  const int fd = open(marker.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Read through the descriptor: the text and the time stamp are the same file's.
  const std::string expected = "generated from " + hostXml + "\n";
  std::string text(expected.size() + 1, '\0');
  ssize_t n;
  do n = read(fd, text.data(), text.size());
  while (n < 0 && errno == EINTR);
  struct stat made {};
  const bool read_ok = n >= 0 && fstat(fd, &made) == 0;
  close(fd);
  if (!read_ok || static_cast<size_t>(n) != expected.size() || text.compare(0, expected.size(), expected) != 0)
    return false;
  struct stat source {};
  if (stat(hostXml.c_str(), &source) != 0) return false;
  return source.st_mtim.tv_sec < made.st_mtim.tv_sec ||
         (source.st_mtim.tv_sec == made.st_mtim.tv_sec && source.st_mtim.tv_nsec <= made.st_mtim.tv_nsec);
}

}  // namespace hxsim
