// CIM_iSCSISessionStatistics: byte, PDU and error counters of every session.
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace iscsi_session_statistics {
namespace {

// Reports the traffic and error counters of a session. Enumerate builds the key as this prefix
// followed by the session id, and filling cuts the prefix off again to find the session. Both
// sides use this one constant, so the prefix can change without breaking the lookup.
constexpr char kPrefix[] = "QARN:iSCSISessionStatistics_";

class VyxCIMiSCSISessionStatistic : public ViewInstance {
public:
    VyxCIMiSCSISessionStatistic(const char* deviceId, const char* key)
        : ViewInstance("CIM_iSCSISessionStatistics", key), mstrDeviceID(deviceId) {
        AddKey("InstanceID", mstrKey);
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        DeviceOwners o;
        VyxAutoRefCountObjPtr<HxISCSISession> session;
        ISCSI_SESSION_STATS_INFO s;
        // sizeof counts the closing null, hence the minus one: the prefix has 28 characters,
        // sizeof gives 29, and the session id starts at offset 28. The pointer looks into mstrKey,
        // which must begin with the prefix and stay unchanged while it is used.
        const char* sessionId = mstrKey.c_str() + sizeof kPrefix - 1;
        if (!FindISCSIDevice(mstrDeviceID.c_str(), o) || !FindSession(*o.iscsi, sessionId, session) ||
            session->GetISCSISessionStats(s) != 0)
            return false;
        SetTexts(inst, props, {"Caption", "Description", "ElementName", "Name"}, mstrKey);
        // Giving all six counters one 64-bit type lets a single loop set them; a further counter
        // needs just a row here.
        const std::pair<const char*, std::uint64_t> rows[] = {
            {"CommandPDUsTransferred", s.PDUCommandsSent}, {"ResponsePDUsTransferred", s.PDUResponsesReceived},
            {"BytesTransmitted", s.BytesSent},             {"BytesReceived", s.BytesReceived},
            {"DigestErrors", s.DigestErrors},              {"ConnectionTimeoutErrors", s.ConnectionTimeoutErrors}};
        for (const auto& [name, value] : rows) Set(inst, props, name, value);
        return true;
    }

private:
    // The device id is not part of the key, so it is kept separately for the lookup.
    QarnString mstrDeviceID;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) {
        ForEachSession(device, [&](HxISCSISession& s) {
            QarnString key;
            // Session S gives the prefix followed by S; filling depends on exactly this layout.
            key.Format("%s%s", kPrefix, s.GetId());
            out.push_back(new VyxCIMiSCSISessionStatistic(device.GetId(), key.c_str()));
        });
    });
    return true;
}

}  // namespace
}  // namespace iscsi_session_statistics

}  // namespace storage

INVENTORY_COLLECTION(CIM_iSCSISessionStatistics, storage::iscsi_session_statistics::Enumerate);
