#pragma once
// The code patch version (minor revision) of a Wenrow block: in a descriptor's version nibble or
// in the RIRS word, the last word of the patch area when no descriptor takes it.
#include <cstdint>

#include "OtpLayout.h"

// Lookup states.
enum : uint16_t { kCpvAtCpd = 0, kCpvRirsConflict = 1, kCpvRirsFreeCpd = 2, kCpvRirsRetired = 3 };

// The descriptor (or RIRS word) where the current version was found; null when there is none or
// a descriptor and the RIRS word disagree.
uint32_t* sb_otp_findCPV(selfboot_otp_t* image, uint16_t* minor, uint16_t* state);
int sb_otp_insertCPV(selfboot_otp_t* image, unsigned newCpv, unsigned chainSize, uint16_t* state);
// `areaEnd`: one past the patch area, so that the next descriptor is never looked for beyond it.
int sb2_insertCPV_at_CPD(uint32_t* cpd, unsigned newCpv, unsigned oldCpv, const uint32_t* areaEnd);
int sb2_insertCPV_at_RIRS(selfboot_otp_t* image, unsigned newCpv);
int sb2_deactivateCPV_at_RIRS(selfboot_otp_t* image);
