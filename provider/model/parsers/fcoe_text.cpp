/*
 * Turns FC transport class texts into interface names and MAC addresses, recognises the FCF's port
 * id and writes WWNs as hexadecimal text, with no state between calls.
 */
#include "provider/model/parsers/fcoe_text.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace hxmodel {

bool ReduceSymbolicName(const std::string& symbolicName, std::string& interfaceName) {
    // "vyx2fc v2 over eth4.100#1" loses "#1", then everything up to the last space, then ".100",
    // which leaves "eth4".
    std::string text = symbolicName.substr(0, symbolicName.rfind('#'));
    const size_t space = text.rfind(' ');
    if (space == std::string::npos) return false;
    text.erase(0, space + 1);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const size_t lead = text.find_first_not_of(' ');
    text.erase(0, lead == std::string::npos ? text.size() : lead);
    const size_t cut = text.find_first_of(".-");
    if (cut != std::string::npos) text.resize(cut);
    interfaceName = text;
    return true;
}

void FpmaMacAddress(const std::string& portIdText, uint8_t mac[6]) {
    // The port id's "0x" gives way to the prefix: "0x010203" becomes 0x0efc00010203, whose lowest
    // byte, 03, goes to mac[5] first. Six digits are needed to keep the prefix in the first three
    // bytes.
    const std::string text = "0x0efc00" + (portIdText.size() > 2 ? portIdText.substr(2) : std::string());
    uint64_t value = std::strtoull(text.c_str(), nullptr, 16);
    for (int i = 5; i >= 0; --i, value >>= 8) mac[i] = static_cast<uint8_t>(value);
}

bool IsFcfPortId(const std::string& portIdText) { return strcasecmp(portIdText.c_str(), "0xfffffc") == 0; }

std::string WwnText(const uint8_t wwn[8], const char* separator) {
    std::string text;
    for (int i = 0; i < 8; ++i) {
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02X", wwn[i]);
        if (i && separator) text += separator;
        text += byte;
    }
    return text;
}

}  // namespace hxmodel
