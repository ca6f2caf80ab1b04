#pragma once
// Instances that expire by date (finished jobs, diagnostic records) and those that go with them (a
// job's associations, a record's links) leave at their date whether or not a call comes: every
// date is told here, the provider's remover thread sweeps the collections when the earliest one
// comes (dropped_files.h), and each use of such a collection first drops what has expired (by
// the earliest dates of its index, class_instances.h), so no answer shows an instance past its date.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace expiry {

// The instance `key` of class `cls` now expires at `at` (the provider's clock, microseconds; 0:
// never): its collection files the date in its index at its next use, and the remover sweeps
// once the clock reaches it. A date told while the collection is busy elsewhere waits here, so
// the teller never takes a collection's lock.
void Due(std::uint64_t at, const char* cls, const char* key);
// The dates told for instances of cls since the last call, taken out (the collection's use).
std::vector<std::pair<std::uint64_t, std::string>> TakeTold(const char* cls);

}  // namespace expiry
