// QARN_OOBManagementIPv4Setting: the firmware's own IPv4 interface as it holds it; read only.
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace ipv4_setting {
namespace {

// Shows the firmware's IPv4 record as CIM properties. Fill fetches the whole record with one call
// and copies it out field by field. The class has no Change, and its collection is declared with
// Changes::Refused to match.
class VyxCIMOOBMgmtIPv4Setting : public oob::SettingInstance {
public:
    static constexpr const char* kClass = "QARN_OOBManagementIPv4Setting";
    VyxCIMOOBMgmtIPv4Setting() : SettingInstance(kClass, "IPv4 Settings for OOB Management") {}

private:
    bool Fill(HxMgmtApi& api, const oob::Filler& set) override {
        CFG_IPv4_INFO ip;
        // A failed read leaves before the first set, so fields of a record that was not read never
        // reach the instance.
        if (api.getIPv4Setting(ip) != 0) return false;
        set("Address", ip.Address);
        set("SubnetMask", ip.SubnetMask);
        set("GatewayAddress", ip.GatewayAddress);
        set("PrimaryDNSServerAddress", ip.PrimaryDNSServerAddress);
        set("SecondaryDNSServerAddress", ip.SecondaryDNSServerAddress);
        set("DHCPEnabled", ip.DHCPEnabled);
        return true;
    }
};

using VyxCIMOOBMgmtIPv4Settings =
    oob::SettingCollection<VyxCIMOOBMgmtIPv4Setting, oob::Serves::Dash, oob::Changes::Refused>;

}  // namespace

VYX_REGISTER_COLLECTION(QARN_OOBManagementIPv4Setting, VyxCIMOOBMgmtIPv4Settings);

}  // namespace ipv4_setting
