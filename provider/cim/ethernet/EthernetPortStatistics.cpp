// QARN_EthernetPortStatistics: the generic and the maker's interface counters of every L2 device,
// keyed "QARN:EthernetPortStatistics_<L2 id>", read afresh at every fill.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/ethernet/counter_rows.h"
#include "provider/cim/ethernet/ethernet_model.h"
#include "provider/cim/storage/storage_view.h"

namespace ethernet {
namespace ethernet_port_statistics {
namespace {

using Generic = NDIS_STATS_INFO;
using Maker = NDIS_QARN_STATS_INFO;
// Publishes a statistics instance per L2 device by running two tables, each pairing a property
// name with a record member, over freshly read records. Enumerate passes the device id and type to
// the constructor, which derives the InstanceID from the id. Each fill uses the plain id to find
// the device again, then reads the generic record, which is required, and the maker's record,
// which is optional. To publish another counter of either record, add a row to the table of that
// record's type.
constexpr CounterRow<Generic> kGeneric[] = {
    Counter32("SingleCollisionFrames", &Generic::SingleCollisionFrames),
    Counter32("MultipleCollisionFrames", &Generic::MultipleCollisionFrames),
    Counter32("DeferredTransmissions", &Generic::DeferredTransmissions),
    Counter32("LateCollisions", &Generic::LateCollisions),
    Counter32("ExcessiveCollisions", &Generic::ExcessiveCollisions),
    Counter32("CarrierSenseErrors", &Generic::CarrierSenseErrors),
    Counter64("PacketsTransmitted", &Generic::PacketsTransmitted),
    Counter64("PacketsReceived", &Generic::PacketsReceived),
    Counter64("TotalTransmitError", &Generic::TotalTransmitError),
    Counter64("TotalReceiveError", &Generic::TotalReceiveError),
    Counter64("DirectedFramesTransmitted", &Generic::DirectedFramesTransmitted),
    Counter64("MulticastFramesTransmitted", &Generic::MulticastFramesTransmitted),
    Counter64("BroadcastFramesTransmitted", &Generic::BroadcastFramesTransmitted),
    Counter64("DirectedFramesReceived", &Generic::DirectedFramesReceived),
    Counter64("MulticastFramesReceived", &Generic::MulticastFramesReceived),
    Counter64("BroadcastFramesReceived", &Generic::BroadcastFramesReceived),
};
// These rows need their own table because the members belong to a different record, read by a
// separate call. No property name appears in both tables, so the second SetCounters call in the
// fill does not overwrite what the first one set.
constexpr CounterRow<Maker> kMaker[] = {
    Counter32("AlignmentErrors", &Maker::AlignmentErrors),
    Counter32("FCSErrors", &Maker::FCSErrors),
    Counter32("FrameTooLongs", &Maker::FrameTooLongs),
    Counter32("InternalMACTransmitErrors", &Maker::InternalMACTransmitErrors),
    Counter64("OctetsReceived", &Maker::OctetsReceived),
    Counter64("OctetsTransmitted", &Maker::OctetsTransmitted),
    Counter64("EtherStatsFragments", &Maker::EtherStatsFragments),
    Counter64("XonPauseFramesReceived", &Maker::XonPauseFramesReceived),
    Counter64("XoffPauseFramesReceived", &Maker::XoffPauseFramesReceived),
    Counter64("MacControlFramesReceived", &Maker::MacControlFramesReceived),
    Counter64("OutXonSent", &Maker::OutXonSent),
    Counter64("OutXoffSent", &Maker::OutXoffSent),
    Counter64("NicNoMoreRxBDs", &Maker::NicNoMoreRxBDs),
    Counter64("NicRecvThresholdHit", &Maker::NicRecvThresholdHit),
    Counter64("NicInterrupts", &Maker::NicInterrupts),
    Counter64("NicAvoidedInterrupts", &Maker::NicAvoidedInterrupts),
    Counter64("NicSendThresholdHit", &Maker::NicSendThresholdHit),
    Counter32("InternalMACReceiveErrors", &Maker::InternalMACReceiveErrors),
};

class VyxCIMEthernetPortStats : public storage::ViewInstance {
public:
    // The base class gets an empty key because the real one is formatted in the body, and that
    // must happen before AddKey uses it. For example, device id "X7" gives the InstanceID
    // "QARN:EthernetPortStatistics_X7".
    VyxCIMEthernetPortStats(const char* deviceId, PortType type)
        : ViewInstance("QARN_EthernetPortStatistics", ""), mstrDeviceID(deviceId), mType(type) {
        mstrKey.Format("QARN:EthernetPortStatistics_%s", deviceId);
        AddKey("InstanceID", mstrKey);
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        L2Owners o;
        NDIS_R_INFO l2;
        // The lookup takes mstrDeviceID, not mstrKey, whose prefix is not part of a device id. The
        // L2 record is read only once the lookup has filled o.
        if (!FindL2Device(mstrDeviceID.c_str(), o) || o.l2->GetNdisInfo(l2) != 0) return false;
        Set(inst, props, "ElementName", mstrKey);
        Set(inst, props, "Caption", l2.Description);
        Set(inst, props, "Description", l2.Title);
        Generic generic;
        // Failure here comes after ElementName, Caption and Description may have been set, so a
        // caller must go by the return value and not by whether inst holds properties.
        if (o.l2->GetNdisStatsInfo(generic) != 0) return false;
        SetCounters(inst, props, kGeneric, generic);
        // A device without the maker's counters still shows the generic ones.
        Maker maker;
        if (o.l2->GetNdisQarnStatsInfo(maker) == 0) SetCounters(inst, props, kMaker, maker);
        return true;
    }

    void PrintMemory(const char* indent) override {
        ViewInstance::PrintMemory(indent);
        PrintText(indent, "mstrDeviceID", mstrDeviceID);
        QarnDebug::Print(1, "%s%s.%s(%u) at address[%p - 0x%x].\r\n", indent, mClassName, "mType",
                         static_cast<unsigned>(mType), static_cast<void*>(&mType), static_cast<unsigned>(sizeof mType));
    }

private:
    QarnString mstrDeviceID;
    // Shown by PrintMemory but not consulted by the fill: whether the maker's counters appear
    // depends on the result of their read, not on this type.
    PortType mType;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    // No counters are read while listing, so a device whose generic counters cannot be read still
    // gets an instance, and the failure shows up only when that instance is filled.
    ForEachL2Device([&](HxPhysicalAdapter&, HxFunction&, HxNdisDevice& l2, PortType type) {
        out.push_back(new VyxCIMEthernetPortStats(l2.GetId(), type));
    });
    return true;
}

}  // namespace
}  // namespace ethernet_port_statistics

}  // namespace ethernet

INVENTORY_COLLECTION(QARN_EthernetPortStatistics, ethernet::ethernet_port_statistics::Enumerate);
