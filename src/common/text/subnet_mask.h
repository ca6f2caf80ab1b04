#pragma once
// An IPv4 subnet mask: a dotted address whose one bits run unbroken from the left (255.255.255.0,
// 255.255.240.0, 0.0.0.0, 255.255.255.255). A text such as 255.0.255.0 names no network, and a
// port or boot block given one could reach no neighbour, so every face that takes a mask refuses it.
#include <arpa/inet.h>

#include <cstdint>
#include <string>

namespace qvu {

// `mask` in host byte order: its zero bits, read from the right, are one unbroken run.
inline bool IsContiguousMask(uint32_t mask) {
  const uint32_t hostBits = ~mask;
  return (hostBits & (hostBits + 1)) == 0;
}

// A dotted-decimal IPv4 text (as inet_pton reads it) that is a contiguous mask.
inline bool IsIPv4SubnetMask(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1 && IsContiguousMask(ntohl(address.s_addr));
}

}  // namespace qvu
