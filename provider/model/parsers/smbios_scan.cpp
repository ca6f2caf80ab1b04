#include "provider/model/parsers/smbios_scan.h"

#include <cstring>
#include <vector>

namespace hxmodel {
namespace {

// The 2.x entry point is 0x1F bytes; the fields read here end at offset 0x1E.
constexpr uint32_t kEntryPointLength = 0x1F;

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

int ScanSMBios(uint8_t uuid[16], const uint8_t* buffer, uint32_t length,
               const PhysicalReader& readTable) {
  if (!uuid || !buffer) return 0;
  const uint8_t* entry = nullptr;
  for (uint32_t off = 0; off + 4 <= length; off += 16) {
    if (std::memcmp(buffer + off, "_SM_", 4) == 0) {
      if (length - off >= kEntryPointLength) entry = buffer + off;
      break;
    }
  }
  if (!entry) return 0;  // No SMBIOS information found.
  const unsigned major = entry[6], minor = entry[7];
  if (major < 2 || (major == 2 && minor == 0)) return 0;  // version not supported

  const uint32_t tableLength = Le16(entry + 0x16);
  const uint32_t tableAddress = Le32(entry + 0x18);
  const uint32_t structureCount = Le16(entry + 0x1C);
  if (tableLength == 0) return 0;  // nothing to read: the reader would get no buffer
  std::vector<uint8_t> table(tableLength, 0);
  if (!readTable || readTable(tableAddress, table.data(), tableLength) != 0) return 0;

  bool found = false;
  uint32_t pos = 0, counted = 0;
  while (pos < tableLength) {
    const uint32_t remaining = tableLength - pos;
    if (remaining < 2) break;
    const uint8_t type = table[pos];
    const uint32_t formatted = table[pos + 1];
    if (formatted + 2 > remaining) break;  // Corrupted SMBIOS information.
    if (type == 1 && formatted >= 8 + 16) {
      std::memcpy(uuid, &table[pos + 8], 16);
      found = true;
    }
    if (++counted == structureCount) break;
    // Skip the formatted area and the string set up to its two terminating zero bytes.
    uint32_t p = pos + formatted;
    while (p + 1 < tableLength && !(table[p] == 0 && table[p + 1] == 0)) ++p;
    if (p + 1 >= tableLength) break;  // Corrupted SMBIOS information.
    pos = p + 2;
  }
  return found ? 1 : 0;
}

}  // namespace hxmodel
