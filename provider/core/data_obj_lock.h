#pragma once
// Scoped named data-object lock on a device id; the empty name locks the whole store and
// excludes every other lock. Each failed try is followed by a 100 ms wait; retries 0 = one try.
#include <cstdint>

#include "provider/core/support/QarnStringT.h"

// What a self test's hold of its port is called in the refusals of the writers it keeps out.
inline constexpr char kSelfTestHolder[] = "a self test";

class VyxAutoDataObjLock {
public:
    VyxAutoDataObjLock(const char* name, unsigned retries);
    // The same, the hold named after its holder (kSelfTestHolder, say) while it lasts, so that a
    // writer it keeps out can say what holds the object. defersRebuild false: the holder keeps the
    // build of the model it uses alive itself (a self test), so the rebuild does not wait for it.
    VyxAutoDataObjLock(const char* name, unsigned retries, const char* holder, bool defersRebuild = true);
    // The same, each refused try's pause taken with the model gate let go (pauseOffGate, when
    // this thread's hold is its own): for a caller that holds nothing of the model across the
    // lock (it found the object's id and let the objects go), so no rebuild waits for its pause.
    VyxAutoDataObjLock(const char* name, unsigned retries, const char* holder, bool defersRebuild, bool pauseOffGate);
    ~VyxAutoDataObjLock();
    VyxAutoDataObjLock(const VyxAutoDataObjLock&) = delete;
    VyxAutoDataObjLock& operator=(const VyxAutoDataObjLock&) = delete;

    bool IsSuccessful() const { return mToken != 0; }
    // Of a refused lock: the name of the hold that refused it, as it was at the refusal ("" when
    // that holder gave none: another change). What a refusal says it met.
    const QarnStringT<char>& RefusedBy() const { return mRefusedBy; }

    // The holder's name of the hold on `name` now; "" when it is free or its holder gave none.
    // For a read that says what holds a port, never for a refusal (RefusedBy).
    static QarnStringT<char> HolderOf(const char* name);

private:
    QarnStringT<char> mName;
    std::uint64_t mToken = 0;
    QarnStringT<char> mRefusedBy;
};
