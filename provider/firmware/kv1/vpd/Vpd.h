#pragma once
// The card's PCI VPD: the legacy 256-byte area at NVRAM 0x100 and its in-memory record.
#include <cstdint>

struct VpdInfo {
    char name[49];
    char part[17];
    char ec[11];
    char serial[17];
    char maker[5];
    char asset[17];
    char v0[17];
    char v1[17];
    unsigned char yb[128];
    unsigned char ybLength;
};

constexpr unsigned kVpdOffset = 0x100;
constexpr unsigned kVpdBytes = 256;

int get_vpd_info(VpdInfo* info, unsigned char* area, int* altChecksum);
// 0, or 2 when the fields do not fit their sections (nothing built then).
int set_vpd_info(const VpdInfo* info, unsigned char* area);
int vpd_set_defaults(VpdInfo* info, unsigned mask);
bool vpdCheckRegion(unsigned char tag, const unsigned char* position, unsigned limit);
int vpdCheckField(VpdInfo* info, unsigned char** cursor, const char* keyword, unsigned limit, void* destination);
// Recomputes the VPD checksum byte; with `rewrite` the area is written back.
int util_vpdchksumupdate(int rewrite);
