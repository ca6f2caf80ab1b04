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
int eprom_free_space(int typeA, int typeB, int typeC);
// Free bytes of the image area outside every directory image; 0, or 1 when unreadable.
int util_nvm_size_left(unsigned* free);
int eprom_next_region(const DirCopy& copy, unsigned position, unsigned* next, unsigned bootStart,
                      unsigned bootLength);
