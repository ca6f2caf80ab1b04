#include "provider/core/expiry.h"

#include "provider/core/dropped_files.h"

namespace expiry {

std::atomic<std::uint64_t>& Epoch() {
    static std::atomic<std::uint64_t> epoch{0};
    return epoch;
}

void Due(std::uint64_t at) {
    if (at == 0) return;
    ++Epoch();
    dropped_files::SweepBy(at);
}

}  // namespace expiry
