// QARN_OOBManagementIPv6Setting: the firmware's own IPv6 interface as it holds it; read only.
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"

namespace ipv6_setting {
namespace {

// Shows the firmware's IPv6 record as CIM properties, fetched with one call and copied out by
// Fill. The prefix length is handed over as an explicit 8-bit number, not as a mask. There is no
// Change, and the collection is declared with Changes::Refused.
class VyxCIMOOBMgmtIPv6Setting : public oob::SettingInstance {
public:
    static constexpr const char* kClass = "QARN_OOBManagementIPv6Setting";
    VyxCIMOOBMgmtIPv6Setting() : SettingInstance(kClass, "IPv6 Settings for OOB Management") {}

private:
    bool Fill(HxMgmtApi& api, const oob::Filler& set) override {
        CFG_IPv6_INFO ip;
        // Nothing is set from the record unless the call answered 0; otherwise the fill as a whole
        // fails.
        if (api.getIPv6Setting(ip) != 0) return false;
        set("Address", ip.Address);
        set("SubnetPrefixLength", std::uint8_t{ip.SubnetPrefixLength});
        set("GatewayAddress", ip.GatewayAddress);
        set("PrimaryDNSServerAddress", ip.PrimaryDNSServerAddress);
        set("SecondaryDNSServerAddress", ip.SecondaryDNSServerAddress);
        set("DHCPEnabled", ip.DHCPEnabled);
        return true;
    }
};

using VyxCIMOOBMgmtIPv6Settings =
    oob::SettingCollection<VyxCIMOOBMgmtIPv6Setting, oob::Serves::Dash, oob::Changes::Refused>;

}  // namespace

VYX_REGISTER_COLLECTION(QARN_OOBManagementIPv6Setting, VyxCIMOOBMgmtIPv6Settings);

}  // namespace ipv6_setting
