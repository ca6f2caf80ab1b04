#pragma once
// The legacy NVRAM directory: lookups, checksums, space management and writing.
#include <cstdint>

constexpr uint32_t kDirOffset = 0x014;     // primary directory, 8 entries of 12 bytes
constexpr uint32_t kMfgOffset = 0x074;     // manufacturing block
constexpr uint32_t kMfgCrcOffset = 0x0FC;
constexpr unsigned kMfgWords = (kMfgCrcOffset + 4 - kMfgOffset) / 4;  // with its CRC word
constexpr uint32_t kFeaturePort0 = 0x0C4, kFeaturePort1 = 0x0D4;    // each port's feature word
constexpr uint32_t kMfg2Offset = 0x200;    // second manufacturing block of two-port chips
constexpr uint32_t kMfg2CrcOffset = 0x288;
constexpr unsigned kDirSlots = 24;         // working copy: 8 primary and 16 extended slots
constexpr unsigned kExtEntries = 16;
constexpr uint32_t kExtBlockBytes = 196;   // 16 entries and their CRC word
constexpr unsigned char kTypeTpm = 0x08;
constexpr unsigned char kTypeExtDir = 0x10;

// Working copy of 24 directory slots in NVRAM byte order.
struct DirCopy {
    alignas(4) uint8_t bytes[kDirSlots * 12];
    uint32_t Sram(int slot) const;
    uint32_t Word(int slot) const;  // type and length
    uint32_t Offset(int slot) const;
    unsigned char Type(int slot) const { return static_cast<unsigned char>(Word(slot) >> 24); }
    uint32_t Length(int slot) const { return (Word(slot) & 0x3FFFFF) * 4; }
    bool InUse(int slot) const { return (Word(slot) & 0x3FFFFF) != 0; }
    void Set(int slot, uint32_t sram, uint32_t word, uint32_t offset);
    void SetOffset(int slot, uint32_t offset);
    void SetWord(int slot, uint32_t word);
    uint8_t* Slot(int slot) { return bytes + 12 * slot; }
    bool HasExtended() const;
};

// Finding entries and the boot code.
int FwKv1DirFind(unsigned char type, int* index);
int FwKv1DirFindEx(unsigned char type, unsigned entry[3], int* index);
unsigned* DirInfo(unsigned char type);
int FwKv1DirRead(unsigned char type, unsigned* buffer, unsigned* length);
int FwKv1DirValidBootCode();
int FwKv1DirNVRAMGetBootStartandLen(unsigned* start, unsigned* length, int* hasSecond);
void FwKv1DirGetCodeStartandLen(int index, const DirCopy& copy, unsigned bootStart, unsigned bootLength,
                                unsigned* start, unsigned* length, unsigned* type);

// Directory and image checksums.
int FwKv1DirUpdateChecksum();
int FwKv1DirVerifyChecksum(const char* name, unsigned start, unsigned length);
int FwKv1DirVerifyImageChecksum(const char* name, unsigned start, unsigned length,
                                const unsigned char* image, int noCheck);
int FwKv1DirExtUpdateChecksum();

// Finding free NVRAM space.
uint32_t ImageAreaBase();
int FwKv1DirFindNvramSpace(DirCopy& copy, unsigned* offset, unsigned length, int useBootCode);
int FwKv1DirRemoveAllProgramGap(DirCopy& copy, unsigned* bootStart, unsigned bootLength, unsigned* offset,
                                unsigned length, int compactAll, int hasExtended);
int FwKv1DirFindBootCodeSpace(DirCopy& copy, unsigned* offset, unsigned newLength, int hasExtended);

// Writing entries.
int FwKv1DirFindEntry(DirCopy& copy, unsigned char type, int* index, int replace);
int FwKv1DirCreateExtDir(int* index, DirCopy& copy);
int FwKv1DirWrite(unsigned char type, const void* data, unsigned length, unsigned sramAddress, int cpu,
                  int run, int updateChecksum);
struct FWIMG_HDR;
// True when the image's header and its segments lie inside `imageLength` bytes in ascending,
// non-overlapping order; fills the header (host order) and the bytes the image takes in NVRAM.
bool FwImageLayout(const unsigned char* image, unsigned imageLength, FWIMG_HDR& hdr, uint32_t& imageBytes);
// The image's length lets segments outside the buffer be refused (26).
int FwKv1DirWriteBuffer(unsigned char type, const unsigned char* image, unsigned imageLength, int cpu,
                        int run, int updateChecksum);
int FwKv1DirWriteFile(unsigned char type, const char* path, int cpu, int run, int updateChecksum);
int FwKv1DirErase(unsigned char type, int ignored);
int FwKv1DirEraseExtIndex(unsigned char index);
