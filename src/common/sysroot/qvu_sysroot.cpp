#include "qvu_sysroot.h"

#include <cstdlib>

namespace qvu {

std::string SysRoot() {
  const char* env = std::getenv("QVU_SYSROOT");
  std::string root = env ? env : "";
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

std::string SysPath(std::string_view absPath) {
  if (absPath.empty() || absPath.front() != '/') return std::string(absPath);
  return SysRoot() + std::string(absPath);
}

}  // namespace qvu
