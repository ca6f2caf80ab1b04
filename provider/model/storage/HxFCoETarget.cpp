// VN ports of an FCoE device, the remote FC targets each sees and their logical units, from the
// FC transport class in sysfs and SCSI inquiry data.
#include <dirent.h>
#include <strings.h>

#include <cstring>
#include <mutex>

#include "provider/model/storage/HxFCoE.h"
#include "provider/model/system/HxUtility.h"
#include "provider/model/parsers/fcoe_text.h"
#include "provider/model/storage/lun_inquiry.h"
#include "provider/model/storage/storage_children.h"

namespace {


// Builds a tree of ports, targets and logical units from sysfs and answers lookups by index or id
// from it. A port is given its remote ports when made; enumerating turns each online one that has
// running units into a target, whose constructor makes one LUN object per unit, and each of those
// queries its device at once. Listing targets therefore costs device commands, and a count
// rebuilds the list while lookups reuse it. Ports and LUNs are used under a lock because their
// contents change after construction; a target is filled once by its constructor and has none.
class HxFCoELunImp : public HxQarnObjImp {
public:
    HxFCoELunImp(HxQarnObj* api, const QarnStringT<char>& hostName, const uint8_t vnPortWwpn[8],
                 const uint8_t targetWwpn[8], const HCTL_INFO& hctl)
        : HxQarnObjImp(api), mLun(hctl.lun), mHostName(hostName), mHctl(hctl) {
        std::memcpy(mVNPortWwpn, vnPortWwpn, 8);
        std::memcpy(mTargetWwpn, targetWwpn, 8);
        // The record and the id carry the unit number in 32 bits, while mLun and mHctl keep it as
        // given.
        mInfo.SCSIUnitNumber = static_cast<uint32_t>(hctl.lun);
        // Must come before the two queries below, which address the device by this name. A missing
        // node is only logged, and the LUN is still listed.
        if (!HxUtility::GetDeviceName(hctl, mGenericName, true))
            QarnDebug::Print(4, "GetDeviceName() call in HxFCoELunImp::HxFCoELunImp() found no generic node for %u:%u:%u:%llu\r\n",
                             hctl.host, hctl.channel, hctl.target, static_cast<unsigned long long>(hctl.lun));
        // Unit 0 behind host6 gives "LUN host6_", the target's port name with colons, then "_0".
        mId.Format("LUN %s_%s_%u", hostName.c_str(), hxmodel::WwnText(targetWwpn, ":").c_str(), mInfo.SCSIUnitNumber);
        // The results of both queries are dropped, so a unit that does not answer still becomes an
        // object. Either query can be repeated later through the public class.
        PerformInquiry();
        PerformReadCapacity();
    }

    int PerformInquiry() { return hxmodel::InquireLun(mGenericName, mHctl, mInfo, "HxFCoELunImp::PerformInquiry()"); }
    int PerformReadCapacity() { return hxmodel::ReadLunCapacity(mGenericName, mInfo); }
    // Copies field by field, so a field added to LUN_R_INFO reaches callers only if it is added
    // here too. Fields not named here keep the caller's values.
    int GetFCoELunInfo(LUN_R_INFO& info) {
        info.SCSIUnitNumber = mInfo.SCSIUnitNumber;
        info.DeviceType = mInfo.DeviceType;
        info.Capacity = mInfo.Capacity;
        info.VendorID = mInfo.VendorID;
        info.ProductID = mInfo.ProductID;
        info.ProductRevision = mInfo.ProductRevision;
        info.DeviceName = mInfo.DeviceName;
        info.valid = mInfo.valid;
        info.Volumes = mInfo.Volumes;
        info.MissingProgram = mInfo.MissingProgram;
        return 0;
    }

    QarnStringT<char> mId;
    LUN_R_INFO mInfo;
    uint64_t mLun;
    QarnStringT<char> mHostName;
    uint8_t mVNPortWwpn[8];
    uint8_t mTargetWwpn[8];
    QarnStringT<char> mGenericName;
    HCTL_INFO mHctl;
    std::recursive_mutex mLock;  // inquiries rewrite mInfo while readers copy it
};

class HxFCoETargetImp : public HxQarnObjImp {
public:
    HxFCoETargetImp(HxQarnObj* api, const QarnStringT<char>& hostName, const uint8_t vnPortWwpn[8],
                    const _FCOE_TARGET_R_INFO& info, const std::list<HCTL_INFO>& hctls)
        : HxQarnObjImp(api), mHostName(hostName), mInfo(info), mHctls(hctls) {
        std::memcpy(mVNPortWwpn, vnPortWwpn, 8);
        // Set on the stored copy; the caller's record is not changed.
        mInfo.valid = 1;
        mId.Format("Target %s_%s_%u_%u", hostName.c_str(), hxmodel::WwnText(info.WWPN, ":").c_str(),
                   info.SCSIBusNumber, info.SCSITargetNumber);
        // Each new LUN sends its inquiry and capacity query from its constructor, so this loop
        // lasts as long as all units take to answer.
        for (const HCTL_INFO& hctl : hctls) mLuns.Add(new HxFCoELun(hostName, vnPortWwpn, info.WWPN, hctl));
    }

    int GetFCoETargetInfo(_FCOE_TARGET_R_INFO& info) {
        info = mInfo;
        return 0;
    }

    QarnStringT<char> mId;
    StorageChildren<HxFCoELun> mLuns;
    QarnStringT<char> mHostName;
    uint8_t mVNPortWwpn[8];
    _FCOE_TARGET_R_INFO mInfo;
    std::list<HCTL_INFO> mHctls;
};

class HxVNPortImp : public HxQarnObjImp {
public:
    HxVNPortImp(HxQarnObj* api, const QarnStringT<char>& hostName, unsigned hostNumber, const VNPORT_R_INFO& info,
                const std::list<QarnStringT<char>>& remotePorts)
        : HxQarnObjImp(api), mHostName(hostName), mHostNumber(hostNumber), mInfo(info), mRemotePorts(remotePorts) {
        mInfo.valid = 1;
        // HxFCoEDeviceImp::RemoveVirtualPort() builds this same text to find a port, so the two
        // formats must change together.
        mId.Format("Port %s", hxmodel::WwnText(info.Wwpn, ":").c_str());
    }

    // The first call comes from the constructor and only marks the port as seen; every later
    // one reads the targets again.
    int refresh(unsigned int) override {
        if (!mRefreshSeen) {
            // Thanks to this, building the port list during a device refresh sends no command to
            // any logical unit.
            mRefreshSeen = true;
            return 0;
        }
        return EnumerateTargets();
    }

    int GetPortState(unsigned& online) {
        QarnStringT<char> dir;
        dir.Format("/sys/class/fc_host/%s", mHostName.c_str());
        char state[512];
        // On a failed read the caller's variable is left untouched.
        if (!HxUtility::readLine(dir, "port_state", state, sizeof state)) return 1;
        // Case is ignored, and any state other than "Online" is reported as 0.
        online = strcasecmp(state, "Online") == 0 ? 1 : 0;
        return 0;
    }

    int EnumerateTargets() {
        // Set before the result is known, so a failed attempt counts as well and lookups do not
        // repeat it. A count, a refresh or a direct call still tries again.
        mEnumerated = true;
        mTargets.Clear();
        const int rc = BuildTargets();
        // Drops the targets made before the failure: if the third of three remote ports is
        // unreadable, the first two are not shown either.
        if (rc != 0) mTargets.Clear();
        return rc;
    }

    // A remote port that is not online, or has no running logical unit, shows no target; an
    // unreadable identity of an online one fails the whole list.
    int BuildTargets() {
        // Returns failure, not an empty success. This also happens when the fabric's own entry was
        // the only remote port, since FindFcf() has taken it out of the list.
        if (mRemotePorts.empty()) return 1;
        for (const auto& name : mRemotePorts) {
            QarnStringT<char> dir;
            dir.Format("%s/%s", "/sys/class/fc_remote_ports", name.c_str());
            char state[512];
            if (!HxUtility::readLine(dir, "port_state", state, sizeof state)) {
                QarnDebug::Print(4, "readLine() call in HxVNPortImp::EnumerateTargets() failed for %s\r\n", dir.c_str());
                return 1;
            }
            // Tested before the identity is read, so an offline port with unreadable names does
            // not fail the list.
            if (strcasecmp(state, "Online") != 0) continue;
            // Declared inside the loop, so no values carry over from one remote port to the next.
            _FCOE_TARGET_R_INFO info;
            HBA_wwn wwpn{}, wwnn{};
            if (!HxUtility::read_u32(dir, "port_id", info.FCID) || !HxUtility::readWWN(dir, "port_name", wwpn) ||
                !HxUtility::readWWN(dir, "node_name", wwnn)) {
                QarnDebug::Print(4, "Remote port identity in HxVNPortImp::EnumerateTargets() not readable in %s\r\n",
                                 dir.c_str());
                return 1;
            }
            std::memcpy(info.WWPN, wwpn.wwn, 8);
            std::memcpy(info.WWNN, wwnn.wwn, 8);
            QarnStringT<char> deviceDir, prefix("target");
            deviceDir.Format("%s/%s/device", "/sys/class/fc_remote_ports", name.c_str());
            std::list<HCTL_INFO> hctls;
            // A failed search and an empty one are treated alike: this remote port is skipped and
            // the loop goes on.
            if (HxUtility::GetHctlList(deviceDir, prefix, hctls) != 0 || hctls.empty()) {
                QarnDebug::Print(4, "HxVNPortImp::EnumerateTargets() skips %s: no running logical unit\r\n", name.c_str());
                continue;
            }
            info.Reserved = 3;
            // A fixed value that also goes into the target's id, where it is printed as
            // 4294967295.
            info.SCSIBusNumber = 0xFFFFFFFF;
            // The first unit's target number stands for the whole remote port. The list was
            // checked for being empty above, so front() is valid.
            info.SCSITargetNumber = hctls.front().target;
            // The target gets this VN port's own name beside the remote port's, and passes both on
            // to its LUNs.
            auto* target = new HxFCoETarget(mHostName, mInfo.Wwpn, info, hctls);
            target->SetParent(mpApiObj);
            mTargets.Add(target);
        }
        return 0;
    }

    int GetVNPortInfo(VNPORT_R_INFO& info) {
        info = mInfo;
        return 0;
    }

    // One hold for the refresh and the count, so the count is that of the list just built.
    unsigned RefreshedTargetsCount(bool enumerate) {
        // The result is dropped because a failure has already emptied the list, so the count is
        // then 0. As the list has just been built, the enumerate argument makes no difference on
        // this path.
        refresh(0);
        return TargetsCount(enumerate);
    }

    // Lookups enumerate only when asked to and the port never has.
    void EnumerateOnce(bool enumerate) {
        if (enumerate && !mEnumerated) EnumerateTargets();
    }
    unsigned TargetsCount(bool enumerate) {
        EnumerateOnce(enumerate);
        return mTargets.Count();
    }
    // An index is good only until the list is rebuilt, which each call for the count does. A loop
    // should take the count once and then walk the indexes.
    int TargetAt(unsigned short index, VyxAutoRefCountObjPtr<HxFCoETarget>& holder, bool enumerate) {
        EnumerateOnce(enumerate);
        return mTargets.At(index, holder);
    }
    // A target's own id or the id of one of its LUNs.
    int TargetById(const char* id, VyxAutoRefCountObjPtr<HxFCoETarget>& holder, bool enumerate) {
        EnumerateOnce(enumerate);
        // Tested after the enumeration, so a null id still causes the first listing when enumerate
        // is set.
        if (!id) return 1;
        for (HxFCoETarget* t : mTargets.Items()) {
            VyxAutoRefCountObjPtr<HxFCoELun> lun;
            // The LUN found is discarded: for a LUN's id the caller receives the target that owns
            // it and can ask that for the LUN.
            if (std::strcmp(t->GetId(), id) == 0 || t->GetFCoELun(id, lun) == 0) {
                holder = t;
                return 0;
            }
        }
        return 1;
    }

    QarnStringT<char> mId;
    QarnStringT<char> mHostName;
    unsigned mHostNumber;
    StorageChildren<HxFCoETarget> mTargets;
    bool mEnumerated = false;
    bool mRefreshSeen = false;
    // Taken when the port was built and not read again here; only GetPortState() looks at the live
    // state.
    VNPORT_R_INFO mInfo;
    // Fixed at construction. A remote port that appears later is seen only after the device's
    // refresh has built new port objects.
    std::list<QarnStringT<char>> mRemotePorts;
    // Held by every facade call: every count rebuilds the target list that lookups on other
    // threads walk, and a lookup must see the old list or the new one, never one half built.
    std::recursive_mutex mLock;
};

}  // namespace

#define LUN_FWD(missing, call) HX_FORWARD_LOCKED(HxFCoELunImp, HxFCoELun, missing, call)
// Takes no lock, which holds only as long as nothing changes a target after its constructor. Code
// that does so needs the locked form used for the other two classes.
#define TARGET_FWD(missing, call) HX_FORWARD(HxFCoETargetImp, HxFCoETarget, missing, call)
#define PORT_FWD(missing, call) HX_FORWARD_LOCKED(HxVNPortImp, HxVNPort, missing, call)

HxFCoELun::HxFCoELun(const QarnStringT<char>& hostName, const uint8_t vnPortWwpn[8], const uint8_t targetWwpn[8],
                     const HCTL_INFO& hctl)
    : HxQarnObj(new HxFCoELunImp(this, hostName, vnPortWwpn, targetWwpn, hctl)) {}
const char* HxFCoELun::GetId() { LUN_FWD("", mId.c_str()); }
int HxFCoELun::GetFCoELunInfo(LUN_R_INFO& info) { LUN_FWD(6, GetFCoELunInfo(info)); }
// Queries the device again under the LUN's lock, so a reader copying the record waits until the
// answer is in.
int HxFCoELun::PerformInquiry() { LUN_FWD(6, PerformInquiry()); }
int HxFCoELun::PerformReadCapacity() { LUN_FWD(6, PerformReadCapacity()); }

HxFCoETarget::HxFCoETarget(const QarnStringT<char>& hostName, const uint8_t vnPortWwpn[8],
                           const _FCOE_TARGET_R_INFO& info, const std::list<HCTL_INFO>& hctls)
    : HxQarnObj(new HxFCoETargetImp(this, hostName, vnPortWwpn, info, hctls)) {}
const char* HxFCoETarget::GetId() { TARGET_FWD("", mId.c_str()); }
int HxFCoETarget::GetFCoETargetInfo(_FCOE_TARGET_R_INFO& info) { TARGET_FWD(6, GetFCoETargetInfo(info)); }
unsigned HxFCoETarget::GetFCoELunCount() { TARGET_FWD(0u, mLuns.Count()); }
int HxFCoETarget::GetFCoELun(unsigned short index, VyxAutoRefCountObjPtr<HxFCoELun>& holder) {
    TARGET_FWD(6, mLuns.At(index, holder));
}
// Searches this target's own LUNs; HxVNPortImp::TargetById() uses it to find the owner of a LUN
// id.
int HxFCoETarget::GetFCoELun(const char* id, VyxAutoRefCountObjPtr<HxFCoELun>& holder) {
    TARGET_FWD(6, mLuns.Find(id, holder));
}

// The constructor makes the port's first refresh, which only marks it as seen.
HxVNPort::HxVNPort(const QarnStringT<char>& hostName, unsigned hostNumber, const VNPORT_R_INFO& info,
                   const std::list<QarnStringT<char>>& remotePorts)
    : HxQarnObj(new HxVNPortImp(this, hostName, hostNumber, info, remotePorts)) {
    refresh(0);
}
// The constructor has used up the call that only marks, so a call from outside reads the targets
// again.
int HxVNPort::refresh(unsigned int mask) { PORT_FWD(6, refresh(mask)); }
const char* HxVNPort::GetId() { PORT_FWD("", mId.c_str()); }
int HxVNPort::GetVNPortInfo(VNPORT_R_INFO& info) { PORT_FWD(6, GetVNPortInfo(info)); }
int HxVNPort::GetPortState(unsigned& online) { PORT_FWD(6, GetPortState(online)); }
// Counting always reads the targets again (every refresh after the first does).
unsigned HxVNPort::GetFCoETargetsCount(bool enumerate) { PORT_FWD(0u, RefreshedTargetsCount(enumerate)); }
// With enumerate set on a port not listed before, this call does the whole listing, device queries
// included. Otherwise it only reads the list.
int HxVNPort::GetFCoETarget(unsigned short index, VyxAutoRefCountObjPtr<HxFCoETarget>& holder, bool enumerate) {
    PORT_FWD(6, TargetAt(index, holder, enumerate));
}
int HxVNPort::GetFCoETarget(const char* id, VyxAutoRefCountObjPtr<HxFCoETarget>& holder, bool enumerate) {
    PORT_FWD(6, TargetById(id, holder, enumerate));
}
// Rebuilds the list on each call, whether or not the port was listed before.
int HxVNPort::EnumerateTargets() { PORT_FWD(6, EnumerateTargets()); }

#undef TARGET_FWD  // the sources are compiled in batches: the next one may define their own
#undef PORT_FWD
