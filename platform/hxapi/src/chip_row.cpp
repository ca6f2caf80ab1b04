/*
 * Fills an adapter from the chip row its name selects, placing the row's values so that settings
 * the adapter already has take precedence, and leaves it unchanged when no row matches.
 */
#include "platform/hxapi/src/chip_row.h"

#include <cstdio>

#include "src/common/chips/ChipRows.h"

namespace hxsim {

namespace {

constexpr uint32_t kFlashCfg1 = 0x7014;

std::string Hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%X", v);
  return s;
}

}  // namespace

bool ApplyChipRow(Adapter& a, bool deviceIdGiven) {
  const hxchip::ChipRow* row = hxchip::ChipRowByName(a.chip.c_str());
  if (!row) return false;
  if (!deviceIdGiven) a.deviceId = row->deviceId;
  const std::string word = Hex(hxchip::AsicWord(*row));
  // First, so that the adapter's own <set>s still win.
  a.sets.insert(a.sets.begin(), {{"HX_ADAPTER_INFO_EX", "upper_misc_host_ctrl_reg", word},
                                 {"HX_ADAPTER_INFO_EX", "chip_rev_id", word},
                                 {"HX_QARN_ADAPTER_INFO_EX", "bond_id", Hex(row->bondId)}});
  bool regGiven = false;
  // Keys carry the space in their high half, so this matches the register in space 0 only.
  for (const auto& [key, value] : a.nicMem) regGiven |= key == kFlashCfg1;
  if (!regGiven) a.nicMem.push_back({kFlashCfg1, row->flashReg});
  return true;
}

}  // namespace hxsim
