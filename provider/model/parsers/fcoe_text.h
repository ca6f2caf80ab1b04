#pragma once
// Texts of the FC transport class that the FCoE model interprets, and the WWN texts it writes.
#include <cstdint>
#include <string>

namespace hxmodel {

// The interface name an FC host's symbolic name ends with ("vyx2fc v2.3.10 over eth4" -> "eth4"):
// the text before the last '#', then its last space-separated word, trimmed, cut at the first
// '.' or '-'. False when no space separates a last word.
bool ReduceSymbolicName(const std::string& symbolicName, std::string& interfaceName);

// The fabric-provided MAC address of a port: the FC-MAP 0E:FC:00 followed by the port id
// ("0x010203" -> 0E:FC:00:01:02:03).
void FpmaMacAddress(const std::string& portIdText, uint8_t mac[6]);

// The fabric's well-known address 0xfffffc that marks the FCF among the remote ports.
bool IsFcfPortId(const std::string& portIdText);

// "%02X" of every byte, with `separator` between them (none: 16 digits).
std::string WwnText(const uint8_t wwn[8], const char* separator);

}  // namespace hxmodel
