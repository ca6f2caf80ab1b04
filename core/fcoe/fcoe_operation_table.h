#pragma once
// The FCoE operation table: one row per FCoE operation, in number order.
#include <cstddef>
#include <cstdint>

#include "core/include/qvu_operations.h"

class FCoEAdapter;

struct FCoEOperationRow {
  uint32_t operation;
  int (*call)(FCoEAdapter& adapter, void* input, void* output);
};

inline constexpr std::size_t kFcoeOperationCount = QvuOperationCount(QvuOperationFamily::kFcoe);

extern const FCoEOperationRow ms_FCoEConfigMethodMap[kFcoeOperationCount];
