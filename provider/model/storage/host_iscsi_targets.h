#pragma once
// The host's iSCSI targets, read from open-iscsi's node database, and the host-wide iSCSI
// settings: static targets, iSNS discovery and the initiator name.
#include <string>
#include <vector>

#include "provider/model/storage/HxStorage.h"
#include "provider/model/system/HxUtilityTypes.h"
#include "provider/model/storage/storage_children.h"

class HostISCSITargets {
public:
    explicit HostISCSITargets(const ISCSI_PLATFORM_INFO& platform) : mPlatform(platform) {}

    int EnumISCSITargets();
    int ClearISCSITargetList();
    int RefreshISCSITargets();
    unsigned GetISCSITargetsCount(bool enumerate);
    int GetISCSITarget(const char* id, VyxAutoRefCountObjPtr<HxISCSITarget>& holder, bool enumerate);
    int GetISCSITarget(unsigned short index, VyxAutoRefCountObjPtr<HxISCSITarget>& holder, bool enumerate);
    int RemoveTarget(const char* id);
    int AddISCSIStaticTarget(const char* name, const PORTAL_R_INFO* portals, unsigned count, HxISCSITarget*& target,
                             const char* iface);
    int RemoveISCSIStaticTarget(const QarnStringT<char>& name);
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
    bool OffloadIface(QarnStringT<char>& iface) const;
    void ReadPortals(HxISCSITarget* target, const QarnStringT<char>& name);
    bool HasSession(const std::string& name) const;
    bool HasDiscoveryPortal(const std::string& name) const;

    const ISCSI_PLATFORM_INFO& mPlatform;  // the host's, filled after this object is built
    StorageChildren<HxISCSITarget> mTargets;
    std::vector<QarnStringT<char>> mISNSServers;
    bool mEnumerated = false;
};
