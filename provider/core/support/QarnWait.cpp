/*
 * Waits for one lock object or polls several, and turns the outcome into a wait code. The small
 * helpers at the end forward to the object and answer false for null.
 */
#include <new>
#include <vector>

#include "provider/core/support/QarnSleep.h"
#include "provider/core/support/QarnSync.h"

unsigned WaitForSingleObject(CSyncObject* object, unsigned timeout) {
    try {
        // A null object reports a time-out at once.
        return object != nullptr && object->Lock(timeout) ? QARN_WAIT_OBJECT_0 : QARN_WAIT_TIMEOUT;
    } catch (...) {
        return QARN_WAIT_EXCEPTION;
    }
}

unsigned WaitForMultipleObjects(unsigned count, CSyncObject* const* objects, bool waitAll, unsigned timeout) {
    if (count == 0 || objects == nullptr) return QARN_WAIT_TIMEOUT;  // nothing to wait for, not forever
    std::vector<bool> taken;
    try {
        // Allocated before any object is taken, so a failure leaves nothing held.
        taken.assign(count, false);
    } catch (const std::bad_alloc&) {
        return QARN_WAIT_NO_MEMORY;
    }
    unsigned left = timeout;
    for (;;) {
        unsigned takenCount = 0;
        for (unsigned i = 0; i < count; ++i) {
            // Objects already taken stay held and are skipped, so a recursive mutex is not locked
            // again on each pass.
            if (!taken[i] && objects[i] != nullptr && objects[i]->Lock(0)) {
                if (!waitAll) return i;
                taken[i] = true;
            }
            if (taken[i]) ++takenCount;
        }
        if (waitAll && takenCount == count) return QARN_WAIT_OBJECT_0;
        // A timeout of 3 gives three passes and two sleeps; 0 and 1 both give a single pass.
        if (left <= 1) break;
        QarnSleepMillisec(1);
        if (timeout != QARN_INFINITE) --left;
    }
    // An incomplete set is given back before the time-out is reported.
    if (waitAll) {
        for (unsigned i = 0; i < count; ++i)
            if (taken[i]) objects[i]->Unlock();
    }
    return QARN_WAIT_TIMEOUT;
}

bool ReleaseMutex(CMutex* mutex) { return mutex != nullptr && mutex->Unlock(); }

bool SetEvent(CEvent* event) { return event != nullptr && event->SetEvent(); }

bool ResetEvent(CEvent* event) { return event != nullptr && event->ResetEvent(); }
