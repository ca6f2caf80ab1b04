#include "object_model.h"

#include "HxFunction.h"
#include "HxHost.h"
#include "HxPhysicalAdapter.h"
#include "HxPhysicalPort.h"
#include "request_base.h"

namespace {

constexpr int kModelNoMemory = 56;
constexpr int kModelNoServer = 59;
constexpr int kNoServer = 2050;
constexpr int kNoMemory = 2049;

template <class Device>
int ResolveDevice(const QarnStringT<char>& id, VyxAutoRefCountObjPtr<Device>& device,
                  int (HxFunction::*get)(VyxAutoRefCountObjPtr<Device>&)) {
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    if (int rc = ResolvePort(id, port)) return rc;
    VyxAutoRefCountObjPtr<HxFunction> function;
    if (port->GetFunction(id.c_str(), function) != 0 || function.IsNull()) return RR_ObjectMissing;
    if (((*function).*get)(device) != 0 || device.IsNull()) return RR_ObjectMissing;
    return RR_Success;
}

}  // namespace

int ResolvePort(const QarnStringT<char>& id, VyxAutoRefCountObjPtr<HxPhysicalPort>& port) {
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull()) return RR_ObjectMissing;
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    if (host->GetPhyAdapter(id.c_str(), adapter) != 0 || adapter.IsNull()) return RR_ObjectMissing;
    if (adapter->GetPhyPort(id.c_str(), port) != 0 || port.IsNull()) return RR_ObjectMissing;
    return RR_Success;
}

int ResolveISCSIDevice(const QarnStringT<char>& id, VyxAutoRefCountObjPtr<HxISCSIDevice>& device) {
    return ResolveDevice(id, device, &HxFunction::GetISCSIDevice);
}

int ResolveFCoEDevice(const QarnStringT<char>& id, VyxAutoRefCountObjPtr<HxFCoEDevice>& device) {
    return ResolveDevice(id, device, &HxFunction::GetFCoEDevice);
}

int MapModelResult(int modelResult, bool reportsMissingServer) {
    if (modelResult == 0) return RR_Success;
    if (modelResult == kModelNoMemory) return kNoMemory;
    if (modelResult == kModelNoServer && reportsMissingServer) return kNoServer;
    return RR_ObjectMissing;
}
