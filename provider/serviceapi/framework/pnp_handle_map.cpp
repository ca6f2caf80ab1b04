/*
 * Keeps tables that translate between the ids of network functions, their handles and their MAC
 * addresses, and link a function to its iSCSI and FCoE companions. ReInit fills them from the
 * management library, and the host model triggers it through a hook. Lookups and key lists read
 * the tables under the same lock, so they wait while a rebuild runs. Before the first rebuild, or
 * after one that failed early, the tables are empty and lookups find nothing.
 */
#include "provider/serviceapi/framework/pnp_handle_map.h"

#include <cstring>
#include <memory>
#include <new>

#include "provider/model/adapter/HxHost.h"
#include "provider/model/system/HxUtility.h"
#include "hxapi.h"
#include "provider/serviceapi/framework/request_base.h"

PnpHandleMapClass gPnpHandleMap;

namespace {

// The host rebuilds the map through this hook, so the model needs no link to this library.
const bool kHooked = (g_pfnPnpHandleMapReInit = [] { gPnpHandleMap.ReInit(); }, true);

// NIC types whose functions carry iSCSI and FCoE companions.
bool HasOffloadFunctions(std::uint32_t nicType) { return nicType == 4 || nicType == 5; }

// Each is empty when the id cannot be formed.
QarnStringT<char> PnpIdOfHandle(std::uint32_t handle) {
    QarnStringT<char> id;
    // Drops whatever a failed call may have left in the string, so callers need only test for
    // empty.
    if (HxUtility::GetUniqueID(handle, id) != 0) id.Empty();
    return id;
}

QarnStringT<char> PnpIdOfRecord(const HX_ADAPTER_INFO_EX& record) {
    QarnStringT<char> id;
    if (HxUtility::GetUniqueID(record, id) != 0) id.Empty();
    return id;
}

}  // namespace

// Takes no lock itself; ReInit calls it with mLock held. A table added to the class must be
// cleared here too, or entries of functions that are gone would survive a rebuild.
void PnpHandleMapClass::Clear() {
    mAll.clear();
    mPhysical.clear();
    mIscsiLink.clear();
    mNdisLink.clear();
    mFcoeLink.clear();
    mMac.clear();
    mIscsi.clear();
    mFcoe.clear();
}

void PnpHandleMapClass::ReInit() {
    (void)kHooked;
    // Held for the whole rebuild, library calls included, so no lookup sees a half-filled table.
    CSingleLock guard(&mLock, true);
    // The old entries go before the library is asked. If the count, the allocation or the handle
    // list then fails, the tables stay empty and do not keep outdated handles.
    Clear();
    std::uint32_t count = 0;
    if (HxapiGetNumPhyNicEx(&count) != 0 || count == 0) return;
    std::unique_ptr<std::uint32_t[]> handles(new (std::nothrow) std::uint32_t[count]());
    if (!handles) return;
    if (HxapiGetAllPhyNicHandles(handles.get(), count) != 0) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t h = handles[i];
        HX_ADAPTER_INFO_EX record;
        std::memset(&record, 0, sizeof record);
        // Must follow the memset, which would clear it, and precede the call that receives the
        // record.
        record.version = 11;
        // One unreadable function is skipped; the others are still entered.
        if (HxapiGetPhyNic(h, &record) != 0) continue;
        // One byte longer than the address field and zeroed, so the text is terminated even when
        // the field is full.
        char mac[sizeof record.info.permanent_mac_addr + 1] = {};
        std::memcpy(mac, record.info.permanent_mac_addr, sizeof record.info.permanent_mac_addr);
        // Entered before the id is tested, so a function without a usable id can still be found by
        // its MAC address.
        mMac[Text(mac)] = record.info.handle;
        // A function whose id cannot be formed stays out: under the empty id it would answer
        // the lookups of requests that name no function.
        const Text id = PnpIdOfRecord(record);
        if (id.IsEmpty()) continue;
        mAll[id] = h;
        mPhysical[id] = h;
        if (!HasOffloadFunctions(record.info.nic_type)) continue;
        const Text iscsi = record.iscsi_handle != 0 ? PnpIdOfHandle(record.iscsi_handle) : Text();
        if (!iscsi.IsEmpty()) {
            mAll[iscsi] = record.iscsi_handle;
            mIscsiLink[id] = iscsi;
            mIscsi[iscsi] = record.iscsi_handle;
        }
        const Text fcoe = record.fcoe_handle != 0 ? PnpIdOfHandle(record.fcoe_handle) : Text();
        if (!fcoe.IsEmpty()) {
            mAll[fcoe] = record.fcoe_handle;
            mFcoeLink[id] = fcoe;
            mFcoe[fcoe] = record.fcoe_handle;
        }
    }
}

// Answers 0 for an unknown id. It uses find because operator[] would insert an empty entry, which
// the key lists would then return.
std::uint32_t PnpHandleMapClass::GetHandleFromPnpId(Text pnpId) {
    CSingleLock guard(&mLock, true);
    auto it = mAll.find(pnpId);
    return it == mAll.end() ? 0 : it->second;
}

std::uint32_t PnpHandleMapClass::GetNDISHandle(Text mac) {
    CSingleLock guard(&mLock, true);
    auto it = mMac.find(mac);
    return it == mMac.end() ? 0 : it->second;
}

// Takes the lock for the three public lookups below, which pass their table by reference without
// reading it. On a miss, out is left as it was.
int PnpHandleMapClass::Link(const LinkMap& map, const Text& phyPnpId, Text& out) {
    CSingleLock guard(&mLock, true);
    auto it = map.find(phyPnpId);
    if (it == map.end()) return RR_ObjectMissing;
    out = it->second;
    return RR_Success;
}

int PnpHandleMapClass::GetISCSIPnpId(Text phyPnpId, Text& out) { return Link(mIscsiLink, phyPnpId, out); }
int PnpHandleMapClass::GetFCoEPnpId(Text phyPnpId, Text& out) { return Link(mFcoeLink, phyPnpId, out); }
int PnpHandleMapClass::GetNDISPnpId(Text phyPnpId, Text& out) { return Link(mNdisLink, phyPnpId, out); }

// Returns copies, so the caller can go through the ids without the lock; a rebuild in the meantime
// may make some of them outdated.
std::vector<PnpHandleMapClass::Text> PnpHandleMapClass::Keys(const HandleMap& map) {
    CSingleLock guard(&mLock, true);
    std::vector<Text> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

std::vector<PnpHandleMapClass::Text> PnpHandleMapClass::GetAllPnpIds() { return Keys(mAll); }
std::vector<PnpHandleMapClass::Text> PnpHandleMapClass::GetAllPhyPnpIds() { return Keys(mPhysical); }
std::vector<PnpHandleMapClass::Text> PnpHandleMapClass::GetISCSIPnpIds() { return Keys(mIscsi); }
std::vector<PnpHandleMapClass::Text> PnpHandleMapClass::GetFCoEPnpIds() { return Keys(mFcoe); }
