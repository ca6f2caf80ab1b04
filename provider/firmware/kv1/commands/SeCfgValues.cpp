/*
 * Turns board settings into display text and gates two options of the configuration editor. The
 * notices go through the table's disp_wait callback, whose answer is passed back to the caller;
 * without the callback they are skipped and the result is kOk. The Wake-on-LAN rule instead asks
 * its question through YesNo.
 */
#include "provider/firmware/kv1/commands/SeCfgValues.h"

#include <cctype>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/Kv1Interface.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"

using namespace kv1;

int show_Range(unsigned flags, unsigned maximum) {
    if (!gpNvm || !gpNvm->disp_wait) return kOk;
    return gpNvm->disp_wait(flags, "Range is 0..%d", maximum);
}

const char* enableStr(unsigned value) { return value ? "Enabled" : "Disabled"; }
const char* yesStr(unsigned value) { return value ? "Yes" : "No"; }

int IsDualPort(int* dual) {
    *dual = util_isDualPorts() ? 1 : 0;
    // The notice is for single-port NICs only.
    if (*dual) return kOk;
    if (!gpNvm || !gpNvm->disp_wait) return kOk;
    return gpNvm->disp_wait(0x10100, "%s", "This option is for Q213, Q386, Q316 and Q642 only");
}

int illegalWoLSetting(int* refuse, const uint32_t words[2]) {
    *refuse = 0;
    if (!util_isQ213()) return kOk;
    // WoL on (bit 0), a NIC design (bit 22 clear) and no 10 Mb/s limit (bit 25 clear) on both.
    for (unsigned i = 0; i < 2; ++i)
        if ((words[i] & 1) == 0 || (words[i] >> 22 & 1) || (words[i] >> 25 & 1)) return kOk;
    // Nobody can answer in this mode, so the setting is accepted with *refuse still 0.
    if (Flags() & kFlagNonInteractive) return kOk;
    char answer = 0;
    // Only 'y' or 'Y' accepts, and any other answer sets *refuse. If the prompt itself returns
    // nonzero, that code goes back with *refuse at 0, so callers must look at the result first.
    if (const int rc = YesNo(&answer, 0x10700, "Both WoL speed should not be 100mps in NIC, use it anyway?(y/n)"))
        return rc;
    *refuse = std::toupper(static_cast<unsigned char>(answer)) != 'Y';
    return kOk;
}
