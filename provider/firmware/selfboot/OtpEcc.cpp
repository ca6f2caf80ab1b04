// The SEC-DED(512,502) code of the code patch descriptors: 502 data bits with the ten-bit
// columns of odd weight 3 or more, ten check bits with the unit columns. Any single wrong bit has
// a syndrome of odd weight and is corrected; two wrong bits give an even, non-zero syndrome.
#include <array>
#include <bitset>
#include <cstring>

#include "provider/firmware/selfboot/OtpPatch.h"

namespace {

constexpr unsigned kDataBits = 502;

// Columns handed out group by group: the first 32 groups take 8 values each from their run of
// 32 (skipping a few at fixed places, the first two swapped in even groups), the rest fill the
// remaining values from the top of their run downwards.
struct Columns {
    std::array<uint16_t, kDataBits> col{};
    std::array<int16_t, 1024> bitOf{};  // syndrome -> data bit, -1 for none
    Columns() {
        bitOf.fill(-1);
        std::bitset<1024> used;
        auto weight = [](unsigned v) { return __builtin_popcount(v); };
        auto skip = [](unsigned o, unsigned j) -> unsigned {
            if (o == 1) return j >= 1 && j <= 5 ? 0 : 1;
            return j == 0 ? 5 : j <= 2 ? 1 : 0;
        };
        unsigned n = 0;
        for (unsigned g = 0; g < 64 && n < kDataBits; ++g) {
            unsigned h = g / 2;
            if (g <= 3 || g >= 60) h ^= 1;
            if (weight(g) % 2 == 0) h = 31 - h;
            if (g < 32) {
                const unsigned o = g % 2;
                unsigned j = 0, s = skip(o, 0);
                for (unsigned v = 32 * h; v < 32 * h + 32 && j < 8; ++v) {
                    if (weight(v) % 2 == 0) continue;
                    if (s > 0) {
                        --s;
                        continue;
                    }
                    if (weight(v) >= 3) {
                        const unsigned m = (o == 0 && j <= 1) ? n ^ 1 : n;
                        col[m] = static_cast<uint16_t>(v);
                        used.set(v);
                        ++n;
                    }
                    if (++j < 8) s = skip(o, j);
                }
            } else {
                for (int v = static_cast<int>(32 * h + 31); v >= static_cast<int>(32 * h) && n < kDataBits; --v)
                    if (weight(static_cast<unsigned>(v)) % 2 == 1 && weight(static_cast<unsigned>(v)) >= 3 &&
                        !used.test(static_cast<size_t>(v))) {
                        col[n++] = static_cast<uint16_t>(v);
                        used.set(static_cast<size_t>(v));
                    }
            }
        }
        for (unsigned k = 0; k < kDataBits; ++k) bitOf[col[k]] = static_cast<int16_t>(k);
    }
};

const Columns& Table() {
    static const Columns t;
    return t;
}

uint16_t Check(const uint32_t* data) {
    const Columns& t = Table();
    unsigned c = 0;
    for (unsigned k = 0; k < kDataBits; ++k)
        if (data[k / 32] >> (k % 32) & 1) c ^= t.col[k];
    return static_cast<uint16_t>(c ^ 0x00C);
}

// The codec's data block of a descriptor: its patch words, then its bits 0-11.
void DataBlock(const uint32_t* cpd, unsigned avail, uint32_t data[16]) {
    std::memset(data, 0, 16 * sizeof data[0]);
    const unsigned length = cpd_length(cpd[0]);
    for (unsigned i = 0; i < length; ++i) data[i] = i + 1 < avail ? cpd[i + 1] : 0;
    data[length] = cpd[0] & 0xFFF;
}

bool Unchecked(uint32_t cpd) {
    return cpd_ecc(cpd) == 0x3FF || (cpd_ecc(cpd) == 0 && cpd != 0) || cpd_number(cpd) == kCpdRetired;
}

}  // namespace

uint16_t ecc_column(unsigned k) { return k < kDataBits ? Table().col[k] : 0; }

int ECC(int generate, int keepCheck, const uint32_t* data, uint32_t* outData, uint16_t stored, uint16_t* outCheck,
        uint8_t* single, uint8_t* dbl) {
    const uint16_t computed = Check(data);
    if (generate) {
        *outCheck = computed;
        *single = 1, *dbl = 0;
        std::memset(outData, 0, 16 * sizeof outData[0]);
        return 0;
    }
    std::memcpy(outData, data, 16 * sizeof outData[0]);
    const unsigned s = (stored ^ computed) & 0x3FF;
    *outCheck = 0;
    *single = 0, *dbl = 0;
    if (s == 0) return 0;
    if (const int k = Table().bitOf[s]; k >= 0) {
        outData[k / 32] ^= 1u << (k % 32);
        *single = 1;
        *outCheck = stored;
        return 0;
    }
    if (__builtin_popcount(s) == 1) {
        *single = 1;
        *outCheck = static_cast<uint16_t>(keepCheck ? stored : stored ^ s);
        return 0;
    }
    *dbl = 1;
    return 0;
}

uint16_t sb_otp_genECC(const uint32_t* cpd, unsigned avail) {
    uint32_t data[16], out[16];
    DataBlock(cpd, avail, data);
    uint16_t check = 0;
    uint8_t single = 0, dbl = 0;
    ECC(1, 1, data, out, 0, &check, &single, &dbl);
    return check;
}

int sb_otp_checkECC(uint32_t* cpd, uint8_t* single, uint8_t* dbl, bool correct, unsigned avail) {
    uint32_t data[16], out[16];
    DataBlock(cpd, avail, data);
    uint16_t check = 0;
    ECC(0, 0, data, out, static_cast<uint16_t>(cpd_ecc(cpd[0])), &check, single, dbl);
    if (*dbl) return 0;
    if (correct && *single) {
        const unsigned length = cpd_length(cpd[0]);
        cpd[0] = (out[length] & 0xFFF) | (cpd[0] & 0x3FF000u) | uint32_t{check} << 22;
        for (unsigned i = 0; i < length && i + 1 < avail; ++i) cpd[i + 1] = out[i];
    }
    return 1;
}

int sb_otp_checkECC_Ex(uint32_t* cpd, unsigned avail) {
    if (Unchecked(cpd[0])) return 1;
    uint8_t single = 0, dbl = 0;
    return sb_otp_checkECC(cpd, &single, &dbl, false, avail);
}

int sb_otp_checkCPD(uint32_t* cpd, unsigned avail) { return cpd[0] == 0 ? 0 : sb_otp_checkECC_Ex(cpd, avail); }

int sb_otp_1_bit_correct(uint32_t* cpd, unsigned avail) {
    if (Unchecked(cpd[0])) return 0;
    uint8_t single = 0, dbl = 0;
    sb_otp_checkECC(cpd, &single, &dbl, true, avail);
    return single && !dbl ? 1 : 0;
}
