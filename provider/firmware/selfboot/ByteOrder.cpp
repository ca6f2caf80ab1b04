// Self-boot words are numbers in memory; NVRAM keeps them most significant byte first.
#include "SelfBoot.h"

void swap_buffer(uint32_t* words, unsigned count) {
    for (unsigned i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
}

void AllEndianSwapBuffer(uint32_t* words, unsigned count) { swap_buffer(words, count); }

void BigEndianSwapBuffer(uint32_t*, unsigned) {}

void DoEndianSwap(uint32_t* words, unsigned count, int mode) {
    if (mode == 1) swap_buffer(words, count);
    else if (mode == 2) BigEndianSwapBuffer(words, count);
    else if (mode != 0) AllEndianSwapBuffer(words, count);
}
