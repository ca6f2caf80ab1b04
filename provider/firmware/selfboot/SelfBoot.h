#pragma once
// Self-boot images: the hardware self-boot header of Pelk chips (parity-protected words) and the
// software self-boot image (configuration block, format word, sections, patch blocks) with its
// parsed form, NVRAM access and configuration edits.
#include <cstddef>
#include <cstdint>

// ---- word byte order ------------------------------------------------------------------------
void swap_buffer(uint32_t* words, unsigned count);
void AllEndianSwapBuffer(uint32_t* words, unsigned count);
void BigEndianSwapBuffer(uint32_t* words, unsigned count);
void DoEndianSwap(uint32_t* words, unsigned count, int mode);

// NVRAM words from offset 0 as numbers: 0, or 4 after the read failure's texts.
int sb_readNvramWords(uint32_t* words, unsigned count);
// NVRAM word 0 as a number; false when it cannot be read.
bool sb_readNvramWord0(uint32_t* word);

// ---- hardware self-boot (header words in host order) -----------------------------------------
constexpr unsigned kHwSbHeaderWords = 8;
constexpr unsigned kHwSbVpdWords = 32;  // words 8-39

constexpr uint32_t kHwSbVpdPresent = 0x40;  // header word 1

uint16_t parity(uint32_t value, int n);
uint16_t hw_sb_parity(int group, const uint32_t* header);
// The value a parity group (0-2) holds in the header.
unsigned hw_sb_storedParity(int group, const uint32_t* header);
// The VPD section (words 8-39) parses and its checksum holds.
bool hw_sb_vpdHolds(const uint32_t* header);
// Stores one parity group (0-2), or all three, keeping the uncovered bits next to them.
void hw_sb_setParityGroup(uint32_t* header, int group);
void hw_sb_setParity(uint32_t* header);
int hw_sb_isSelfbootImage(const uint32_t* header);
int hw_sb_isSelfbootCapable();
int hw_sb_nvramIsSelfboot();
int hw_sb_loadNvram(uint32_t* words, unsigned count);
int hw_sb_save(unsigned* offset, uint32_t* words, unsigned count);
int hw_sb_verifyContent_buff(const uint32_t* image, int show, int fromFile);
int hw_sb_verifyEepromContent(int show);
int hw_sb_verifyContent_ChRev(const uint32_t* image, int show);

// ---- software self-boot ---------------------------------------------------------------------
constexpr unsigned kSbPatchArea = 8192;
constexpr unsigned kSbMaxNvramImage = 8704;

// The parsed image: configuration block at its own words, the format word at 19, the sections,
// then the patch blocks.
struct selfboot_r6_t {
    uint32_t word[121];
    uint8_t patch[kSbPatchArea];
};
static_assert(sizeof(selfboot_r6_t) == 121 * 4 + 8192, "selfboot_r6_t layout");
static_assert(offsetof(selfboot_r6_t, patch) == 484, "selfboot_r6_t layout");

// Index of the parsed image's format word and sections.
constexpr unsigned kSbFormatWord = 19;
constexpr unsigned kSbSection1 = 20, kSbSection16 = 21, kSbSection52 = 25, kSbSection76 = 38, kSbVariable = 57;
// Section flags of the format word (bits 16-23).
constexpr uint32_t kSbFlagWord = 0x010000, kSbFlag16 = 0x020000, kSbFlag52 = 0x040000, kSbFlag76 = 0x080000,
                   kSbFlagPatch1 = 0x100000, kSbFlagPatch2 = 0x200000, kSbFlagVariable = 0x800000;

// The optional sections of format 1 in file order: flag, bytes, first word in the parsed image.
struct SbSection {
    uint32_t flag;
    unsigned bytes, word;
};
constexpr SbSection kSbFixedSections[] = {
    {kSbFlagWord, 4, kSbSection1}, {kSbFlag16, 16, kSbSection16}, {kSbFlag52, 52, kSbSection52},
    {kSbFlag76, 76, kSbSection76}};

inline unsigned sb_revision(uint32_t word0) { return word0 >> 16 & 0x1F; }
inline bool sb_isFormat1(uint32_t word0) { return (word0 & 0x00E00000u) != 0; }
// Bytes of the configuration block of a revision; 0 for a revision that is not supported.
unsigned sb_configBytes(unsigned revision);
// A 16-bit patch header's bits 2-10: the byte length of its word-aligned body, read and written
// in place like the block header's data bytes below.
constexpr unsigned kPatchLengthMask = 0x7FC;
// Bytes of a patch block from its header word.
inline unsigned sb_patchBlockBytes(uint32_t h) { return 4 + 4 * ((((h >> 13) + 1) >> 1) & 0xF) + (h & 0x1FFC); }

// The word with its checksum byte (bits 24-31) lowered by `sum`, so that the bytes it covers
// sum to 0 again.
inline uint32_t sb_lowerChecksumByte(uint32_t word, unsigned sum) {
    return (word & 0x00FFFFFFu) | (((word >> 24) - sum) & 0xFFu) << 24;
}

int sb_isSelfbootImage(const uint32_t* image);
int sb_isSelfbootCapable();
int sb_nvramIsSelfboot();
unsigned sb_getVersion(const uint8_t* revision);
unsigned sb_patchOffset(const selfboot_r6_t* image);
uint8_t* sb_patchOffsetPtr(selfboot_r6_t* image, unsigned* offset);
unsigned sb_patchSize(const selfboot_r6_t* image);
unsigned sb_NVRAM_data_size();
uint8_t sb_chksum(const void* bytes, unsigned length);
uint8_t sb_chksum_all_rev(const selfboot_r6_t* image);
int sb_verifyContent_buff(const selfboot_r6_t* image, int show, int ignored);
int sb_verifyContent_ChRev(const selfboot_r6_t* image, int ignored);
int sb_verifyEepromContent(int show);

// Parses `length` file bytes; 0, 1 for a bad image, 26 for a file shorter than its headers
// announce (nothing is read past `length`). `used` gets the bytes consumed (format 1).
int sb_loadimage2structure(const uint8_t* bytes, unsigned length, selfboot_r6_t* image, unsigned* used);
int sb_load(unsigned* offset, uint32_t* words, unsigned count, const uint32_t* bytes);
int sb_loadNvram(uint32_t* words, unsigned count, const uint32_t* bytes);
int sb_loadImage(selfboot_r6_t* image, int mode);
int sb_save(unsigned* offset, uint32_t* words, unsigned count);
// Bytes written (a multiple of 4), 78 for a revision that is not supported, 18 when a write
// failed (the writes stop there).
int sb_saveImage(selfboot_r6_t* image);

// VPD of a self-boot image (128 bytes in NVRAM byte order); 0 when it parses.
struct VpdInfo;
int get_sb_vpd_info(VpdInfo* info, const uint8_t* area);

// ---- configuration commands -----------------------------------------------------------------
// The fields of a configuration request these edits read: option 0x2 MAC, 0x40 WoL, 0x80 ASPM,
// 0x100 show; value bit 0 for WoL and ASPM; the MAC most significant byte first.
constexpr uint32_t kOptMac = 0x2, kOptWol = 0x40, kOptAspm = 0x80, kOptShow = 0x100;
struct SbCfgRequest {
    uint32_t option = 0;
    uint32_t value = 0;
    uint8_t mac[6] = {};
};
int hw_sb_nvmcfg(const SbCfgRequest& request, int* changed);
int sb_nvmcfg(const SbCfgRequest& request, int* changed);
int sb_setWol(unsigned value);
// Wake-on-LAN bit of the hardware self-boot header, its parity group recomputed, first six words
// written back.
int hw_sb_setWol(unsigned value);
