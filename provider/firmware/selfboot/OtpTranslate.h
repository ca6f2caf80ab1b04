#pragma once
// Between software self-boot images and self-boot II blocks: a parsed format-1 image becomes a
// fresh block of the chip's family, a programmed block becomes a self-boot file again, and the
// block is checked against, or dumped to, such a file.
#include <cstdint>

#include "provider/firmware/selfboot/OtpLayout.h"
#include "provider/firmware/selfboot/SelfBoot.h"

// Self-boot image to block: 0, 17 (a patch does not fit, or lies past its block's data) or 18
// (wrong format or revision; the configuration words are already written).
bool sb_otp_Xray_pass(uint16_t header, uint8_t filter);
int sb_otp_translateImage(const selfboot_r6_t* source, selfboot_otp_t* out, uint32_t* count, uint8_t filter);
int oxb_otp_translateImage(uint8_t verbose, const selfboot_r6_t* source, selfboot_oxb_otp_t* out, uint32_t* count);
int zar_otp_translateImage(uint8_t verbose, const selfboot_r6_t* source, selfboot_zar_otp_t* out, uint32_t* count);

// Block to self-boot image (revision 3, 5 or 7) in words; `bytes` gets its length. Active
// descriptors are corrected in place.
struct SbBuilt {
    uint32_t word[128];
};
int sb2_tosbr3(selfboot_otp_t* image, SbBuilt* out, uint32_t* bytes, uint16_t minor);
int sb2_tosbr5(selfboot_oxb_otp_t* image, SbBuilt* out, uint32_t* bytes, uint16_t minor);
int sb2_tosbr7(selfboot_zar_otp_t* image, SbBuilt* out, uint32_t* bytes, uint16_t minor);

// The chip model's own device ID and function-0 subsystem device ID, for identities never set.
void sb2_identity_defaults(uint16_t* did, uint16_t* ssid0);

// The sorted chain back into the patch area (the rest of the area cleared).
void sb2_copy_patch_to_otp(uint8_t* area, unsigned areaBytes, const uint8_t* sorted, unsigned words);

// The selected chip's block as a self-boot file: 0 written; nonzero after its message.
int sb2_otpdump(const char* path);

int sb2_otp_selfboot_buffer_compare(uint8_t, uint32_t* built, uint32_t* file, unsigned words, uint8_t keepMac,
                                    uint8_t keepCfg, uint8_t* result);
int sb2_patch_compare_to_file(int verbose, const char* path, uint8_t* image, uint8_t keepMac, uint8_t keepCfg);

// The selected Wenrow record's cached OTP copy refreshed from the chip, then verified; 0, or the
// read's failure or 109 for a block that does not verify.
int util_update_gOTP(unsigned char level, unsigned char unused);
