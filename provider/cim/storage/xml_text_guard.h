#pragma once
// Configuration texts from clients are embedded instances: plain elements, no document type
// (which could declare entities or point elsewhere).
#include <cstring>
#include <strings.h>

namespace storage {

inline bool HasDocumentType(const char* text) {
    for (const char* at = std::strchr(text, '<'); at; at = std::strchr(at + 1, '<'))
        if (strncasecmp(at, "<!DOCTYPE", 9) == 0) return true;
    return false;
}

}  // namespace storage
