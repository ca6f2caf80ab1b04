#pragma once
// Configuration records of the self-boot II base areas: the decoded one-time and mode fields and
// the identities with the slot each came from; readers fill a record from an in-memory image and
// writers apply a record back to the image (programming comes later).
#include <cstdint>

#include "provider/firmware/selfboot/OtpLayout.h"

struct sb2_config {
    uint16_t flags;
    uint8_t CABLE_SENSE_cnt, POWER_SAVING_cnt, REVERSE_NWAY_cnt, LED_MODE_idx, PHY_AUTO_POWER_DOWN_cnt,
        LOM_DESIGN_cnt, WOL_LIMIT_10_cnt, WOL_Enable_cnt;
    uint16_t device_id;
    uint8_t device_id_idx;
    uint16_t sub_device_id;
    uint8_t sub_device_id_idx;
    uint16_t sub_vendor_id;
    uint8_t sub_vendor_id_idx;
    uint16_t MAC_address_H;
    uint32_t MAC_address_L;
    uint8_t MAC_address_idx;
};
// Flag bits of sb2_config::flags.
constexpr uint16_t kSb2CableSense = 1 << 4, kSb2PowerSaving = 1 << 5, kSb2ReverseNway = 1 << 6,
                   kSb2PhyAutoPowerDown = 1 << 10, kSb2LomDesign = 1 << 11, kSb2WolLimit10 = 1 << 12,
                   kSb2WolEnable = 1 << 13;
inline unsigned sb2_ledMode(const sb2_config& c) { return c.flags >> 7 & 7; }
// The MAC address a blank part reports (no MAC programmed).
constexpr uint16_t kDefaultMacHigh = 0x02A7;
constexpr uint32_t kDefaultMacLow = 0xC3000000u;
// Answers of the OTP configuration savers and programmers: a code space of their own, not engine
// result codes, though a programming step hands one on unchanged. The Wenrow saver ORs the
// identity codes 8-11 together; a slot programmer answers its identity's code once every slot failed.
enum OtpConfigCode : int {
    kOtpMacNoSlot = 8, kOtpDeviceIdNoSlot = 9, kOtpSubDeviceIdNoSlot = 10, kOtpSubVendorIdNoSlot = 11,
    kOtpMacNotProgrammed = 12, kOtpDeviceIdNotProgrammed = 13, kOtpSubDeviceIdNotProgrammed = 14,
    kOtpSubVendorIdNotProgrammed = 15,
    kOtpConfigRefused = 16,  // a field without room for the change, or a configuration word not programmed
};
// A 16-bit half of a base word: identities sit in either half.
inline uint16_t Half(uint32_t w, bool high) { return static_cast<uint16_t>(high ? w >> 16 : w); }

// The configuration fields of the Oxbrel and Zarnik layouts, in the order each group applies them.
enum OtpField : unsigned {
    // group 1 (cfg)
    kLedMode, kMediaSense, kSd30En, kPhyAutoPowerDown, kLomDesign, kWolLimit10, kWolEnable,
    // group 2 (cfg2)
    kSdLedOutput, kSdBusPowOutputPolarity, kSdWriteProtectPolarity, kSdMmcCardDetectPolarity,
    kMemoryStickInsPolarity, kXdPictureCardDetectPolarity,
    // group 3 (cfg3)
    kOverrideMode4, kOverrideMode3, kOverrideMode2, kOverrideMode1, kGpio0SdBusPow, kSdBusPowLed,
    // group 4 (Zarnik word 23)
    kCfg4Mode, kPreventPcieResetTrigGphyReset, kRuntimeD3WakeByCardRemoval, kRuntimeD3WakeByCardInsertion,
    kRuntimeD3ClockAndPowerGate, kRuntimeD3ClockStop,
    kOtpFieldCount
};

// oxb_config and zar_config: one value per field (the flag of a one-time field, the value of a
// mode field) with its counter (set bits, or the mode's slot position), and the identities.
struct oxb_config {
    uint16_t value[kOtpFieldCount];
    uint8_t count[kOtpFieldCount];
    uint16_t device_fun0_id, device_fun1_id;
    uint16_t sub_device_id[5];
    uint8_t sub_device_id_idx[5];
    uint16_t sub_vendor_id;
    uint8_t sub_vendor_id_idx;
    uint16_t MAC_address_H;
    uint32_t MAC_address_L;
    uint8_t MAC_address_idx;
};
using zar_config = oxb_config;

uint8_t sb_otp_currStateEnabled(uint8_t count, uint8_t sense);
int sb_otp_update_field(uint8_t verbose, uint16_t* field, uint8_t sense, uint8_t wanted, uint8_t reserved,
                        uint8_t width, const char* name);

// Wenrow (the in-memory image's base words).
uint8_t sb_otp_getMacAddress(const selfboot_otp_t* image, OtpMac* mac);
uint8_t sb_otp_getDeviceID(const selfboot_otp_t* image, uint16_t* id);
uint8_t sb_otp_getSubDeviceID(const selfboot_otp_t* image, uint16_t* id);
uint8_t sb_otp_getSubVendorID(const selfboot_otp_t* image, uint16_t* id);
int sb2_getCfg(const selfboot_otp_t* image, sb2_config* record);
int sb2_saveCfg(selfboot_otp_t* image, const sb2_config* record);

// Oxbrel and Zarnik (the block's words).
int oxb_otp_get_didn(uint16_t* id, unsigned function);
int oxb_otp_get_confign(const uint32_t* base, oxb_config* record, int group);
int zar_otp_get_confign(const uint32_t* base, zar_config* record, int group);
int oxb_getCfg(const uint32_t* base, oxb_config* record);
int zar_getCfg(const uint32_t* base, zar_config* record);
int oxb_otp_save_confign(uint32_t* base, const oxb_config* record, int group);
int zar_otp_save_confign(uint32_t* base, const zar_config* record, int group);
int oxb_otp_save_MacAddress(uint32_t* base, uint16_t high, uint32_t low);
int zar_otp_save_MacAddress(uint32_t* base, uint16_t high, uint32_t low);
int oxb_otp_save_ssidn(uint32_t* base, uint16_t id, unsigned function);
int zar_otp_save_ssidn(uint32_t* base, uint16_t id, unsigned function);
int oxb_otp_save_svid(uint32_t* base, uint16_t id);
int zar_otp_save_svid(uint32_t* base, uint16_t id);
int oxb_saveCfg(uint32_t* base, const oxb_config* record);
int zar_saveCfg(uint32_t* base, const zar_config* record);
