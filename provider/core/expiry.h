#pragma once
// Instances that expire by date (finished jobs, diagnostic records) and those that go with them (a
// job's associations, a record's links) leave at their date whether or not a call comes: every
// date is told here, the provider's remover thread sweeps the collections when the earliest one
// comes (dropped_files.h), and each use of such a collection first drops what has expired
// (Watch), so no answer shows an instance past its date.
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "provider/core/support/QarnTimer.h"

namespace expiry {

// Moves on whenever a date is told, an instance with one is loaded, or an instance others expire
// with goes: a watching collection rescans only then, or when its earliest date comes.
std::atomic<std::uint64_t>& Epoch();

// The instance `key` of class `cls` now expires at `at` (the provider's clock, microseconds; 0:
// never): its collection files the date in its index at its next use, and the remover sweeps
// once the clock reaches it. A date told while the collection is busy elsewhere waits here, so
// the teller never takes a collection's lock.
void Due(std::uint64_t at, const char* cls, const char* key);
// The dates told for instances of cls since the last call, taken out (the collection's use).
std::vector<std::pair<std::uint64_t, std::string>> TakeTold(const char* cls);

class Watch {
public:
    // scan(next) answers whether an entry has expired and lowers next to the earliest date to come.
    template <typename Scan>
    bool Due(Scan scan) {
        const std::uint64_t epoch = Epoch().load();
        if (epoch == mSeen && QarnTimer::GetTimeStamp() < mNext) return false;
        std::uint64_t next = UINT64_MAX;
        const bool expired = scan(next);
        mSeen = epoch;
        mNext = next;
        return expired;
    }

private:
    std::uint64_t mSeen = UINT64_MAX;
    std::uint64_t mNext = 0;
};

}  // namespace expiry
