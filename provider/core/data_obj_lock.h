#pragma once
// Scoped named data-object lock on a device id; the empty name locks the whole store and
// excludes every other lock. Each failed try is followed by a 100 ms wait; retries 0 = one try.
#include <cstdint>

#include "provider/core/support/QarnStringT.h"

class VyxAutoDataObjLock {
public:
    VyxAutoDataObjLock(const char* name, unsigned retries);
    ~VyxAutoDataObjLock();
    VyxAutoDataObjLock(const VyxAutoDataObjLock&) = delete;
    VyxAutoDataObjLock& operator=(const VyxAutoDataObjLock&) = delete;

    bool IsSuccessful() const { return mToken != 0; }

private:
    QarnStringT<char> mName;
    std::uint64_t mToken = 0;
};
