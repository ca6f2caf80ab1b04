#include "provider/core/host_seam.h"

#include <atomic>

namespace {

// Without a model there is no object behind the host: any non-null address stands for it.
char gStandInHost;

HxHost* StandInAcquire() { return reinterpret_cast<HxHost*>(&gStandInHost); }
void StandInAddRef(HxHost*) {}
void StandInRelease(HxHost*) {}
unsigned StandInRefCount(HxHost*) { return 0; }
void StandInRefresh(HxHost*, unsigned) {}
void StandInDestroy(HxHost*) {}

const VyxHostOps kStandIn{StandInAcquire, StandInAddRef,  StandInRelease,
                          StandInRefCount, StandInRefresh, StandInDestroy};
std::atomic<const VyxHostOps*> gOps{&kStandIn};

}  // namespace

void VyxSetHostOps(const VyxHostOps* ops) { gOps.store(ops ? ops : &kStandIn); }

const VyxHostOps& VyxGetHostOps() { return *gOps.load(); }
