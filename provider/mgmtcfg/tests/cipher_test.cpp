// Checksums, MD5, the record cipher and base64, each against an independent oracle.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "provider/mgmtcfg/tests/store_fixture.h"

using hxcfgtest::Hex;
using hxcfgtest::Printed;
using hxcfgtest::Store;

namespace {

std::string TempFile(const std::string& bytes) {
  char name[] = "/tmp/hxcfg-cipher-XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return name;
}

TEST(Cipher, CrcMatchesZlib) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 31 + 7);
  const std::string path = TempFile(data);
  const std::string expect =
      Printed({"/usr/bin/python3", "-c", "import zlib,sys; print('%08x' % zlib.crc32(open(sys.argv[1],'rb').read()))", path});
  char got[16];
  std::snprintf(got, sizeof got, "%08x", hxcfgCalcChksum(data.data(), static_cast<uint32_t>(data.size())));
  EXPECT_EQ(got, expect);
  EXPECT_EQ(crc32i(0xFFFFFFFFu, "123456789", 9), 0xCBF43926u);
  EXPECT_EQ(crc32i(0xFFFFFFFFu, "123456789", 0), 0xCBF43926u);  // measured as a text
  EXPECT_EQ(hxcfgCalcChksum("x", 0), 0u);
  unlink(path.c_str());
}

TEST(Cipher, Md5MatchesRfc1321AndOpenssl) {
  const std::pair<const char*, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"}};
  for (const auto& [text, digest] : suite) {
    uint8_t d[16];
    char hex[33];
    MD5_calc(d, text, static_cast<uint32_t>(std::strlen(text)));
    EXPECT_STREQ(MD5_hex(hex, d), digest) << text;
  }
  // A long input fed in uneven pieces against openssl.
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 13);
  const std::string path = TempFile(data);
  MD5_CTX ctx;
  MD5Init(&ctx);
  for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 97 + 1)
    MD5Update(&ctx, data.data() + at, static_cast<uint32_t>(std::min(step, data.size() - at)));
  uint8_t d[16];
  char hex[33];
  MD5Final(&ctx, d);
  const std::string openssl = Printed({"openssl", "dgst", "-md5", "-r", path});
  EXPECT_EQ(std::string(MD5_hex(hex, d)), openssl.substr(0, 32));
  unlink(path.c_str());
}

TEST(Cipher, RecordKeyIsTheMd5OfTheRecordIdentity) {
  Store s;
  hxcfgSetCryptKeys(&s.api, 0x11223345, 0xA0B0C0D6);  // key1 & 7 = 5, key2 & 7 = 6
  uint8_t key[16];
  hxcfgRecordKey(&s.api, 64, -1, 3, key);
  const std::string oracle = Printed(
      {"/usr/bin/python3", "-c",
       "import hashlib,struct; s=b'Tamsquill Verondelix'; k1=0x11223345; k2=0xA0B0C0D6;"
       "p1=k1&7; p2=p1+(k2&7);"
       "print(hashlib.md5(bytes([64,2])+s+struct.pack('<I',k2)+s[p1:]+struct.pack('<I',k1)+s[p2:]).hexdigest())"});
  EXPECT_EQ(Hex(key, 16), oracle);
  // Without a header ordinal the selector names the ordinal byte.
  uint8_t bySelector[16];
  hxcfgRecordKey(&s.api, 64, 2, 0, bySelector);
  EXPECT_EQ(Hex(bySelector, 16), oracle);
}

TEST(Cipher, PlainStreamMatchesOpensslRc4) {
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::string data(300, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
  const std::string path = TempFile(data);
  rc4_state_t st;
  EXPECT_EQ(rc4_prepare_stream(&st, key, 16, 0, 0), 256);
  std::vector<uint8_t> out(data.begin(), data.end());
  rc4_crypt(&st, out.data(), static_cast<uint32_t>(out.size()), 0);
  const std::string cipher =
      qvutest::RunToEnd({"openssl", "enc", "-rc4", "-provider", "legacy", "-provider", "default", "-nosalt", "-K",
                         Hex(key, 16), "-in", path},
                        qvutest::Options(false))
          .output;
  const std::string oracle = Hex(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size());
  EXPECT_EQ(Hex(out.data(), out.size()), oracle);
  unlink(path.c_str());
}

TEST(Cipher, RecordCipherIsAnInvolutionBoundToTypeOrdinalAndKeys) {
  Store s;
  uint8_t plain[48];
  for (int i = 0; i < 48; ++i) plain[i] = static_cast<uint8_t>(i);
  auto enc = [&](uint8_t type, int selector, uint16_t ordinal) {
    std::vector<uint8_t> b(plain, plain + 48);
    hxcfgCrypt(&s.api, b.data(), 48, type, selector, ordinal);
    return b;
  };
  const auto a = enc(64, -1, 1);
  std::vector<uint8_t> back = a;
  hxcfgCrypt(&s.api, back.data(), 48, 64, -1, 1);
  EXPECT_EQ(back, std::vector<uint8_t>(plain, plain + 48));
  EXPECT_NE(a, enc(65, -1, 1));
  EXPECT_NE(a, enc(64, -1, 2));
  EXPECT_EQ(a, enc(64, 7, 1));  // the header ordinal wins over the selector
  EXPECT_EQ(hxcfgCrypt(&s.api, plain, 0, 64, -1, 1), 0);
  hxcfgSetCryptKeys(&s.api, 1, 2);
  EXPECT_NE(a, enc(64, -1, 1));
}

TEST(Cipher, EncryptAndDecryptRecord) {
  Store s;
  ASSERT_EQ(hxcfgPutRawRecord(&s.api, 82, -1, HXCFG_REC_FLAG_TO_ENCRYPT, "certificate", 11, 0), 0);
  EXPECT_EQ(hxcfgDecryptRecord(&s.api, 82, -1), 0);  // plain: nothing to do
  ASSERT_EQ(hxcfgEncryptRecord(&s.api, 82, -1), 0);
  EXPECT_EQ(s.Header(82, -1).flags, HXCFG_REC_FLAG_ENCRYPTED);
  EXPECT_EQ(s.Verify(), 0);
  const std::vector<uint8_t> enciphered = s.bytes;
  EXPECT_EQ(hxcfgEncryptRecord(&s.api, 82, -1), 0);
  EXPECT_EQ(s.bytes, enciphered);
  ASSERT_EQ(hxcfgDecryptRecord(&s.api, 82, -1), 0);
  EXPECT_EQ(std::memcmp(s.bytes.data() + 16, "certificate", 11), 0);
  // A record whose bytes no longer match their checksum stays plain.
  s.bytes[16] ^= 1;
  EXPECT_EQ(hxcfgEncryptRecord(&s.api, 82, -1), -4);
  EXPECT_EQ(s.Header(82, -1).flags & HXCFG_REC_FLAG_ENCRYPTED, 0);
}

TEST(Base64, MatchesCoreutilsAndRfc4648) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [data, text] : vectors) {
    char out[16];
    const size_t n = std::strlen(data);
    EXPECT_EQ(b64_encode(out, sizeof out, data, static_cast<uint32_t>(n)), static_cast<int>(std::strlen(text)));
    if (n) {
      EXPECT_STREQ(out, text);
    }
    char back[16] = {};
    if (n) {
      EXPECT_EQ(b64_decode(back, sizeof back, text, 0, 1), static_cast<int>(n));
    }
    EXPECT_STREQ(back, data);
  }
  std::string bin;
  for (int i = 0; i < 777; ++i) bin += static_cast<char>(i * 37 + 1);
  const std::string path = TempFile(bin);
  std::vector<char> text(2000);
  ASSERT_GT(b64_encode(text.data(), 2000, bin.data(), static_cast<uint32_t>(bin.size())), 0);
  EXPECT_EQ(std::string(text.data()), Printed({"base64", "-w0", path}));
  unlink(path.c_str());
  EXPECT_EQ(b64_encode(text.data(), 3, "abc", 3), -1);
}

TEST(Base64, DecodingEdges) {
  uint8_t out[16];
  EXPECT_EQ(b64_decode(out, sizeof out, "YWJj", 0, 0), 3);
  EXPECT_EQ(b64_decode(out, sizeof out, "YWJj=", 0, 0), -1);   // 'j' has a low bit set
  EXPECT_EQ(b64_decode(out, sizeof out, "YWI=", 0, 0), 2);
  EXPECT_EQ(b64_decode(out, sizeof out, "YQ==", 0, 0), 1);
  EXPECT_EQ(b64_decode(out, sizeof out, "YW\nJ j", 0, 0), 3);  // other characters are passed over
  EXPECT_EQ(b64_decode(out, 2, "YWJj", 0, 0), -1);             // the output filled up first
  EXPECT_EQ(b64_decode(out, 3, "YWJj", 0, 1), -1);             // no room for the terminator
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(b64_len("YWI="), 2);
  EXPECT_EQ(b64_len("YQ=="), 1);
  EXPECT_EQ(b64_len("Zm9v"), 3);
}

}  // namespace
