#include "sysfs_paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "qvu_sysroot.h"

namespace fs = std::filesystem;

namespace qvu {
namespace {

// The root prefix in canonical form, so resolved paths can be mapped back to host paths.
std::string CanonicalRoot() {
  const std::string root = SysRoot();
  if (root.empty()) return {};
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(root, ec);
  return ec ? root : canonical.string();
}

std::string ToHostPath(const fs::path& real) {
  const std::string root = CanonicalRoot();
  const std::string text = real.string();
  if (root.empty()) return text;
  if (text.size() > root.size() && text.compare(0, root.size(), root) == 0 && text[root.size()] == '/')
    return text.substr(root.size());
  return {};  // outside the simulated root
}

}  // namespace

std::string ResolveSysLink(const std::string& hostPath) {
  std::error_code ec;
  const fs::path real = fs::canonical(SysPath(hostPath), ec);
  if (ec) return {};
  return ToHostPath(real);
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
