// Until the upgrade engines are built every upgrade is refused as an adapter that cannot be
// upgraded (engine code 16), and no Tcl interpreter is ever set up.
#include "FwUpgrade.h"

bool g_TclInitialized = false;

namespace {
constexpr unsigned kDeviceNotSupported = 16;
}

int FwUpgKv1(bool, bool, const char*, const char*, const char*, unsigned int& code) {
    code = kDeviceNotSupported;
    return 1;
}

int FwUpgKv2(bool, bool, const char*, const char*, const char*, unsigned int& code) {
    code = kDeviceNotSupported;
    return 1;
}
