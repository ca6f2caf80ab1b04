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

bool ReadIface(const Instance& element, QarnStringT<char>& name, IFACE_FILE_INFO& iface) {
    unsigned vlan = 0, number = 0;
    Instance v6("QARN_ISCSIConfigIPv6Address");
    QarnStringT<char> v6Address;
    unsigned prefix = 0;
    if (!IsClass(element, "QARN_iSCSIFaceInfo") || !element.getProperty("iFaceFileName", name) ||
        !element.getProperty("IPCategory", iface.IPCategory) || !element.getProperty("isIPv4", iface.isIPv4) ||
        !element.getProperty("VLAN_ID", vlan) || !element.getProperty("IFACE_NUM", number) ||
        !element.getProperty("InitiatorName", iface.InitiatorName) ||
        !element.getProperty("IPv4Address", iface.IPv4Address) ||
        !element.getProperty("IPv4SubnetMask", iface.IPv4SubnetMask) ||
        !element.getProperty("IPv4DefaultGateway", iface.DefaultGateway) ||
        !element.getProperty("ModifiedState", iface.ModifiedState) || !element.getProperty("IPv6Address", v6) ||
        !IsClass(v6, "QARN_ISCSIConfigIPv6Address") || !v6.getProperty("IPv6Address", v6Address) ||
        !v6.getProperty("PrefixLength", prefix))
        return false;
    // The class carries an IPv4 gateway only: an IPv6 iface's gateway (its router) has no property,
    // and one given for it names no gateway an IPv6 iface can hold. Left empty, it keeps its own.
    if (!iface.isIPv4 && !iface.DefaultGateway.IsEmpty()) {
        QarnDebug::Print(4, "SetGeneralConfiguration: iface %s: IPv4DefaultGateway %s: an IPv6 iface has no IPv4 gateway\n",
                         name.c_str(), iface.DefaultGateway.c_str());
        return false;
    }
    // The initiator name in the normal form every road writes (lower case).
    iface.InitiatorName = qvu::FoldedIscsiName(iface.InitiatorName.c_str()).c_str();
    iface.VLAN_ID = static_cast<int32_t>(vlan);
    iface.IFACE_NUM = static_cast<int32_t>(number);
    iface.IPv6Address = v6Address;
    iface.prefixlen = static_cast<int32_t>(prefix);
    // No property carries an iface MTU: all ones leaves the iface's own alone.
    iface.MTU = 0xFFFFFFFF;
    // Every text ends up in an iface file or names one.
    if (static_cast<std::size_t>(name.GetLength()) > LongestIfaceName() || !hxmodel::IsValidIfaceName(name.c_str())) return false;
    for (const QarnStringT<char>* text : {&iface.InitiatorName, &iface.IPv4Address, &iface.IPv4SubnetMask,
                                          &iface.DefaultGateway, &iface.IPv6Address})
        if (!hxmodel::IsSingleLineValue(text->c_str())) return false;
    if (!iface.InitiatorName.IsEmpty() && !hxmodel::IsValidTargetName(iface.InitiatorName.c_str())) return false;
    // A VLAN, address or mask outside the TCP/IP domain is refused as every road refuses it.
    if (const std::string refusal = tcpiplimits::IfaceRefusal(iface); !refusal.empty()) {
        QarnDebug::Print(4, "SetGeneralConfiguration: iface %s: %s\n", name.c_str(), refusal.c_str());
        return false;
    }
    return IsAddress(iface.IPv4Address, false) && IsAddress(iface.IPv4SubnetMask, false) &&
           hxmodel::IsUsableSubnetMask(iface.IPv4SubnetMask.str()) &&
           IsAddress(iface.DefaultGateway, false) && IsAddress(iface.IPv6Address, true);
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

bool ReadGeneralConfig(const QarnStringT<char>& text, ISCSI_GENERAL_CFG_EX_INFO& out) {
    const Instance general(text);
    unsigned vlan = 0;
    std::vector<Instance> elements;
    if (!IsClass(general, "QARN_ISCSIGeneralConfig") || !general.getProperty("MTU", out.MTU) ||
        !general.getProperty("VlanID", vlan) ||
        !general.getProperty("ProcessRouterAdvertisements", out.ProcessRouterAdvertisements))
        return false;
    out.VLANID = static_cast<int32_t>(vlan);
    if (!general.getProperty("iSCSIFileInfo", elements)) return false;  // no values: empty
    if (elements.size() > kMaxIfaceElements) return false;
    for (const Instance& element : elements) {
        QarnStringT<char> name;
        IFACE_FILE_INFO iface;
        if (!ReadIface(element, name, iface)) return false;
        out.IFACES[name] = iface;  // a name given twice: the later element wins
    }
    return true;
}

}  // namespace storage
