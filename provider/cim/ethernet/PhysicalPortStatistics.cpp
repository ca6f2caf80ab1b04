// QARN_PhysicalPortStatistics: the DCBX and PFC frame counters of every physical port that reads
// them, keyed "QARN:PhysicalPortStatistics_<port id>".
#include "provider/cim/ethernet/counter_rows.h"
#include "provider/cim/ethernet/ethernet_model.h"
#include "provider/cim/storage/storage_view.h"

namespace ethernet {
namespace physical_port_statistics {
namespace {

using Frames = PHYSICAL_PORT_STATS_R_INFO;
// Publishes frame counters for those physical ports whose counters can be read at listing time.
// Enumerate makes a trial read of each port and drops the values, using just the result to decide
// whether the port gets an instance. Each fill then starts again from the stored port id, going
// from host to adapter to port, and reads the port and counter records anew.
constexpr CounterRow<Frames> kFrames[] = {
    Counter64("DCBXFramesSent", &Frames::DCBXFramesSent),
    Counter64("DCBXFramesReceived", &Frames::DCBXFramesReceived),
    Counter64("PFCFramesSent", &Frames::PFCFramesSent),
    Counter64("PFCFramesReceived", &Frames::PFCFramesReceived),
};

class VyxCIMPhysicalPortStats : public storage::ViewInstance {
public:
    explicit VyxCIMPhysicalPortStats(const char* portId)
        : ViewInstance("QARN_PhysicalPortStatistics", ""), mstrDeviceID(portId) {
        // The key is built here, before AddKey uses it; port id "P3" gives
        // "QARN:PhysicalPortStatistics_P3".
        mstrKey.Format("QARN:PhysicalPortStatistics_%s", portId);
        AddKey("InstanceID", mstrKey);
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        VyxHostRef host = inventory::Host();
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        VyxAutoRefCountObjPtr<HxPhysicalPort> port;
        PHYSICAL_PORT_R_INFO info;
        Frames frames;
        // The port id serves for both lookups, first to find the adapter and then the port on it.
        // Each handle is checked before the next step dereferences it, so the order must stay. A
        // port that passed the trial read in Enumerate can still fail here, leaving inst with its
        // keys only.
        if (!host || host.get()->GetPhyAdapter(mstrDeviceID.c_str(), adapter) != 0 || adapter.IsNull() ||
            adapter->GetPhyPort(mstrDeviceID.c_str(), port) != 0 || port.IsNull() || port->GetPhyPortInfo(info) != 0 ||
            port->GetPhyPortStatsInfo(frames) != 0)
            return false;
        Set(inst, props, "ElementName", mstrKey);
        Set(inst, props, "Caption", info.Description);
        Set(inst, props, "Description", info.Title);
        SetCounters(inst, props, kFrames, frames);
        return true;
    }

    void PrintMemory(const char* indent) override {
        ViewInstance::PrintMemory(indent);
        PrintText(indent, "mstrDeviceID", mstrDeviceID);
    }

private:
    QarnString mstrDeviceID;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = inventory::Host();
    // Without a host the list stays empty and the call still returns true, so a missing host looks
    // the same as having no ports with counters.
    if (host)
        inventory::ForEachPort(*host.get(), [&](HxPhysicalAdapter&, HxPhysicalPort& port) {
            Frames frames;
            if (port.GetPhyPortStatsInfo(frames) == 0) out.push_back(new VyxCIMPhysicalPortStats(port.GetId()));
        });
    return true;
}

}  // namespace
}  // namespace physical_port_statistics

}  // namespace ethernet

INVENTORY_COLLECTION(QARN_PhysicalPortStatistics, ethernet::physical_port_statistics::Enumerate);
