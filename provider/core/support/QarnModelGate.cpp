#include "provider/core/support/QarnModelGate.h"

namespace {

// Depth of this thread's holds; the first one counts in the gate, nested ones only here.
thread_local unsigned tDepth = 0;
thread_local bool tExclusive = false;

}  // namespace

QarnModelGate& QarnModelGate::Get() {
    // Never destroyed: job threads of a library being unloaded may still let go of it.
    static QarnModelGate* const gate = new QarnModelGate;
    return *gate;
}

bool QarnModelGate::HeldByThisThread() { return tDepth != 0; }

bool QarnModelGate::ExclusiveWaiting() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mWritersWaiting != 0;
}

void QarnModelGate::LockShared() {
    if (tDepth++ != 0) return;
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return !mWriter && mWritersWaiting == 0; });
    ++mReaders;
}

void QarnModelGate::UnlockShared() {
    if (tDepth == 0 || --tDepth != 0) return;
    ReleaseReader();
}

void QarnModelGate::ReleaseReader() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (--mReaders == 0) mChanged.notify_all();
}

bool QarnModelGate::LockExclusive() {
    if (tDepth != 0) {
        if (!tExclusive) return false;
        ++tDepth;
        return true;
    }
    std::unique_lock<std::mutex> lock(mMutex);
    ++mWritersWaiting;
    mChanged.wait(lock, [this] { return !mWriter && mReaders == 0; });
    --mWritersWaiting;
    mWriter = true;
    tDepth = 1;
    tExclusive = true;
    return true;
}

void QarnModelGate::UnlockExclusive() {
    if (tDepth == 0 || --tDepth != 0) return;
    tExclusive = false;
    std::lock_guard<std::mutex> lock(mMutex);
    mWriter = false;
    mChanged.notify_all();
}

void QarnModelGate::HoldForNewThread() {
    std::unique_lock<std::mutex> lock(mMutex);
    // The caller's own hold keeps the exclusive side out, so one more reader may join at once;
    // waiting here behind a rebuild that waits for the caller would never end.
    if (tDepth == 0) mChanged.wait(lock, [this] { return !mWriter && mWritersWaiting == 0; });
    ++mReaders;
}

void QarnModelGate::AdoptShared() { tDepth = 1; }

void QarnModelGate::ForgetAdopted() { tDepth = 0; }

void QarnModelGate::DropHeldForThread() { ReleaseReader(); }
