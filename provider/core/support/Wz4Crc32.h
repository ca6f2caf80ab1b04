// The tree's one CRC-32: reflected polynomial 0xEDB88320 from the caller's seed, no final
// inversion. Seeded with 0xFFFFFFFF its complement is the common (IEEE 802.3) CRC-32.
#pragma once

unsigned Wz4ComputeCrc32(const unsigned char* data, unsigned length, unsigned seed);
