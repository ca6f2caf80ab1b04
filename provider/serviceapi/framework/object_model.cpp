/*
 * Finds devices in the storage model for requests and runs calls on them, translating the model's
 * results and portal records into the request's form. Lookups go from the host through adapter,
 * port and function to the device, and a gap on the way becomes RR_ObjectMissing. The setters'
 * helpers add a lock around the lookup and the call, while ForEachISCSIDevice walks the model by
 * index and takes no lock itself.
 */
#include "provider/serviceapi/framework/object_model.h"

#include <cstring>

#include "provider/model/adapter/HxFunction.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/core/data_obj_lock.h"
#include "provider/serviceapi/framework/request_base.h"
#include "provider/serviceapi/framework/request_shapes.h"

namespace {

// The first two are codes the model returns, the last two what the request answers for them;
// MapModelResult is where they meet.
constexpr int kModelNoMemory = 56;
constexpr int kModelNoServer = 59;
constexpr int kNoServer = 2050;
constexpr int kNoMemory = 2049;

// Shared by the iSCSI and FCoE lookups, which differ only in the getter passed as a member
// pointer. The same id is used at each level, so it may name the function or something below it.
template <class Device>
int ResolveDevice(const QarnStringT<char>& id, VyxAutoRefCountObjPtr<Device>& device,
                  int (HxFunction::*get)(VyxAutoRefCountObjPtr<Device>&)) {
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    if (int rc = ResolvePort(id, port)) return rc;
    VyxAutoRefCountObjPtr<HxFunction> function;
    if (port->GetFunction(id.c_str(), function) != 0 || function.IsNull()) return RR_ObjectMissing;
    // A getter may succeed and still leave no device, so both the code and the reference are
    // tested before a caller dereferences it.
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

// The same model code can give two answers: 59 becomes 2050 when the caller reports a missing
// server, and 2006 when it does not.
int MapModelResult(int modelResult, bool reportsMissingServer) {
    if (modelResult == 0) return RR_Success;
    if (modelResult == kModelNoMemory) return kNoMemory;
    if (modelResult == kModelNoServer && reportsMissingServer) return kNoServer;
    return RR_ObjectMissing;
}

// The address family is derived from the IPv4 word, so a portal whose word is 0 counts as IPv6.
// The IPv6 bytes are copied in both cases, and the port keeps its low 16 bits.
XML_ISCSI_PORTAL ToPortalRecord(const PORTAL_R_INFO& info) {
    XML_ISCSI_PORTAL record;
    record.Version = 1;
    record.IsIpV4 = info.IPv4Address != 0;
    record.IpV4Address = info.IPv4Address;
    std::memcpy(record.IpV6Address, info.IPv6Address, sizeof record.IpV6Address);
    record.PortNumber = static_cast<std::uint16_t>(info.Port);
    return record;
}

// Sets one address only; the other keeps what a new PORTAL_R_INFO holds. That matters for IPv6,
// because ToPortalRecord tells the families apart by the IPv4 word.
PORTAL_R_INFO ToModelPortal(const XML_ISCSI_PORTAL& record) {
    PORTAL_R_INFO info;
    if (record.IsIpV4)
        info.IPv4Address = record.IpV4Address;
    else
        std::memcpy(info.IPv6Address, record.IpV6Address, sizeof info.IPv6Address);
    info.Port = record.PortNumber;
    return info;
}

int RunOnLockedISCSIDevice(const QarnStringT<char>& id, const std::function<int(HxISCSIDevice&)>& call) {
    return RunLockedSetter(id, [&](std::uint32_t) {
        // The device is looked up inside the locked call, not before it, so the call works on what
        // the model holds once the lock is taken. The reference ends with the lambda.
        VyxAutoRefCountObjPtr<HxISCSIDevice> device;
        if (int rc = ResolveISCSIDevice(id, device)) return rc;
        return call(*device);
    });
}

int RunOnLockedStore(const std::function<int(HxHost&)>& call) {
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull()) return RR_ObjectMissing;
    // Declared after the host, so it is destroyed first: the lock is released while the host is
    // still referenced.
    VyxAutoDataObjLock lock("", 0);
    if (!lock.IsSuccessful()) return RR_ObjectMissing;
    return call(*host);
}

int ForEachISCSIDevice(bool strict, const std::function<int(HxPhysicalPort&, HxISCSIDevice&)>& visit) {
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull()) return RR_ObjectMissing;
    // RR_Success is 0, so in the lenient case the tests of this value below fail and the walk
    // continues with the next index.
    const int missing = strict ? RR_ObjectMissing : RR_Success;
    // The getters take an unsigned short. Without the 0xFFFF bound, index 65536 would wrap to 0
    // and visit the first adapter again; the port and function loops are bounded for the same
    // reason.
    for (unsigned a = 0, na = host->GetPhyAdaptersCount(); a < na && a <= 0xFFFF; ++a) {
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        if (host->GetPhyAdapter(static_cast<unsigned short>(a), adapter) != 0 || adapter.IsNull()) {
            if (missing) return missing;
            continue;
        }
        for (unsigned p = 0, np = adapter->GetPhyPortsCount(); p < np && p <= 0xFFFF; ++p) {
            VyxAutoRefCountObjPtr<HxPhysicalPort> port;
            if (adapter->GetPhyPort(static_cast<unsigned short>(p), port) != 0 || port.IsNull()) {
                if (missing) return missing;
                continue;
            }
            for (unsigned f = 0, nf = port->GetFunctionCount(); f < nf && f <= 0xFFFF; ++f) {
                VyxAutoRefCountObjPtr<HxFunction> function;
                if (port->GetFunction(static_cast<unsigned short>(f), function) != 0 || function.IsNull()) {
                    if (missing) return missing;
                    continue;
                }
                VyxAutoRefCountObjPtr<HxISCSIDevice> device;
                // Passed over even when strict: a function without iSCSI is a normal case, not a
                // failed lookup.
                if (function->GetISCSIDevice(device) != 0 || device.IsNull()) continue;
                if (int rc = visit(*port, *device)) return rc;
            }
        }
    }
    return RR_Success;
}
