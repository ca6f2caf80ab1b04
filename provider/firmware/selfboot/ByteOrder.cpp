// Self-boot words are numbers in memory; NVRAM keeps them most significant byte first.
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/selfboot/SelfBoot.h"

using namespace kv1;

void swap_buffer(uint32_t* words, unsigned count) {
    for (unsigned i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
}

void AllEndianSwapBuffer(uint32_t* words, unsigned count) { swap_buffer(words, count); }

void BigEndianSwapBuffer(uint32_t*, unsigned) {}

// Mode 0 leaves the words alone, 1 swaps them, 2 goes to the empty big-endian variant, and other
// values swap as well.
void DoEndianSwap(uint32_t* words, unsigned count, int mode) {
    if (mode == 1) swap_buffer(words, count);
    else if (mode == 2) BigEndianSwapBuffer(words, count);
    else if (mode != 0) AllEndianSwapBuffer(words, count);
}

// Reads from offset 0 and returns the words as numbers. After a failed read the buffer is not
// swapped, so its content must not be used.
int sb_readNvramWords(uint32_t* words, unsigned count) {
    if (const uint32_t rc = NvRead(0, words, count)) {
        Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kNvramReadFailed;
    }
    swap_buffer(words, count);
    return kOk;
}

// Quiet counterpart for probing: a failure gives false without a message.
bool sb_readNvramWord0(uint32_t* word) {
    if (NvRead(0, word, 1) != 0) return false;
    swap_buffer(word, 1);
    return true;
}
