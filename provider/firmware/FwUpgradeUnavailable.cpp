// Until the second-generation engine is built its upgrades are refused as an adapter that cannot
// be upgraded (engine code 16), and no Tcl interpreter is ever set up.
#include "FwUpgrade.h"

bool g_TclInitialized = false;

namespace {
constexpr unsigned kDeviceNotSupported = 16;
}

int FwUpgKv2(bool, bool, const char*, const char*, const char*, unsigned int& code) {
    code = kDeviceNotSupported;
    return 1;
}
