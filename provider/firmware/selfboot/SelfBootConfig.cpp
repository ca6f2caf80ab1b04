// Configuration edits of a self-boot NVRAM in place: MAC address, Wake on LAN and (one hardware
// model) ASPM, with the protection of what changed recomputed before the words go back.
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/SelfBoot.h"

using namespace kv1;

namespace {

int NotSupportedFor(const char* text) {
    Out(kOutError, "%s", text);
    return kFeatureNotSupported;
}

// A failed write-back: the NIC keeps whatever part of the words landed, the caller learns it.
int WriteFailed(int* changed) {
    *changed = 0;
    UtilUpdateFWFail();
    return kUpdateFailed;
}

uint32_t MacHigh(const uint8_t* mac) { return uint32_t{mac[0]} << 8 | mac[1]; }
uint32_t MacLow(const uint8_t* mac) {
    return uint32_t{mac[2]} << 24 | uint32_t{mac[3]} << 16 | uint32_t{mac[4]} << 8 | mac[5];
}

unsigned SwPort() {
    return util_isFendrak() || util_isLumbrek() || util_isGorrim() ? Nic().qarn_info.port_id & 3 : 0;
}

// The edit of a software self-boot configuration block: the value goes to its place for the
// revision and port, the checksum byte keeps the block and format word summing to 0.
template <class Edit>
int SwEdit(Edit edit, int* changed) {
    uint32_t w[21] = {};
    if (const int rc = sb_loadNvram(w, 5, nullptr)) return rc == kNotSupported ? rc : kNvramReadFailed;
    unsigned rev = sb_revision(w[0]);
    if (!sb_configBytes(rev)) rev = 0;
    const unsigned config = sb_configBytes(rev), count = config / 4 + 2;
    if (const int rc = sb_loadNvram(w, count, nullptr)) return rc == kNotSupported ? rc : kNvramReadFailed;
    edit(w, rev == 6 ? SwPort() : 0);
    if (sb_isFormat1(w[0])) {
        unsigned sum = sb_chksum(w, config + 4);
        if (rev == 2 && util_isAx() && util_isTS_C2_23_Only()) sum -= sb_chksum(&w[4], 4);
        w[config / 4] = sb_lowerChecksumByte(w[config / 4], sum);
    }
    unsigned at = 0;
    if (sb_save(&at, w, count) != kOk) return WriteFailed(changed);
    *changed = 1;
    return kOk;
}

}  // namespace

int hw_sb_nvmcfg(const SbCfgRequest& rq, int* changed) {
    *changed = 0;
    const uint32_t option = rq.option & 0xFFFF;
    if (option == kOptAspm && !util_isQ527M()) return NotSupportedFor("Feature not supported for the device.\n");
    if (option != kOptMac && option != kOptWol && option != kOptAspm && option != kOptShow)
        return NotSupportedFor("Feature not supported.\n");
    uint32_t h[kHwSbHeaderWords];
    if (const int rc = hw_sb_loadNvram(h, kHwSbHeaderWords)) return rc;
    if (option == kOptShow) {
        Out(kOutReport, "xrb/pxe: not supported for the device.\n");
        Out(kOutReport, "asf/rzp: not supported for the device.\n");
        if (util_isQ527M()) Out(kOutReport, "aspm: %d\n", static_cast<int>(h[1] >> 12 & 1));
        else Out(kOutReport, "aspm: not supported for the device.\n");
        Out(kOutReport, "wol: %d", static_cast<int>(h[1] & 1));
        return kOk;
    }
    if (option == kOptMac) {
        h[4] = (h[4] & 0xFFFF0000u) | MacHigh(rq.mac);
        h[5] = MacLow(rq.mac);
        hw_sb_setParity(h);
    } else {
        // Word 1 lies in group 0 alone: the other groups keep what they hold, so a header that
        // was already damaged elsewhere is not made to look sound by this edit.
        const uint32_t bit = option == kOptWol ? 0x1 : 0x1000;
        h[1] = (rq.value & 1) ? h[1] | bit : h[1] & ~bit;
        hw_sb_setParityGroup(h, 0);
    }
    unsigned at = 0;
    if (hw_sb_save(&at, h, 6) != kOk) return WriteFailed(changed);
    *changed = 1;
    return kOk;
}

int hw_sb_setWol(unsigned value) {
    int changed = 0;
    return hw_sb_nvmcfg(SbCfgRequest{kOptWol, value, {}}, &changed);
}

int sb_setWol(unsigned value) {
    int changed = 0;
    return SwEdit(
        [value](uint32_t* w, unsigned port) {
            uint32_t& word = w[port ? 7 + port : 3];
            word = (value & 1) ? word | 1 : word & ~1u;
        },
        &changed);
}

int sb_nvmcfg(const SbCfgRequest& rq, int* changed) {
    *changed = 0;
    switch (rq.option & 0xFFFF) {
    case kOptWol: {
        if (const int rc = sb_setWol(rq.value)) return rc;
        *changed = 1;
        return kOk;
    }
    case kOptShow: {
        uint32_t w[21];
        if (const int rc = sb_loadNvram(w, 21, nullptr)) return rc;
        const unsigned port = SwPort();
        Out(kOutReport, "xrb/pxe: not supported for the device.\n");
        Out(kOutReport, "asf/rzp: not supported for the device.\n");
        Out(kOutReport, "aspm: not supported for the device.\n");
        Out(kOutReport, "wol: %d\r\n", static_cast<int>(w[port ? 7 + port : 3] & 1));
        return kOk;
    }
    case kOptMac:
        return SwEdit(
            [&rq](uint32_t* w, unsigned port) {
                if (port) {
                    w[7 + port] = (w[7 + port] & 0xFFFF) | MacHigh(rq.mac) << 16;
                    w[13 + port] = MacLow(rq.mac);
                } else {
                    w[0] = (w[0] & 0xFFFF0000u) | MacHigh(rq.mac);
                    w[1] = MacLow(rq.mac);
                }
            },
            changed);
    default:
        return NotSupportedFor("Feature not supported.\n");
    }
}
