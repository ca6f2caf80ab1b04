// Records keep the library's 32-bit layout, so a text that a record refers to (the session name
// of HX_ISCSI_SESSION_STATS) is held here and the record carries a 32-bit reference to it.
// Reference 0 is the null reference. The holder of a reference releases it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvu::structs {

// Keeps a copy of `length` bytes of `text` (a zero byte is added) and answers its reference.
uint32_t StoreTextRef(const char* text, size_t length);

// The text, or null for 0 and for references that are not held.
const char* TextOfRef(uint32_t ref);

void ReleaseTextRef(uint32_t ref);

}  // namespace qvu::structs
