// The record tables of the structure element form (defined in tables_*.cpp).
#pragma once

#include "provider/serviceapi/structs/hx_struct_list.h"
#include "provider/serviceapi/structs/record_table.h"

namespace qvu::structs {

#define QVU_DECLARE_TABLE(add, read, Type, table) extern const RecordTable table;
QVU_HX_STRUCT_PAIRS(QVU_DECLARE_TABLE)
#undef QVU_DECLARE_TABLE

// One code offset region; the EEPROM record carries eight of them in a row.
extern const RecordTable kFwMediaCodeOffsetRegion;

// The embedded switch's information and statistics, written without an element of their own.
extern const RecordTable kSriovSwitchInfo;
extern const RecordTable kSriovSwitchStats;

// The iSCSI and FCoE boot blocks (boot_blocks.cpp).
extern const RecordTable kIscsiBlock;
extern const RecordTable kFcbBlock;

// A volume of an iSCSI or FCoE logical unit (iscsi_record_nodes.cpp).
extern const RecordTable kVolumeInfo;

}  // namespace qvu::structs
