// iSCSI targets (held by the host): portals, discovery portals, sessions, persistent logins, and
// the LUNs of the connected session with their inquiry data, capacity and device nodes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "provider/model/storage/HxStorage.h"
#include "provider/model/system/HxUtility.h"
#include "provider/core/support/QarnCallReading.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/model/storage/lun_inquiry.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "provider/model/parsers/sg3_output.h"
#include "provider/model/storage/storage_children.h"
#include "provider/model/storage/storage_tool.h"

namespace {

// Keeps the record of one iSCSI target and builds its LUN list on demand. Portals, sessions and
// persistent logins come in through add calls, while the LUNs are found under the device directory
// of the first connected session. A refresh of a target only sets a flag; the next call that needs
// its LUNs rescans the sessions, rebuilds the list and has each LUN read its own inquiry data and
// capacity. A session must therefore be added as connected before LUNs can appear. The facade
// classes at the end forward each call to the implementation classes.
class HxISCSILunImp : public HxQarnObjImp {
public:
    HxISCSILunImp(HxQarnObj* api, const QarnStringT<char>& target, const HCTL_INFO& hctl,
                  const std::list<LUN_SESSION>& sessions, std::shared_ptr<const std::list<DEV_DIR_INFO>> nodes)
        : HxQarnObjImp(api), mLun(hctl.lun), mHctl(hctl), mNodes(std::move(nodes)) {
        mInfo.Sessions = sessions;
        mInfo.SCSIUnitNumber = static_cast<uint32_t>(hctl.lun);
        // A failed look-up is only traced: the object is still built, and its id does not depend
        // on the device name.
        if (!HxUtility::GetDeviceName(hctl, mGenericName, true, mNodes.get()))
            QarnDebug::Print(4, "GetDeviceName() call in HxISCSILunImp::ConstructorFailed to get the device name for %d:%d:%d:%lld",
                             hctl.host, hctl.channel, hctl.target, static_cast<long long>(hctl.lun));
        // Target "iqn.x" with LUN 3 gets the id "iqn.x_3". FindLun relies on this form to tell
        // whose LUN an id names, so the two must change together.
        mId.Format("%s_%u", target.c_str(), static_cast<unsigned>(hctl.lun));
    }

    // One inquiry read gives vendor, product, revision and type; the capacity needs a second tool.
    // The device-node listing of the enumeration that made the LUN serves its first scan only.
    int refresh(unsigned int) override {
        // Reset before the reads, so that a failed inquiry, which returns early, does not leave
        // the capacity of an earlier scan in place.
        mInfo.Capacity = ~0ull;
        // Moving the pointer out leaves mNodes null: a later refresh passes null instead of an
        // outdated listing, and this LUN's share of the list is released on return.
        const auto nodes = std::move(mNodes);
        if (hxmodel::InquireLun(mGenericName, mHctl, mInfo, "HxISCSILunImp::PopulateInfo()", nodes.get()) != 0)
            return 1;
        hxmodel::ReadLunCapacity(mGenericName, mInfo);
        return 0;
    }

    std::recursive_mutex mLock;
    QarnStringT<char> mId;
    LUN_R_INFO mInfo;
    uint64_t mLun;
    QarnStringT<char> mGenericName;
    HCTL_INFO mHctl;
    std::shared_ptr<const std::list<DEV_DIR_INFO>> mNodes;
};

// A non-zero IPv4 word marks an IPv4 login; with 0 there, the address is taken from the IPv6
// bytes.
struct PersistentLogin {
    uint32_t IPv4 = 0;
    uint8_t IPv6[16] = {};
    uint32_t Port = 0;
    QarnStringT<char> Iface;
};

class HxISCSITargetImp : public HxQarnObjImp {
public:
    HxISCSITargetImp(HxQarnObj* api, const char* name, eTargetType type)
        : HxQarnObjImp(api), mType(type), mName(name ? name : "") {
        HxUtility::getISCIDistroProperties(HxUtility::getDistroType(), mPlatform);
    }

    // The rescan and the LUN scans are owed until the LUNs are next read: a device rebuild
    // refreshes every target it finds a session to, and scanning each there made one request
    // rescan the sessions once per target and scan the LUNs of targets nobody asked about.
    int refresh(unsigned int) override {
        // The old entries stay in mLuns until the scan is made, so code that reads the list has to
        // settle it first.
        mScanOwed = true;
        return 0;
    }

    void RescanAndEnumLuns() {
        // One rescan of every session serves every target a reading call counts the LUNs of; the
        // device nodes are listed again after a rescan that ran.
        const unsigned long before = hxmodel::StorageToolStarts();
        // Within one reading call the tool may already have run for another target. The start
        // counter tells the two cases apart: unchanged means no new rescan, so the device nodes
        // listed earlier can be used again.
        const auto run = hxmodel::RunToolOncePerReading({"iscsiadm", "-m", "session", "--rescan"});
        const bool rescanned = hxmodel::StorageToolStarts() != before;
        // A failed rescan is not fatal: the LUNs the host already shows are still enumerated
        // below.
        if (!run.started || hxmodel::IsIscsiadmFailure(run.status, run.output))
            QarnDebug::Print(4, "ExecShellCmd() call in refreshFailed to execute the shell cmd: %s\n",
                             "iscsiadm -m session --rescan");
        EnumLuns(rescanned);
    }

    // The LUN list of the last refresh, scanned now when that refresh's scan is still owed.
    void SettleLuns() {
        // EnumLuns clears the flag, so repeated reads after one refresh scan once.
        if (mScanOwed) RescanAndEnumLuns();
    }

    // A LUN id is the target name, "_" and the LUN number: other ids need no scan of this target.
    int FindLun(const char* id, VyxAutoRefCountObjPtr<HxISCSILun>& h) {
        if (!id) return 1;
        const size_t n = mName.str().size();
        // For target "iqn.a", the id "iqn.a_2" triggers an owed scan and "iqn.b_2" does not.
        // Reading id[n] stays within the string, because the n characters before it have already
        // matched the name.
        if (mScanOwed && std::strncmp(id, mName.c_str(), n) == 0 && id[n] == '_') SettleLuns();
        return mLuns.Find(id, h);
    }
    // Settles but does not rescan, so after a count the indexes still refer to the list that was
    // counted.
    int LunAt(unsigned short index, VyxAutoRefCountObjPtr<HxISCSILun>& h) {
        SettleLuns();
        return mLuns.At(index, h);
    }
    // Every count rescans the sessions and rebuilds the list: callers count once, then fetch by index.
    unsigned RescannedLunCount() {
        RescanAndEnumLuns();
        return mLuns.Count();
    }
    unsigned SettledLunCount() {
        SettleLuns();
        return mLuns.Count();
    }

    int AddPortal(const char* address, unsigned short port) {
        if (!address) return 1;
        uint8_t v6[16];
        uint32_t v4 = 0;
        const bool isV6 = IPv6StrToNum(address, v6);
        if (!isV6 && !IPv4StrToNum(address, v4)) return 1;
        for (HxPortal* p : mPortals.Items()) {
            if (isV6 ? p->IsMatch(v6, port) : p->IsMatch(v4, port)) return 0;
        }
        HxPortal* portal = isV6 ? new HxPortal(v6, port) : new HxPortal(v4, port);
        // The parent is the facade object, not this implementation object.
        portal->SetParent(mpApiObj);
        mPortals.Add(portal);
        return 0;
    }

    // Both counts are taken after the erase, so removing one of two ids gives portalsLeft 1. When
    // the id is null or unknown the result is 1 and the counts are not written.
    int RemoveDiscoveryPortal(const char* id, uint32_t& portalsLeft, uint32_t& sessionsLeft) {
        if (!id) return 1;
        for (auto it = mDiscovery.begin(); it != mDiscovery.end(); ++it) {
            if (*it != id) continue;
            mDiscovery.erase(it);
            portalsLeft = static_cast<uint32_t>(mDiscovery.size());
            sessionsLeft = static_cast<uint32_t>(mSessions.size());
            return 0;
        }
        return 1;
    }

    // A session is identified by both ids. Adding a known pair updates its connected flag in
    // place, which is how a session changes state without a second entry.
    int AddSession(uint64_t sid, uint64_t sid2, bool connected) {
        for (auto& s : mSessions)
            if (s.SessionId == sid && s.SessionId2 == sid2) {
                s.Connected = connected;
                return 0;
            }
        mSessions.push_back({sid, sid2, connected});
        return 0;
    }

    int RemoveSession(uint64_t sid, uint64_t sid2) {
        for (auto it = mSessions.begin(); it != mSessions.end(); ++it)
            if (it->SessionId == sid && it->SessionId2 == sid2) {
                mSessions.erase(it);
                return 0;
            }
        return 1;
    }

    // The first connected session in the order of adding wins. With none connected the result is 1
    // and the outputs keep the caller's values.
    int GetConnectedSessionID(uint64_t& sid, uint64_t& sid2) const {
        for (const auto& s : mSessions)
            if (s.Connected) {
                sid = s.SessionId;
                sid2 = s.SessionId2;
                return 0;
            }
        return 1;
    }

    // Each successful call appends an entry, without a check for an equal one. An address that
    // parses as neither family stores nothing.
    int AddPersistency(const char* iface, const char* address, unsigned short port) {
        if (!address) return 1;
        PersistentLogin p;
        p.Iface = iface ? iface : "";
        p.Port = port;
        if (!IPv6StrToNum(address, p.IPv6)) {
            // Clears anything the failed IPv6 parse may have written, so that an IPv4 login
            // carries zero IPv6 bytes.
            std::memset(p.IPv6, 0, sizeof p.IPv6);
            if (!IPv4StrToNum(address, p.IPv4)) return 1;
        }
        mPersistent.push_back(p);
        return 0;
    }

    // Success is the command's exit status and the "iscsiadm:" rule; what else it prints does
    // not matter.
    int RemovePersistentLogins() {
        // Collects the logins whose command failed; they replace the list at the end. If the
        // second of three fails, the list holds just that one and the call still returns 0, so the
        // count afterwards shows whether anything remains.
        std::vector<PersistentLogin> kept;
        for (const auto& p : mPersistent) {
            QarnStringT<char> address;
            if (p.IPv4 != 0)
                IPv4NumToStr(p.IPv4, address);
            else
                IPv6NumToStr(p.IPv6, address);
            // The node record is kept and only its two startup settings become manual. The words
            // go to the tool as separate arguments.
            const std::vector<std::string> argv = {"iscsiadm", "-m", "node", "-T", mName.str(), "-p",
                                                   hxmodel::FormatPortal(address.str(), static_cast<uint16_t>(p.Port)),
                                                   "-o", "update", "-n", "node.startup", "-v", "manual",
                                                   "-n", "node.conn[0].startup", "-v", "manual"};
            const auto run = hxmodel::RunTool(argv);
            if (run.started && !hxmodel::IsIscsiadmFailure(run.status, run.output)) continue;
            QarnDebug::Print(4, "ExecShellCmd() call in HxISCSITargetImp::RemovePersistentLogins()Failed to remove persistency, cmd is: %s, Error: %s\r\n",
                             hxmodel::TraceText(argv).c_str(), run.output.c_str());
            kept.push_back(p);
        }
        mPersistent = kept;
        return 0;
    }

    // One listing of the device nodes serves every LUN's look-ups, and within a reading call
    // (QarnCallReading.h) every target's: listing them again per target made a walk of the LUN
    // views list every node of the host once per target.
    static std::shared_ptr<const std::list<DEV_DIR_INFO>> DeviceNodes(bool fresh) {
        struct Kept {
            std::uint64_t scope = 0;
            std::shared_ptr<const std::list<DEV_DIR_INFO>> nodes;
        };
        // Each thread keeps its own listing, so no lock is needed here.
        thread_local Kept kept;
        const std::uint64_t scope = qarn_call_reading::Current();
        // Scope 0 never reuses a listing and never stores one. A fresh request skips the kept
        // listing but replaces it below, so later targets of the same reading call get the new
        // one.
        if (!fresh && scope != 0 && kept.scope == scope) return kept.nodes;
        auto nodes = std::make_shared<std::list<DEV_DIR_INFO>>();
        // A failed listing becomes an empty list rather than a partial one, and it is kept for the
        // scope like a good one.
        if (HxUtility::Enumerate_Device_Nodes(*nodes) != 0) nodes->clear();
        if (scope != 0) kept = {scope, nodes};
        return nodes;
    }

    int EnumLuns(bool freshNodes = true) {
        // Cleared before anything can fail: a failed scan is not repeated on every read but waits
        // for the next refresh or an explicit rescan.
        mScanOwed = false;
        // Emptied before the session check, so a target without a connected session ends with no
        // LUNs instead of old ones.
        mLuns.Clear();
        uint64_t sid = 0, sid2 = 0;
        if (GetConnectedSessionID(sid, sid2) != 0) return 1;
        const std::list<LUN_SESSION> sessions = {{sid, sid2}};
        QarnStringT<char> dir, prefix("target");
        // Session 4 gives the path "session4/device" under the platform's session class directory.
        dir.Format("%s/session%lld/device", mPlatform.SessionClassDir.c_str(), static_cast<long long>(sid));
        std::list<HCTL_INFO> hctls;
        if (HxUtility::GetHctlList(dir, prefix, hctls) != 0) {
            QarnDebug::Print(4, "GetHctl() call in HxISCSITargetImp::EnumLunsFailed to get LUN List for the session: %lld",
                             static_cast<long long>(sid));
            return 1;
        }
        const std::shared_ptr<const std::list<DEV_DIR_INFO>> nodes = DeviceNodes(freshNodes);
        for (const auto& h : hctls) {
            auto* lun = new HxISCSILun(mName, h, sessions, nodes);
            lun->SetParent(mpApiObj);
            // The result is ignored on purpose of the count: a LUN whose inquiry fails is still
            // listed, with its id and unit number. The scan comes before the LUN is added, so the
            // list receives it already filled.
            lun->refresh(0xFFFFFFFF);
            mLuns.Add(lun);
        }
        return 0;
    }

    uint32_t mType;
    QarnStringT<char> mName;
    QarnStringT<char> mAlias;
    // Tells an alias that was set to empty text from one that was never set.
    uint32_t mAliasSet = 0;
    std::recursive_mutex mLock;
    StorageChildren<HxPortal> mPortals;
    std::vector<QarnStringT<char>> mDiscovery;
    std::vector<HxISCSITarget::TargetSessionInfo> mSessions;
    StorageChildren<HxISCSILun> mLuns;
    // Starts false, so a target that was never refreshed reports an empty list until a rescan or
    // an enumeration is asked for.
    bool mScanOwed = false;
    std::vector<PersistentLogin> mPersistent;
    ISCSI_PLATFORM_INFO mPlatform;
};

}  // namespace

// ---- facades ----

HxISCSILun::HxISCSILun(const QarnStringT<char>& target, const HCTL_INFO& hctl, const std::list<LUN_SESSION>& sessions,
                       std::shared_ptr<const std::list<DEV_DIR_INFO>> nodes)
    : HxQarnObj(new HxISCSILunImp(this, target, hctl, sessions, std::move(nodes))) {}
const char* HxISCSILun::GetId() { HX_FORWARD(HxISCSILunImp, HxISCSILun, "", mId.c_str()); }
int HxISCSILun::refresh(unsigned int mask) { HX_FORWARD_LOCKED(HxISCSILunImp, HxISCSILun, 6, refresh(mask)); }
int HxISCSILun::GetISCSILunInfo(LUN_R_INFO& info) {
    return Forward<HxISCSILunImp>("HxISCSILunImp", "HxISCSILun", __func__, 6, [&](HxISCSILunImp& imp) {
        // Held for the whole copy, since the record contains a list that must not change while it
        // is being copied.
        std::lock_guard<std::recursive_mutex> hold(imp.mLock);
        info = imp.mInfo;
        return 0;
    });
}

// The first argument is the fallback result. For status calls it is 6, distinct from the 1 the
// implementation uses for bad input or nothing found.
#define TARGET_FWD(missing, call) HX_FORWARD_LOCKED(HxISCSITargetImp, HxISCSITarget, missing, call)

HxISCSITarget::HxISCSITarget(const char* name, eTargetType origin)
    : HxQarnObj(new HxISCSITargetImp(this, name, origin)) {}
const char* HxISCSITarget::GetId() { TARGET_FWD("", mName.c_str()); }
int HxISCSITarget::refresh(unsigned int mask) { TARGET_FWD(6, refresh(mask)); }
int HxISCSITarget::AddPortal(const char* address, unsigned short port) { TARGET_FWD(6, AddPortal(address, port)); }
int HxISCSITarget::GetPortal(const char* id, VyxAutoRefCountObjPtr<HxPortal>& h) { TARGET_FWD(6, mPortals.Find(id, h)); }
int HxISCSITarget::GetPortal(unsigned short index, VyxAutoRefCountObjPtr<HxPortal>& h) {
    TARGET_FWD(6, mPortals.At(index, h));
}
unsigned HxISCSITarget::GetPortalsCount() { TARGET_FWD(0u, mPortals.Count()); }
// Discovery portals are kept as id strings, not as portal objects; a repeated id returns 0 and is
// stored once.
int HxISCSITarget::AddDiscoveryPortal(const char* id) {
    return Forward<HxISCSITargetImp>("HxISCSITargetImp", "HxISCSITarget", __func__, 6, [&](HxISCSITargetImp& imp) {
        if (!id) return 1;
        for (const auto& d : imp.mDiscovery)
            if (d == id) return 0;
        imp.mDiscovery.emplace_back(id);
        return 0;
    });
}
int HxISCSITarget::RemoveDiscoveryPortal(const char* id, uint32_t& portalsLeft, uint32_t& sessionsLeft) {
    TARGET_FWD(6, RemoveDiscoveryPortal(id, portalsLeft, sessionsLeft));
}
unsigned HxISCSITarget::GetDiscoveryPortalsCount() { TARGET_FWD(0u, mDiscovery.size()); }
int HxISCSITarget::AddSession(uint64_t sid, uint64_t sid2, bool connected) { TARGET_FWD(6, AddSession(sid, sid2, connected)); }
int HxISCSITarget::RemoveSession(uint64_t sid, uint64_t sid2) { TARGET_FWD(6, RemoveSession(sid, sid2)); }
unsigned HxISCSITarget::GetISCSISessionsCount() { TARGET_FWD(0u, mSessions.size()); }
int HxISCSITarget::GetConnectedSessionID(uint64_t& sid, uint64_t& sid2) { TARGET_FWD(6, GetConnectedSessionID(sid, sid2)); }
int HxISCSITarget::AddPersistency(const char* iface, const char* address, unsigned short port) {
    TARGET_FWD(6, AddPersistency(iface, address, port));
}
// Indexes are positions in the current list, so they can shift after RemovePersistentLogins. An
// index past the end returns 1 and leaves the record unwritten.
int HxISCSITarget::GetPersistentLogin(unsigned short index, ISCSI_PERSISTENT_LOGIN_INFO& info) {
    return Forward<HxISCSITargetImp>("HxISCSITargetImp", "HxISCSITarget", __func__, 6, [&](HxISCSITargetImp& imp) {
        if (index >= imp.mPersistent.size()) return 1;
        const auto& p = imp.mPersistent[index];
        info.IPv4Address = p.IPv4;
        std::memcpy(info.IPv6Address, p.IPv6, 16);
        info.Port = p.Port;
        info.Iface = p.Iface;
        return 0;
    });
}
unsigned HxISCSITarget::GetPersistentLoginCount() { TARGET_FWD(0u, mPersistent.size()); }
int HxISCSITarget::RemovePersistentLogins() { TARGET_FWD(6, RemovePersistentLogins()); }
int HxISCSITarget::SetTargetAlias(const char* alias) {
    return Forward<HxISCSITargetImp>("HxISCSITargetImp", "HxISCSITarget", __func__, 6, [&](HxISCSITargetImp& imp) {
        imp.mAlias = alias ? alias : "";
        imp.mAliasSet = 1;
        return 0;
    });
}
// Enumerates without a session rescan, but with a new listing of the device nodes.
int HxISCSITarget::EnumLuns() { TARGET_FWD(6, EnumLuns()); }
int HxISCSITarget::GetLun(const char* id, VyxAutoRefCountObjPtr<HxISCSILun>& h) { TARGET_FWD(6, FindLun(id, h)); }
int HxISCSITarget::GetLun(unsigned short index, VyxAutoRefCountObjPtr<HxISCSILun>& h) { TARGET_FWD(6, LunAt(index, h)); }
unsigned HxISCSITarget::GetISCSILunCount() { TARGET_FWD(0u, RescannedLunCount()); }
// Scans only when a refresh left one owed, whereas GetISCSILunCount rebuilds the list on each
// call.
unsigned HxISCSITarget::GetISCSILunCountNoRescan() { TARGET_FWD(0u, SettledLunCount()); }
int HxISCSITarget::GetISCSITargetInfo(ISCSI_TARGET_R_INFO& info) {
    return Forward<HxISCSITargetImp>("HxISCSITargetImp", "HxISCSITarget", __func__, 6, [&](HxISCSITargetImp& imp) {
        info.TargetType = imp.mType;
        info.Name = imp.mName;
        info.Alias = imp.mAlias;
        // Derived from the list, so it stays true while any login could not be removed.
        info.Persistent = !imp.mPersistent.empty();
        info.AliasSet = imp.mAliasSet;
        return 0;
    });
}

#undef TARGET_FWD  // the sources are compiled in batches: the next one may define its own
