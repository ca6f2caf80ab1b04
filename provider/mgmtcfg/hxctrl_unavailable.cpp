// Until the management-firmware records are built no NIC qualifies as the management
// controller's, so the host finds none.
#include "hxctrl.h"

namespace {
constexpr unsigned int kInvalidParameter = 5;
constexpr unsigned int kNoManagementNic = 51;
}  // namespace

extern "C" unsigned int hxctrlGetAdapterHandle(unsigned int* handle, HX_ADAPTER_INFO_EX*, int, int) {
    if (!handle) return kInvalidParameter;
    *handle = 0;
    return kNoManagementNic;
}
