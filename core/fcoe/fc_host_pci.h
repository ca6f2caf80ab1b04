#pragma once
// The PCI function that an FC host sits on, read from the host's sysfs device path.
#include <cstdint>
#include <string>

struct PciLocation {
  uint32_t domain = 0, bus = 0, device = 0, function = 0;
  std::string address;  // "0000:05:00.2" as sysfs names the function
};

// The last component of a sysfs path that is a PCI function address ("DDDD:BB:DD.F", hex
// numbers); false when the path holds none.
bool ParsePciLocation(const std::string& sysPath, PciLocation& location);

// The PCI function of an FC host through its class link (or its device directory); false when
// the host cannot be found or does not sit on a PCI function.
bool FindFCHostPciLocation(const std::string& hostName, PciLocation& location);
