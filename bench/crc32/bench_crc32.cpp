// Throughput of the tree's CRC-32 against zlib's on the same buffers, measured in one run.
// The last line is the ratio of throughputs, ours over zlib's: above 1 means ours is faster.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "src/common/text/help_option.h"
#include "provider/core/support/Wz4Crc32.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Case {
    std::size_t bytes;
    int rounds;  // each round times one pass of both, so drift hits both alike
};

template <typename F>
double Seconds(F f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (qvu::AnswerHelp(argc, argv, "usage: bench_crc32 [--quick]\n")) return 0;
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::vector<Case> cases = quick ? std::vector<Case>{{1u << 20, 3}, {4u << 20, 2}}
                                          : std::vector<Case>{{1u << 20, 200}, {64u << 20, 8}};

    std::vector<unsigned char> buffer(cases.back().bytes);
    std::mt19937 gen(1);
    for (auto& b : buffer) b = static_cast<unsigned char>(gen());

    double logRatioSum = 0;
    for (const Case& c : cases) {
        const unsigned n = static_cast<unsigned>(c.bytes);
        double bestOurs = 1e9, bestZlib = 1e9;
        unsigned ours = 0;
        unsigned long theirs = 0;
        for (int r = 0; r < c.rounds; ++r) {
            bestOurs = std::min(bestOurs, Seconds([&] { ours = Wz4ComputeCrc32(buffer.data(), n, 0xFFFFFFFFu); }));
            bestZlib = std::min(bestZlib, Seconds([&] { theirs = crc32(0L, buffer.data(), n); }));
        }
        if ((ours ^ 0xFFFFFFFFu) != theirs) {
            std::fprintf(stderr, "crc32 mismatch on %zu bytes: ours %08x, zlib %08lx\n", c.bytes, ours, theirs);
            return 1;
        }
        const double mib = static_cast<double>(c.bytes) / (1 << 20);
        std::printf("crc32 %6.0f MiB: ours %8.1f MiB/s, zlib %8.1f MiB/s\n", mib, mib / bestOurs, mib / bestZlib);
        logRatioSum += std::log(bestZlib / bestOurs);
    }
    std::printf("ratio = throughput of ours / throughput of zlib, geometric mean over the sizes; above 1 means ours is faster\n");
    std::printf("crc32 ratio vs zlib: %.2f\n", std::exp(logRatioSum / static_cast<double>(cases.size())));
    return 0;
}
