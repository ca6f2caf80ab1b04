#pragma once
// The ASF firmware's configuration table (directory type 4): its three layouts, size, CRC word,
// defaults and conversions, and the SMBus address it shares with the manufacturing block.
#include <cstddef>
#include <cstdint>

#include "hxapi.h"

namespace asf {

// Directory types of the ASF firmware.
constexpr unsigned char kTypeInit = 1, kTypeCpuA = 2, kTypeCpuB = 3, kTypeCfg = 4;

// Table sizes and the default builders' buffer sizes.
constexpr unsigned kSizeV4 = 436, kSizeV5 = 468, kSizeV6 = 552;
constexpr unsigned kBufV4 = 452, kBufV5 = 488, kBufV6 = 552;

// Byte offsets (numbers big-endian, the CRC word little-endian at size - 4).
constexpr unsigned kVersion = 0, kSmbusAddr = 1, kSize = 2;
constexpr unsigned kAlertCount = 18, kAlertLength = 19, kAlerts = 20;
constexpr unsigned kControlCount = 116, kControlLength = 117, kControls = 120;
constexpr unsigned kDeviceCount = 173;
constexpr unsigned kConfigData = 188, kHeartBeat = 208, kReTransmit = 214, kLegacyPoll = 215;
constexpr unsigned kCommunity = 232, kCommunityBytes = 32;  // versions 5 and 6
constexpr unsigned kSmbInitV4 = 232, kSmbInit = 264, kSmbInitBytes = 200;
constexpr unsigned kCommon = 232;  // bytes every version shares
constexpr unsigned kAsf20 = 464, kSessionTimeout = 544;

// The management library's table carries the version 6 layout in its first 548 bytes.
static_assert(offsetof(HX_ASF_TABLE, alrt.NumberOfAlerts) == kAlertCount, "alert count");
static_assert(offsetof(HX_ASF_TABLE, rctl.NumberOfControl) == kControlCount, "control count");
static_assert(offsetof(HX_ASF_TABLE, addr.NumberOfDevices) == kDeviceCount, "device count");
static_assert(offsetof(HX_ASF_TABLE, misc.cfg) == kConfigData, "configuration bits");
static_assert(offsetof(HX_ASF_TABLE, misc.HeartBeatTimeValue) == kHeartBeat, "heartbeat");
static_assert(offsetof(HX_ASF_TABLE, misc.communityName) == kCommunity, "community");
static_assert(offsetof(HX_ASF_TABLE, smbInitData) == kSmbInit, "SMBus init data");
static_assert(offsetof(HX_ASF_TABLE, t) == kAsf20, "ASF 2.0 block");
static_assert(offsetof(HX_ASF_TABLE, t.session_timeout) == kSessionTimeout, "session timeout");
static_assert(sizeof(HX_ASF_TABLE) == 1604, "management library's table");

// The community name the defaults carry (the record library's build setting).
const char* DefaultCommunity();
// Stores the CRC word of a table of `size` bytes at size - 4.
void SealTable(uint8_t* table, unsigned size);
// True when the table's CRC word matches its bytes (size from its header, within `length`).
bool TableCrcValid(const uint8_t* table, unsigned length);
// Builds the table of version `want` (4, 5 or 6) from the management library's view `s` of a
// table stored as version `stored`; its length, or 0 when nothing is to be written.
unsigned TableFromNic(const uint8_t* s, unsigned stored, unsigned want, uint8_t out[kSizeV6]);
// The default table of a version (4, 5, 6) into `out`; its length, 0 for other versions.
unsigned DefaultTable(unsigned version, uint8_t out[kSizeV6]);

}  // namespace asf

int asf_table_size(const unsigned char* table);
int asf_chksum_offset(const unsigned char* table);
void asf_default_data_struct_v4(unsigned char* buffer);
void asf_default_data_struct_v5(unsigned char* buffer);
void asf_default_data_struct_v6(unsigned char* buffer);
int findasfcfgtablever();
int asf_UpdateCfgVersion(int version);
int util_syncSMBaddr();
