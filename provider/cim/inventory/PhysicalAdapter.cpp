// QARN_PhysicalAdapter: every adapter card of the model, tagged as the other classes name it.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/inventory/inventory_model.h"

namespace physical_adapter {
namespace {

using inventory::Host;

// Publishes adapter cards as instances keyed by a tag, and composes their display names. Enumerate
// makes one instance per adapter and keeps just the tag; FillInstanceProperties uses that tag to
// find the adapter again and read its current data. Product data comes from the card's VPD or from
// the info record, depending on the maker. AdapterName sits in the shared inventory namespace, so
// other classes can build the same name.
class VyxCIMPhysicalAdapter : public VyxCIMClassInstance {
public:
    explicit VyxCIMPhysicalAdapter(const QarnString& tag) : VyxCIMClassInstance(m_strAdapterID), m_strAdapterID(tag) {
        AddKey("CreationClassName", QarnString("QARN_PhysicalAdapter"));
        AddKey("Tag", m_strAdapterID);
    }
    const char* GetMofClassName() override { return "QARN_PhysicalAdapter"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        VyxHostRef host = Host();
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        PHYSICAL_ADAPTER_R_INFO info;
        // The tag is looked up as a MAC address, so AdapterTag must keep producing text this call
        // can resolve. An adapter that has gone since enumeration makes the call fail, with the
        // keys already set.
        if (!host || host.get()->GetPhyAdapterFromMACAddress(m_strAdapterID.c_str(), adapter) != 0 ||
            adapter.IsNull() || adapter->GetPhyAdapterInfo(info) != 0)
            return false;
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("Caption", info.Description);
        set("Description", info.Title);
        QarnString element;
        element.Format("%s_%s", "QARN_PhysicalAdapter", m_strAdapterID.c_str());
        set("ElementName", element);

        QarnString serial;
        // Read for both makers because the name needs it, though the SerialNumber property is set
        // only in the branch below.
        const bool hasSerial = adapter->GetVPDValue("SN", serial) == 0;
        QarnString mac;
        const bool hasMac = FirstPermanentMac(*adapter, mac);
        const bool oem = adapter->IsMarovia();
        if (oem) {
            QarnString vpd;
            // Each VPD field stands alone: one that cannot be read just leaves its property out.
            if (adapter->GetVPDValue("PN", vpd) == 0) set("PartNumber", vpd);
            if (adapter->GetVPDValue("FN", vpd) == 0) set("SKU", vpd);
            if (hasSerial) set("SerialNumber", serial);
            set("Manufacturer", "Marovia");
        } else {
            set("Manufacturer", info.Manufacturer);
        }
        set("Name", inventory::AdapterName(oem, hasSerial ? &serial : nullptr, hasMac ? &mac : nullptr, element));
        set("PackageType", std::uint16_t{9});
        set("NICType", NicTypeCode(info.NicType));
        set("BusType", info.BusType);
        // A slot number of all ones is left out instead of being shown.
        if (info.SlotNumber != 0xFFFFFFFFu) set("SlotNumber", info.SlotNumber);
        if (adapter->IsTalvenor()) {
            set("PCIESpeed", info.PCIESpeed);
            set("BusSpeed", info.BusSpeed);
            set("BusMode", info.BusMode);
            set("BusWidth", info.BusWidth);
        }
        QarnDebug::Print(4, "VyxCIMPhysicalAdapter::FillInstanceProperties exiting");
        return true;
    }

    // Debug dump of this class's own member, followed by the base class's dump.
    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMPhysicalAdapter",
                         "m_strAdapterID", m_strAdapterID.c_str(), static_cast<void*>(&m_strAdapterID),
                         static_cast<unsigned>(sizeof m_strAdapterID));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    // NIC family as CIM shows it: 0 -> 1, 2 -> 2, 4 -> 3, 5 -> 4, anything else 0.
    static std::uint32_t NicTypeCode(std::uint32_t nicType) {
        switch (nicType) {
            case 0: return 1;
            case 2: return 2;
            case 4: return 3;
            case 5: return 4;
            default: return 0;
        }
    }

    // Permanent MAC of function 0 of port 0, when all three can be read.
    static bool FirstPermanentMac(HxPhysicalAdapter& adapter, QarnString& mac) {
        VyxAutoRefCountObjPtr<HxPhysicalPort> port;
        VyxAutoRefCountObjPtr<HxFunction> function;
        FUNCTION_R_INFO info;
        // The casts matter: GetPhyPort also accepts a string id, and a plain 0 could convert to a
        // null pointer as well as to an index. Each step needs the object from the one before, so
        // the order is fixed.
        if (adapter.GetPhyPort(static_cast<unsigned short>(0), port) != 0 || port.IsNull() ||
            port->GetFunction(static_cast<unsigned short>(0), function) != 0 || function.IsNull() ||
            function->GetFunctionInfo(info) != 0)
            return false;
        mac = info.PermanentMac;
        return true;
    }

    // Serves both as the Tag key and as the lookup text for reading the adapter.
    QarnString m_strAdapterID;
};

}  // namespace
}  // namespace physical_adapter

namespace inventory {

// Picks the last part of the name: the serial number if there is one, else the permanent MAC, else
// a fallback. With MAC M and no serial, an OEM card ends in "MAC M" and another in "MACM". With
// neither, the OEM name ends after "Adapter" and a space, and the other ends in the element name.
QarnString AdapterName(bool oem, const QarnString* serial, const QarnString* mac, const QarnString& element) {
    QarnString part = serial ? *serial : oem ? QarnString() : element;
    // Replaces the fallback chosen above; a serial number takes precedence over the MAC.
    if (!serial && mac) part.Format(oem ? "MAC %s" : "MAC%s", mac->c_str());
    QarnString name;
    name.Format(oem ? "Marovia Ethernet Adapter %s" : "Talvenor Corporation Ethernet Adapter %s", part.c_str());
    return name;
}

}  // namespace inventory

namespace physical_adapter {
namespace {

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    if (host)
        inventory::ForEachAdapter(*host.get(), [&](HxPhysicalAdapter& adapter) {
            // Uses the same tag function as CIM_Container, which keeps the references in that
            // association resolvable.
            out.push_back(new VyxCIMPhysicalAdapter(inventory::AdapterTag(adapter)));
        });
    return true;
}

}  // namespace

INVENTORY_COLLECTION(QARN_PhysicalAdapter, Enumerate);

}  // namespace physical_adapter
