#pragma once
// What the iSCSI and FCoE boot commands share.
#include <string>

namespace qvucli {

// Boot settings are changed only on a port in single-function mode; otherwise the reason
// (0x5713 multi-function, 0x5714 unknown) is shown and false answered.
bool SingleFunctionMode(const std::string& portId);

}  // namespace qvucli
