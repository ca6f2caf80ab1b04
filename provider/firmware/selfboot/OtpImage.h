#pragma once
// Moving self-boot II blocks between OTP and memory, and judging them.
#include <cstdint>

#include "provider/firmware/selfboot/OtpLayout.h"

// Verifier results.
enum : uint8_t { kOtpGood = 0, kOtpFull = 2, kOtpEmpty = 3, kOtpBadMagic = 4, kOtpBadCpd = 5, kOtpPastArea = 17 };

int sb_otp_isSelfbootIIImage(const uint32_t* base);
int oxb_otp_isSelfbootIIImage(const uint32_t* base);
int zar_otp_isSelfbootIIImage(const uint32_t* base);
int sb2_otpIsSelfbootII();
int sb2_otpIsSelfbootIIEmpty();
int sb_otp_isNVRAM();

int sb_otp_load32(unsigned* address, uint32_t* value);
int sb_otp_readBlock1(unsigned address, uint32_t* words, int count);
// 0, or 110: a device failure, or a start address outside the family's write window (nothing
// is written then).
int sb_otp_writeBlock1(unsigned address, const uint32_t* words, int count);
int oxb_otp_writeBlock(unsigned address, const uint32_t* words, int count);
int zar_otp_writeBlock(unsigned address, const uint32_t* words, int count);
// The family's block writer for the selected chip.
int sb2_writeBlock(unsigned address, const uint32_t* words, int count);

// The whole block of the selected chip (the layout's readBytes) in a new buffer (delete[]); null
// on another chip or a failed read.
uint8_t* sb_otp_loadImage();
int sb_otp_loadimage2structure(const uint8_t* bytes, selfboot_otp_t* image, unsigned length);
int oxb_otp_loadimage2structure(const uint8_t* bytes, selfboot_oxb_otp_t* image, unsigned length);
int zar_otp_loadimage2structure(const uint8_t* bytes, selfboot_zar_otp_t* image, unsigned length);
// A new 172-byte buffer (delete[]): base words, then the patch area behind the chip's base.
uint8_t* sb_otp_loadstructure2image(const selfboot_otp_t* image);

uint8_t sb_otp_VerifyContent(const selfboot_otp_t* image, uint32_t* size, int fromFile);
uint8_t oxb_otp_VerifyContent(const uint8_t* image, uint32_t* size, int show, int fromFile);
uint8_t zar_otp_VerifyContent(const uint8_t* image, uint32_t* size, int show, int fromFile);
// The selected family's verifier over its block bytes as they lie in OTP.
uint8_t sb2_verifyBlock(const uint8_t* block, uint32_t* size, int show, int fromFile);
