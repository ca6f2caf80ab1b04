#pragma once
// The firmware versions of a first-generation NIC as its NVRAM holds them.
#include <cstdint>
#include <string>
#include <vector>

namespace hxsim {

// An image the NVRAM lacks gives an empty text.
struct Kv1Versions {
  std::string bootCode;  // the boot code's text, else "v" major.minor of the manufacturing block
  std::string agent;     // the boot agent's x86 image: its code revision as "major.minor.build"
  std::string efiX64;    // the boot agent's EFI x64 image, the same way
  std::string mgmt;      // the ASF/IPMI firmware's text
};

// False when the NVRAM holds no image of the legacy layout (a blank part): it tells no versions.
bool ReadKv1Versions(const std::vector<uint8_t>& nvram, Kv1Versions& versions);

}  // namespace hxsim
