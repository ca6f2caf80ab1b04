// CIM_HostedDependency: an Ethernet port hosts the FC ports of its function's FCoE device, and the
// Ethernet port of a port's primary function (PCI function number = port number) hosts the
// Ethernet ports of the port's other functions.
#include <cstring>

#include "provider/cim/ethernet/ethernet_model.h"

namespace ethernet {
namespace hosted_dependency {
namespace {

using namespace inventory;

const BaseTable& BasesFor(const char* dependentClass) {
    auto row = [](const char* endClass, const char* own) {
        return BaseRow{endClass,
                       {own, "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice", "CIM_EnabledLogicalElement",
                        "CIM_LogicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"}};
    };
    static const BaseTable kToEthernet{row("QARN_EthernetPort", "CIM_EthernetPort")};
    static const BaseTable kToFC{row("QARN_FCPort", "CIM_FCPort"), row("QARN_EthernetPort", "CIM_EthernetPort")};
    return std::strcmp(dependentClass, "QARN_FCPort") == 0 ? kToFC : kToEthernet;
}

PairAssociation* Hosted(const char* antecedentId, const char* dependentClass, const char* dependentId) {
    return new PairAssociation("CIM_HostedDependency", "QARN_EthernetPort", "Antecedent", antecedentId,
                               dependentClass, "Dependent", dependentId, BasesFor(dependentClass));
}

// The devices of the function at this index, with its PCI function number (all ones when unread).
FunctionDevices FunctionAt(HxPhysicalPort& port, unsigned index, std::uint32_t& functionNumber) {
    VyxAutoRefCountObjPtr<HxFunction> function;
    FUNCTION_R_INFO r;
    functionNumber = ~0u;
    if (port.GetFunction(static_cast<unsigned short>(index), function) != 0 || function.IsNull()) return {};
    if (function->GetFunctionInfo(r) == 0) functionNumber = r.FunctionNumber;
    return DevicesOf(*function);
}

void HostPort(HxPhysicalPort& port, std::vector<VyxCIMClassInstance*>& out) {
    PHYSICAL_PORT_R_INFO portInfo;
    port.GetPhyPortInfo(portInfo);
    QarnString primary;
    const unsigned count = port.GetFunctionCount();
    for (unsigned k = 0; k < count; ++k) {
        std::uint32_t number = 0;
        const FunctionDevices d = FunctionAt(port, k, number);
        if (d.l2.IsEmpty()) continue;
        for (const VNPortEnd& vn : d.vnPorts) out.push_back(Hosted(d.l2.c_str(), "QARN_FCPort", vn.id.c_str()));
        if (number == portInfo.PortNumber) {
            primary = d.l2;
            continue;
        }
        for (unsigned s = k + 1; primary.IsEmpty() && s < count; ++s) {
            std::uint32_t later = 0;
            const FunctionDevices candidate = FunctionAt(port, s, later);
            if (later == portInfo.PortNumber && !candidate.l2.IsEmpty()) primary = candidate.l2;
        }
        if (!primary.IsEmpty()) out.push_back(Hosted(primary.c_str(), "QARN_EthernetPort", d.l2.c_str()));
    }
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    if (host) ForEachPort(*host.get(), [&](HxPhysicalAdapter&, HxPhysicalPort& port) { HostPort(port, out); });
    return true;
}

}  // namespace
}  // namespace hosted_dependency

}  // namespace ethernet

INVENTORY_COLLECTION(CIM_HostedDependency, ethernet::hosted_dependency::Enumerate);
