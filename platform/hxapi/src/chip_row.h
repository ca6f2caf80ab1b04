#pragma once
// A first-generation NIC named by its chip row (`<adapter chip="Q268">`).
#include "platform/hxapi/src/host_model.h"

namespace hxsim {

// Applies the row named by `a.chip`: device ID unless given, ASIC revision word, bond ID and
// register 0x7014 unless <nicmem> sets it. False for an unknown row.
bool ApplyChipRow(Adapter& a, bool deviceIdGiven);

}  // namespace hxsim
