/*
 * Opens and reads host files through one gate: OpenHostFile opens the path and vets the
 * descriptor, and the whole-file, stream and first-line readers all build on it. Refusals pass
 * through Fail, which sets errno and the optional reason together. Whoever receives the descriptor
 * must close it.
 */
#include "src/common/sysroot/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvu {
namespace {

// errno is set last because building the message may change it.
bool Fail(std::string* reason, const std::string& path, int error, const char* why = nullptr) {
  if (reason) *reason = path + ": " + (why ? why : std::strerror(error));
  errno = error;
  return false;
}

}  // namespace

int OpenHostFile(const std::string& path, std::string* reason) {
  // O_NONBLOCK: opening a FIFO without a writer, or a device, returns at once instead of waiting.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Fail(reason, path, errno);
    return -1;
  }
  struct stat st {};
  // Checking the open descriptor, not the path, means a file swapped in meanwhile cannot slip past
  // the check.
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    Fail(reason, path, error);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode))
      Fail(reason, path, EISDIR);
    else
      Fail(reason, path, EINVAL, "not a regular file (a FIFO, device or socket): refused");
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool ReadHostFile(const std::string& path, std::string& content, std::string* reason, std::size_t limit) {
  const int fd = OpenHostFile(path, reason);
  if (fd < 0) return false;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return Fail(reason, path, error);
    }
    if (n == 0) break;
    // Tested before appending, so text never exceeds the limit: with a limit of 1000, exactly 1000
    // bytes pass and 1001 fail.
    if (text.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return Fail(reason, path, EFBIG, "larger than a host file may be: refused");
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The caller's content changes only after a complete read.
  content = std::move(text);
  return true;
}

FILE* OpenHostStream(const std::string& path, std::string* reason) {
  const int fd = OpenHostFile(path, reason);
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, "r");
  if (!stream) ::close(fd);
  return stream;
}

bool ReadHostFirstLine(const std::string& path, std::string& line, std::string* reason) {
  std::string content;
  if (!ReadHostFile(path, content, reason)) return false;
  // Without a line break, find gives npos and the whole content is the line; an empty file gives
  // an empty line and true.
  line = content.substr(0, content.find('\n'));
  return true;
}

}  // namespace qvu
