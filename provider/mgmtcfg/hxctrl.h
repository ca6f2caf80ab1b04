#pragma once
// Control calls of the adapters' management firmware.
#include "hxapi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Finds the NIC that carries the out-of-band management processor of the given kinds (4 DASH,
// 1 ASF). 0 and *handle set when found, 5 for a null handle, 51 when no NIC qualifies.
unsigned int hxctrlGetAdapterHandle(unsigned int* handle, HX_ADAPTER_INFO_EX* record, int kinds,
                                    int requireEnabled);

#ifdef __cplusplus
}
#endif
