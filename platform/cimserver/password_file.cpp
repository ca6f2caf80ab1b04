#include "platform/cimserver/password_file.h"

#include "src/common/text/base64.h"

#include <crypt.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace cimserver {
namespace {

std::string Crypt(const std::string& password, const std::string& setting) {
  auto data = std::make_unique<crypt_data>();
  memset(data.get(), 0, sizeof(crypt_data));
  const char* out = crypt_r(password.c_str(), setting.c_str(), data.get());
  // Failure is "*..." by libxcrypt convention, or null.
  if (!out || out[0] == '*') return std::string();
  return out;
}

// Compares without an early exit, so timing does not tell how much of a hash matched.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The credentials of an HTTP Basic header: anything but whole, well-padded base64 is refused.
bool Base64Decode(const std::string& in, std::string& out) {
  if (in.empty() || in.size() % 4 != 0) return false;
  out.clear();
  for (size_t i = 0; i < in.size(); i += 4) {
    int d[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      char c = in[i + j];
      if (c == '=' && i + 4 == in.size() && j >= 2) {
        d[j] = 0;
        ++pad;
        continue;
      }
      if (pad) return false;  // data after padding
      d[j] = qvu::Base64Value(static_cast<unsigned char>(c));
      if (d[j] < 0) return false;
    }
    uint32_t v = (d[0] << 18) | (d[1] << 12) | (d[2] << 6) | d[3];
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(v & 0xff);
  }
  return true;
}

}  // namespace

bool WholeText(const std::string& password) { return password.find('\0') == std::string::npos; }

bool PasswordFile::ValidUserName(const std::string& user) {
  if (user.empty() || user.size() > 256) return false;
  for (unsigned char c : user)
    if (c == ':' || c < 0x20 || c == 0x7f) return false;
  return true;
}

PasswordFile PasswordFile::Load(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read password file " + path);
  std::string text;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0;
  // Checked on the file actually read: whoever can write it can add a user, and hashes that
  // every local user can read invite offline guessing.
  if (ok && ((st.st_uid != 0 && st.st_uid != geteuid()) || (st.st_mode & (S_IWGRP | S_IWOTH | S_IROTH)))) {
    close(fd);
    throw std::runtime_error("password file " + path +
                             " must be owned by root or this user and not writable by group or others, "
                             "nor readable by others");
  }
  char chunk[4096];
  for (ssize_t n; ok && (n = read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  if (!ok) throw std::runtime_error("cannot read password file " + path);
  std::istringstream in(text);
  PasswordFile file;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos || !ValidUserName(line.substr(0, colon)) || line.size() == colon + 1 ||
        line[colon + 1] != '$')
      throw std::runtime_error("password file " + path + ": line " + std::to_string(number) +
                               " is not user:hash");
    file.hashes_[line.substr(0, colon)] = line.substr(colon + 1);
  }
  return file;
}

std::optional<bool> PasswordFile::Check(const std::string& user, const std::string& password) const {
  // The hash reads the password up to its first NUL: "right\0junk" must not pass as "right".
  if (!WholeText(password)) return false;
  auto it = hashes_.find(user);
  if (it == hashes_.end()) {
    // Spend the same work on an unknown user, so timing does not reveal which users exist: a
    // known user's hash settings (method, cost, salt) give the same cost.
    static const std::string dummy = Hash("unknown user");
    Crypt(password, hashes_.empty() ? dummy : hashes_.begin()->second);
    return false;
  }
  const std::string computed = Crypt(password, it->second);
  if (computed.empty()) return std::nullopt;
  return SameText(computed, it->second);
}

std::string PasswordFile::Hash(const std::string& password, int cost) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  std::string hash;
  // yescrypt where libcrypt offers it, sha512-crypt otherwise.
  for (const char* prefix : {"$y$", "$6$"}) {
    // The cost is yescrypt's; sha512-crypt keeps its default rounds.
    unsigned long count = prefix[1] == 'y' ? static_cast<unsigned long>(cost) : 0;
    if (!crypt_gensalt_rn(prefix, count, nullptr, 0, salt, sizeof salt)) continue;
    hash = Crypt(password, salt);
    if (!hash.empty()) return hash;
  }
  throw std::runtime_error("no password hashing method available");
}

void PasswordFile::SetPassword(const std::string& path, const std::string& user,
                               const std::string& password, int cost) {
  if (!ValidUserName(user)) throw std::runtime_error("invalid user name");
  if (password.empty()) throw std::runtime_error("empty password refused");
  if (!WholeText(password)) throw std::runtime_error("a password with a NUL byte refused");
  std::map<std::string, std::string> hashes;
  if (access(path.c_str(), F_OK) == 0) hashes = Load(path).hashes_;
  hashes[user] = Hash(password, cost);

  std::string tmp = path + ".XXXXXX";
  int fd = mkstemp(tmp.data());  // mode 0600
  if (fd < 0) throw std::runtime_error("cannot create " + tmp + ": " + strerror(errno));
  std::string text;
  for (const auto& [u, h] : hashes) text += u + ":" + h + "\n";
  bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    throw std::runtime_error("cannot write " + path + ": " + strerror(e));
  }
}

bool ParseBasicAuthorization(const std::string& header, std::string& user, std::string& password) {
  if (header.size() < 7 || strncasecmp(header.c_str(), "Basic ", 6) != 0) return false;
  size_t start = header.find_first_not_of(' ', 6);
  if (start == std::string::npos) return false;
  std::string decoded;
  if (!Base64Decode(header.substr(start), decoded)) return false;
  size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  user = decoded.substr(0, colon);
  password = decoded.substr(colon + 1);
  return PasswordFile::ValidUserName(user);
}

}  // namespace cimserver
