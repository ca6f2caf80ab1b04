// QARN_PhysicalPort: every port of every adapter; on the 10 Gbit/s family also its transceiver,
// LLDP neighbour and DCBX state with the application-priority tables as embedded instances.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/inventory/inventory_model.h"

namespace physical_port {
namespace {

using inventory::Host;
using Util = VyxCmpiProviderUtil;

// Publishes physical ports, with common properties for all of them and transceiver, LLDP and DCBX
// details for one adapter family. Enumerate stores only the port id; FillInstanceProperties looks
// up the adapter and port again and reads the records in stages. A missing optional record leaves
// its properties out, but a failed port lookup or a failed embedded table fails the instance.
// AppTable builds those tables through the CMPI broker.
constexpr unsigned kTenGigFamily = 5;

class VyxCIMPhysicalPort : public VyxCIMClassInstance {
public:
    explicit VyxCIMPhysicalPort(const char* id) : VyxCIMClassInstance(m_strPortID), m_strPortID(id) {
        AddKey("CreationClassName", QarnString("QARN_PhysicalPort"));
        AddKey("Tag", m_strPortID);
    }
    const char* GetMofClassName() override { return "QARN_PhysicalPort"; }

    // Works from the cheapest common data to the optional records. The DCBX block must stay last,
    // since it returns early when that record is absent.
    bool FillInstanceProperties(const char* ns, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        VyxHostRef host = Host();
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        VyxAutoRefCountObjPtr<HxPhysicalPort> port;
        PHYSICAL_PORT_R_INFO info;
        const char* id = m_strPortID.c_str();
        // One port id serves twice: first to find the adapter that owns the port, then to find the
        // port on that adapter.
        if (!host || host.get()->GetPhyAdapter(id, adapter) != 0 || adapter.IsNull() ||
            adapter->GetPhyPort(id, port) != 0 || port.IsNull() || port->GetPhyPortInfo(info) != 0)
            return false;
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) Util::SetInstanceProperty(inst, name, value);
        };
        set("Caption", info.Description);
        set("Description", info.Title);
        QarnString element;
        // A port with id P gets QARN_PhysicalPort_P, used for both ElementName and Name.
        element.Format("%s_%s", "QARN_PhysicalPort", id);
        set("ElementName", element);
        set("Name", element);
        set("ConnectorGender", std::uint16_t{3});
        // Media type 1 gives the array {6} and types 4 to 6 give {5}. For other types, such as 2,
        // the array is passed on empty.
        std::vector<std::uint16_t> electrical;
        if (info.MediaType == 1) electrical.push_back(6);
        if (info.MediaType >= 4 && info.MediaType <= 6) electrical.push_back(5);
        set("ConnectorElectricalCharacteristics", electrical);
        set("BusNumber", info.BusNumber);
        set("DeviceNumber", info.DeviceNumber);
        set("FunctionsPerPort", info.FunctionsPerPort);
        set("Duplex", info.Duplex);
        set("MediaType", info.MediaType);
        // 5 is link up here; the Ethernet port class reads the code the other way round.
        set("LinkStatus", std::uint32_t{info.LinkUp == 1 ? 5u : 4u});
        // For the other families the instance is complete here, so this is a success and the extra
        // records are never requested.
        if (adapter->NicType() != kTenGigFamily) return true;

        PHYSICAL_PORT_TRANSCEIVER_INFO xcvr;
        // The call can succeed with Kind 0; the transceiver properties are then left out as well.
        if (port->GetPhyPortTransceiverInfo(xcvr) == 0 && xcvr.Kind != 0) {
            set("TransceiverVendor", xcvr.TransceiverVendor);
            set("TransceiverModel", xcvr.TransceiverModel);
            set("TransceiverSerialNo", xcvr.TransceiverSerialNo);
            set("TransceiverRevision", xcvr.TransceiverRevision);
            set("TransceiverMfgDate", xcvr.TransceiverMfgDate);
        }
        PHYSICAL_PORT_LLDP_INFO lldp;
        // Needs both a successful call and the Valid flag, and failing either one does not stop
        // the DCBX part below.
        if (port->GetPhyPortLLDPInfo(lldp) == 0 && lldp.Valid) {
            set("admin_status", lldp.admin_status);
            set("RemoteChassisID", lldp.RemoteChassisID);
            set("RemotePortID", lldp.RemotePortID);
        }
        PHYSICAL_PORT_DCBX_INFO dcbx;
        // Missing DCBX data is no error: the instance keeps what has been set so far.
        if (port->GetPhyPortDCBXInfo(dcbx) != 0 || !dcbx.Valid) return true;
        // The eight per-priority arrays are always shown, whatever the property list.
        auto bytes = [&](const char* name, const std::uint8_t (&v)[8]) { Util::SetInstanceProperty(inst, name, v, 8); };
        set("local_tc_supported", dcbx.local_tc_supported);
        set("local_pfc_caps", dcbx.local_pfc_caps);
        set("remote_tc_supported", dcbx.remote_tc_supported);
        set("remote_pfc_cap", dcbx.remote_pfc_cap);
        set("remote_ets_reco_valid", dcbx.remote_ets_reco_valid);
        set("remote_pfc_willing", dcbx.remote_pfc_willing);
        set("remote_app_priority_willing", dcbx.remote_app_priority_willing);
        bytes("remote_configuration_bw_precentage", dcbx.remote_configuration_bw_percentage);
        bytes("remote_configuration_ets_pg", dcbx.remote_configuration_ets_pg);
        bytes("remote_recommendation_bw_precentage", dcbx.remote_recommendation_bw_percentage);
        bytes("remote_recommendation_ets_pg", dcbx.remote_recommendation_ets_pg);
        set("remote_pfc_bitmap", dcbx.remote_pfc_bitmap);
        // Stops the whole instance if an entry cannot be created, even though most properties are
        // already set.
        if (!AppTable(ns, props, inst, "remote_priority_app_table", dcbx.remote_priority_app)) return false;
        set("local_ets_enable", dcbx.local_ets_enable);
        set("local_pfc_enable", dcbx.local_pfc_enable);
        bytes("local_configuration_bw_precentage", dcbx.local_configuration_bw_percentage);
        bytes("local_configuration_ets_pg", dcbx.local_configuration_ets_pg);
        set("local_pfc_bitmap", dcbx.local_pfc_bitmap);
        if (!AppTable(ns, props, inst, "local_priority_app_table", dcbx.local_priority_app)) return false;
        set("pfc_mismatch", dcbx.pfc_mismatch);
        set("priority_app_mismatch", dcbx.priority_app_mismatch);
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMPhysicalPort", "m_strPortID",
                         m_strPortID.c_str(), static_cast<void*>(&m_strPortID), static_cast<unsigned>(sizeof m_strPortID));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    // The valid entries of one application table as embedded instances; set only when there is
    // one. False when the broker cannot make an entry.
    static bool AppTable(const char* ns, const char** props, CMPIInstance* inst, const char* name,
                         const PRIORITY_APP_ENTRY (&table)[16]) {
        // Keeps table order and closes gaps: valid entries at positions 0 and 3 become elements 0
        // and 1.
        std::vector<CMPIInstance*> entries;
        const CMPIBroker* broker = GetBroker();
        for (const PRIORITY_APP_ENTRY& e : table) {
            if (!e.valid) continue;
            // A missing broker gives a null path, then a null entry, and so the false return
            // below. A table with no valid entry never gets that far and succeeds without a
            // broker.
            CMPIObjectPath* op = broker ? broker->eft->newObjectPath(broker, ns, "QARN_DcbxAdminPriorityAppTable", nullptr)
                                        : nullptr;
            CMPIInstance* entry = op ? broker->eft->newInstance(broker, op, nullptr) : nullptr;
            // The handle is checked too, because a returned instance without one cannot be filled.
            if (!entry || !entry->hdl) return false;
            // The port's own property list also filters the fields inside an entry, so a field
            // appears only if that list lets its name through.
            if (IsPropertyInFilter("priority", props)) Util::SetInstanceProperty(entry, "priority", e.priority);
            if (IsPropertyInFilter("traffic_type", props)) Util::SetInstanceProperty(entry, "traffic_type", e.traffic_type);
            if (IsPropertyInFilter("app_id", props)) Util::SetInstanceProperty(entry, "app_id", e.app_id);
            entries.push_back(entry);
        }
        // The list is tested only after the entries are built, so a broker failure counts even
        // when this table was not asked for.
        if (!entries.empty() && IsPropertyInFilter(name, props)) Util::SetInstanceProperty(inst, name, entries);
        return true;
    }

    // Serves as the Tag key and as the id for finding both the adapter and the port again.
    QarnString m_strPortID;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    if (host)
        inventory::ForEachPort(*host.get(), [&](HxPhysicalAdapter&, HxPhysicalPort& port) {
            // Stores the id rather than the port object; the object is fetched again when
            // properties are read.
            out.push_back(new VyxCIMPhysicalPort(port.GetId()));
        });
    return true;
}

}  // namespace

INVENTORY_COLLECTION(QARN_PhysicalPort, Enumerate);

}  // namespace physical_port
