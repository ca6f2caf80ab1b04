#pragma once
// QARN_iSCSISession as the configuration service sees it: the device a session belongs to.
#include "provider/cim/storage/storage_view.h"

namespace storage {

class VyxCIMiSCSISession : public ViewInstance {
public:
    VyxCIMiSCSISession(const char* deviceId, const char* sessionId);
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override;
    QarnString GetInitiatorID() const { return mstrDeviceID; }

private:
    QarnString mstrDeviceID;
};

}  // namespace storage
