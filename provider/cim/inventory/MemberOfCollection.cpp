// CIM_MemberOfCollection: iSCSI targets in the discovery portal group that found them, and the
// identities and privileges of a DASH controller's roles. Enumerated again 90 s after its last
// successful enumeration.
#include "provider/core/support/QarnIpAddr.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/mgmt_records.h"
#include "provider/cim/inventory/storage_ends.h"

namespace member_of_collection {
namespace {

using namespace inventory;

// Publishes collection membership from two sources: iSCSI discovery portals with the targets they
// found, and controller roles with their identities and privileges. The enumeration runs the
// portal part first, then opens a management session and adds the roles if the controller is DASH.
// Both parts build string keys and hand them to Member, which takes the collection first but puts
// the member at the first end of the association. The refresh time is stamped last.
PairAssociation* Member(const QarnString& collectionKey, const char* collectionClass, const QarnString& memberKey,
                        const char* memberClass) {
    static const BaseTable kBases{
        {"QARN_iSCSITargetProtocolEndpoint",
         {"CIM_iSCSIProtocolEndpoint", "CIM_SCSIProtocolEndpoint", "CIM_ProtocolEndpoint", "CIM_ServiceAccessPoint",
          "CIM_EnabledLogicalElement", "CIM_LogicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"}},
        {"QARN_ADIdentity", {"CIM_Identity", "CIM_ManagedElement"}},
        {"CIM_Identity", {"CIM_ManagedElement"}},
        {"CIM_Privilege", {"CIM_ManagedElement"}},
        {"QARN_iSCSIDiscoveryPortalGroup", {"CIM_SystemSpecificCollection", "CIM_Collection"}},
        {"CIM_Role", {"CIM_Collection"}},
    };
    return new PairAssociation("CIM_MemberOfCollection", memberClass, "Member", memberKey.c_str(), collectionClass,
                               "Collection", collectionKey.c_str(), kBases);
}

QarnString Numbered(const char* format, unsigned n) {
    QarnString text;
    text.Format(format, n);
    return text;
}

// Targets of each discovery portal of the maker's iSCSI devices that the host's target list holds.
void AppendDiscoveryMembers(HxHost& host, std::vector<VyxCIMClassInstance*>& out) {
    ForEachFunction(host, true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
        VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
        // Leaves the lambda only, so the walk goes on with the next function.
        if (function.GetISCSIDevice(iscsi) != 0 || iscsi.IsNull()) return;
        std::vector<DiscoveryPortal> portals;
        ListDiscoveryPortals(*iscsi, portals);
        for (const DiscoveryPortal& portal : portals) {
            QarnString address;
            // A zero IPv4 value selects the IPv6 address. A portal whose address cannot be turned
            // into text is skipped, since the group key needs it.
            if (!(portal.ipv4 ? IPv4NumToStr(portal.ipv4, address) : IPv6NumToStr(portal.ipv6, address))) continue;
            QarnString group;
            // Device id D, address A and port 3260 give the key D_A_3260, so one device has a
            // separate group for each address and port.
            group.Format("%s_%s_%d", iscsi->GetId(), address.c_str(), static_cast<int>(portal.port));
            for (const QarnString& name : portal.targets) {
                VyxAutoRefCountObjPtr<HxISCSITarget> target;
                // A portal may list a name the host cannot resolve; without the target object
                // there is no id to build the member key from.
                if (host.GetISCSITarget(name.c_str(), target) != 0 || target.IsNull()) continue;
                QarnString endpoint(target->GetId());
                // The endpoint key is the target's id with this suffix: id X becomes Xt.
                endpoint += "t";
                out.push_back(Member(group, "QARN_iSCSIDiscoveryPortalGroup", endpoint, "QARN_iSCSITargetProtocolEndpoint"));
            }
        }
    });
}

// Accounts in the roles they hold, then each role's directory identity and privileges.
void AppendRoleMembers(MgmtRecords& records, std::vector<VyxCIMClassInstance*>& out) {
    // Zero both starts the walk and ends it, so it cannot stand for an account. The role walks
    // below work the same way.
    for (std::uint64_t a = records.get_next_account(0); a != 0; a = records.get_next_account(a)) {
        MgmtAccount account;
        // Zero means failure here, unlike the device getters above, where it means success. The
        // break ends the account walk, but the roles below are still listed.
        if (records.get_account_record(account, a) == 0) break;
        const QarnString identity = Numbered("Identity:%u", account.accountId);
        // An account whose mask holds roles 1 and 3 becomes a member of both Role:1 and Role:3
        // under the same identity key.
        for (std::uint32_t r = records.get_next_role(0); r != 0; r = records.get_next_role(r))
            if (MaskHolds(account.roleMask, r)) out.push_back(Member(Numbered("Role:%u", r), "CIM_Role", identity, "CIM_Identity"));
    }
    for (std::uint32_t r = records.get_next_role(0); r != 0; r = records.get_next_role(r)) {
        const QarnString role = Numbered("Role:%u", r);
        // Added before the privileges are read, so a role whose privileges cannot be read still
        // shows its directory identity.
        out.push_back(Member(role, "CIM_Role", Numbered("AD Identity:%u", r), "QARN_ADIdentity"));
        std::uint8_t set[32] = {};
        if (!records.get_role_privileges(r, set)) continue;
        ForEachPrivilege([&](unsigned profile, unsigned privilege) {
            if (PrivilegeIsSet(set, profile, privilege))
                out.push_back(Member(role, "CIM_Role", PrivilegeKey(profile, privilege), "CIM_Privilege"));
        });
    }
}

class VyxCIMMemberOfCollections : public VyxCIMProviderOwnedInstances {
public:
    const char* GetMofClassName() override { return "CIM_MemberOfCollection"; }

    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        VyxHostRef host = Host();
        // Returns before the time stamp, so a pass without a host is not recorded as a refresh.
        if (!host) return true;
        AppendDiscoveryMembers(*host.get(), out);
        MgmtSession mgmt(*host.get());
        if (mgmt.HasController()) {
            // Fails without stamping the time, although portal members may already be in the list.
            if (!mgmt.Open()) return false;
            if (mgmt.Records().isDASH()) AppendRoleMembers(mgmt.Records(), out);
        }
        mTimeOfLastRefresh = VyxCmpiProviderUtil::GetTimeStamp();
        return true;
    }
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_MemberOfCollection, VyxCIMMemberOfCollections);

}  // namespace member_of_collection
