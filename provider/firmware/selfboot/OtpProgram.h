#pragma once
// Programming the identities and configuration words of a self-boot II image into OTP; a failed
// identity write moves on to the next slot.
#include <cstdint>

#include "provider/firmware/selfboot/OtpConfig.h"

int sb2_updateMAC(const OtpMac* mac, uint16_t slot);
int sb2_updateDeviceID(uint16_t id, uint16_t slot);
int sb2_updateSubDeviceID(uint16_t id, uint16_t slot);
int sb2_updateSubVendorID(uint16_t id, uint16_t slot);
int oxb_updateMAC(uint16_t high, uint32_t low, uint16_t slot);
int zar_updateMAC(uint16_t high, uint32_t low, uint16_t slot);
int oxb_updateSSIDn(uint16_t id, int slot, int function);
int zar_updateSSIDn(uint16_t id, int slot, int function);
int oxb_updateSVID(uint16_t id, int slot);
int zar_updateSVID(uint16_t id, int slot);
int sb_otp_updateCfg(const selfboot_otp_t* image);
int oxb_updateCfg(const uint32_t* base);
int zar_updateCfg(const uint32_t* base);
int sb_otp_writeCfg(const selfboot_otp_t* image);
int oxb_otp_writeCfg(const uint32_t* base);
int zar_otp_writeCfg(const uint32_t* base);
