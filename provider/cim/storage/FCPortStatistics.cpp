// QARN_FCPortStatistics: the FC host counters of every VN port's FCoE device (the physical and
// NPIV ports of one device count alike), keyed "QARN:FCPortStatistics_<VN port id>". Counters the
// FC host does not supply stay all ones; the Fibre Channel counters it never collects read 0.
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace fc_port_statistics {
namespace {

using Stats = _FCOE_HBA_STATISTICS;
// Pairs a published property name with the member of the statistics record that supplies it. The
// pointer to member lets one loop serve every counter, so no code is needed for each property.
struct CounterRow {
    const char* property;
    std::uint64_t Stats::*field;  // null: always 0
};
// To add a counter, add a row; the loop in FillInstanceProperties picks it up. The names on the
// two sides often differ, as with ErrorFrames and FCoEDropedFrames, so a row can't be checked by
// comparing names. The order of the rows affects only the order in which the properties are set.
constexpr CounterRow kCounters[] = {
    {"FCoERxFrames", &Stats::RxFCoEFrames},
    {"FCoERxBytes", &Stats::RxFCoEBytes},
    {"FCPRxFrames", &Stats::RxFCPFrames},
    {"FCoETxFrames", &Stats::TxFCoEFrames},
    {"FCoETxBytes", &Stats::TxFCoEBytes},
    {"FCPTxFrames", &Stats::TxFCPFrames},
    {"ErrorFrames", &Stats::FCoEDropedFrames},
    {"SequencesDropped", &Stats::SequencesDropped},
    {"CRCErrors", &Stats::FCCRCErrorFrames},
    {"WrongFCoEVersionCount", &Stats::WrongFCoEVersionFrames},
    {"EOFAFrames", &Stats::EOFAFrames},
    {"MissingFrameCount", &Stats::MissingFrames},
    {"SequenceTimeouts", &Stats::SequenceTimeouts},
    {"InputRequests", &Stats::ReadRequests},
    {"Outputrequests", &Stats::WriteRequests},
    {"ControlRequests", &Stats::ControlRequests},
    {"InputMegabytes", &Stats::ReadMegabytes},
    {"OutputMegabytes", &Stats::WriteMegabytes},
    {"FIPVLANNegotiationsPerformed", &Stats::FIPVlanNegotiations},
    {"FIPFabricDiscoveriesPerformed", &Stats::FIPFabricDiscoveries},
    {"FLOGIsPerformed", &Stats::FLOGICount},
    {"FDISCsPerformed", &Stats::FDISCCount},
    {"ULP_TOVExpirationCount", &Stats::ULPTOVExpirations},
    {"RECExpirationCount", &Stats::RECExpirations},
    {"ABTSCount", &Stats::ABTSCount},
    {"SRRCount", &Stats::SRRCount},
    {"ResetLUNCount", &Stats::ResetLUNCount},
    {"ResetTargetCount", &Stats::ResetTargetCount},
    {"SessionRecoveryCount", &Stats::SessionLevelRecoveryCount},
    {"LIPCount", nullptr},
    {"NOSCount", nullptr},
    {"LinkFailures", &Stats::LinkFailures},
    {"DumpedFrames", nullptr},
    {"LossOfSignalCounter", nullptr},
    {"LossOfSyncCounter", nullptr},
    {"PrimitiveSeqProtocolErrCount", nullptr},
    {"InvalidTransmissionWords", nullptr},
    {"FramesTooShort", nullptr},
    {"FramesTooLong", nullptr},
    {"BufferCreditNotProvided", nullptr},
    {"BufferCreditNotReceived", nullptr},
    {"DelimiterErrors", nullptr},
    {"LinkResetsReceived", nullptr},
    {"LinkResetsTransmitted", nullptr},
    {"FBSYFrames", nullptr},
    {"PBSYFrames", nullptr},
    {"FRJTFrames", nullptr},
    {"PRJTFrames", nullptr},
    {"RXClass1Frames", nullptr},
    {"TXClass1Frames", nullptr},
    {"Class1FBSY", nullptr},
    {"Class1PBSY", nullptr},
    {"Class1FRJT", nullptr},
    {"Class1PRJT", nullptr},
    {"RXClass2Frames", nullptr},
    {"TXClass2Frames", nullptr},
    {"Class2FBSY", nullptr},
    {"Class2PBSY", nullptr},
    {"Class2FRJT", nullptr},
    {"Class2PRJT", nullptr},
};

// Stores the port id and the key made from it, but no counters: these are read from the device at
// every fill, so two fills can differ.
class VyxCIMFCPortStats : public ViewInstance {
public:
    explicit VyxCIMFCPortStats(const char* portId) : ViewInstance("QARN_FCPortStatistics", ""), mstrDeviceID(portId) {
        // The key has to be formatted before AddKey receives it. For a port id P it becomes
        // QARN:FCPortStatistics_P; the bare id is kept separately because the device lookup needs
        // it without the prefix.
        mstrKey.Format("QARN:FCPortStatistics_%s", portId);
        AddKey("InstanceID", mstrKey);
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        DeviceOwners o;
        PHYSICAL_PORT_R_INFO port;
        Stats stats;
        // Going as far as the function is enough, since the counters come from its FCoE device and
        // no VN port object is read. FindFunction has to succeed before o.function and o.port are
        // used. One failed step returns false before any property other than the key is set.
        if (!FindFunction(mstrDeviceID.c_str(), o) || o.function->GetFCoEDevice(o.fcoe) != 0 || o.fcoe.IsNull() ||
            o.port->GetPhyPortInfo(port) != 0 || o.fcoe->GetHBAStatistics(stats) != 0)
            return false;
        Set(inst, props, "ElementName", mstrKey);
        Set(inst, props, "Caption", port.Description);
        Set(inst, props, "Description", port.Title);
        // The member pointer is tested before use, because applying a null one is undefined.
        // LIPCount, which has no field, gives 0, while FLOGIsPerformed gives stats.FLOGICount. A
        // value of all ones passes through unchanged and is not turned into 0 or an unset
        // property.
        for (const CounterRow& row : kCounters)
            Set(inst, props, row.property, std::uint64_t{row.field ? stats.*row.field : 0});
        return true;
    }

    void PrintMemory(const char* indent) override {
        // The base prints its own part first; the port id is added here because it belongs to this
        // class alone.
        ViewInstance::PrintMemory(indent);
        PrintText(indent, "mstrDeviceID", mstrDeviceID);
    }

private:
    QarnString mstrDeviceID;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    // Each VN port gets its own instance, even where several share a device, so every port id has
    // matching statistics. The instance receives the id and not the port object.
    ForEachVNPort([&](HxFunction&, HxVNPort& port) { out.push_back(new VyxCIMFCPortStats(port.GetId())); });
    return true;
}

}  // namespace
}  // namespace fc_port_statistics

}  // namespace storage

INVENTORY_COLLECTION(QARN_FCPortStatistics, storage::fc_port_statistics::Enumerate);
