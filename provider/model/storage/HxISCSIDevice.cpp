// Facade of the iSCSI device: every operation forwards to HxISCSIDeviceImp.
#include "provider/model/storage/HxISCSIDeviceImp.h"


// Turns a device call into one expression evaluated on the implementation object and returns its
// result. The first argument is the fallback value and must suit the method's return type: 6 for
// status codes, 0 for counts, an empty text for strings. Where a body needs several statements, as
// in GetIfaceAddresses and GetSessions, it calls Forward directly and takes mLock itself.
// Sessions, portals and iface addresses live in the implementation, so a new accessor has to
// follow one of these two forms.
#define DEVICE_FWD(missing, call) HX_FORWARD_LOCKED(HxISCSIDeviceImp, HxISCSIDevice, missing, call)

// The implementation receives this while the base is still being built, so its constructor may
// keep the pointer but must not call the device through it.
HxISCSIDevice::HxISCSIDevice() : HxQarnObj(new HxISCSIDeviceImp(this)) {}
int HxISCSIDevice::SetIdAndHandle(const char* id, unsigned int iscsiHandle, unsigned int functionHandle, const char* mac) {
    DEVICE_FWD(6, SetIdAndHandle(id, iscsiHandle, functionHandle, mac));
}
int HxISCSIDevice::refresh(unsigned int mask) { DEVICE_FWD(6, refresh(mask)); }
int HxISCSIDevice::refresh() { return refresh(0u); }
// The text belongs to mId and is not a copy: it lasts only as long as the device and an unchanged
// mId.
const char* HxISCSIDevice::GetId() { DEVICE_FWD("", mId.c_str()); }
const char* HxISCSIDevice::GetMac() { DEVICE_FWD("", mMac.c_str()); }
int HxISCSIDevice::LoginToISCSITarget(HxPortal* portal, IscsiAuthTypes auth, const QarnStringT<char>& user,
                                      const QarnStringT<char>& secret, const QarnStringT<char>& userIn,
                                      const QarnStringT<char>& secretIn, const QarnStringT<char>& iface,
                                      bool headerDigest, bool dataDigest, bool persist, bool) {
    DEVICE_FWD(6, Login(portal, auth, user, secret, userIn, secretIn, iface, headerDigest, dataDigest, persist));
}
int HxISCSIDevice::Logout(const char* sessionId) { DEVICE_FWD(6, Logout(sessionId)); }
int HxISCSIDevice::GetSession(const char* id, VyxAutoRefCountObjPtr<HxISCSISession>& h, bool rebuild) {
    DEVICE_FWD(6, GetSession(id, h, rebuild));
}
int HxISCSIDevice::GetSession(unsigned short index, VyxAutoRefCountObjPtr<HxISCSISession>& h, bool rebuild) {
    DEVICE_FWD(6, GetSession(index, h, rebuild));
}
unsigned HxISCSIDevice::GetSessionCount(bool rebuild) { DEVICE_FWD(0u, GetSessionCount(rebuild)); }
// Portals have no enumerate flag, unlike discovery portals: the lookup sees mPortals as it stands.
int HxISCSIDevice::GetPortal(const char* id, VyxAutoRefCountObjPtr<HxPortal>& h) { DEVICE_FWD(6, mPortals.Find(id, h)); }
int HxISCSIDevice::GetPortal(unsigned short index, VyxAutoRefCountObjPtr<HxPortal>& h) {
    DEVICE_FWD(6, mPortals.At(index, h));
}
unsigned HxISCSIDevice::GetPortalCount() { DEVICE_FWD(0u, mPortals.Count()); }
int HxISCSIDevice::GetDiscoveryPortal(const char* id, VyxAutoRefCountObjPtr<HxPortal>& h, bool enumerate) {
    DEVICE_FWD(6, GetDiscoveryPortal(id, h, enumerate));
}
int HxISCSIDevice::GetDiscoveryPortal(unsigned short index, VyxAutoRefCountObjPtr<HxPortal>& h, bool enumerate) {
    DEVICE_FWD(6, GetDiscoveryPortal(index, h, enumerate));
}
unsigned HxISCSIDevice::GetDiscoveryPortalCount(bool enumerate) { DEVICE_FWD(0u, GetDiscoveryPortalCount(enumerate)); }
int HxISCSIDevice::GetBootCfgInfo(ISCSI_BOOT_CFG_INFO& info) { DEVICE_FWD(6, GetBootCfgInfo(info)); }
int HxISCSIDevice::ReadBootCfgInfo(ISCSI_BOOT_CFG_INFO& info) { DEVICE_FWD(6, ReadBootCfgInfo(info)); }
int HxISCSIDevice::SetBootCfgInfo(const ISCSI_BOOT_CFG_INFO& info) { DEVICE_FWD(6, SetBootCfgInfo(info)); }
int HxISCSIDevice::GetIfaceAddresses(std::map<QarnStringT<char>, QarnStringT<char>>& ifaceToAddress) {
    return Forward<HxISCSIDeviceImp>("HxISCSIDeviceImp", "HxISCSIDevice", __func__, 6, [&](HxISCSIDeviceImp& imp) {
        std::lock_guard<std::recursive_mutex> hold(imp.mLock);
        // Replaces whatever the caller's map held with a copy, which can be read after the lock is
        // released.
        ifaceToAddress = imp.mIfaceAddr;
        return 0;
    });
}
// Matching ifaces are appended; the caller's list is not cleared first.
int HxISCSIDevice::GetiFaceFileInfo(std::list<HX_ISCSI_IFACE_INFO_R>& ifaces) { DEVICE_FWD(6, GetiFaceFileInfo(ifaces)); }
int HxISCSIDevice::GetGeneralCfgInfo(ISCSI_GENERAL_CFG_EX_INFO& info) { DEVICE_FWD(6, GetGeneralCfgInfo(info)); }
int HxISCSIDevice::SetGeneralCfgInfo(const ISCSI_GENERAL_CFG_EX_INFO& info, IFACE_RESULT_MAP& results) {
    // A refused iface does not fail the call: an update answering 61 puts kInUse in results for
    // that iface, and the return is still 0. Callers must look at each entry.
    DEVICE_FWD(6, SetGeneralCfgInfo(info, results));
}
int HxISCSIDevice::AddDiscoveryPortal(const QarnStringT<char>& address, unsigned short port, uint8_t auth,
                                      const QarnStringT<char>& user, const QarnStringT<char>& secret,
                                      const QarnStringT<char>& userIn, const QarnStringT<char>& secretIn,
                                      const QarnStringT<char>& iface) {
    // Any nonzero auth means CHAP, and 2 adds the userIn and secretIn pair. An empty iface, or one
    // whose add failed, leads to a try through the device's DHCP iface. A portal already known
    // returns 1.
    DEVICE_FWD(6, AddDiscoveryPortal(address, port, auth, user, secret, userIn, secretIn, iface));
}
// Returns 1 before deleting anything if a session runs through one of the portal's node records.
int HxISCSIDevice::RemoveDiscoveryPortal(const char* id) { DEVICE_FWD(6, RemoveDiscoveryPortal(id)); }
int HxISCSIDevice::GetNegotiationInfo(ISCSI_NEGOTIATION_R_INFO& info) { DEVICE_FWD(6, GetNegotiationInfo(info)); }
int HxISCSIDevice::GetISCSIStatsInfo(ISCSI_STATS_R_INFO& info) { DEVICE_FWD(6, GetISCSIStatsInfo(info)); }
int HxISCSIDevice::GetISCSIInfo(ISCSI_R_INFO& info) { DEVICE_FWD(6, GetISCSIInfo(info)); }
int HxISCSIDevice::GetISCSIDriverInfo(ISCSI_R_INFO& info) { DEVICE_FWD(6, GetISCSIDriverInfo(info)); }
// Not offered on this platform: nothing is sent.
int HxISCSIDevice::ISCSIPing(const QarnStringT<char>&, uint32_t, uint32_t, uint32_t, uint32_t&) {
    // No lock is needed, as the lambda touches no device state; the output argument keeps its
    // value.
    return Forward<HxISCSIDeviceImp>("HxISCSIDeviceImp", "HxISCSIDevice", __func__, 6,
                                     [](HxISCSIDeviceImp&) { return 25; });
}
int HxISCSIDevice::GetSessions(std::vector<VyxAutoRefCountObjPtr<HxISCSISession>>& sessions, bool rebuild) {
    return Forward<HxISCSIDeviceImp>("HxISCSIDeviceImp", "HxISCSIDevice", __func__, 6, [&](HxISCSIDeviceImp& imp) {
        std::lock_guard<std::recursive_mutex> hold(imp.mLock);
        // Cleared before the rebuild, so a failed one leaves the caller an empty vector and not
        // old sessions.
        sessions.clear();
        if (rebuild)
            if (const int r = imp.BuildTargetsAndSessions(); r != 0) return r;
        // Still under the lock taken above, so the list copied is the one the rebuild left.
        for (HxISCSISession* s : imp.mSessions.Items()) sessions.emplace_back(s);
        return 0;
    });
}
