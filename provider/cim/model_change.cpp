#include "provider/cim/model_change.h"

#include "provider/cim/inventory/inventory_model.h"
#include "provider/core/data_container.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"

namespace model_change {

void SettingsWritten() {
    if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->RefreshViews();
}

void FirmwareWritten(HxPhysicalAdapter& written) {
    VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false);
    if (!c) return;
    written.ReadFirmwareAgain();
    // A rebuild beside the writer made the current build, which may have read the records while
    // the image was being written.
    VyxHostRef host = inventory::Host();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> current;
    if (!host || host.get()->GetPhyAdapter(written.GetId(), current) != 0 || current.IsNull()) {
        c->setRefreshPending();
        return;
    }
    current->ReadFirmwareAgain();
    c->RefreshViews();
}

void AnyChange() {
    if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->setRefreshPending();
}

}  // namespace model_change
