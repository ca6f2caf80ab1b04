/*
 * Keeps the process's one root of the adapter model: it opens the hardware library, groups the PCI
 * functions the library reports into adapters, and answers lookups from that tree. Calls enter
 * through the HxHost wrappers, which forward to HxHostImp; those for iSCSI targets also take the
 * target list's lock. A refresh that covers adapters replaces the whole tree, and an old tree that
 * a long job still holds is set aside until a later rebuild finds it released. GetHxHost creates
 * and refreshes the host on first use and DestroyHxHost deletes it, both under g_HostLock.
 */
#include "provider/model/adapter/HxHost.h"

#include <libxml/parser.h>
#include <tcl.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "provider/firmware/FwUpgrade.h"
#include "provider/model/mgmt/HxMgmtApi.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/model/adapter/HxFunction.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/model/storage/host_iscsi_targets.h"
#include "provider/model/system/HxUtility.h"
#include "provider/core/support/QarnSync.h"
#include "hxapi.h"
#include "provider/mgmtcfg/hxctrl.h"
#include "provider/model/parsers/smbios_scan.h"

// Null until the owner of the map sets it, so both callers test it first. Being
// constant-initialised, it cannot overwrite a value set earlier by another module's static
// initialiser.
void (*g_pfnPnpHandleMapReInit)() = nullptr;

namespace {

constexpr int kResultNoMemory = 55;
constexpr int kResultLibraryTooOld = 58;
// InitMgmtApi tries this kind first and falls back to kMgmtKindAsf.
constexpr int kMgmtKindDash = 4;
constexpr int kMgmtKindAsf = 1;

// The library is usable only above 6.23.5.
bool IsUsableVersion(unsigned major, unsigned minor, unsigned build) {
    // 6.23.5 is refused, while 6.23.6, 6.24.0 and 7.0.0 pass. Each part counts only when the parts
    // before it are equal, so 5.99.99 fails.
    return major > 6 || (major == 6 && minor > 23) || (major == 6 && minor == 23 && build > 5);
}

// One build of the host's adapter tree (adapters, their ports, functions and devices). The host
// holds the current one; a long job that works on the hardware outside the model gate (a self
// test) holds the one it found its objects in, so a rebuild publishes the next build at once and
// this one lives until its last holder lets go.
struct AdapterGeneration {
    // Owned here: the destructor deletes each adapter, so a pointer taken from this list is good
    // only while the generation or the adapter itself is held.
    std::vector<HxPhysicalAdapter*> adapters;
    AdapterGeneration() = default;
    // A copy would hold the same raw pointers, and both destructors would delete them.
    AdapterGeneration(const AdapterGeneration&) = delete;
    AdapterGeneration& operator=(const AdapterGeneration&) = delete;
    ~AdapterGeneration() {
        for (auto* a : adapters) delete a;
    }
};

// The state behind HxHost, with a different guard for each part. mCS covers mpMgmtApi and
// mTargetsLock covers the target list when it is reached through the wrappers. The adapter tree
// has no lock of its own: whoever rebuilds it must hold the exclusive side of the model gate.
class HxHostImp : public HxQarnObjImp {
public:
    // Reads no adapters; the first refresh does that. A failed library start is only logged, and
    // what decides whether the host can refresh is the version.
    explicit HxHostImp(HxHost* api) : HxQarnObjImp(api) {
        const unsigned rc = HxapiInitializeEx(0);
        if (rc != 0) QarnDebug::Print(4, "HxapiInitialize() failed %lu\r\n", static_cast<unsigned long>(rc));
        // Zeros count as too old, so if the version call fills in nothing the library is treated
        // as unusable.
        unsigned major = 0, minor = 0, build = 0;
        HxapiGetVersion(&major, &minor, &build);
        mLibraryUsable = IsUsableVersion(major, minor, build);
        if (mLibraryUsable && g_pfnPnpHandleMapReInit) g_pfnPnpHandleMapReInit();
        xmlInitParser();
        HxUtility::getISCIDistroProperties(HxUtility::getDistroType(), mPlatform);
    }

    // Adapters, targets and the management object go before HxapiUninitialize, so their
    // destructors still run with the library open. The XML parser and Tcl are closed last.
    ~HxHostImp() override {
        // The container ends every job before the host: no build is held any more.
        mGeneration.reset();
        mRetired.clear();
        ForgetFunctionsInDiag();
        ClearISCSITargetList();
        mCS.Lock();
        delete mpMgmtApi;
        mpMgmtApi = nullptr;
        mCS.Unlock();
        const unsigned rc = HxapiUninitialize();
        if (rc != 0) QarnDebug::Print(4, "HxapiUninitialize() failed %lu\r\n", static_cast<unsigned long>(rc));
        xmlCleanupParser();
        // Tcl is finalised only if something in the process started it.
        if (g_TclInitialized) Tcl_Finalize();
    }

    // Runs under the gate's exclusive side (or with no other thread on the model): the build no
    // one holds is freed now, a held one is kept aside and freed at a later rebuild once its last
    // holder let go, so what frees model objects still runs only under that side.
    void DeleteAdapters() {
        // A count of 1 means that mRetired itself is the only holder left, so erasing the entry
        // deletes that build's adapters.
        mRetired.erase(std::remove_if(mRetired.begin(), mRetired.end(),
                                      [](const std::shared_ptr<AdapterGeneration>& g) { return g.use_count() == 1; }),
                       mRetired.end());
        // The host's own reference counts as one. With one job holding the build the count is 2
        // and it moves to mRetired; with a count of 1 it stays, and the assignment below drops the
        // last reference and frees it.
        if (mGeneration.use_count() > 1) mRetired.push_back(std::move(mGeneration));
        // The pointer may be empty after the move, and Adapters() dereferences it unchecked, so a
        // new empty build must be in place before anything else runs.
        mGeneration = std::make_shared<AdapterGeneration>();
    }

    // The untyped handle shares the reference count of the build, so it keeps the adapters alive
    // without showing callers the type behind it.
    std::shared_ptr<const void> HoldAdapters() const { return mGeneration; }
    // An empty handle is never current. Comparing addresses is enough, because a held build keeps
    // its address from being reused by a newer one.
    bool IsCurrentAdapters(const std::shared_ptr<const void>& held) const {
        return held && held.get() == static_cast<const void*>(mGeneration.get());
    }

    // Bit 2 of the mask rebuilds the adapters, and bits 1 and 2 together also renew the management
    // object. So mask 1 refreshes just the library's data and the handle map, 2 adds the adapters,
    // and 3 or 0xFFFFFFFF does it all. Returns 58 for a library that is too old, 55 when memory
    // runs out and otherwise 0.
    int refresh(unsigned int mask) override {
        if (!mLibraryUsable) return kResultLibraryTooOld;
        HxapiRefreshData();
        if (g_pfnPnpHandleMapReInit) g_pfnPnpHandleMapReInit();
        const int result = 0;
        // The targets' records are read again at the list's next use: a refresh, which every call
        // after a change waits for, then costs nothing of them, and a call that never asks for a
        // target (a diagnostic run, say) never waits for them to be read.
        if (mRefreshedOnce) mTargets.MarkStale((mask & 2) != 0);
        if (mask == 0xFFFFFFFF || (mask & 2)) {
            const int rc = RebuildAdapters();
            // Running out of memory ends the refresh here, with the management object and
            // mRefreshedOnce left as they were.
            if (rc != 0) return rc;
        }
        if (mask == 0xFFFFFFFF || (mask & 3) == 3) {
            mCS.Lock();
            // Only an object that already exists is renewed; otherwise its creation waits for the
            // first GetMgmtApi or GetMgmtDevId.
            if (mpMgmtApi) {
                delete mpMgmtApi;
                // InitMgmtApi can return without creating an object, so the pointer must be
                // cleared first or it would still name the deleted one.
                mpMgmtApi = nullptr;
                InitMgmtApi();
            }
            mCS.Unlock();
        }
        // Set at the end, so the first complete refresh does not mark the target list stale.
        mRefreshedOnce = true;
        return result;
    }

    // Drops the current tree first and then fills a new one. If the library cannot list its NICs
    // the failure is logged and the result is still 0, with an empty tree; only a failed
    // allocation gives an error.
    int RebuildAdapters() {
        DeleteAdapters();
        unsigned count = 0;
        unsigned rc = HxapiGetNumPhyNicEx(&count);
        if (rc != 0) {
            QarnDebug::Print(4, "HxapiGetNumPhyNicEx() call in HxHostImp::refresh() failed return code = %lu\r\n",
                             static_cast<unsigned long>(rc));
            return 0;
        }
        // With a count of 0 one element is still allocated, so the library is handed a valid
        // pointer.
        std::unique_ptr<unsigned[]> handles(new (std::nothrow) unsigned[count ? count : 1]());
        if (!handles) return kResultNoMemory;
        rc = HxapiGetAllPhyNicHandles(handles.get(), count);
        if (rc != 0) {
            QarnDebug::Print(4, "HxapiGetAllPhyNicHandles() call in HxHostImp::refresh() failed return code = %lu\r\n",
                             static_cast<unsigned long>(rc));
            return 0;
        }
        // Functions of one PCI bus and device form one adapter; keys in byte order of their text.
        struct Group {
            // The two vectors run in parallel: the same index in both belongs to the same
            // function.
            std::vector<unsigned> handles;
            std::vector<_HX_ADAPTER_INFO_EX> records;
        };
        // Functions 0 and 1 at bus 3, device 0 share the key "3#0" and become one adapter. As the
        // order is that of text, "10#0" comes before "2#0", and this order also sets the index
        // GetPhyAdapter takes.
        std::map<QarnStringT<char>, Group> groups;
        for (unsigned i = 0; i < count; ++i) {
            _HX_ADAPTER_INFO_EX record;
            // Cleared on each pass, so no field of the previous function can show up in this one.
            std::memset(&record, 0, sizeof record);
            record.version = HX_ADAPTER_INFO_EX_VERSION;
            rc = HxapiGetPhyNic(handles[i], &record);
            if (rc != 0) {
                QarnDebug::Print(4, "HxapiGetPhyNic() call in HxHostImp::refresh() failed return code = %lu\r\n",
                                 static_cast<unsigned long>(rc));
                // One unreadable NIC is left out and the others are still modelled.
                continue;
            }
            QarnStringT<char> key;
            // All ones stands for an unknown location here. Formatting it would give all such
            // functions the same key and merge unrelated ones into a single adapter, so a unique
            // id is used instead.
            if (record.bus_no == 0xFFFFFFFF || record.device_no == 0xFFFFFFFF) {
                if (HxUtility::GetUniqueID(handles[i], key) != 0) continue;
            } else {
                key.Format("%u#%u", record.bus_no, record.device_no);
            }
            groups[key].handles.push_back(handles[i]);
            groups[key].records.push_back(record);
        }
        for (auto& [key, g] : groups) {
            auto* adapter = new (std::nothrow) HxPhysicalAdapter();
            if (!adapter) {
                QarnDebug::Print(4, "HxHostImp::refresh() failed to new HxPhysicalAdapter!!!\r\n");
                // The groups already turned into adapters stay in the new tree.
                return kResultNoMemory;
            }
            adapter->SetParent(mpApiObj);
            adapter->SetIdAndHandles(key, g.handles, g.records);
            // From here on the generation owns the adapter and deletes it.
            mGeneration->adapters.push_back(adapter);
        }
        return 0;
    }

    // Callers hold mCS.
    int InitMgmtApi() {
        // Returns 1 when an object was created and 0 otherwise. Callers look at mpMgmtApi instead
        // of this result, and since it stays null on failure, a later call tries again.
        unsigned handle = 0xFFFFFFFF;
        bool isDash = true;
        if (hxctrlGetAdapterHandle(&handle, nullptr, kMgmtKindDash, 0) != 0) {
            isDash = false;
            if (hxctrlGetAdapterHandle(&handle, nullptr, kMgmtKindAsf, 0) != 0) {
                QarnDebug::Print(1, "HxHostImp::InitMgmtApi() no MgmtApi");
                return 0;
            }
        }
        _HX_ADAPTER_INFO_EX record;
        std::memset(&record, 0, sizeof record);
        record.version = HX_ADAPTER_INFO_EX_VERSION;
        const unsigned rc = HxapiGetPhyNic(handle, &record);
        // Having a handle is not enough: the adapter's record must be readable and carry the
        // management firmware flag.
        if (rc != 0 || !(record.flags & HX_ADAPTER_FLAG_MGMT_FW)) {
            QarnDebug::Print(4, "HxHostImp::InitMgmtApi() failed uRet(%u), adap.flags(%u)", rc, record.flags);
            return 0;
        }
        QarnStringT<char> id;
        // Bus 3, device 0, function 1 gives "3#0#0#1"; the third part is fixed at 0.
        id.Format("%u#%u#0#%u", record.bus_no, record.device_no, record.function_no);
        mpMgmtApi = new HxMgmtApi(isDash);
        mpMgmtApi->setPhyNicDevHdl(handle, id);
        return 1;
    }

    // Answers 0 only when the object exists and its own refresh succeeded. Otherwise it answers 1
    // and leaves the holder untouched.
    int GetMgmtApi(VyxAutoRefCountObjPtr<HxMgmtApi>& holder) {
        mCS.Lock();
        if (!mpMgmtApi) InitMgmtApi();
        int answer = 1;
        if (mpMgmtApi && mpMgmtApi->refresh(0xFFFFFFFF) == 0) {
            // The holder takes its reference while mCS is held, because a refresh on another
            // thread deletes the object under the same lock.
            holder = mpMgmtApi;
            answer = 0;
        }
        mCS.Unlock();
        return answer;
    }

    QarnStringT<char> GetMgmtDevId() {
        mCS.Lock();
        if (!mpMgmtApi) InitMgmtApi();
        // The text is turned into a string of its own inside the lock, so the result does not
        // depend on the object once the lock is released.
        QarnStringT<char> id = mpMgmtApi ? QarnStringT<char>(mpMgmtApi->phyNicPortId()) : QarnStringT<char>();
        mCS.Unlock();
        return id;
    }

    unsigned GetPhyAdaptersCount() const { return static_cast<unsigned>(Adapters().size()); }

    int GetPhyAdapter(unsigned short index, VyxAutoRefCountObjPtr<HxPhysicalAdapter>& holder) {
        if (index >= Adapters().size()) return 1;
        holder = Adapters()[index];
        return 0;
    }

    // The id may name an adapter or one of its ports; either way the adapter is returned, and the
    // first match in tree order wins.
    int GetPhyAdapter(const char* id, VyxAutoRefCountObjPtr<HxPhysicalAdapter>& holder) {
        if (!id) return 1;
        for (auto* a : Adapters()) {
            VyxAutoRefCountObjPtr<HxPhysicalPort> port;
            if (std::strcmp(a->GetId(), id) == 0 || a->GetPhyPort(id, port) == 0) {
                holder = a;
                return 0;
            }
        }
        return 1;
    }

    // A Marovia adapter is matched by its backup MAC address alone. Any other is matched by its
    // own id or a port's, as in the lookup by id.
    int GetPhyAdapterFromMACAddress(const char* text, VyxAutoRefCountObjPtr<HxPhysicalAdapter>& holder) {
        QarnDebug::Print(1, "HxHostImp::GetPhyAdapterFromMACAddress(%s) entering\r\n", text ? text : "");
        if (!text) return 1;
        for (auto* a : Adapters()) {
            bool match;
            if (a->IsMarovia()) {
                match = std::strcmp(a->GetBackupMACAddress(), text) == 0;
            } else {
                VyxAutoRefCountObjPtr<HxPhysicalPort> port;
                match = std::strcmp(a->GetId(), text) == 0 || a->GetPhyPort(text, port) == 0;
            }
            if (match) {
                holder = a;
                QarnDebug::Print(1, "HxHostImp::GetPhyAdapterFromMACAddress() found %s\r\n", a->GetId());
                return 0;
            }
        }
        QarnDebug::Print(4, "HxHostImp::GetPhyAdapterFromMACAddress() failed\r\n");
        return 1;
    }

    // Ports, functions or devices that cannot be fetched are passed over, and the results of the
    // device refreshes are not collected, so the answer is 0 in every case.
    int refreshISCSIDevice() {
        for (auto* a : Adapters()) {
            for (unsigned short p = 0; p < a->GetPhyPortsCount(); ++p) {
                VyxAutoRefCountObjPtr<HxPhysicalPort> port;
                if (a->GetPhyPort(p, port) != 0) continue;
                for (unsigned short f = 0; f < port->GetFunctionCount(); ++f) {
                    VyxAutoRefCountObjPtr<HxFunction> function;
                    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
                    if (port->GetFunction(f, function) == 0 && function->GetISCSIDevice(device) == 0) device->refresh(0);
                }
            }
        }
        return 0;
    }

    // Reads the 128 KiB of BIOS memory from 0xE0000 to 0xFFFFF but scans only from 0xF0000, the 64
    // KiB range where the SMBIOS standard places the entry point. On failure the caller's text is
    // left unchanged.
    int getSystemGUID(QarnStringT<char>& text) {
        constexpr uint32_t kBase = 0xE0000, kLength = 0x20000, kScanOffset = 0x10000;
        std::unique_ptr<uint8_t[]> bios(new (std::nothrow) uint8_t[kLength]());
        if (!bios) return 1;
        const unsigned rc = HxapiGetBIOS(kBase, 0, bios.get(), kLength);
        if (rc != 0) {
            QarnDebug::Print(4, "HxHostImp::getSystemGUID() HxapiGetBIOS() failed at addr(%016llX) len(%lu) ret(%lu)\r\n",
                             static_cast<unsigned long long>(kBase), static_cast<unsigned long>(kLength),
                             static_cast<unsigned long>(rc));
            return 1;
        }
        uint8_t uuid[16] = {};
        // The scanner uses this to read memory at a table's own address. The library takes that
        // address in two halves: 0x100002000 is passed as low 0x2000 and high 1.
        const auto readTable = [](uint64_t address, uint8_t* buffer, uint32_t length) -> unsigned {
            return HxapiGetBIOS(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), buffer, length);
        };
        if (hxmodel::ScanSMBios(uuid, bios.get() + kScanOffset, kLength - kScanOffset, readTable) != 1) {
            QarnDebug::Print(4, "HxHostImp::getSystemGUID() Cannot get system UUID!\n");
            return 1;
        }
        text.Empty();
        // Two digits for each byte keep leading zeros, so 0x0A becomes "0A" and the 16 bytes
        // always give 32 characters.
        for (uint8_t b : uuid) text.AppendFormat("%02X", b);
        return 0;
    }

    int getOSVersion(QarnStringT<char>& text) const {
        text = mPlatform.OsInfo.Version;
        return 0;
    }
    int getOSType(eOSType& type) const {
        type = OS_TYPE_LINUX;
        return 0;
    }
    int getPlatformType(ePlatform& platform) const {
        // The stored number is cast as it is, so the architecture values in mPlatform have to
        // agree with those of ePlatform.
        platform = static_cast<ePlatform>(mPlatform.OsInfo.Architecture);
        return 0;
    }
    std::vector<HxPhysicalAdapter*>& Adapters() const { return mGeneration->adapters; }
    // Starts as an empty build, not as null, so lookups made before the first refresh simply find
    // no adapters.
    std::shared_ptr<AdapterGeneration> mGeneration = std::make_shared<AdapterGeneration>();
    std::vector<std::shared_ptr<AdapterGeneration>> mRetired;  // builds still held by a long job
    HxMgmtApi* mpMgmtApi = nullptr;
    CCriticalSection mCS;
    bool mLibraryUsable = false;
    bool mRefreshedOnce = false;
    ISCSI_PLATFORM_INFO mPlatform;
    // After mPlatform: built from it.
    std::recursive_mutex mTargetsLock;  // the target list: see HX_FORWARD_LOCKED for the order
    HostISCSITargets mTargets{mPlatform};
    int EnumISCSITargets(bool) { return mTargets.EnumISCSITargets(); }
    int ClearISCSITargetList() { return mTargets.ClearISCSITargetList(); }
};

// The host singleton and its lock live as long as the library.
CCriticalSection g_HostLock;
HxHost* g_pHost = nullptr;
bool g_hostClosing = false;  // set while DestroyHxHost deletes the host

}  // namespace

// Another thread that calls during a teardown waits for the lock and then gets a new host. Only
// the thread doing the deleting can find g_hostClosing set, because the flag is set and cleared
// within one hold of the lock.
VyxAutoRefCountObjPtr<HxHost> GetHxHost() {
    VyxAutoRefCountObjPtr<HxHost> holder;
    if (!g_HostLock.Lock()) return holder;
    // Objects torn down with the host (sessions leaving their targets) find no host.
    if (g_hostClosing) {
        g_HostLock.Unlock();
        return holder;
    }
    if (!g_pHost) {
        g_pHost = new HxHost();
        // The host is kept whatever this refresh returns; with a library that is too old, callers
        // get a host without adapters.
        g_pHost->refresh(0xFFFFFFFF);
    }
    // The reference is taken before the lock goes, so no destroyer can slip in between.
    holder = g_pHost;
    g_HostLock.Unlock();
    return holder;
}

// Deletes the host inside the lock, so no other thread can fetch it halfway through. With no host
// the delete does nothing, and clearing the pointer lets a later GetHxHost build a new one.
void DestroyHxHost() {
    g_HostLock.Lock();
    g_hostClosing = true;
    delete g_pHost;
    g_pHost = nullptr;
    g_hostClosing = false;
    g_HostLock.Unlock();
}

// The first argument has to fit the wrapper's return type, which is why it is 0u, false or an
// empty object for those that do not return an int.
#define HOST_FWD(missing, call) HX_FORWARD(HxHostImp, HxHost, missing, call)

HxHost::HxHost() : HxQarnObj(new HxHostImp(this)) {}
int HxHost::refresh(unsigned int mask) { HOST_FWD(6, refresh(mask)); }
int HxHost::refreshISCSIDevice() { HOST_FWD(6, refreshISCSIDevice()); }
unsigned HxHost::GetPhyAdaptersCount() { HOST_FWD(0u, GetPhyAdaptersCount()); }
int HxHost::GetPhyAdapter(unsigned short index, VyxAutoRefCountObjPtr<HxPhysicalAdapter>& h) {
    HOST_FWD(6, GetPhyAdapter(index, h));
}
int HxHost::GetPhyAdapter(const char* id, VyxAutoRefCountObjPtr<HxPhysicalAdapter>& h) { HOST_FWD(6, GetPhyAdapter(id, h)); }
int HxHost::GetPhyAdapterFromMACAddress(const char* text, VyxAutoRefCountObjPtr<HxPhysicalAdapter>& h) {
    HOST_FWD(6, GetPhyAdapterFromMACAddress(text, h));
}
int HxHost::GetMgmtApi(VyxAutoRefCountObjPtr<HxMgmtApi>& h) { HOST_FWD(6, GetMgmtApi(h)); }
std::shared_ptr<const void> HxHost::HoldAdapters() { HOST_FWD(std::shared_ptr<const void>(), HoldAdapters()); }
bool HxHost::IsCurrentAdapters(const std::shared_ptr<const void>& held) { HOST_FWD(false, IsCurrentAdapters(held)); }
QarnStringT<char> HxHost::GetMgmtDevId() { HOST_FWD(QarnStringT<char>(), GetMgmtDevId()); }
int HxHost::getSystemGUID(QarnStringT<char>& text) { HOST_FWD(6, getSystemGUID(text)); }
int HxHost::getOSVersion(QarnStringT<char>& text) { HOST_FWD(6, getOSVersion(text)); }
int HxHost::getOSType(eOSType& type) { HOST_FWD(6, getOSType(type)); }
int HxHost::getPlatformType(ePlatform& platform) { HOST_FWD(6, getPlatformType(platform)); }
// The lock is taken inside the forwarded call and held until the list has answered, so each
// wrapper is one undivided step on the list. Two wrapper calls in a row are not: another thread
// may change the list between them.
#define TARGETS_FWD(missing, call)                                                                \
    return Forward<HxHostImp>("HxHostImp", "HxHost", __func__, missing, [&](HxHostImp& imp) {          \
        std::lock_guard<std::recursive_mutex> hold(imp.mTargetsLock);                                   \
        return imp.mTargets.call;                                                                       \
    })
int HxHost::EnumISCSITargets(bool) { TARGETS_FWD(6, EnumISCSITargets()); }
int HxHost::refreshISCSITargets(bool) { TARGETS_FWD(0, RefreshISCSITargets()); }
int HxHost::ClearISCSITargetList() { TARGETS_FWD(6, ClearISCSITargetList()); }
int HxHost::GetISCSITarget(const char* id, VyxAutoRefCountObjPtr<HxISCSITarget>& h, bool enumerate) {
    TARGETS_FWD(6, GetISCSITarget(id, h, enumerate));
}
int HxHost::GetISCSITarget(unsigned short index, VyxAutoRefCountObjPtr<HxISCSITarget>& h, bool enumerate) {
    TARGETS_FWD(6, GetISCSITarget(index, h, enumerate));
}
int HxHost::GetHeldISCSITarget(const char* name, VyxAutoRefCountObjPtr<HxISCSITarget>& h) {
    TARGETS_FWD(6, GetHeldTarget(name, h));
}
unsigned HxHost::GetISCSITargetsCount(bool enumerate) { TARGETS_FWD(0u, GetISCSITargetsCount(enumerate)); }
int HxHost::GetISCSITargets(std::vector<VyxAutoRefCountObjPtr<HxISCSITarget>>& held, bool enumerate) {
    TARGETS_FWD(6, HeldTargets(held, enumerate));
}
int HxHost::RemoveTarget(const char* id) { TARGETS_FWD(6, RemoveTarget(id)); }
int HxHost::AddISCSIStaticTarget(const char* name, const char*, PORTAL_R_INFO* portals, unsigned int count,
                                 HxISCSITarget*& target, const char* iface) {
    TARGETS_FWD(6, AddISCSIStaticTarget(name, portals, count, target, iface));
}
int HxHost::RemoveISCSIStaticTarget(QarnStringT<char> name) { TARGETS_FWD(6, RemoveISCSIStaticTarget(name)); }
int HxHost::ReadISCSITargetAgain(const char* name) { TARGETS_FWD(6, ReadTargetAgain(name ? name : "")); }
int HxHost::ISNSServerAdd(const QarnStringT<char>& address, int* iscsiadmStatus) {
    TARGETS_FWD(6, ISNSServerAdd(address, iscsiadmStatus));
}
int HxHost::ISNSServerRemove(const QarnStringT<char>& address, int* iscsiadmStatus) {
    TARGETS_FWD(6, ISNSServerRemove(address, iscsiadmStatus));
}
// Answers 25 for any address without touching the target list or its lock, as does
// SetISCSICHAPSharedSecret.
int HxHost::ISNSServerRefresh(const QarnStringT<char>&) { return 25; }
int HxHost::SetISCSICHAPSharedSecret(const char*, unsigned int) { return 25; }
unsigned HxHost::GetISNSServerCount() { TARGETS_FWD(0u, GetISNSServerCount()); }
int HxHost::GetISNSServer(int index, QarnStringT<char>& address) { TARGETS_FWD(6, GetISNSServer(index, address)); }
int HxHost::GetISCSIInitiatorName(QarnStringT<char>& name) { TARGETS_FWD(6, GetISCSIInitiatorName(name)); }
int HxHost::SetISCSIInitiatorName(const QarnStringT<char>& name) { TARGETS_FWD(6, SetISCSIInitiatorName(name)); }
