#include "platform/hxapi/src/file_util.h"

#include <fcntl.h>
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

bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string tmp = path + ".tmp." + std::to_string(getpid());
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      unlink(tmp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  const bool synced = fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!synced || !closed || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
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
