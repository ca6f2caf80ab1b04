#pragma once
// The NVRAM layer's utilities: selection, update bookkeeping, sums, buffers and files, NVRAM
// information and size, lockout, image type names and OTP word access.
#include <cstdint>
#include <cstdio>

#include "provider/firmware/kv1/NicInfo.h"

// Segmented firmware image header (all words little-endian in the file).
struct FWIMG_SEG {
    uint32_t offset;
    uint32_t addr;
    uint32_t len;
};
struct FWIMG_HDR {
    uint32_t magic;
    uint32_t major;
    uint32_t minor;
    uint32_t start;
    FWIMG_SEG text, rodata, data, sbss, bss;
};
static_assert(sizeof(FWIMG_HDR) == 76, "FWIMG_HDR layout");

int SetSelectedNIC(unsigned index);
void UtilUpdateFWPassed();
void UtilUpdateFWFail();
void UtilUpdateNoReset();
extern int g_bNoResetFlag;
extern int g_bIdMatchFlag;
extern int g_bForceFlag;
extern int g_bIdMatch1Flag;

unsigned util_2s_complement(const unsigned char* data, unsigned length, unsigned char negate);
char* AllocWrapper(unsigned size);
void FreeWrapper(char* buffer);
// A buffer of AllocWrapper or UtilReadFileMemAlloc, freed at the end of its scope.
struct FileBuffer {
    char* p = nullptr;
    ~FileBuffer() { FreeWrapper(p); }
};
// A regular file opened for reading; null for anything else (a FIFO or device is refused at
// once rather than waited on) or when it cannot be opened.
FILE* OpenRegularFile(const char* path);
int UtilReadFileMemAlloc(const char* path, unsigned offset, unsigned minimum, unsigned maximum,
                         unsigned* fileSize, char** buffer, int swap);
int util_writeBin(const char* path, void* buffer, unsigned count);
int DumpNvramToFile(char* path);
// The running interface's Wake-on-LAN through ethtool (g or d); 0 on success.
int util_EthtoolSetWOL(unsigned char* name, unsigned enable);

int HasEEPROMInfo();
unsigned GetSeepromSize(int);
int GetRawNvmSeepromSize(unsigned reg);
int util_nvLockout(int* enabled);
unsigned util_nvBoundary(unsigned strapCode);
int util_showNVRAMmode();
int ReadFirmwareUnAligned(unsigned* buffer, unsigned offset, unsigned words);
int util_isLegacyBootCode();
// The boot code's NVRAM offset named by word 0x00C of a legacy image in memory. A boot-code file
// holds it as the engine counts offsets; the NIC's own NVRAM, and so a dump of it, holds it in
// the page form of a 264-byte-page part (page x 512 + offset in page) when the part is one. The
// boot code starts at 0x200 or 0x28C (0x28C behind the second manufacturing block), so on such a
// part the page forms of those two (0x2F8, 0x47C) name them; every other word stands as it is.
unsigned util_imageBootStart(const unsigned char* image);
bool util_image_support_multi_SDID(const unsigned char* image);

// Lists the directory entries in use, primary then extended: index, type, name, SRAM address,
// length and NVRAM offset, one line each.
int util_show_dir(int, unsigned char*, int, char*);
// Removes the directory entry of the type.
int util_delete_dir(unsigned type);
const char* UtilCodeImageStr(unsigned char type);
const char* util_code_image_str(unsigned char type);
void pr_img_hdr(const FWIMG_HDR* header);

unsigned util_get_OTP_max_patch_size();
unsigned util_get_OTP_max_image_size();
int util_OTP_read32(unsigned address, uint32_t* value);
int util_OTP_readblock(unsigned address, uint32_t* words, int count);
int util_OTP_write32(unsigned address, uint32_t value);
int util_gOTP_read32(unsigned address, uint32_t* value);
int util_gOTP_write32(unsigned address, uint32_t value);
bool util_OTP_is0to1(unsigned oldValue, unsigned newValue);
int util_OTP_setbit(unsigned short bit);

bool InputAllDigits(const char* text);
bool IsValidMacAddr(char* text);
bool IsValidRange(const char* text, int low, int high);
char skipSpaces(char** text);
void util_print_tabular(unsigned first, unsigned last, char* buffer);
void test_showDot();
