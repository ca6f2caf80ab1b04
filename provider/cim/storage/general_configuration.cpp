#include "provider/cim/storage/general_configuration.h"

#include <cstring>
#include <string>
#include <vector>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/core/declarations.h"
#include "provider/core/embedded_instance.h"
#include "provider/model/parsers/iscsi_text.h"
#include "src/common/tcpip/tcpip_limits.h"
#include "src/common/text/iscsi_name_case.h"

namespace storage {

namespace {

using Instance = VyxCIMEmbeddedInstance;
// An iface's name takes what its class declares, the one bound of it every road reads.
std::size_t LongestIfaceName() {
    static const std::size_t longest = DeclaredMaxLen(DeclaredProperty("QARN_iSCSIFaceInfo", "iFaceFileName"));
    return longest;
}

bool IsClass(const Instance& instance, const char* name) {
    QarnStringT<char> cls;
    return instance.IsValid() && instance.getClassName(cls) && cls == name;
}

bool IsAddress(const QarnStringT<char>& text, bool v6) {
    if (text.IsEmpty()) return true;  // no address: DHCP or none
    unsigned char bytes[16];
    unsigned v4 = 0;
    return v6 ? IPv6StrToNum(text.c_str(), bytes) : IsIPv4Addr(text.c_str()) && IPv4StrToNum(text.c_str(), v4);
}

// The iface element's fields into `iface`; false with `why` (the field, then what it may hold) for
// a field missing, of another kind, or outside what the iface files take.
bool ReadIface(const Instance& element, QarnStringT<char>& name, IFACE_FILE_INFO& iface, std::string& why) {
    unsigned vlan = 0, number = 0;
    Instance v6("QARN_ISCSIConfigIPv6Address");
    QarnStringT<char> v6Address;
    unsigned prefix = 0;
    const auto refused = [&](const char* field, const std::string& what) {
        why = "the property " + std::string(field) + " of the embedded QARN_iSCSIFaceInfo: " + what;
        return false;
    };
    if (!IsClass(element, "QARN_iSCSIFaceInfo")) return refused("iSCSIFileInfo", "give instances of QARN_iSCSIFaceInfo");
    const struct {
        const char* field;
        bool read;
    } fields[] = {{"iFaceFileName", element.getProperty("iFaceFileName", name)},
                  {"IPCategory", element.getProperty("IPCategory", iface.IPCategory)},
                  {"isIPv4", element.getProperty("isIPv4", iface.isIPv4)},
                  {"VLAN_ID", element.getProperty("VLAN_ID", vlan)},
                  {"IFACE_NUM", element.getProperty("IFACE_NUM", number)},
                  {"InitiatorName", element.getProperty("InitiatorName", iface.InitiatorName)},
                  {"IPv4Address", element.getProperty("IPv4Address", iface.IPv4Address)},
                  {"IPv4SubnetMask", element.getProperty("IPv4SubnetMask", iface.IPv4SubnetMask)},
                  {"IPv4DefaultGateway", element.getProperty("IPv4DefaultGateway", iface.DefaultGateway)},
                  {"ModifiedState", element.getProperty("ModifiedState", iface.ModifiedState)},
                  {"IPv6Address", element.getProperty("IPv6Address", v6) && IsClass(v6, "QARN_ISCSIConfigIPv6Address") &&
                                      v6.getProperty("IPv6Address", v6Address) && v6.getProperty("PrefixLength", prefix)}};
    // Every field is given: an iface written from a part of them would take the rest as none.
    for (const auto& f : fields)
        if (!f.read) return refused(f.field, "give it, as GetGeneralConfiguration answers it");
    // The class carries an IPv4 gateway only: an IPv6 iface's gateway (its router) has no property,
    // and one given for it names no gateway an IPv6 iface can hold. Left empty, it keeps its own.
    if (!iface.isIPv4 && !iface.DefaultGateway.IsEmpty())
        return refused("IPv4DefaultGateway", "an IPv6 iface has no IPv4 gateway; leave it empty to keep its own");
    // The initiator name in the normal form every road writes (lower case).
    iface.InitiatorName = qvu::FoldedIscsiName(iface.InitiatorName.c_str()).c_str();
    iface.VLAN_ID = static_cast<int32_t>(vlan);
    iface.IFACE_NUM = static_cast<int32_t>(number);
    iface.IPv6Address = v6Address;
    iface.prefixlen = static_cast<int32_t>(prefix);
    // No property carries an iface MTU: all ones leaves the iface's own alone.
    iface.MTU = 0xFFFFFFFF;
    // Every text ends up in an iface file or names one.
    if (static_cast<std::size_t>(name.GetLength()) > LongestIfaceName() || !hxmodel::IsValidIfaceName(name.c_str()))
        return refused("iFaceFileName", "give the name of an iface file: at most " + std::to_string(LongestIfaceName()) +
                                            " letters, digits, '.', '_', ':' or '-'");
    const struct {
        const char* field;
        const QarnStringT<char>* text;
    } texts[] = {{"InitiatorName", &iface.InitiatorName}, {"IPv4Address", &iface.IPv4Address},
                 {"IPv4SubnetMask", &iface.IPv4SubnetMask}, {"IPv4DefaultGateway", &iface.DefaultGateway},
                 {"IPv6Address", &iface.IPv6Address}};
    for (const auto& t : texts)
        if (!hxmodel::IsSingleLineValue(t.text->c_str())) return refused(t.field, "give one line, without control characters");
    if (!iface.InitiatorName.IsEmpty() && !hxmodel::IsValidTargetName(iface.InitiatorName.c_str()))
        return refused("InitiatorName", "give an iSCSI name (iqn., eui. or naa. form), or none");
    // A VLAN, address or mask outside the TCP/IP domain is refused as every road refuses it.
    if (const std::string refusal = tcpiplimits::IfaceRefusal(iface); !refusal.empty()) {
        // The refusal names the setting as every road does; here it is told as the property that holds it.
        const struct {
            const char* setting;
            const char* property;
        } properties[] = {{tcpiplimits::kVlanId.setting, "VLAN_ID"},     {tcpiplimits::kPrefixLength.setting, "IPv6Address"},
                          {tcpiplimits::kSubnetMask, "IPv4SubnetMask"}, {tcpiplimits::kAddress, "IPv4Address"},
                          {tcpiplimits::kGateway, "IPv4DefaultGateway"}};
        const char* field = "iFaceFileName";
        for (const auto& p : properties)
            if (refusal.rfind(p.setting, 0) == 0) {
                field = p.property;
                break;
            }
        return refused(field, "iface " + std::string(name.c_str()) + ": " + refusal);
    }
    if (!IsAddress(iface.IPv4Address, false)) return refused("IPv4Address", "give an IPv4 address (a.b.c.d), or none");
    if (!IsAddress(iface.IPv4SubnetMask, false) || !hxmodel::IsUsableSubnetMask(iface.IPv4SubnetMask.str()))
        return refused("IPv4SubnetMask", "give a subnet mask whose one bits are contiguous from the left, or none");
    if (!IsAddress(iface.DefaultGateway, false)) return refused("IPv4DefaultGateway", "give an IPv4 address (a.b.c.d), or none");
    if (!IsAddress(iface.IPv6Address, true))
        return refused("IPv6Address", "give an IPv6 address in the embedded QARN_ISCSIConfigIPv6Address, or none");
    return true;
}

}  // namespace

QarnStringT<char> WriteGeneralConfig(const ISCSI_GENERAL_CFG_EX_INFO& config) {
    Instance general("QARN_ISCSIGeneralConfig");
    general.setProperty("MTU", config.MTU);
    general.setProperty("VlanID", static_cast<unsigned>(config.VLANID));
    general.setProperty("ProcessRouterAdvertisements", config.ProcessRouterAdvertisements);
    std::vector<Instance> ifaces;
    for (const auto& [name, iface] : config.IFACES) {
        Instance element("QARN_iSCSIFaceInfo");
        element.setProperty("iFaceFileName", name);
        element.setProperty("IPCategory", iface.IPCategory);
        element.setProperty("isIPv4", iface.isIPv4);
        element.setProperty("VLAN_ID", static_cast<unsigned>(iface.VLAN_ID));
        element.setProperty("IFACE_NUM", static_cast<unsigned>(iface.IFACE_NUM));
        element.setProperty("InitiatorName", iface.InitiatorName);
        element.setProperty("IPv4Address", iface.IPv4Address);
        element.setProperty("IPv4SubnetMask", iface.IPv4SubnetMask);
        // An IPv6 iface's gateway is no IPv4 one: the property stays empty (see ReadIface).
        element.setProperty("IPv4DefaultGateway", iface.isIPv4 ? iface.DefaultGateway : QarnStringT<char>());
        element.setProperty("ModifiedState", iface.ModifiedState);
        Instance v6("QARN_ISCSIConfigIPv6Address");
        v6.setProperty("IPv6Address", iface.IPv6Address);
        v6.setProperty("PrefixLength", static_cast<unsigned>(iface.prefixlen));
        element.setProperty("IPv6Address", v6);
        ifaces.push_back(element);
    }
    general.setProperty("iSCSIFileInfo", ifaces);
    return general.ToString();
}

bool ReadGeneralConfig(const QarnStringT<char>& text, ISCSI_GENERAL_CFG_EX_INFO& out, std::string& why) {
    const Instance general(text);
    unsigned vlan = 0;
    std::vector<Instance> elements;
    const auto refused = [&](const char* field, const std::string& what) {
        why = "the property " + std::string(field) + " of the embedded QARN_ISCSIGeneralConfig: " + what;
        return false;
    };
    if (!IsClass(general, "QARN_ISCSIGeneralConfig")) {
        why = "give an instance of QARN_ISCSIGeneralConfig";
        return false;
    }
    if (!general.getProperty("MTU", out.MTU)) return refused("MTU", "give it, as GetGeneralConfiguration answers it");
    if (!general.getProperty("VlanID", vlan)) return refused("VlanID", "give it, as GetGeneralConfiguration answers it");
    if (!general.getProperty("ProcessRouterAdvertisements", out.ProcessRouterAdvertisements))
        return refused("ProcessRouterAdvertisements", "give it, as GetGeneralConfiguration answers it");
    out.VLANID = static_cast<int32_t>(vlan);
    if (!general.getProperty("iSCSIFileInfo", elements)) return true;  // no values: empty
    if (elements.size() > kMaxIfaceElements)
        return refused("iSCSIFileInfo", "give at most " + std::to_string(kMaxIfaceElements) + " ifaces");
    for (const Instance& element : elements) {
        QarnStringT<char> name;
        IFACE_FILE_INFO iface;
        if (!ReadIface(element, name, iface, why)) return false;
        // An iface given twice would be written as one of them, the other passed over.
        if (out.IFACES.count(name))
            return refused("iSCSIFileInfo", "the iface " + std::string(name.c_str()) + " is given more than once");
        out.IFACES[name] = iface;
    }
    return true;
}

}  // namespace storage
