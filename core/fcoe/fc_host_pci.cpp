/*
 * Finds the PCI function behind an FC host by walking its sysfs path and keeping the last
 * component shaped like a PCI address. FindFCHostPciLocation gets the path from FindClassHostPath,
 * ParsePciLocation splits it, and ParseAddress checks each component.
 */
#include "core/fcoe/fc_host_pci.h"

#include <cctype>

#include "core/api/cna_adapter.h"

namespace {

// Parses exactly `digits` hex digits (1..4) of `text` at `pos`.
bool HexField(const std::string& text, size_t pos, size_t digits, uint32_t& value) {
  if (pos + digits > text.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + digits; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isxdigit(c)) return false;
    value = value * 16 + static_cast<uint32_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return true;
}

bool ParseAddress(const std::string& text, PciLocation& location) {
  // DDDD:BB:DD.F
  if (text.size() != 12 || text[4] != ':' || text[7] != ':' || text[10] != '.') return false;
  // Filled aside and copied on success only, so a rejected component cannot spoil an earlier
  // match.
  PciLocation parsed;
  if (!HexField(text, 0, 4, parsed.domain) || !HexField(text, 5, 2, parsed.bus) ||
      !HexField(text, 8, 2, parsed.device) || !HexField(text, 11, 1, parsed.function))
    return false;
  // Two hex digits can reach 255, but PCI has 32 devices per bus and 8 functions per device.
  if (parsed.device > 31 || parsed.function > 7) return false;
  parsed.address = text;
  location = parsed;
  return true;
}

}  // namespace

bool ParsePciLocation(const std::string& sysPath, PciLocation& location) {
  bool found = false;
  size_t start = 0;
  while (start <= sysPath.size()) {
    size_t end = sysPath.find('/', start);
    if (end == std::string::npos) end = sysPath.size();
    // ParseAddress stands first so that it runs even after a match: in
    // 0000:00:02.0/0000:03:00.0/host3 the later 0000:03:00.0 replaces the address before it.
    found = ParseAddress(sysPath.substr(start, end - start), location) || found;
    start = end + 1;
  }
  return found;
}

bool FindFCHostPciLocation(const std::string& hostName, PciLocation& location) {
  if (hostName.empty() || hostName.find('/') != std::string::npos || hostName == "." || hostName == "..")
    return false;
  const std::string path = FindClassHostPath("fc_host", hostName);
  return !path.empty() && ParsePciLocation(path, location);
}
