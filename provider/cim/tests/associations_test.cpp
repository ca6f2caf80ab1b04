// The association classes in-process: which pairs each builds and which base classes each end
// answers to. The FCoE device gets two VN ports (the physical N_Port and one NPIV port), which a
// small FC port double serves.
#include "provider/cim/tests/cim_test_env.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/storage_ends.h"

namespace {

using namespace cimtest;
using Strings = std::vector<std::string>;

// The device's VN ports: the N_Port "Port 20:..:01" and an NPIV port "Port 20:..:02" on it.
void TwoVNPorts(HxFCoEDevice&, std::vector<inventory::VNPortEnd>& out) {
    out.push_back({QarnString("Port 20:00:00:00:00:00:00:01"), QarnString()});
    out.push_back({QarnString("Port 20:00:00:00:00:00:00:02"), QarnString("Port 20:00:00:00:00:00:00:01")});
}

class KeysOnly : public inventory::DeviceInstance {
public:
    using DeviceInstance::DeviceInstance;
    bool FillInstanceProperties(const char*, const char**, CMPIInstance*& inst) override { return FillInstanceKeys(inst); }
};

bool FCPorts(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = inventory::Host();
    inventory::ForEachFunction(*host.get(), true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& f) {
        for (const auto& vn : inventory::DevicesOf(f).vnPorts) out.push_back(new KeysOnly("QARN_FCPort", vn.id.c_str()));
    });
    return true;
}

class AssociationsTest : public CimTest {
protected:
    void SetUp() override {
        CimTest::SetUp();
        inventory::SetVNPortListerForTest(TwoVNPorts);
        realFCPorts_ = VyxRegisteredCollection("QARN_FCPort");
        VyxRegisterCollection("QARN_FCPort", [] { return MakeDouble("QARN_FCPort", FCPorts); });
        UseHost("minimal");  // one function with L2, iSCSI and FCoE devices
    }
    void TearDown() override {
        CimTest::TearDown();
        inventory::SetVNPortListerForTest(nullptr);
        VyxRegisterCollection("QARN_FCPort", realFCPorts_);
    }
    VyxCollectionFactory realFCPorts_ = nullptr;
    static VyxCIMClassInstances* MakeDouble(const char* cls, inventory::EnumerateFn e) {
        return new inventory::ReadOnlyCollection(cls, e);
    }

    // The far ends that an association class answers for a source object, as path texts.
    Strings Associators(const char* assoc, const char* sourceClass, const std::string& sourceKey,
                        const char* resultClass, const char* resultRole = nullptr) {
        // The source's own path, as its class names it.
        VyxCIMClassInstances* sources = Collection(sourceClass);
        InstanceRef source(sources ? sources->GetInstance(sourceKey.c_str()) : nullptr);
        if (!source) return {"<no source " + sourceKey + ">"};
        CMPIObjectPath* path = nullptr;
        source->GetObjectPath("root/zezudevar", path);
        Strings out;
        for (CMPIObjectPath* far : FarEnds(Collection(assoc), path, assoc, resultClass, resultRole))
            out.push_back(PathText(far).substr(0, PathText(far).find('.')) + " " + KeyOf(far));
        return out;
    }
    static std::string KeyOf(const CMPIObjectPath* op) {
        for (const char* k : {"DeviceID", "Tag", "Name", "IdentifyingNumber"}) {
            CMPIStatus rc{CMPI_RC_OK, nullptr};
            CMPIData d = op->ft->getKey(op, k, &rc);
            if (rc.rc != CMPI_RC_OK) continue;
            const char* text = d.type == CMPI_chars ? d.value.chars : CmpiText(d.value.string);
            return text ? text : "";
        }
        return "?";
    }
};

TEST_F(AssociationsTest, OneConvergedFunctionPairsItsDevices) {
    const std::pair<const char*, size_t> counts[] = {
        {"CIM_SystemDevice", 7},    // network controller, Ethernet port, three controllers, two FC ports
        {"CIM_ControlledBy", 4},    // L2 and iSCSI controllers to the Ethernet port, FCoE to each FC port
        {"CIM_DeviceIdentity", 6},  // three controller pairs, two Ethernet/FC pairs, NPIV to N_Port
        {"CIM_Realizes", 7},        // four on the adapter, three on the port
        {"CIM_Container", 1},
        {"CIM_ProductPhysicalComponent", 1},
    };
    for (auto [cls, n] : counts) EXPECT_EQ(Keys(cls).size(), n) << cls;
    EXPECT_EQ(Keys("CIM_ControlledBy")[0],
              "Antecedent[QARN_PortController 10:0:0:vyx2fc], Dependent[QARN_FCPort Port 20:00:00:00:00:00:00:01]");
}

// The same source and result class, asked of associations whose end lists differ.
TEST_F(AssociationsTest, EndsAnswerToTheirAssociationsBaseClassesOnly) {
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    struct Row {
        const char* assoc;
        const char* sourceClass;
        std::string sourceKey;
        const char* resultClass;
        const char* resultRole;
        Strings ends;
    } rows[] = {
        {"CIM_Container", "QARN_PhysicalPort", "10#0#0", "CIM_PhysicalElement", nullptr, {}},
        {"CIM_Container", "QARN_PhysicalAdapter", "10#0", "CIM_PhysicalElement", nullptr, {"QARN_PhysicalPort 10#0#0"}},
        {"CIM_Realizes", "QARN_PortController", "10:0:0:vyx2nd", "CIM_PhysicalElement", nullptr, {"QARN_PhysicalAdapter 10#0"}},
        {"CIM_Realizes", "QARN_PhysicalAdapter", "10#0", "CIM_EnabledLogicalElement", nullptr, {}},
        {"CIM_Realizes", "QARN_PhysicalPort", "10#0#0", "CIM_EnabledLogicalElement", nullptr,
         {"QARN_EthernetPort 10:0:0:vyx2nd", "QARN_FCPort Port 20:00:00:00:00:00:00:01",
          "QARN_FCPort Port 20:00:00:00:00:00:00:02"}},
        {"CIM_SystemDevice", "CIM_ComputerSystem", host, "CIM_NetworkPort", nullptr,
         {"QARN_EthernetPort 10:0:0:vyx2nd", "QARN_FCPort Port 20:00:00:00:00:00:00:01",
          "QARN_FCPort Port 20:00:00:00:00:00:00:02"}},
        {"CIM_ControlledBy", "QARN_EthernetPort", "10:0:0:vyx2nd", "CIM_PortController", nullptr,
         {"QARN_PortController 10:0:0:vyx2i", "QARN_PortController 10:0:0:vyx2nd"}},
        {"CIM_ProductPhysicalComponent", "QARN_PhysicalAdapter", "10#0", "CIM_Product", "PartComponent", {}},
        {"CIM_DeviceIdentity", "QARN_FCPort", "Port 20:00:00:00:00:00:00:02", "CIM_FCPort", nullptr,
         {"QARN_FCPort Port 20:00:00:00:00:00:00:01"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Associators(r.assoc, r.sourceClass, r.sourceKey, r.resultClass, r.resultRole), r.ends)
            << r.assoc << " from " << r.sourceKey << " to " << r.resultClass;
    // Every controller of the system, whatever kind.
    EXPECT_EQ(Associators("CIM_SystemDevice", "CIM_ComputerSystem", host, "CIM_Controller").size(), 4u);
}

}  // namespace
