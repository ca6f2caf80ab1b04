// The one lifetime rule of the adapter object model and everything the request threads share
// with it: every thread that reads or changes the model holds the gate's shared side for as long
// as it works on it (a CMPI call for its whole run, a ServiceAPI request's job worker until it is
// done; a long job's worker, a self test's, a firmware installation's or a configuration's, holds
// the build of the model it works on through the gaps it leaves for its calls on the hardware, see
// provider/core/README.md);
// whatever frees model objects (the model's rebuild) runs only under the exclusive side, so no
// object is freed while a thread still reads it.
//
// The exclusive side is preferred: once a rebuild waits, new shared holds wait behind it, so a
// steady stream of requests cannot put a rebuild off for ever. A rebuild that may wait for later
// waits for job workers' holds a short while only (LockExclusiveUnlessWorkers), then gives way: a
// worker may take as long as its request (a login that times out on a real host), and every call
// would queue behind the rebuild all that time. A thread that already holds the
// gate takes it again for free (nested calls, a request that asks for the container again), and a
// thread that holds it never waits for the exclusive side (a request never rebuilds under its
// own hold: the rebuild it asks for runs at the next call's entry).
#pragma once

#include <condition_variable>
#include <mutex>

class QarnModelGate {
public:
    static QarnModelGate& Get();

    void LockShared();
    void UnlockShared();
    // Refused (false) to a thread that holds the shared side: it would wait for itself.
    bool LockExclusive();
    // As LockExclusive, but given up (false) when job workers still hold the gate after a short
    // wait: the rebuild is left for a later call.
    bool LockExclusiveUnlessWorkers();
    void UnlockExclusive();
    // Whether this thread holds either side.
    static bool HeldByThisThread();
    // Whether a thread waits for the exclusive side (for tests that order threads around it).
    bool ExclusiveWaiting();

    // A hold taken for a thread about to start: when the caller holds the gate, at once (the
    // rebuild cannot run before the caller lets go, so the new thread finds what the caller saw);
    // else as LockShared. The new thread adopts it with AdoptShared and ends it with UnlockShared;
    // a thread that failed to start gives it back with DropHeldForThread. A hold taken so may also
    // be ended by another thread (DropHeldForThread), once the new thread is done with the model;
    // the thread then forgets it (ForgetAdopted) instead of ending it.
    void HoldForNewThread();
    void AdoptShared();
    void DropHeldForThread();
    static void ForgetAdopted();

    // Lets this thread's shared hold go (true) when it is its only one and its own, taken by
    // LockShared (not nested in a call's, nor a worker's adopted one); LockShared takes it again.
    bool OpenGap();

private:
    QarnModelGate() = default;
    void ReleaseReader();
    bool LockExclusive(bool giveWayToWorkers);

    std::mutex mMutex;
    std::condition_variable mChanged;
    unsigned mReaders = 0;
    unsigned mWorkers = 0;  // of mReaders, the holds taken for job workers
    unsigned mWritersWaiting = 0;
    bool mWriter = false;
};

// Scoped shared hold: one request or job while it works on the model.
class QarnModelReadHold {
public:
    QarnModelReadHold() { QarnModelGate::Get().LockShared(); }
    ~QarnModelReadHold() { QarnModelGate::Get().UnlockShared(); }
    QarnModelReadHold(const QarnModelReadHold&) = delete;
    QarnModelReadHold& operator=(const QarnModelReadHold&) = delete;
};

// Scoped gap in a long job's own shared hold, around its wait on the hardware (a self test, a
// firmware engine's run, an adapter's setter, iscsiadm, which may take minutes): the rebuild need not wait for it, since the job keeps the build of the model
// it works on alive by other means (HxHost::HoldAdapters). Inside the gap the job touches nothing
// of the model but the objects of that build. A hold the gap cannot open (nested in a call's, as
// when a refused run ends inside its call) is kept.
class QarnModelGateGap {
public:
    QarnModelGateGap() : mOpen(QarnModelGate::Get().OpenGap()) {}
    ~QarnModelGateGap() {
        if (mOpen) QarnModelGate::Get().LockShared();
    }
    QarnModelGateGap(const QarnModelGateGap&) = delete;
    QarnModelGateGap& operator=(const QarnModelGateGap&) = delete;
    // False when this thread's hold could not be let go (nested in another's).
    bool IsOpen() const { return mOpen; }

private:
    bool mOpen;
};

// Scoped exclusive hold of a rebuild; IsHeld() false when this thread holds the shared side (or,
// for a rebuild that may wait, while a job worker holds the gate).
class QarnModelRebuildHold {
public:
    enum class Mode { WaitForAll, UnlessWorkers };
    explicit QarnModelRebuildHold(Mode mode = Mode::WaitForAll)
        : mHeld(mode == Mode::WaitForAll ? QarnModelGate::Get().LockExclusive()
                                         : QarnModelGate::Get().LockExclusiveUnlessWorkers()) {}
    ~QarnModelRebuildHold() {
        if (mHeld) QarnModelGate::Get().UnlockExclusive();
    }
    QarnModelRebuildHold(const QarnModelRebuildHold&) = delete;
    QarnModelRebuildHold& operator=(const QarnModelRebuildHold&) = delete;
    bool IsHeld() const { return mHeld; }

private:
    bool mHeld;
};
