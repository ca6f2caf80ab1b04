// Record-store operations on a 64 KiB store of 500 records, and the account walk of the
// management controller over 32 enciphered accounts, each timed against zlib's CRC-32 of the same
// 64 KiB buffer in the same run. The last line is the geometric mean of (zlib CRC time /
// operation time): above 1 means the operation is cheaper than one CRC pass over the buffer.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "src/common/text/help_option.h"
#include "provider/mgmtcfg/hxcfg.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kStore = 64 * 1024;

template <typename F>
double Best(int rounds, F f) {
  // Keeps the fastest round, the one least disturbed by other work; the start value only has to
  // exceed any real time.
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// The api works on the buffer inside bytes, so that buffer must neither move nor change size while
// the store is in use, and a copied Store would still point at the original's buffer.
struct Store {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kStore, 0xFF);
  hxcfg_api_t api{};
  Store() {
    hxcfgInit(&api, bytes.data(), kStore);
    hxcfgSetCryptKeys(&api, 0x5A17C3E9, 0x0B6D2F41);
  }
};

// 500 raw records of 5 types with 40 to 120 bytes of data, some with slack.
bool Fill(Store& s) {
  uint8_t data[160];
  for (int i = 0; i < 500; ++i) {
    std::memset(data, i, sizeof data);
    // Each type gets ordinals 1 to 100. Record 87, for example, has type 152, ordinal 18, 46 bytes
    // of data (87 % 81 = 6) and 16 bytes of slack, as 87 divides by 3.
    if (hxcfgPutRawRecord(&s.api, static_cast<uint8_t>(150 + i % 5), HXCFG_SEL_ORDINAL + 1 + i / 5, 0, data,
                          40 + static_cast<uint32_t>(i % 81), i % 3 == 0 ? 16 : 0) != 0)
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_hxcfg [--quick]\n")) return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int rounds = quick ? 3 : 30;
  // Filled once and then only read; the operations that write work on a copy of its bytes.
  Store base;
  if (!Fill(base)) {
    std::fprintf(stderr, "500 records do not fit\n");
    return 1;
  }
  unsigned long crc = 0;
  // The reference enters every ratio, so it gets ten times the rounds: 300, or 30 with --quick.
  const double zlib = Best(rounds * 10, [&] { crc = crc32(0L, base.bytes.data(), kStore); });
  // Confirms that the library's checksum and zlib's agree on this buffer before any timing is
  // compared.
  if (crc != hxcfgCalcChksum(base.bytes.data(), kStore)) {
    std::fprintf(stderr, "checksum differs from zlib\n");
    return 1;
  }
  // For the two x100 rows, seconds is the time of a single call; for the others it is one whole
  // pass.
  struct Op {
    const char* name;
    double seconds;
  };
  std::vector<Op> ops;
  ops.push_back({"lookup by ordinal (x100)", Best(rounds, [&] {
                   // Every one of these records exists: i = 99 asks for type 154, ordinal 100, the
                   // last record filed.
                   for (int i = 0; i < 100; ++i)
                     hxcfgGetRecordHeader(&base.api, static_cast<uint8_t>(150 + i % 5), HXCFG_SEL_ORDINAL + 1 + i, nullptr);
                 }) / 100});
  Store work;
  ops.push_back({"put in place (x100)", Best(rounds, [&] {
                   // Both sides have the same size, so the assignment reuses the storage the api
                   // points to. The copy is timed too, a hundredth of it counting towards each
                   // put.
                   work.bytes = base.bytes;
                   uint8_t data[64] = {1};
                   for (int i = 0; i < 100; ++i)
                     hxcfgPutRawRecord(&work.api, static_cast<uint8_t>(150 + i % 5), HXCFG_SEL_ORDINAL + 1 + i, -1,
                                       data, sizeof data, 0);
                 }) / 100});
  ops.push_back({"compress", Best(rounds, [&] {
                   work.bytes = base.bytes;
                   // Starts every round from the full length, whatever the previous compression
                   // left there. The 64 KiB copy counts in full in this row.
                   work.api.buflen = kStore;
                   hxcfgCompressRecords(&work.api);
                 })});
  Store accounts;
  for (int n = 1; n <= 32; ++n) {
    hxcfg_account_rec_t a{};
    // The defaults fill the record first; the fields set afterwards would be lost in the other
    // order.
    hxcfgGetAccountRecordDefaults(&a, sizeof a, HXCFG_SEL_ORDINAL + n);
    std::snprintf(a.user_id, sizeof a.user_id, "user%d", n);
    std::snprintf(a.password, sizeof a.password, "password-%d", n);
    a.flags = 1;
    hxcfgPutAccountRecord(&accounts.api, &a, sizeof a, HXCFG_SEL_ORDINAL + n, HXCFG_REC_FLAG_ENCRYPTED, 0);
  }
  ops.push_back({"account walk, 32 enciphered", Best(rounds, [&] {
                   hxcfg_account_rec_t a;
                   // Walks by index from 0 until a read fails, so the time includes the one
                   // failing read that ends the walk.
                   for (int i = 0; hxcfgGetAccountRecord(&accounts.api, &a, sizeof a, i, nullptr) == 0; ++i) {
                   }
                 })});
  double logSum = 0;
  for (const Op& op : ops) {
    std::printf("%-30s %10.2f us   zlib crc32 of 64 KiB %8.2f us\n", op.name, op.seconds * 1e6, zlib * 1e6);
    // Summing logarithms lets equal factors cancel out: ratios of 4 and 0.25 average to 1, where
    // an arithmetic mean would give 2.1.
    logSum += std::log(zlib / op.seconds);
  }
  std::printf("ratio = zlib CRC-32 time of the 64 KiB store / operation time, geometric mean\n");
  std::printf("hxcfg ratio vs zlib crc32: %.2f\n", std::exp(logSum / static_cast<double>(ops.size())));
  return 0;
}
