#pragma once
// Admits one call of a configuration service at a time: the counter is raised for the call and
// lowered again on every path; a call that finds another in progress is not admitted.
#include "provider/core/support/QarnCounter.h"

namespace storage {

class ServiceAdmission {
public:
    explicit ServiceAdmission(QarnCounter& counter) : mCounter(counter), mAdmitted(counter.Increment() == 1) {}
    ~ServiceAdmission() { mCounter.Decrement(); }
    ServiceAdmission(const ServiceAdmission&) = delete;
    ServiceAdmission& operator=(const ServiceAdmission&) = delete;
    bool Admitted() const { return mAdmitted; }

private:
    QarnCounter& mCounter;
    bool mAdmitted;
};

// A job worker's share of its service's admission, raised by the call that started it
// (StartConfigJob). The worker lets it go just before its job shows its end, after its port lock:
// a client that saw the end may call the service again at once and is not told that it is busy.
// Every other path lets it go when the worker returns.
class WorkerAdmission {
public:
    explicit WorkerAdmission(QarnCounter& counter) : mCounter(&counter) {}
    ~WorkerAdmission() { Release(); }
    WorkerAdmission(const WorkerAdmission&) = delete;
    WorkerAdmission& operator=(const WorkerAdmission&) = delete;
    void Release() {
        if (mCounter) mCounter->Decrement();
        mCounter = nullptr;
    }

private:
    QarnCounter* mCounter;
};

// The configuration service's in-progress counter (tests read it).
QarnCounter& ISCSIServiceCounter();

}  // namespace storage

namespace storage {
// The FC configuration service's in-progress counter (tests read it).
QarnCounter& FCServiceCounter();
}  // namespace storage

namespace ethernet {
// The port configuration service's in-progress counter (tests read it).
QarnCounter& PortConfigCounter();
// Tests answer for the adapter's LLDP/DCBX setter (`dcbx` tells which); null restores the adapter.
using PortSetterHook = int (*)(bool dcbx);
void SetPortSetterForTest(PortSetterHook hook);
}  // namespace ethernet
