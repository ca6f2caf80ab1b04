#pragma once
// The NVRAM part of a first-generation NIC named by its chip row: it behaves like the flash
// parts the engine probes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hxapi/src/host_model.h"

namespace hxsim {

class Ctx;

inline bool IsFlashPart(const Adapter& a) { return !a.chip.empty(); }

// NVRAM access on such a part: addresses wrap at the part's size below 16 MiB and are refused
// (HXAPI_INVALID_PARAMETER) beyond. A call costs O(words): the image stays loaded and only the
// written words go back to the state file.
uint32_t PartRead(Ctx& ctx, const Adapter& a, uint32_t offset, uint32_t* buffer, uint32_t words);
uint32_t PartWrite(Ctx& ctx, const Adapter& a, uint32_t offset, const uint32_t* buffer, uint32_t words);

// The adapter's NVRAM as it stands now (the written copy, else the host's image); false when it
// cannot be read.
bool CurrentNvram(Ctx& ctx, const Adapter& a, std::vector<uint8_t>& bytes);

}  // namespace hxsim
