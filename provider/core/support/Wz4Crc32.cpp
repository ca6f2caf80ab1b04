// Two ways to the same register value as the classic one-bit-at-a-time loop:
// - carry-less multiplication folding (x86-64 with PCLMULQDQ) for runs of 64 bytes and more:
//   four 128-bit lanes are folded 64 bytes at a time, then reduced to 32 bits (Barrett);
// - slicing-by-16 tables for short runs, tails and other processors.
#include "provider/core/support/Wz4Crc32.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;
constexpr int kSlices = 16;

using Tables = std::array<std::array<std::uint32_t, 256>, kSlices>;

constexpr Tables MakeTables() {
    Tables t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ kPolynomial : crc >> 1;
        t[0][b] = crc;
    }
    // t[k][b]: the register after byte b followed by k zero bytes.
    for (int k = 1; k < kSlices; ++k)
        for (std::uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFFu];
    return t;
}

constexpr Tables kTables = MakeTables();

inline std::uint32_t LoadLittleEndian32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline std::uint32_t Fold4(std::uint32_t word, int slice) {
    return kTables[slice + 3][word & 0xFFu] ^ kTables[slice + 2][(word >> 8) & 0xFFu] ^
           kTables[slice + 1][(word >> 16) & 0xFFu] ^ kTables[slice][word >> 24];
}

std::uint32_t CrcTables(const unsigned char* data, std::size_t length, std::uint32_t crc) {
    while (length >= kSlices) {
        const std::uint32_t w0 = LoadLittleEndian32(data) ^ crc;
        crc = Fold4(w0, 12) ^ Fold4(LoadLittleEndian32(data + 4), 8) ^ Fold4(LoadLittleEndian32(data + 8), 4) ^
              Fold4(LoadLittleEndian32(data + 12), 0);
        data += kSlices;
        length -= kSlices;
    }
    while (length-- > 0) crc = (crc >> 8) ^ kTables[0][(crc ^ *data++) & 0xFFu];
    return crc;
}

#if defined(__x86_64__)

// Folding constants of the reflected polynomial: powers of x modulo P, bit-reflected.
constexpr long long kFold64Low = 0x154442bd4LL, kFold64High = 0x1c6e41596LL;   // 512-bit distance
constexpr long long kFold16Low = 0x1751997d0LL, kFold16High = 0x0ccaa009eLL;   // 128-bit distance
constexpr long long kFold32 = 0x163cd6124LL;                                   // 64 -> 32 bits
constexpr long long kPolyReflected = 0x1DB710641LL, kBarrettMu = 0x1F7011641LL;

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i acc, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(acc, k, 0x00), _mm_clmulepi64_si128(acc, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// length >= 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t CrcFolding(const unsigned char* p, std::size_t length,
                                                                  std::uint32_t crc) {
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
    p += 64;
    length -= 64;

    const __m128i k64 = _mm_set_epi64x(kFold64High, kFold64Low);
    for (; length >= 64; p += 64, length -= 64) {
        x1 = Fold(x1, k64, Load(p));
        x2 = Fold(x2, k64, Load(p + 16));
        x3 = Fold(x3, k64, Load(p + 32));
        x4 = Fold(x4, k64, Load(p + 48));
    }

    const __m128i k16 = _mm_set_epi64x(kFold16High, kFold16Low);
    x1 = Fold(Fold(Fold(x1, k16, x2), k16, x3), k16, x4);
    for (; length >= 16; p += 16, length -= 16) x1 = Fold(x1, k16, Load(p));

    // 128 -> 64 bits.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k16, 0x10), _mm_srli_si128(x1, 8));
    // 64 -> 32 bits.
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), _mm_set_epi64x(0, kFold32), 0x00),
                       _mm_srli_si128(x1, 4));
    // Barrett reduction to the 32-bit register.
    const __m128i barrett = _mm_set_epi64x(kBarrettMu, kPolyReflected);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

// Until this is set (static initialisation) every call takes the table path: same result.
const bool kHasFolding = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}();

#endif

}  // namespace

unsigned Wz4ComputeCrc32(const unsigned char* data, unsigned length, unsigned seed) {
    std::uint32_t crc = seed;
    if (data == nullptr) return crc;
    std::size_t left = length;
#if defined(__x86_64__)
    if (kHasFolding && left >= 64) {
        const std::size_t folded = left & ~std::size_t{15};
        crc = CrcFolding(data, folded, crc);
        data += folded;
        left -= folded;
    }
#endif
    return CrcTables(data, left, crc);
}
