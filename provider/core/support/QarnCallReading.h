#pragma once
// One reading of the host per reading call. A call that only reads (an enumeration, a
// GetInstance, an association walk) opens a scope; what the model reads of open-iscsi's state
// inside it (the session listing, a device's sessions) is read once, when the first of the
// call's counts or fills asks, and serves every other count and fill of the same call. Without
// it an enumeration of N sessions listed every session once per session. The next call opens a
// scope of its own, so a view still follows every change at the next call.
#include <cstdint>

namespace qarn_call_reading {

// Opens the thread's scope; a scope opened inside another one joins it.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    bool mOwner;
};

// The id of the thread's open scope, unique in the process; 0 outside any scope.
std::uint64_t Current();

}  // namespace qarn_call_reading
