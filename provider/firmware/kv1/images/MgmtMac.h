#pragma once
// The management controller's dedicated MAC address, kept in the management record of the
// management-configuration area, and the record writer behind it.
#include <cstdint>

#include "provider/mgmtcfg/hxcfg_kv1.h"

// Data flags of write_records: move the opaque-data image into "MPE_DATA", the web-data image
// into "MPE_WEB_DATA" before the records are stored.
constexpr unsigned kMoveOpaqueData = 0x1;
constexpr unsigned kMoveWebData = 0x2;

// get set: reads the MAC into `mac` (13 bytes, 12 upper-case hexadecimal digits); get clear: writes
// the 12 digits of `mac` into the management record and stores the records; no `mac`: reads and
// reports the configuration only. 1 when done, 0 on every failure.
int mancfg_dedicated_MAC(char* mac, int get);

// Stores the records of `api` in the adapter's management-configuration area, or in `file`
// (0600, replaced atomically). 1 on success, 0 on failure.
int write_records(hxcfg_kv1::hxcfg_api_t* api, uint32_t handle, const char* file, unsigned dataFlags,
                  int verbose);
