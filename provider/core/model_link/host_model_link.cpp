// Hands the adapter object model's host to the data container. Built only when the model is in
// the tree; in the plug-in (linked whole) it registers itself at load.
#include "provider/model/adapter/HxHost.h"
#include "provider/core/host_seam.h"

namespace {

HxHost* Acquire() {
    VyxAutoRefCountObjPtr<HxHost> holder = GetHxHost();
    HxHost* host = holder.get();
    if (host) host->AddRef();  // outlives the holder: the container gives it back
    return host;
}
void AddRef(HxHost* host) { host->AddRef(); }
void Release(HxHost* host) { host->Release(); }
unsigned RefCount(HxHost* host) { return static_cast<unsigned>(host->GetRefCount()); }
void Refresh(HxHost* host, unsigned mask) { host->refresh(mask); }
void Destroy(HxHost*) { DestroyHxHost(); }

const VyxHostOps kModelOps{Acquire, AddRef, Release, RefCount, Refresh, Destroy};
const bool kLinked = (VyxSetHostOps(&kModelOps), true);

}  // namespace
