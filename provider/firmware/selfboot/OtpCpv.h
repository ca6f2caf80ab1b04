#pragma once
// The code patch version (minor revision) of a Wenrow block: in a descriptor's version nibble or
// in the RIRS word, the last word of the patch area when no descriptor takes it.
#include <cstdint>

#include "provider/firmware/selfboot/OtpLayout.h"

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

// Oxbrel and Zarnik: the minor revision into the version slots of base words 0 and 1 (slots 1-8
// in Ver_II, 9-14 in Ver_I); 1 when no slot can take it.
int oxb_otp_store_minorRev(uint32_t* base, unsigned minor);
int zar_otp_store_minorRev(uint32_t* base, unsigned minor);

// The minor revision of the selected NIC's block (a Wenrow one is kept in the NIC record); 0, or
// 109 when the block cannot be read.
int util_get_minor_rev_from_OTP();
