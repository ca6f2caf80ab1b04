#pragma once
// Writers of the self-boot boot-code forms and the NIC-side helpers they share with the checks.
#include <cstdint>

// Hardware self-boot file (NVRAM byte order) on a Pelk chip: verified, then upgraded or written.
int ProgramHwSelfBootCode(const unsigned char* file, unsigned size, int checkDevice, unsigned flags, int fresh);
// `image` in host word order, at least header and VPD words long.
int UpgradeHwSelfBoot(uint32_t* image, unsigned size, unsigned flags);
struct selfboot_r6_t;
// A parsed self-boot file against the selected NIC: its device ID, then its chip revision; 0, 22
// or the revision check's result, each after its text.
int sb_checkDevice(const selfboot_r6_t* parsed);
int ProgramBootCodeForSwSelfBoot(unsigned char* file, unsigned size, int checkDevice, unsigned flags, int fresh);
int UpgradeSwSelfBoot(unsigned char* file, unsigned size, unsigned flags);
// Self-boot files (0xB5) on OTP chips: programmed fresh, or upgrading the programmed image.
int ProgramBootCodeForSwSelfBootII(unsigned char* file, unsigned size, int checkDevice, unsigned flags, int fresh);
int UpgradeSwSelfBootII(unsigned char* file, unsigned size, unsigned flags);

// Puts the NIC's MAC address into a new image: kind 1 a hardware self-boot header in host word
// order (source: header words, or NULL to read the NVRAM), kind 2 a software self-boot image
// (source: a parsed image, or NULL to load the NVRAM's), kind 4 a software self-boot image for an
// OTP chip (from the OTP's programmed slot); 0 or an engine result code.
int util_RestoreMacAddr(unsigned char* image, unsigned kind, unsigned char* source);
