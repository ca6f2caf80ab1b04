#pragma once
// The iSCSI operation tables: the adapter's and the host's operations, one row per operation in
// number order.
#include <cstddef>
#include <cstdint>

#include "core/include/qvu_operations.h"

class iSCSIAdapter;

struct ISCSIOperationRow {
  uint32_t operation;
  int (*call)(iSCSIAdapter& adapter, void* input, void* output);
};

struct ISCSIHostOperationRow {
  uint32_t operation;
  int (*call)(void* input, void* output);
};

inline constexpr std::size_t kIscsiOperationCount = QvuOperationCount(QvuOperationFamily::kIscsi);
inline constexpr std::size_t kIscsiHostOperationCount = QvuOperationCount(QvuOperationFamily::kIscsiHost);

extern const ISCSIOperationRow ms_iSCSIConfigMethodMap[kIscsiOperationCount];
extern const ISCSIHostOperationRow ms_Host_iSCSIConfigMethodMap[kIscsiHostOperationCount];
