#pragma once
// What the commands check of the NIC before they program it: driver and power state, link of
// every port, boot code the engine must not touch, and the board data kept across a restore.
#include <vector>

#include "hxapi.h"

int IsValidDriverUp(_HX_ADAPTER_INFO_EX* adapter);
bool IsDeviceInD0State(_HX_ADAPTER_INFO_EX* adapter);
// The driver may be used and the NVRAM header reads (4 after its text otherwise).
int CheckNicReady();
// The physical functions of `self`'s PCI device (same bus and device), `self` among them, in the
// library's order; false when the library cannot list its functions.
bool DeviceFunctions(const _HX_ADAPTER_INFO_EX& self, std::vector<_HX_ADAPTER_INFO_EX>& functions);
int util_check_if_all_ports_are_up();
// Clears the fast-boot register of every other function of the adapter's device, each under its
// own lock, so that they load the new boot code at their next start (FastbootReg.cpp).
int ResetFastbootRegForNic(_HX_ADAPTER_INFO_EX* adapter);
bool isBadQuorvelBootCode();
int eecfg_read(_HX_ADAPTER_INFO_EX* adapter, unsigned char* buffer);
// Legacy form only: the image's PCI device ID (big-endian word at 0xA0) against the NIC's.
int util_validateFileDeviceId(const unsigned char* legacy, const void* selfboot, const void* hwselfboot);
// Copy the NIC's iSCSI configuration blocks and user block into a dump image of the same layout.
int util_preserveIscsiCfgData(unsigned char* image, unsigned size);
int util_preserveUserBlock(unsigned char* image, unsigned size);
// The directory types of the blocks the two calls above keep.
bool IsPreservedBlockType(unsigned char type);

// VPD identity fields ("SN", "EC", "V2", "V4") kept across a new extended VPD on boards whose
// "MN" names the maker's vendor ID.
struct KeptVpd {
    bool marked = false;
    bool found[4] = {};
    unsigned char value[4][128] = {};
};
void SaveVpdFields(KeptVpd& kept);
void RestoreVpdFields(KeptVpd& kept);
