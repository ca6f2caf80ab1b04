#pragma once
// The two per-device iSCSI statistics classes: one instance per iSCSI device, keyed by a prefix
// and the device id, naming the adapter by its unique id and publishing a table of its counters.
#include <vector>

#include "provider/cim/storage/storage_view.h"

namespace storage {

// The thirteen counters of the statistics record, in their order.
enum DeviceCounter : unsigned {
    AcceptedLogins, OtherLoginFailures, LoginRedirects, AuthorizationFailures, AuthenticationFailures,
    NegotiationFailures, NormalLogouts, OtherLogouts, LoginFailures, SessionDigestErrors, SessionTimeoutErrors,
    SessionFormatErrors, SessionFailures
};

struct CounterRow {
    const char* property;
    unsigned counter;  // word of the statistics record after the two id words
};

class DeviceStatistic : public ViewInstance {
public:
    DeviceStatistic(const char* className, const char* keyPrefix, const char* deviceId,
                    const std::vector<CounterRow>& rows)
        : ViewInstance(className, ""), mstrDeviceID(deviceId), mRows(rows) {
        mstrKey.Format("%s%s", keyPrefix, deviceId);
        AddKey("InstanceID", mstrKey);
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        DeviceOwners o;
        ISCSI_R_INFO facts;
        ISCSI_STATS_R_INFO stats;
        if (!FindISCSIDevice(mstrDeviceID.c_str(), o) || o.iscsi->GetISCSIInfo(facts) != 0 ||
            o.iscsi->GetISCSIStatsInfo(stats) != 0)
            return false;
        Set(inst, props, "Caption", facts.Description);
        Set(inst, props, "Description", facts.Title);
        Set(inst, props, "ElementName", mstrDeviceID);
        // The unique id: the first two words, little-endian.
        Set(inst, props, "Name", HexDigits(std::uint64_t{stats.Words[1]} << 32 | stats.Words[0], 8));
        for (const CounterRow& row : mRows)
            Set(inst, props, row.property, std::uint64_t{stats.Words[2 + row.counter]});
        return true;
    }

private:
    QarnString mstrDeviceID;
    const std::vector<CounterRow>& mRows;
};

}  // namespace storage
