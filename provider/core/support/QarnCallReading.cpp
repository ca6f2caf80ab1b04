/*
 * Numbers scopes from one process-wide counter and keeps the open number per thread; only the
 * outermost Scope sets and clears it.
 */
#include "provider/core/support/QarnCallReading.h"

#include <atomic>

namespace qarn_call_reading {
namespace {

std::atomic<std::uint64_t> gLastScope{0};
thread_local std::uint64_t tCurrent = 0;

}  // namespace

Scope::Scope() : mOwner(tCurrent == 0) {
    if (mOwner) tCurrent = ++gLastScope;
}

Scope::~Scope() {
    if (mOwner) tCurrent = 0;
}

std::uint64_t Current() { return tCurrent; }

}  // namespace qarn_call_reading
