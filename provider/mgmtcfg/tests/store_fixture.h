#pragma once
// A formatted record buffer of the test's own size, with key words set.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "provider/mgmtcfg/hxcfg.h"
#include "src/common/testing/run_checked.h"

namespace hxcfgtest {

struct Store {
  explicit Store(uint32_t size = 4096, bool keys = true) : bytes(size, 0xFF) {
    hxcfgInit(&api, bytes.data(), size);
    hxcfgFormatBuf(&api);
    if (keys) hxcfgSetCryptKeys(&api, 0x5A17C3E9, 0x0B6D2F41);
  }
  hxcfg_rec_header_t Header(uint8_t type, int selector) {
    hxcfg_rec_header_t h{};
    EXPECT_NE(hxcfgGetRecordHeader(&api, type, selector, &h), nullptr);
    return h;
  }
  int Verify() { return hxcfgVerifyBuf(&api, nullptr); }
  std::vector<uint8_t> bytes;
  hxcfg_api_t api{};
};

// What an oracle program printed on standard output, without its trailing blanks.
inline std::string Printed(const std::vector<std::string>& argv) {
  std::string out = qvutest::RunToEnd(argv, qvutest::Options(false)).output;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

inline std::string Hex(const uint8_t* p, size_t n) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += k[p[i] >> 4];
    s += k[p[i] & 15];
  }
  return s;
}

}  // namespace hxcfgtest
