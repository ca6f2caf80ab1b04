#pragma once
// The FCoE operation table: one row per operation number 31..44, in order.
#include <cstdint>

class FCoEAdapter;

struct FCoEOperationRow {
  uint32_t operation;
  int (*call)(FCoEAdapter& adapter, void* input, void* output);
};

extern const FCoEOperationRow ms_FCoEConfigMethodMap[14];
