#pragma once
// Checks of every protected region of an NVRAM (or an NVRAM image in memory), and the free
// space of the image area.
#include <cstdint>

struct DirCopy;

int EpromChksum(int fix);
int EpromChksumInMem(const unsigned char* image, unsigned imageLength);
int SeChkSum(const char* name, unsigned start, unsigned length, int fix, int noCheck);
int SeChkSumInMem(const unsigned char* image, unsigned imageLength, const char* name, unsigned start,
                  unsigned length, int noCheck);
int eprom_chksum_mgmtcfg(const unsigned char* image, unsigned offset, unsigned length);
// The self-boot forms (1 passed, 0 failed, as the checks above). The hardware form's parity
// groups are reported and only its VPD checksum decides; the software form corrects its sums
// in NVRAM when `fix` is set. Images in memory: hardware words in NVRAM byte order, software
// words least significant byte first, as their files hold them.
struct selfboot_r6_t;
int HwSelfBootChksum(const uint32_t* hostOrderHeaderAndVpd);
int HwSelfBootChksumNvram();
int HwSelfBootChksumInMem(const unsigned char* image, unsigned imageLength);
int SwSelfBootChksum(const selfboot_r6_t& image, int fix, const uint8_t* bytes, unsigned length);
int SwSelfBootChksumNvram(int fix);
int SwSelfBootChksumInMem(const unsigned char* image, unsigned imageLength);
// One software self-boot sum line: 0 pass (or corrected and read back), 21 fail, 4 read failure.
int sb_showchksum(const char* name, unsigned start, unsigned length, unsigned stored, unsigned sum, int fix,
                  uint32_t correctedWord, unsigned wordOffset);
// One patch block at `offset`, from `image` when given, else from the NVRAM; its length out.
int sb_patchChksum(const char* name, unsigned offset, unsigned* length, int fix, const uint8_t* image,
                   unsigned imageLength);
int eprom_free_space(int typeA, int typeB, int typeC);
// Free bytes of the image area outside every directory image; 0, or 1 when unreadable.
int util_nvm_size_left(unsigned* free);
int eprom_next_region(const DirCopy& copy, unsigned position, unsigned* next, unsigned bootStart,
                      unsigned bootLength);
