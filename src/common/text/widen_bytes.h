#pragma once
// Widens bytes one to one (ASCII text, or bytes taken as their own code points).
#include <cstddef>
#include <cstring>

namespace qvu {

// Sixteen bytes at a time through a local copy: wide stores could alias the bytes themselves,
// which keeps the compiler from vectorizing a plain loop.
inline void WidenBytes(const char* in, size_t n, wchar_t* out) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    unsigned char chunk[16];
    std::memcpy(chunk, in + i, sizeof chunk);
    for (size_t k = 0; k < 16; ++k) out[i + k] = static_cast<wchar_t>(chunk[k]);
  }
  for (; i < n; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(in[i]));
}

}  // namespace qvu
