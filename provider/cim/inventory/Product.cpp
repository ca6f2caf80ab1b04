// CIM_Product: each adapter of the maker's families as a product.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/product_key.h"

namespace product {
namespace {

using inventory::Host;

class VyxCIMProduct : public VyxCIMClassInstance {
public:
    // ProductKey works from the arguments, not from the members, so the key does not depend on the
    // order in which the members are initialised. It joins the same four values in the same order
    // as the AddKey calls. CIM_ProductPhysicalComponent builds its product end with the same
    // function, so a change to the key must be made there and not here.
    VyxCIMProduct(const char* id, const PHYSICAL_ADAPTER_R_INFO& info)
        : VyxCIMClassInstance(m_strKey),
          m_strIdNum(id),
          m_strName(info.Description),
          m_strVendor(info.Manufacturer),
          m_strVersion(info.AsicVersion),
          m_strKey(inventory::ProductKey(id, info)) {
        AddKey("IdentifyingNumber", m_strIdNum);
        AddKey("Name", m_strName);
        AddKey("Vendor", m_strVendor);
        AddKey("Version", m_strVersion);
    }
    const char* GetMofClassName() override { return "CIM_Product"; }

    // The keys come from the members stored at enumeration; the other values come from a fresh
    // adapter record, except InstanceID.
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        VyxHostRef host = Host();
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        PHYSICAL_ADAPTER_R_INFO info;
        // The adapter is looked up again by id. The chain stops at the first failure, so adapter
        // is not dereferenced while null. On false, inst already has its keys but none of the
        // properties below.
        if (!host || host.get()->GetPhyAdapter(m_strIdNum.c_str(), adapter) != 0 || adapter.IsNull() ||
            adapter->GetPhyAdapterInfo(info) != 0)
            return false;
        auto set = [&](const char* name, const QarnString& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("Description", info.Title);
        set("Caption", info.Description);
        set("ElementName", info.Description);
        set("InstanceID", m_strIdNum);
        return true;
    }

    void PrintMemory(const char* indent) override {
        // The list holds pointers to the members, so the address and size printed are those of the
        // string object, not of its text.
        for (auto [name, member] : {std::pair{"m_strIdNum", &m_strIdNum}, std::pair{"m_strName", &m_strName},
                                    std::pair{"m_strVendor", &m_strVendor}, std::pair{"m_strVersion", &m_strVersion}})
            QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMProduct", name, member->c_str(),
                             static_cast<void*>(member), static_cast<unsigned>(sizeof *member));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString m_strIdNum;
    QarnString m_strName;
    QarnString m_strVendor;
    QarnString m_strVersion;
    QarnString m_strKey;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    if (host)
        inventory::ForEachProduct(*host.get(), [&](HxPhysicalAdapter& adapter, const PHYSICAL_ADAPTER_R_INFO& info) {
            // Nothing here deletes the new instance: it leaves as a raw pointer in out.
            out.push_back(new VyxCIMProduct(adapter.GetId(), info));
        });
    // No host gives an empty list, not a failure.
    return true;
}

}  // namespace

INVENTORY_COLLECTION(CIM_Product, Enumerate);

}  // namespace product
