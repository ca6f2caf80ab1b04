// The NIC's own MAC address carried into a self-boot image before it is written, and the device
// check of self-boot files.
#include <cstring>
#include <memory>

#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/selfboot/OtpSynthesis.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "provider/firmware/kv1/images/SelfBootWriters.h"

using namespace kv1;

namespace {

// Puts the NIC's own MAC address into a self-boot image held in memory; nothing is written to
// NVRAM here. util_RestoreMacAddr picks the layout by `kind` and takes the address from `source`
// or, for kinds 1 and 2 without one, from NVRAM; kind 4 reads the programmed slot and ignores
// `source`. In each layout one word gives its low half and the next word all 32 bits, and the rest
// of both words stays the image's. Kind 1 leaves the header parity stale, so the caller sets it
// afterwards.
uint32_t Word(const unsigned char* p, unsigned index) {
    uint32_t w;
    std::memcpy(&w, p + 4 * index, 4);
    return w;
}
void SetWord(unsigned char* p, unsigned index, uint32_t w) { std::memcpy(p + 4 * index, &w, 4); }

// MAC words of a software self-boot image: port 0, and on the four-port revision ports 1-3.
void CopySwMac(unsigned char* image, const unsigned char* from) {
    SetWord(image, 0, (Word(image, 0) & 0xFFFF0000u) | (Word(from, 0) & 0xFFFF));
    SetWord(image, 1, Word(from, 1));
    // Both sides must have the four-port layout, or words that mean something else would be
    // copied. Port 1 uses the upper half of word 8 and all of word 14, port 3 words 10 and 16.
    if (sb_revision(Word(image, 0)) != 6 || sb_revision(Word(from, 0)) != 6) return;
    for (unsigned port = 1; port < 4; ++port) {
        SetWord(image, 7 + port, (Word(image, 7 + port) & 0xFFFF) | (Word(from, 7 + port) & 0xFFFF0000u));
        SetWord(image, 13 + port, Word(from, 13 + port));
    }
}

}  // namespace

int util_RestoreMacAddr(unsigned char* image, unsigned kind, unsigned char* source) {
    if (kind == 1) {
        uint32_t nv[kHwSbHeaderWords];
        const uint32_t* from = reinterpret_cast<const uint32_t*>(source);
        if (!from) {
            if (const int rc = hw_sb_loadNvram(nv, kHwSbHeaderWords)) return rc;
            // Parity is recomputed on a copy; a header that comes out unchanged was consistent.
            uint32_t check[kHwSbHeaderWords];
            std::memcpy(check, nv, sizeof check);
            hw_sb_setParity(check);
            if (std::memcmp(check, nv, sizeof check) != 0) return kOk;  // unsound header: keep the file's
            Out(kOutPlain, "Restoring original MAC address %04X%08X\n", nv[4] & 0xFFFF, nv[5]);
            from = nv;
        }
        uint32_t* h = reinterpret_cast<uint32_t*>(image);
        h[4] = (h[4] & 0xFFFF0000u) | (from[4] & 0xFFFF);
        h[5] = from[5];
        return kOk;
    }
    if (kind == 2) {
        if (source) {
            CopySwMac(image, source);
            return kOk;
        }
        auto nvram = std::make_unique<selfboot_r6_t>();
        if (const int rc = sb_loadImage(nvram.get(), 1)) return rc;
        const auto* nv = reinterpret_cast<const unsigned char*>(nvram->word);
        Out(kOutPlain, "Restoring original MAC address %04X%08X\n", Word(nv, 0) & 0xFFFF, Word(nv, 1));
        CopySwMac(image, nv);
        return kOk;
    }
    if (kind == 4) {
        OtpMac mac{};
        if (!sb2_programmedMac(&mac)) return kOk;  // no slot programmed: the file's address stays
        Out(kOutPlain, "Restoring original MAC address %04X%08X\n", mac.high, mac.low);
        // The high part is merged unmasked, so it must fit in 16 bits.
        PutLe32(image, (Le32(image) & 0xFFFF0000u) | mac.high);
        PutLe32(image + 4, mac.low);
        return kOk;
    }
    return kFeatureNotSupported;
}
