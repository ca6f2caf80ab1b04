#pragma once
// Keyword lookup in a PCI vital product data image (identifier string, then read-only and
// read-write keyword resources, then the end tag).
#include <cstddef>
#include <cstdint>
#include <string>

namespace hxmodel {

// Finds the two-character keyword; "YB" is rendered as "0x%02x" bytes joined by blanks, any other
// keyword as its data characters. Never reads outside [image, image + length).
bool ReadVpdKeyword(const uint8_t* image, size_t length, const char* keyword, std::string& value);

}  // namespace hxmodel
