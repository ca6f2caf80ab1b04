#pragma once
// The host's iSCSI targets, read from open-iscsi's node database, and the host-wide iSCSI
// settings: static targets, iSNS discovery and the initiator name.
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "provider/model/parsers/iscsi_text.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/model/system/HxUtilityTypes.h"
#include "provider/model/storage/storage_children.h"

class HostISCSITargets {
public:
    explicit HostISCSITargets(const ISCSI_PLATFORM_INFO& platform) : mPlatform(platform) {}

    int EnumISCSITargets();
    // A model refresh: the records are read again at the list's next use, not now, so that a
    // refresh (and every call that waits for one) costs nothing of the targets' records. With
    // `clear`, the list is built afresh then. Needs no lock.
    void MarkStale(bool clear);
    int ClearISCSITargetList();
    int RefreshISCSITargets();
    unsigned GetISCSITargetsCount(bool enumerate);
    int GetISCSITarget(const char* id, VyxAutoRefCountObjPtr<HxISCSITarget>& holder, bool enumerate);
    int GetISCSITarget(unsigned short index, VyxAutoRefCountObjPtr<HxISCSITarget>& holder, bool enumerate);
    int GetHeldTarget(const char* name, VyxAutoRefCountObjPtr<HxISCSITarget>& holder) const;
    // Every target of the list, read first when due, each held: the list as one moment has it.
    int HeldTargets(std::vector<VyxAutoRefCountObjPtr<HxISCSITarget>>& held, bool enumerate);
    int RemoveTarget(const char* id);
    int AddISCSIStaticTarget(const char* name, const PORTAL_R_INFO* portals, unsigned count, HxISCSITarget*& target,
                             const char* iface);
    int RemoveISCSIStaticTarget(const QarnStringT<char>& name);
    // After the provider changed one target's records itself: that target as a reading of every
    // record finds it now, read from its records alone (gone with them), the rest of the list
    // kept. Nonzero when its records could not be read.
    int ReadTargetAgain(const std::string& name);
    // When iscsiadm refuses the iSNS discovery or the removal of its record, `iscsiadmStatus`
    // (when given) receives iscsiadm's exit status, -1 when it did not run or end.
    int ISNSServerAdd(const QarnStringT<char>& address, int* iscsiadmStatus = nullptr);
    int ISNSServerRemove(const QarnStringT<char>& server, int* iscsiadmStatus = nullptr);
    // Reads the servers afresh; GetISNSServer answers from that reading.
    unsigned GetISNSServerCount();
    int GetISNSServer(int index, QarnStringT<char>& address) const;
    int GetISCSIInitiatorName(QarnStringT<char>& name) const;
    int SetISCSIInitiatorName(const QarnStringT<char>& name) const;

private:
    int ReadTargets();  // EnumISCSITargets without the watch for a missing iscsiadm
    // What the model needs of a target's node records: the transport lines of its records and
    // the discovery type of the last.
    using NodeKeys = hxmodel::NodeRecordKeys;
    bool ReadTargetKeys(const std::string& name, NodeKeys& keys) const;
    bool ReadAllTargetKeys(std::map<std::string, NodeKeys>& keys) const;
    bool OffloadIface(QarnStringT<char>& iface) const;
    void ReadPortals(HxISCSITarget* target, const QarnStringT<char>& name);
    bool HasSession(const std::string& name) const;
    bool NodeFolderFor(const std::string& id, std::string& folder) const;
    HxISCSITarget* AddTarget(const std::string& name, const NodeKeys& keys);
    void ReadOneTarget(const std::string& name);
    bool ReadForLookup(const std::string& id, bool enumerate);
    bool HasDiscoveryPortal(const std::string& name) const;

    const ISCSI_PLATFORM_INFO& mPlatform;  // the host's, filled after this object is built
    StorageChildren<HxISCSITarget> mTargets;
    std::vector<QarnStringT<char>> mISNSServers;
    // Under the list's lock: a due re-reading of the records runs first.
    void EnumerateIfDue(bool enumerate);

    bool mEnumerated = false;
    std::atomic<bool> mStale{false}, mClearDue{false};
};
