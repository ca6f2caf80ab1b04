#pragma once
// Entry points of the self-boot engine that the legacy commands branch into.

// The NVRAM holds a hardware (Pelk) or a software self-boot image.
int hw_sb_nvramIsSelfboot();
int sb_nvramIsSelfboot();
// Wake-on-LAN bit of the self-boot header, protection recomputed and written back.
int hw_sb_setWol(unsigned value);
int sb_setWol(unsigned value);
