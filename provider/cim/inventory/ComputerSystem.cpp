// CIM_ComputerSystem: the one host the provider runs on, keyed by its host name.
#include "provider/cim/inventory/inventory_model.h"

#include "provider/core/support/QarnDebug.h"
#include "provider/core/collection_registry.h"

namespace computer_system {
namespace {

// The host as one CIM instance. Its keys are the fixed class name and the host name, and the other
// properties are constants or that same name, so filling an instance asks the system nothing more.
class VyxCIMComputerSystem : public VyxCIMClassInstance {
public:
    VyxCIMComputerSystem() : VyxCIMClassInstance(mstrName), mstrName(VyxCmpiProviderUtil::CSName()) {
        AddKey("CreationClassName", QarnString("CIM_ComputerSystem"));
        AddKey("Name", mstrName);
    }
    const char* GetMofClassName() override { return "CIM_ComputerSystem"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        // The keys are filled without the property list, so a narrow list does not take away what
        // identifies the instance.
        FillInstanceKeys(inst);
        // Value is generic because its C++ type decides how the property is set; that is why the
        // numbers below are spelled as std::uint16_t and not left as int.
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("Caption", "Computer System");
        set("Description", "Computer System");
        set("ElementName", mstrName);
        set("EnabledState", std::uint16_t{2});
        set("RequestedState", std::uint16_t{12});
        set("OperationalStatus", std::vector<std::uint16_t>{2});
        set("Roles", std::vector<QarnString>{QarnString("")});
        return true;
    }

    void PrintMemory(const char* indent) override {
        // The casts match %p and %x, which a variable argument list does not convert; the size is
        // that of the string object itself.
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMComputerSystem", "mstrName",
                         mstrName.c_str(), static_cast<void*>(&mstrName), static_cast<unsigned>(sizeof mstrName));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString mstrName;
};

// The host system is no client's to create, change or delete: 7 to every such request.
class VyxCIMComputerSystems : public VyxCIMProviderOwnedInstances {
public:
    const char* GetMofClassName() override { return "CIM_ComputerSystem"; }
    CMPIStatus CreateInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*,
                              const CMPIInstance*) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
    // Builds a new object at each call, so the host name is read afresh, and keeps no pointer to
    // it: whoever receives the list has to release it.
    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        out.push_back(new VyxCIMComputerSystem);
        return true;
    }
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_ComputerSystem, VyxCIMComputerSystems);

}  // namespace computer_system
