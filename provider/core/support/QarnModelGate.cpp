#include "provider/core/support/QarnModelGate.h"

#include <chrono>

namespace {

// Depth of this thread's holds; the first one counts in the gate, nested ones only here.
thread_local unsigned tDepth = 0;
thread_local bool tExclusive = false;
thread_local bool tAdopted = false;  // the hold was taken for this thread by its creator

// How long a rebuild that may wait for later waits for job workers: a worker is most often done
// within it (the rebuild then shows its change at the next call), and one that is not (a login
// that times out on a real host) no longer keeps every call waiting behind the rebuild.
constexpr auto kWorkerPatience = std::chrono::seconds(2);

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

bool QarnModelGate::LockExclusive() { return LockExclusive(false); }

bool QarnModelGate::LockExclusiveUnlessWorkers() { return LockExclusive(true); }

bool QarnModelGate::LockExclusive(bool giveWayToWorkers) {
    if (tDepth != 0) {
        if (!tExclusive) return false;
        ++tDepth;
        return true;
    }
    std::unique_lock<std::mutex> lock(mMutex);
    ++mWritersWaiting;
    const auto patience = std::chrono::steady_clock::now() + kWorkerPatience;
    const auto free = [this] { return !mWriter && mReaders == 0; };
    bool gaveWay = false;
    while (!free()) {
        if (!giveWayToWorkers || mWorkers == 0) {
            mChanged.wait(lock);
        } else if (mChanged.wait_until(lock, patience) == std::cv_status::timeout && !free() && mWorkers != 0) {
            gaveWay = true;
            break;
        }
    }
    --mWritersWaiting;
    if (gaveWay) {
        // The calls queued behind this wait go on; the rebuild is left for a later call.
        mChanged.notify_all();
        return false;
    }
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
    ++mWorkers;
    // A rebuild waiting for the calls alone now waits for a worker too: it takes its patience.
    mChanged.notify_all();
}

void QarnModelGate::AdoptShared() {
    tDepth = 1;
    tAdopted = true;
}

void QarnModelGate::ForgetAdopted() {
    tDepth = 0;
    tAdopted = false;
}

bool QarnModelGate::OpenGap() {
    if (tDepth != 1 || tExclusive || tAdopted) return false;
    UnlockShared();
    return true;
}

void QarnModelGate::DropHeldForThread() {
    std::lock_guard<std::mutex> lock(mMutex);
    --mWorkers;
    if (--mReaders == 0) mChanged.notify_all();
}
