#pragma once
// Code patch descriptors of the OTP self-boot II images: the SEC-DED(512,502) code that guards
// each descriptor and its patch words, activation, the chain walks of each family and the
// extraction of the active patches in patch-number order.
#include <cstdint>
#include <cstring>

// Descriptor fields.
inline unsigned cpd_number(uint32_t cpd) { return cpd >> 3 & 0x1F; }
inline unsigned cpd_length(uint32_t cpd) { return cpd >> 8 & 0xF; }
inline unsigned cpd_ecc(uint32_t cpd) { return cpd >> 22 & 0x3FF; }
inline unsigned cpd_activation(uint32_t cpd) { return cpd >> 16 & 0x3F; }
constexpr unsigned kCpdRetired = 31;

// A word of an image in host order, wherever it lies.
inline uint32_t WordAt(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// A descriptor's words copied out of a patch area of `areaBytes`, starting at byte `at`: never
// more than the area still holds.
struct CpdWords {
    uint32_t w[16] = {};
    unsigned avail = 0;
    CpdWords(const uint8_t* area, unsigned at, unsigned areaBytes) {
        avail = (areaBytes - at) / 4 < 16 ? (areaBytes - at) / 4 : 16;
        std::memcpy(w, area + at, avail * 4);
    }
};

// The column of data bit k (0-501) of the code.
uint16_t ecc_column(unsigned k);

// The codec: data and out_data are 16 words; see the check and correction rules in OtpEcc.cpp.
int ECC(int generate, int keepCheck, const uint32_t* data, uint32_t* outData, uint16_t stored, uint16_t* outCheck,
        uint8_t* single, uint8_t* dbl);

// `cpd` points at a descriptor; `avail` words (descriptor included) may be read from there: patch
// words a descriptor announces beyond them count as 0.
uint16_t sb_otp_genECC(const uint32_t* cpd, unsigned avail = 16);
int sb_otp_checkECC(uint32_t* cpd, uint8_t* single, uint8_t* dbl, bool correct, unsigned avail = 16);
int sb_otp_checkECC_Ex(uint32_t* cpd, unsigned avail = 16);
int sb_otp_checkCPD(uint32_t* cpd, unsigned avail = 16);
int sb_otp_1_bit_correct(uint32_t* cpd, unsigned avail = 16);
int sb2_patch_ECC_check_result(uint32_t* cpd, char* text, uint8_t* code, unsigned avail = 16);
int sb_otp_isPatchActive(uint32_t* cpd, unsigned avail = 16);
int sb2_get_patch_TOA(uint32_t cpd, uint8_t* toa);
int sb_otp_patchEqual(uint32_t a, uint32_t b);
unsigned oxb_otp_patchLen(uint32_t cpd);

// Chain walks over an in-memory image (Wenrow: the 13-word base structure; Oxbrel, Zarnik: the
// block as it lies in OTP).
int sb_otp_patchSize(uint8_t* image, uint16_t* size, uint16_t* count);
int oxb_otp_patchSize(const uint8_t* image, uint16_t* size, uint16_t* count);
int zar_otp_patchSize(const uint8_t* image, uint16_t* size, uint16_t* count);
unsigned sb_otp_size(uint8_t* image);
// Active descriptors with their words in ascending patch-number order, in a new buffer of the
// family's largest patch area (the caller frees it with delete[]); null for another chip.
uint8_t* sb2_sort_patch(uint8_t* image, uint32_t* sortedSize);
