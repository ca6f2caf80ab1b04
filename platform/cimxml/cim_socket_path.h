#pragma once
// Where cimserver listens and its clients connect: QVU_CIM_SOCKET when set, otherwise the
// installed location, so that a real installation needs no setting.
#include <cstdlib>
#include <string>

#include "src/common/sysroot/qvu_sysroot.h"

namespace cimxml {

inline std::string CimSocketPath() {
  const char* env = std::getenv("QVU_CIM_SOCKET");
  return env && *env ? std::string(env) : qvu::SysPath("/run/qvu/cimserver.socket");
}

}  // namespace cimxml
