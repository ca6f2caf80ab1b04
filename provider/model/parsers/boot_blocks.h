#pragma once
// The adapters' boot configuration blocks: the iSCSI block (1024-byte layout, version 256, or
// 2048-byte layout) and the FCoE block (1024 bytes). The library exchanges them as 32-bit words
// in the opposite byte order to the host's, with a CRC-32 check word in the last four bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "provider/core/support/QarnStringT.h"
#include "provider/model/parsers/boot_unfit.h"

struct ISCSI_BOOT_TARGET {
    bool Enabled = false;
    QarnStringT<char> Address;
    uint16_t TCPPort = 0;
    uint16_t LUN = 0;
    QarnStringT<char> Name;
    QarnStringT<char> ChapID;
    QarnStringT<char> ChapSecret;
};

struct ISCSI_BOOT_CFG_INFO {
    bool ChapAuthentication = false, UseDHCPForInitiator = false, UseDHCPForTargetInfo = false;
    bool BootToIscsiTarget = false, UseTCPTimestamp = false, TargetAsFirstHDD = false, HBAMode = false;
    QarnStringT<char> DHCPVendorID;
    uint8_t LinkUpDelay = 0;
    uint8_t LUNBusyRetryCount = 0;
    uint16_t IPMode = 1;  // 2: IPv6 (2048-byte layout only)
    QarnStringT<char> IPAddress, IPSubnetMask, IPGateway, IPDNS1, IPDNS2;
    QarnStringT<char> InitiatorName, ChapID, ChapSecret;
    ISCSI_BOOT_TARGET Targets[2];
    QarnStringT<char> SecondaryDevice;
    bool SecondaryUseIndependentTargetPortal = false, SecondaryUseIndependentTargetName = false;
    int32_t Valid = 0;
};

struct FCOE_BOOT_TARGET {
    uint8_t Enabled = 0;
    uint8_t WWPN[8] = {};
    uint16_t LUN = 0;
};

struct FCOE_BOOT_CFG_INFO {
    uint8_t FIPVLANDiscovery = 0, TargetAsFirstHDD = 0, HBAMode = 0, BootToFCoETarget = 0;
    uint8_t LinkUpDelay = 0, LUNBusyRetryCount = 0, FabricDiscoveryTimeout = 0, AuthenticationMode = 0;
    QarnStringT<char> ChapID, ChapSecret, ReversedChapID, ReversedChapSecret;
    uint8_t FIPPriority = 0;
    uint16_t FIPVLAN = 0;
    uint8_t WWNN[8] = {};
    uint8_t WWPN[8] = {};
    QarnStringT<char> SymbolicPortName;
    FCOE_BOOT_TARGET Targets[8];
    QarnStringT<char> SecondaryDevice;
    int32_t valid = 0;
};

// Colon-separated (or other `delimiters`) hexadecimal byte groups into exactly `count` bytes.
int ParseHexBytes(const QarnStringT<char>& text, const char* delimiters, uint8_t* out, uint8_t count);

namespace hxmodel {

// The byte order and check word of the iSCSI block's layout module, over a whole block; the FCoE
// block shares both. Reverses the bytes of every 32-bit word: the library's order to the host's
// and back.
void SwapBootWords(std::vector<uint8_t>& block);
// The check word of a block in the library's order: the CRC-32 of every byte before it, stored
// in host order.
void StoreBootCheckWord(std::vector<uint8_t>& wire);
bool BootCheckWordMatches(const std::vector<uint8_t>& wire);

// The first setting of the record that an iSCSI block of `blockSize` bytes (the held block's: its
// layout) cannot hold or that lies beyond the domain the boot code takes (bootlayout's iSCSI boot
// limits): a text too long for its field, a number beyond its range, a CHAP secret of a length
// CHAP does not take, an IP mode the block does not encode, an address or subnet mask that does
// not parse or may not be the unspecified one in its role, a secondary device that is no MAC
// address. It is named by its property of the iSCSI boot setting data (a target's by its number
// and the property of the boot source setting). `kept` is the record as the block holds it now: a
// setting the record leaves as kept is not refused for its value, unless the change gives it a
// new meaning (an address under a new IP mode, once DHCP no longer assigns it, or of a target
// connected now). False when it fits, or when the size is no iSCSI layout's (the encoder refuses
// that by itself). A record read from a block of the 1024-byte layout has IPMode 1.
bool FindIscsiBootUnfit(const ISCSI_BOOT_CFG_INFO& info, const ISCSI_BOOT_CFG_INFO& kept, size_t blockSize,
                        BootUnfit& unfit);
// A change of IP mode leaves nothing of the old mode's addresses that was not given anew: the DNS
// servers not given become none (0.0.0.0, or ::), and a target that is not connected loses its
// address. The initiator's address, mask and gateway and a connected target's address must come
// in the new kind (FindIscsiBootUnfit refuses the change otherwise).
void LeaveTheOldModesAddresses(ISCSI_BOOT_CFG_INFO& info, const ISCSI_BOOT_CFG_INFO& kept);

// Host-order block into the record; 1 when the block is shorter than its layout.
int DecodeIscsiBootBlock(const std::vector<uint8_t>& block, ISCSI_BOOT_CFG_INFO& info);
// The record written over the held host-order block (its signature, version and the bytes the
// record does not carry are kept), in the layout of the held block's size; `wire` is what goes to
// the library. 1, nothing produced, when the block or the record does not fit.
int EncodeIscsiBootBlock(const ISCSI_BOOT_CFG_INFO& info, const std::vector<uint8_t>& held, std::vector<uint8_t>& wire);

// The first setting of the record that the FCoE block cannot hold, or that lies beyond the range
// the boot code takes. None when it fits. A number `held` (the block as the port holds it, when
// known) carries as given is not judged: a value stored before is written back as it was.
std::optional<BootUnfit> FindFcoeBootUnfit(const FCOE_BOOT_CFG_INFO& info, const FCOE_BOOT_CFG_INFO* held = nullptr);

int DecodeFcoeBootBlock(const std::vector<uint8_t>& block, FCOE_BOOT_CFG_INFO& info);
// 1, nothing produced, when the held block is not one, or the record does not fit (above).
int EncodeFcoeBootBlock(const FCOE_BOOT_CFG_INFO& info, const std::vector<uint8_t>& held, std::vector<uint8_t>& wire);

}  // namespace hxmodel
