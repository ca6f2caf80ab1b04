#pragma once
// The iSCSI boot configuration block in its two layouts (1024 and 2048 bytes) and the
// conversions between them and between IPv4 and IPv6 mode.
#include <cstdint>
#include <functional>

#include "provider/firmware/kv1/images/ImageCommon.h"

constexpr unsigned kIscsiCfgV1Bytes = 1024, kIscsiCfgV2Bytes = 2048;
constexpr uint32_t kIscsiIpv6Mode = 0x100;  // ctrl_flags bit of a version-2 block

int ib_migrate_cfgblk_v1_to_v2(const uint8_t* v1, uint8_t* v2, int ipv6);
int ib_migrate_cfgblk_v2_to_v1(const uint8_t* v2, uint8_t* v1);
void ib_migrate_v2_cfgblk(uint8_t* v2, int toIpv4);
// Seals a block: CRC word of all bytes before its last four.
void IscsiCfgSeal(uint8_t* block, unsigned bytes);

using IscsiWrite = std::function<int(unsigned char type, const void* data, uint32_t length, uint32_t sram)>;
// Writes (or converts) the port's configuration from a configuration segment.
int WriteIscsiConfig(const kv1::Segment& s, bool segmentV2, unsigned char portType, const kv1::DirEntry* present,
                     bool configMatches, bool newFormat, bool ipv6, const IscsiWrite& write);
