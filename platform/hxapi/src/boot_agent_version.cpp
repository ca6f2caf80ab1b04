/*
 * Finds the boot agent's version in an NVRAM image: it checks the leading magic word, scans the
 * directory for the first matching entry, then follows that entry's ROM images to the first x86
 * one. Directory words are big-endian, ROM fields little-endian, and neither reader checks bounds,
 * so callers test the range first.
 */
#include <cstdio>

#include "platform/hxapi/src/nvram_part.h"

namespace hxsim {

namespace {

constexpr uint32_t kMagic = 0x669955AA;
constexpr size_t kDirectory = 0x14, kEntries = 8, kEntrySize = 12;

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
unsigned Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

}  // namespace

// `text` changes only when the answer is true.
bool BootAgentVersion(const std::vector<uint8_t>& nvram, std::string& text) {
  if (nvram.size() < kDirectory + kEntries * kEntrySize || Be32(nvram, 0) != kMagic) return false;
  for (size_t i = 0; i < kEntries; ++i) {
    const size_t entry = kDirectory + i * kEntrySize;
    const uint32_t word = Be32(nvram, entry + 4);
    // The low 22 bits count 4-byte words: 0x100 gives 1024 bytes. 64-bit arithmetic keeps `start +
    // bytes` from wrapping.
    const uint64_t bytes = uint64_t{word & 0x3FFFFF} * 4, start = Be32(nvram, entry + 8);
    if (word >> 24 != 0 || bytes == 0) continue;  // type 0 with a length: the boot agent
    const uint64_t end = start + bytes;
    if (end > nvram.size()) return false;
    // Walk the chain of ROM images: 55 AA, the PCI data structure, its length in 512-byte units.
    for (uint64_t at = start; at + 0x1A <= end;) {
      if (nvram[at] != 0x55 || nvram[at + 1] != 0xAA) return false;
      const uint64_t pcir = at + Le16(nvram, at + 0x18);
      if (pcir + 0x18 > end || nvram[pcir] != 'P' || nvram[pcir + 1] != 'C' || nvram[pcir + 2] != 'I' ||
          nvram[pcir + 3] != 'R')
        return false;
      if (nvram[pcir + 0x14] == 0) {  // the x86 image
        const unsigned rev = Le16(nvram, pcir + 0x12);
        char out[16];
        // Revision 0x1234 prints as "18.3.4".
        std::snprintf(out, sizeof out, "%u.%u.%u", rev >> 8, (rev >> 4) & 0xF, rev & 0xF);
        text = out;
        return true;
      }
      const uint64_t length = uint64_t{Le16(nvram, pcir + 0x10)} * 512;
      // Bit 7 marks the last image; a zero length would keep `at` in place and loop forever.
      if ((nvram[pcir + 0x15] & 0x80) || length == 0) return false;
      at += length;
    }
    return false;
  }
  return false;
}

}  // namespace hxsim
