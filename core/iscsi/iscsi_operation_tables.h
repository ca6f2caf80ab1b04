#pragma once
// The iSCSI operation tables: rows 2..25 of the adapter, rows 28 and 29 of the host.
#include <cstdint>

class iSCSIAdapter;

struct ISCSIOperationRow {
  uint32_t operation;
  int (*call)(iSCSIAdapter& adapter, void* input, void* output);
};

struct ISCSIHostOperationRow {
  uint32_t operation;
  int (*call)(void* input, void* output);
};

extern const ISCSIOperationRow ms_iSCSIConfigMethodMap[24];
extern const ISCSIHostOperationRow ms_Host_iSCSIConfigMethodMap[2];
