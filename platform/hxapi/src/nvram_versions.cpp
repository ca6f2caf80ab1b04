// The firmware versions a first-generation NIC reports, read from the images in its NVRAM.
#include "platform/hxapi/src/nvram_versions.h"

#include <cstdio>
#include <cstring>

namespace hxsim {

namespace {

constexpr uint32_t kMagic = 0x669955AA;
constexpr size_t kDirectory = 0x14, kEntries = 8, kEntrySize = 12;
constexpr uint8_t kTypeAgent = 0x00, kTypeAsfInit = 0x01;

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
unsigned Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

// The NUL-ended text at `at`, at most `limit` bytes, cut at the end of the part.
std::string TextAt(const std::vector<uint8_t>& b, uint64_t at, size_t limit) {
  std::string text;
  for (uint64_t i = at; i < b.size() && text.size() < limit && b[i] != 0; ++i) text += static_cast<char>(b[i]);
  return text;
}

// Start and byte length of the first directory image of `type` with a length; false when none.
bool FindImage(const std::vector<uint8_t>& b, uint8_t type, uint64_t& start, uint64_t& bytes) {
  for (size_t i = 0; i < kEntries; ++i) {
    const size_t entry = kDirectory + i * kEntrySize;
    const uint32_t word = Be32(b, entry + 4);
    bytes = uint64_t{word & 0x3FFFFF} * 4;
    start = Be32(b, entry + 8);
    if (word >> 24 != type || bytes == 0) continue;
    return start + bytes <= b.size();
  }
  return false;
}

// The code opens with a jump over its text: an entry word (top six bits 000011) and a zero word.
bool OpensWithJump(const std::vector<uint8_t>& b, uint64_t at) {
  return at + 12 <= b.size() && (b[at] >> 2) == 3 && Be32(b, at + 4) == 0;
}

std::string Revision(unsigned rev) {
  char out[16];
  std::snprintf(out, sizeof out, "%u.%u.%u", rev >> 8, (rev >> 4) & 0xF, rev & 0xF);
  return out;
}

// The boot code's own text (behind its jump), else its version bytes in the manufacturing block.
std::string BootCodeVersion(const std::vector<uint8_t>& b) {
  const uint64_t code = Be32(b, 0x0C);
  if (OpensWithJump(b, code)) {
    const uint64_t text = code + Be32(b, code + 8) - Be32(b, 0x04);
    if (text < b.size()) return TextAt(b, text, 15);
  }
  char out[16];
  std::snprintf(out, sizeof out, "v%u.%u", b[0x96], b[0x97]);
  return out;
}

// The code revisions of the boot agent's x86 and x64 EFI images, walking its chain of ROM images
// (55 AA, the PCI data structure, its length in 512-byte units, the last-image flag).
void AgentVersions(const std::vector<uint8_t>& b, Kv1Versions& v) {
  uint64_t start = 0, bytes = 0;
  if (!FindImage(b, kTypeAgent, start, bytes)) return;
  const uint64_t end = start + bytes;
  for (uint64_t at = start; at + 0x1A <= end;) {
    if (b[at] != 0x55 || b[at + 1] != 0xAA) return;
    const uint64_t pcir = at + Le16(b, at + 0x18);
    if (pcir + 0x18 > end || std::memcmp(&b[pcir], "PCIR", 4) != 0) return;
    const unsigned rev = Le16(b, pcir + 0x12), type = b[pcir + 0x14];
    if (type == 0 && v.agent.empty()) v.agent = Revision(rev);
    if (type == 3 && Le16(b, at + 0x0A) == 0x8664 && v.efiX64.empty()) v.efiX64 = Revision(rev);
    const uint64_t length = uint64_t{Le16(b, pcir + 0x10)} * 512;
    if ((b[pcir + 0x15] & 0x80) || length == 0) return;
    at += length;
  }
}

// The text of the ASF (or IPMI) firmware: behind the INIT image's jump, else at its start.
std::string MgmtVersion(const std::vector<uint8_t>& b) {
  uint64_t start = 0, bytes = 0;
  if (!FindImage(b, kTypeAsfInit, start, bytes)) return "";
  const uint64_t text = OpensWithJump(b, start) ? start + (Be32(b, start + 8) & 0xFFFF) : start;
  return TextAt(b, text, 15);
}

}  // namespace

bool ReadKv1Versions(const std::vector<uint8_t>& nvram, Kv1Versions& v) {
  v = Kv1Versions{};
  if (nvram.size() < 0x200 || Be32(nvram, 0) != kMagic) return false;
  v.bootCode = BootCodeVersion(nvram);
  AgentVersions(nvram, v);
  v.mgmt = MgmtVersion(nvram);
  return true;
}

}  // namespace hxsim
