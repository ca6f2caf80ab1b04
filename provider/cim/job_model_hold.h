#pragma once
// What the worker of a long job (a firmware installation, a port, driver or iSCSI configuration)
// holds of the adapter model while it runs, so that no rebuild of the model waits for it or is put
// off until its end: a change another client makes beside the job shows at the next read.
//
// The worker holds the model gate's shared side while it works on the model (its lookups, its job,
// its checks) and lets it go around each call that may take long (OnHardware: the adapter's
// setter, the firmware engine, iscsiadm, the host's restart). Before the first such call it takes
// the build of the adapter tree it found its objects in (Keep) and gives its host reference back:
// the build keeps those objects alive through any rebuild beside the job (a replaced build is kept
// aside and freed by a later rebuild once nobody holds it), and inside a gap the job touches only
// the objects of its own build.
#include <memory>

#include "provider/core/host_seam.h"
#include "provider/core/support/QarnModelGate.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/model/adapter/HxHost.h"

class JobModelHold {
public:
    JobModelHold() = default;
    JobModelHold(const JobModelHold&) = delete;
    JobModelHold& operator=(const JobModelHold&) = delete;

    // Takes the build of the model the objects found through `host` belong to and gives the host's
    // reference back, which would put every rebuild off for as long as the job lasts.
    void Keep(VyxHostRef& host) {
        if (host && !mBuild) mBuild = host.get()->HoldAdapters();
        host.Reset();
    }

private:
    // First, so that it goes last: the objects of the build are let go under the gate.
    QarnModelReadHold mGate;
    std::shared_ptr<const void> mBuild;
};

// A call of a long job that may take long, made in a gap of its model hold (JobModelHold) on the
// objects of the build it keeps: no rebuild waits for it and none is put off.
template <typename Call>
auto OnHardware(Call call) {
    QarnModelGateGap gap;
    return call();
}

// A long job's file writes (its job's and records' files, each written anew and flushed, and
// their collections' key files), made in a gap of its model hold as its calls on the hardware
// are: they touch only instances it holds references to and their collections, which live as
// long as the container, and that ends only after its job threads; never a model object. So no
// rebuild, and no call queued behind one, waits for a flush on a busy disk.
template <typename Write>
auto OffModel(Write write) {
    return OnHardware(write);
}
