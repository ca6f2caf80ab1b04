// A text's bound is declared once, in its class file (MaxLen), and every value a client gives
// is held to it before the class sees it. Where a writer keeps the bound as a constant of its own
// too (the record's field, the boot block's layout, the CHAP domain every road shares), the two
// are one: a field widened or narrowed on one side only fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "provider/cim/diagnostics/diag_setting.h"
#include "provider/core/declarations.h"
#include "provider/core/declared_value.h"
#include "provider/mgmtcfg/mgmt_text_limits.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/model/system/HxUtility.h"
#include "src/common/bootblock/fcoe_boot_limits.h"
#include "src/common/bootblock/iscsi_boot_limits.h"
#include "src/common/bootblock/xrb_boot_limits.h"
#include "src/common/dcb/dcb_limits.h"
#include "src/common/tcpip/tcpip_limits.h"
#include "src/common/iscsiadm/login_chap.h"

namespace {

struct Bound {
    const char* cls;
    const char* method;  // "" for a property
    const char* name;
    std::size_t longest;  // what the writer's own constant takes
};

// An OctetString of n bytes as CIM carries it: "0x", an 8-digit length, two hexadecimal digits a byte.
constexpr std::size_t OctetText(std::size_t bytes) { return 2 + 8 + 2 * bytes; }

// The longest security identifier a role record holds: revision 255, a 48-bit authority and 15
// sub-authorities of 32 bits.
const std::size_t kLongestSid = std::string("S-255-281474976710655").size() + 15 * std::string("-4294967295").size();

const Bound kBounds[] = {
    {"QARN_OOBManagementHTTPSetting", "", "Realm", mgmtlimits::kHttpRealm.capacity},
    {"QARN_OOBManagementHTTPSSetting", "", "Realm", mgmtlimits::kHttpsRealm.capacity},
    {"CIM_OOBAlertService", "", "DestinationAddress", mgmtlimits::kPetDestination.capacity},
    {"CIM_SNMPTrapTarget", "", "AccessInfo", mgmtlimits::kPetDestination.capacity},
    {"CIM_SNMPTrapTarget", "", "CommunityString", mgmtlimits::kPetCommunity.capacity},
    {"QARN_OOBManagement8021xSetting", "", "Identity", mgmtlimits::k8021xIdentity.capacity},
    {"QARN_OOBManagement8021xSetting", "", "UserName", mgmtlimits::k8021xUserName.capacity},
    {"QARN_OOBManagement8021xSetting", "", "Password", mgmtlimits::k8021xPassword.capacity},
    {"QARN_OOBManagementADSetting", "", "Password", mgmtlimits::kAdPassword.capacity},
    {"CIM_Account", "", "UserID", mgmtlimits::kAccountUserId.capacity},
    {"CIM_Account", "", "UserPassword", OctetText(mgmtlimits::kAccountPassword.capacity)},
    {"CIM_Account", "", "OrganizationName", mgmtlimits::kAccountOrganization.capacity},
    {"CIM_Role", "", "CommonName", mgmtlimits::kRoleCommonName.capacity},
    {"CIM_Role", "", "ElementName", mgmtlimits::kRoleElementName.capacity},
    {"CIM_OpaqueManagementData", "", "DataFormat", mgmtlimits::kOmdDataFormat.capacity},
    {"CIM_OpaqueManagementData", "", "ElementName", mgmtlimits::kOmdElementName.capacity},
    {"CIM_OpaqueManagementDataService", "Create", "DataFormat", mgmtlimits::kOmdDataFormat.capacity},
    {"CIM_OpaqueManagementDataService", "Create", "ElementName", mgmtlimits::kOmdElementName.capacity},
    {"QARN_ADIdentity", "", "SecurityIdentifier", kLongestSid},
    {"QARN_iSCSIBootSettingData", "", "DHCPVendorID", bootlayout::kIscsiDhcpVendorId.longest},
    {"QARN_iSCSIBootSettingData", "", "InitiatorName", bootlayout::kIscsiInitiatorName.longest},
    {"QARN_iSCSIBootSettingData", "", "ChapID", bootlayout::kIscsiChapId.longest},
    {"QARN_iSCSIBootSettingData", "", "ChapSecret", bootlayout::kIscsiChapSecret.longest},
    {"QARN_iSCSIBootSourceSetting", "", "Name", bootlayout::kIscsiTargetName.longest},
    {"QARN_iSCSIBootSourceSetting", "", "ChapID", bootlayout::kIscsiChapId.longest},
    {"QARN_iSCSIBootSourceSetting", "", "ChapSecret", bootlayout::kIscsiChapSecret.longest},
    {"QARN_FCoEBootSettingData", "", "ChapID", bootlayout::kFcoeChapId.longest},
    {"QARN_FCoEBootSettingData", "", "ChapSecret", bootlayout::kFcoeChapSecret.longest},
    {"QARN_FCoEBootSettingData", "", "ReversedChapID", bootlayout::kFcoeReversedChapId.longest},
    {"QARN_FCoEBootSettingData", "", "ReversedChapSecret", bootlayout::kFcoeReversedChapSecret.longest},
    {"QARN_FCoEBootSettingData", "", "SymbolicPortName", bootlayout::kFcoeSymbolicPortName.longest},
    // The failover device is named by a device id; which one may be named is the boot blocks' own check.
    {"QARN_iSCSIBootSettingData", "", "SecondaryDevice", HxUtility::kLongestDeviceId},
    {"QARN_FCoEBootSettingData", "", "SecondaryDevice", HxUtility::kLongestDeviceId},
    {"QARN_iSCSIConfigurationService", "LoginTarget", "Username", qvu::loginchap::kLongestName},
    {"QARN_iSCSIConfigurationService", "LoginTarget", "InitiatorUsername", qvu::loginchap::kLongestName},
    {"QARN_iSCSIConfigurationService", "LoginTarget", "Password", qvu::loginchap::kLongestSecret},
    {"QARN_iSCSIConfigurationService", "LoginTarget", "InitiatorSecret", qvu::loginchap::kLongestSecret},
    {"QARN_iSCSIConfigurationService", "AddStaticTarget", "TargetName", hxmodel::kLongestIscsiName},
    {"QARN_iSCSIConfigurationService", "RemoveStaticTarget", "TargetName", hxmodel::kLongestIscsiName},
    {"QARN_iSCSIConfigurationService", "RemovePersistentTarget", "TargetName", hxmodel::kLongestIscsiName},
    {"QARN_iSCSIFaceInfo", "", "InitiatorName", hxmodel::kLongestIscsiName},
    // A loop count of 0 to the largest a run carries out, in decimal digits.
    {"QARN_DiagnosticSetting", "", "LoopControlParameter", std::to_string(VyxCIMDiagSetting::kMaxLoopCount).size()},
};

TEST(DeclaredBounds, EachTextBoundTheWriterKeepsIsTheOneItsClassDeclares) {
    for (const Bound& b : kBounds) {
        const Declared* d = *b.method ? DeclaredParameter(b.cls, b.method, b.name) : DeclaredProperty(b.cls, b.name);
        ASSERT_NE(d, nullptr) << b.cls << "." << b.method << "." << b.name << " is not declared";
        EXPECT_EQ(DeclaredMaxLen(d), b.longest) << b.cls << "." << (*b.method ? std::string(b.method) + "." : "") << b.name;
    }
}

}  // namespace

namespace {

// A number's bound is declared once too, in its class file (MinValue and MaxValue), where the
// client reads it (GetClass) and the provider holds every given value to it; the constants the
// other roads of the same setting keep to (the boot code's, the DCBX tables', the portal's TCP
// port) are the same bound.
struct NumberBound {
    const char* cls;
    const char* method;  // "" for a property
    const char* name;
    unsigned long long lowest, highest;
};
const NumberBound kNumberBounds[] = {
    {"QARN_iSCSIBootSettingData", "", "LinkUpDelay", 0, bootlayout::kIscsiLinkUpDelay.highest},
    {"QARN_iSCSIBootSettingData", "", "LUNBusyRetryCount", 0, bootlayout::kIscsiLunBusyRetryCount.highest},
    {"QARN_iSCSIBootSourceSetting", "", "LUN", 0, bootlayout::kIscsiBootLun.highest},
    // A target that is not connected may hold port 0; a connected one is held to 1 by the boot code.
    {"QARN_iSCSIBootSourceSetting", "", "TCPPort", 0, bootlayout::kIscsiTcpPort.highest},
    {"QARN_FCoEBootSettingData", "", "BootToFCoETarget", 0, bootlayout::kFcoeBootToTarget.highest},
    {"QARN_FCoEBootSettingData", "", "LinkUpDelay", 0, bootlayout::kFcoeLinkUpDelay.highest},
    {"QARN_FCoEBootSettingData", "", "LUNBusyRetryCount", 0, bootlayout::kFcoeLunBusyRetryCount.highest},
    {"QARN_FCoEBootSettingData", "", "FabricDiscoveryTimeout", 0, bootlayout::kFcoeFabricDiscoveryTimeout.highest},
    {"QARN_FCoEBootSettingData", "", "FIPPriority", 0, bootlayout::kFcoeFipPriority.highest},
    {"QARN_FCoEBootSettingData", "", "FIPVLAN", 0, bootlayout::kFcoeFipVlan.highest},
    {"QARN_FCoEBootSourceSetting", "", "LUN", 0, bootlayout::kFcoeBootLun.highest},
    {"QARN_XRBBootSourceSetting", "", "BootProtocol", 0, bootlayout::kXrbBootProtocol.highest},
    {"QARN_XRBBootSourceSetting", "", "BootStrapType", 0, bootlayout::kXrbBootstrapType.highest},
    {"QARN_XRBBootSourceSetting", "", "BannerTimeout", 0, bootlayout::kXrbBannerTimeout.highest},
    {"QARN_XRBBootSourceSetting", "", "HotKey", 0, bootlayout::kXrbHotKey.highest},
    {"QARN_XRBBootSourceSetting", "", "LinkSpeed", 0, bootlayout::kXrbLinkSpeed.highest},
    {"QARN_XRBBootSourceSetting", "", "VLANID", 0, bootlayout::kXrbVlanId.highest},
    {"QARN_PhysicalPortDCBXConfig", "", "admin_configuration_bw_percentage", 0, dcblimits::kHighestPercentage},
    {"QARN_PhysicalPortDCBXConfig", "", "admin_recommendation_bw_percentage", 0, dcblimits::kHighestPercentage},
    {"QARN_PhysicalPortDCBXConfig", "", "admin_configuration_ets_pg", 0, dcblimits::kHighestGroup},
    {"QARN_PhysicalPortDCBXConfig", "", "admin_recommendation_ets_pg", 0, dcblimits::kHighestGroup},
    {"QARN_PhysicalPortDCBXConfig", "", "admin_pfc_bitmap", 0, dcblimits::kPfcBits},
    {"QARN_PhysicalPortDCBXConfig", "", "admin_default_priority", 0, dcblimits::kHighestPriority},
    {"QARN_DcbxAdminPriorityAppTable", "", "priority", 0, dcblimits::kHighestPriority},
    {"QARN_DcbxAdminPriorityAppTable", "", "app_id", 0, dcblimits::kHighestAppId},
    {"QARN_iSCSIConfigurationService", "AddDiscoveryPortalGroup", "PortNumber", tcpiplimits::kPortalPort.lowest,
     tcpiplimits::kPortalPort.highest},
    {"QARN_iSCSIConfigurationService", "AddStaticTarget", "Socket", tcpiplimits::kPortalPort.lowest,
     tcpiplimits::kPortalPort.highest},
};

TEST(DeclaredBounds, EachNumberBoundAWriterKeepsIsTheOneItsClassDeclares) {
    for (const NumberBound& b : kNumberBounds) {
        SCOPED_TRACE(std::string(b.cls) + "." + b.method + "." + b.name);
        const Declared* d = *b.method ? DeclaredParameter(b.cls, b.method, b.name) : DeclaredProperty(b.cls, b.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->minValue, std::to_string(b.lowest));
        EXPECT_EQ(d->maxValue, std::to_string(b.highest));
        if (d->array) continue;  // each element is held alike (the walk sends one beside the others)
        // Held to it: the bounds themselves are taken, one past either refused naming the bound.
        std::vector<unsigned long long> values = {b.lowest, b.highest, b.highest + 1};
        if (b.lowest > 0) values.push_back(b.lowest - 1);
        for (const unsigned long long v : values) {
            CMPIData given{};
            given.type = CMPI_uint64;
            given.state = CMPI_goodValue;
            given.value.uint64 = v;
            CMPIData out{};
            std::string why;
            const declared::Given g = declared::AsDeclared(nullptr, given, *d, "property", out, why);
            const bool within = v >= b.lowest && v <= b.highest;
            EXPECT_EQ(g, within ? declared::Given::Taken : declared::Given::Unfit) << v;
            if (!within) {
                EXPECT_NE(why.find(std::to_string(b.highest)), std::string::npos) << why;
            }
        }
    }
}

}  // namespace

namespace {

// The CHAP names' bound is the one domain every login road shares (the core's, the ServiceAPI's,
// CIM's, whose declaration holds it to the same): the longest name is taken, one more refused by name.
TEST(DeclaredBounds, ALoginsChapNamesAreHeldToTheirLength) {
    const std::string secret(12, 's'), longest(qvu::loginchap::kLongestName, 'n'), over = longest + "n";
    using qvu::loginchap::ChapFault;
    EXPECT_EQ(ChapFault(qvu::loginchap::kMutualChap, longest, secret, longest, secret), "");
    EXPECT_EQ(ChapFault(qvu::loginchap::kOneWayChap, over, secret, "", "").rfind("CHAP name: ", 0), 0u);
    EXPECT_EQ(ChapFault(qvu::loginchap::kMutualChap, longest, secret, over, secret).rfind("Reverse CHAP name: ", 0), 0u);
}

}  // namespace

namespace {

// Every Form a class file names is one the value check knows: a misspelt form would hold its
// field to nothing.
TEST(DeclaredBounds, EveryDeclaredFormIsOneTheCheckKnows) {
    std::size_t count = 0, forms = 0;
    const Declared* rows = DeclaredRows(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!rows[i].form || !*rows[i].form) continue;
        ++forms;
        EXPECT_TRUE(declared::IsKnownForm(rows[i].form)) << rows[i].cls << "." << rows[i].name << ": " << rows[i].form;
    }
    EXPECT_GT(forms, 10u);
}

}  // namespace
