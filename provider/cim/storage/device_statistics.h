#pragma once
// The two per-device iSCSI statistics classes: one instance per iSCSI device, keyed by a prefix
// and the device id, naming the adapter by its unique id and publishing a table of its counters.
#include <vector>

#include "model_gaps.h"
#include "storage_view.h"

namespace storage {

struct CounterRow {
    const char* property;
    ISCSIDeviceStats::Counter counter;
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
        ISCSIDeviceFacts facts;
        ISCSIDeviceStats stats;
        if (!FindISCSIDevice(mstrDeviceID.c_str(), o) || ReadISCSIInfo(*o.iscsi, facts) != 0 ||
            ReadDeviceStats(*o.iscsi, stats) != 0)
            return false;
        Set(inst, props, "Caption", facts.description);
        Set(inst, props, "Description", facts.caption);
        Set(inst, props, "ElementName", mstrDeviceID);
        Set(inst, props, "Name", HexDigits(stats.uniqueId, 8));
        for (const CounterRow& row : mRows)
            Set(inst, props, row.property, std::uint64_t{stats.counters[row.counter]});
        return true;
    }

private:
    QarnString mstrDeviceID;
    const std::vector<CounterRow>& mRows;
};

}  // namespace storage
