#pragma once
// Search of the SMBIOS entry point in a copy of the BIOS area and of the system UUID in the
// structure table it points to.
#include <cstdint>
#include <functional>

namespace hxmodel {

// Reads `length` bytes of physical memory at `address` into `buffer`; 0 on success.
using PhysicalReader = std::function<unsigned(uint64_t address, uint8_t* buffer, uint32_t length)>;

// 1 and the 16 UUID bytes of the last type-1 structure when found, else 0. The whole entry point
// must lie inside `buffer`; the table is walked within its stated length only.
int ScanSMBios(uint8_t uuid[16], const uint8_t* buffer, uint32_t length,
               const PhysicalReader& readTable);

}  // namespace hxmodel
