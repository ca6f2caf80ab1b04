#include "core/api/sysfs_paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "src/common/sysroot/qvu_sysroot.h"

namespace fs = std::filesystem;

namespace qvu {
namespace {

// The root prefix in canonical form, so resolved paths can be mapped back to host paths. Kept
// per thread for the root it was made from: resolving it again costs a readlink per component.
const std::string& CanonicalRoot() {
  thread_local std::string from, canonical;
  const std::string root = SysRoot();
  if (root != from) {
    from = root;
    std::error_code ec;
    const fs::path resolved = root.empty() ? fs::path() : fs::weakly_canonical(root, ec);
    canonical = root.empty() || ec ? root : resolved.string();
  }
  return canonical;
}

std::string ToHostPath(const std::string& text) {
  const std::string& root = CanonicalRoot();
  if (root.empty()) return text;
  if (text.size() > root.size() && text.compare(0, root.size(), root) == 0 && text[root.size()] == '/')
    return text.substr(root.size());
  return {};  // outside the simulated root
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// realpath(3) of `below` (relative) under `start`, a path already canonical: only what lies
// below it is read, link by link. Empty when it does not resolve.
std::string ResolveBelow(std::string resolved, std::string below) {
  std::vector<std::string> rest;  // components still to walk, the next one last
  auto push = [&rest](const std::string& text) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= text.size()) {
      size_t end = text.find('/', at);
      if (end == std::string::npos) end = text.size();
      if (end > at) parts.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
  };
  push(below);
  bool unverified = false;  // the last component is not known to be a directory
  int links = 0;
  char buffer[PATH_MAX];
  while (!rest.empty()) {
    const std::string part = std::move(rest.back());
    rest.pop_back();
    if (part == "." || part == "..") {
      if (unverified && !IsDirectory(resolved)) return {};
      unverified = false;
      if (part == ".") continue;
      const size_t slash = resolved.rfind('/');
      resolved.erase(slash == std::string::npos ? 0 : slash);
      continue;
    }
    std::string candidate = resolved + "/" + part;
    const ssize_t n = readlink(candidate.c_str(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno != EINVAL) return {};
      resolved = std::move(candidate);
      unverified = true;
      continue;
    }
    if (++links > 40 || static_cast<size_t>(n) >= sizeof buffer) return {};
    const std::string target(buffer, static_cast<size_t>(n));
    unverified = false;
    if (target.front() == '/') resolved.clear();
    push(target);
  }
  return resolved.empty() ? "/" : resolved;
}

}  // namespace

std::string ResolveSysLink(const std::string& hostPath) {
  const std::string& root = CanonicalRoot();
  if (root.empty() || hostPath.empty() || hostPath.front() != '/') {
    std::error_code ec;
    const fs::path real = fs::canonical(SysPath(hostPath), ec);
    if (ec) return {};
    return ToHostPath(real.string());
  }
  const std::string real = ResolveBelow(root, hostPath);
  return real.empty() ? std::string() : ToHostPath(real);
}

std::string FindSysDevice(const std::string& className, const std::string& name) {
  std::error_code ec;
  fs::recursive_directory_iterator it(SysPath("/sys/devices"),
                                      fs::directory_options::skip_permission_denied, ec);
  if (ec) return {};
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return {};
    const fs::path& p = it->path();
    if (p.filename() == name && p.parent_path().filename() == className) {
      const std::string root = SysRoot();
      const std::string text = p.string();
      return root.empty() ? text : text.substr(root.size());
    }
  }
  return {};
}

bool ListSysDirectory(const std::string& hostPath, std::vector<std::string>& names) {
  names.clear();
  std::error_code ec;
  fs::directory_iterator it(SysPath(hostPath), ec);
  if (ec) return false;
  for (const auto& entry : it) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace qvu
