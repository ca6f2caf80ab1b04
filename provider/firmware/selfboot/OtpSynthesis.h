#pragma once
// Synthesis of the block an upgrade programs, and the image writers that program it.
#include <cstdint>

#include "provider/firmware/selfboot/OtpLayout.h"

// 0, 1 (no room for a patch that must be appended), or the configuration merge's or the minor
// revision store's result. `length`: the new chain's bytes; `state`: the minor revision's place.
int sb_otp_SynthesizeImage(selfboot_otp_t* programmed, selfboot_otp_t* file, uint32_t* length, uint16_t* state,
                           int patchesOnly);
int oxb_otp_SynthesizeImage(int verbose, selfboot_oxb_otp_t* programmed, selfboot_oxb_otp_t* file, uint32_t* length);
int zar_otp_SynthesizeImage(int verbose, selfboot_zar_otp_t* programmed, selfboot_zar_otp_t* file, uint32_t* length);

int sb_otp_saveImage(selfboot_otp_t* programmed, selfboot_otp_t* file, uint32_t* written, int keep);
int oxb_otp_saveImage(int verbose, selfboot_oxb_otp_t* programmed, selfboot_oxb_otp_t* file, uint32_t* written, int keep);
int zar_otp_saveImage(int verbose, selfboot_zar_otp_t* programmed, selfboot_zar_otp_t* file, uint32_t* written, int keep);
int oxb_otp_updateSig_Ver(uint32_t* base);
int zar_otp_updateSig_Ver(uint32_t* base);
int oxb_otp_writePatch(uint32_t* words, unsigned count);
int zar_otp_writePatch(uint32_t* words, unsigned count);

// The MAC address of the chip's last programmed slot; false when none is (or OTP is unreadable).
bool sb2_programmedMac(OtpMac* mac);
