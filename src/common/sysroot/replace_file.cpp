#include "src/common/sysroot/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "src/common/sysroot/qvu_sysroot.h"

namespace qvu {
namespace {

// The kernel's own limit on links followed for one path.
constexpr int kMaxLinks = 40;

// The path of the file that `path` finally names: each link's target, a relative one read from
// the link's folder. Only the last component is followed; folders on the way may stay links.
int FollowLinks(std::string& path) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(st.st_mode)) return 0;
    if (hops == kMaxLinks) return ELOOP;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) >= target.size()) return ENAMETOOLONG;
    target.resize(static_cast<size_t>(n));
    if (target.empty()) return ENOENT;
    if (target.front() == '/') {
      path = SysPath(target);
    } else {
      const size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
  }
}

bool WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int ReplaceFile(const std::string& path, const std::string& content, mode_t newFileMode) {
  std::string target = path;
  if (const int error = FollowLinks(target)) return error;
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  std::string temporary = target + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return errno;
  bool ok = WriteAll(fd, content) && ::fchmod(fd, existed ? (old.st_mode & 07777) : newFileMode) == 0;
  if (ok && existed) {
    struct stat made {};
    ok = ::fstat(fd, &made) == 0;
    if (ok && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
      ok = ::fchown(fd, old.st_uid, old.st_gid) == 0;
      // The owner's change clears set-id bits: put the mode back.
      ok = ok && ::fchmod(fd, old.st_mode & 07777) == 0;
    }
  }
  ok = ok && ::fsync(fd) == 0;
  int error = ok ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  return 0;
}

}  // namespace qvu
