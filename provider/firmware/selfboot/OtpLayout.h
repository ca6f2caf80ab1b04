#pragma once
// OTP self-boot II blocks of the three chip families: placement, the one-time and mode fields of
// their base areas and the identity slots (the last programmed slot counts).
#include <cstdint>

// Where the selected chip's block lies (byte addresses of OTP, sizes in bytes).
struct OtpBlockLayout {
    unsigned start;        // first byte of the block
    unsigned readBytes;    // bytes a block load reads
    unsigned baseBytes;    // base (header) area
    unsigned patchBytes;   // code patch area behind the base
    unsigned windowEnd;    // block writes start below this address
};
enum class OtpKind { None, Wenrow, Oxbrel, Zarnik };
OtpKind sb2_kind();
// Null on a chip without a self-boot II block.
const OtpBlockLayout* sb2_layout();
int sb_otp_isSelfbootIICapable();

// In-memory Wenrow image: 13 base words, then the patch area.
struct selfboot_otp_t {
    uint32_t base[13];
    uint32_t patch[38];
};
static_assert(sizeof(selfboot_otp_t) == 204, "selfboot_otp_t layout");
struct selfboot_oxb_otp_t {
    uint8_t bytes[224];
};
struct selfboot_zar_otp_t {
    uint8_t bytes[240];
};

// ---- field primitives ----
uint8_t first_1_at(uint16_t value, unsigned w);
uint8_t field_1count(uint16_t value, unsigned w);
int field_active(uint16_t value, unsigned w, unsigned sense);
void field_set1(uint16_t* field, unsigned n);
int sb_otp_setBit(unsigned short bit);
// The one-time field rule: 0 with the field changed as needed (in memory), 1 when no bit is left
// for the wanted state (with the refusal text).
int otp_field_change(uint16_t* field, unsigned w, unsigned sense, int wantActive, const char* name);

// ---- mode fields ----
unsigned sb_otp_getConfig(uint32_t value, uint16_t* out, unsigned w, unsigned n);
uint16_t oxb_otp_get_mode(uint32_t value, uint16_t* out, unsigned w, unsigned n, uint16_t* obsolete);
uint16_t zar_otp_get_mode(uint32_t value, uint16_t* out, unsigned w, unsigned n, uint16_t* obsolete);

// ---- identity slots of the Oxbrel and Zarnik layouts (base: the block's words) ----
constexpr uint16_t kNicMakerVendorId = 0xF1A5;  // HX_PCI_VENDOR_NIC_MAKER
struct OtpMac {
    uint16_t high;  // first two address bytes, first in bits 8-15
    uint32_t low;   // last four bytes, third in bits 24-31
};
unsigned oxb_otp_get_MacAddress(const uint32_t* base, OtpMac* mac);
unsigned zar_otp_get_MacAddress(const uint32_t* base, OtpMac* mac);
unsigned oxb_otp_get_svid(const uint32_t* base, uint16_t* out);
unsigned zar_otp_get_svid(const uint32_t* base, uint16_t* out);
int oxb_otp_get_ssidn(const uint32_t* base, uint16_t* out, uint32_t* used, unsigned f);
int zar_otp_get_ssidn(const uint32_t* base, uint16_t* out, uint32_t* used, unsigned f);
int zar_otp_get_didn(uint16_t* out, unsigned f);
void oxb_otp_get_minorRev(const uint32_t* base, uint16_t* value, uint16_t* position, uint16_t* obsolete);
void zar_otp_get_minorRev(const uint32_t* base, uint16_t* value, uint16_t* position, uint16_t* obsolete);
int sb_otp_getRNWay(const selfboot_otp_t* image, uint32_t* out);

// ---- revisions and texts ----
unsigned sb2_get_major_revision();
unsigned oxb_otp_get_majorRev();
unsigned zar_otp_get_majorRev();
const char* sb_otp_LEDMode(unsigned code);
const char* oxb_otp_LEDMode(unsigned code);
const char* oxb_SD_LED_Output(unsigned code);
const char* oxb_Override_mode(unsigned code);
const char* sb_otp_RNWayMode(unsigned flag);
