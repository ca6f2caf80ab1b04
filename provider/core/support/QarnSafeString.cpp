/*
 * Bounded append and copy that report a code, 0 for success. strcat_s checks everything before it
 * writes, so a refusal leaves the target as it was; strncpy_s empties a usable target when the
 * source is null or the requested part does not fit.
 */
#include "provider/core/support/QarnSafeString.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kInvalid = 22;
constexpr int kTooLarge = 34;
constexpr unsigned kAsMuchAsFits = 0xFFFFFFFFu;

}  // namespace

int strcat_s(char* target, unsigned size, const char* text) {
    if (target == nullptr || text == nullptr || size == 0 || size > 0x7FFFFFFFu) return kInvalid;
    const void* end = std::memchr(target, '\0', size);
    if (end == nullptr) return kInvalid;
    const std::size_t have = static_cast<const char*>(end) - target;
    const std::size_t add = std::strlen(text);
    // With size 8, "abc" plus "defg" needs 3 + 4 + 1 = 8 and fits; one more character is refused.
    if (size < have + add + 1) return kTooLarge;
    std::memmove(target + have, text, add + 1);
    return 0;
}

int strncpy_s(char* target, unsigned size, const char* source, unsigned count) {
    if (target == nullptr || size == 0) return kInvalid;
    if (source == nullptr) {
        target[0] = '\0';
        return kInvalid;
    }
    const std::uint64_t n = std::strlen(source);
    std::uint64_t copy;
    if (count == kAsMuchAsFits) {
        copy = n + 1 <= size ? n : size - 1;  // cut to fit, still a success
    } else {
        // With size 4 and "abcdef", count 5 is refused here, while kAsMuchAsFits stores "abc".
        copy = count < n ? count : n;
        if (copy + 1 > size) {
            target[0] = '\0';
            return kInvalid;
        }
    }
    std::memmove(target, source, copy);
    target[copy] = '\0';
    return 0;
}
