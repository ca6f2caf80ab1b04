#pragma once
// The key of a send-targets discovery portal group: "<device id>_<address>_<port>".
#include "provider/cim/storage/storage_view.h"

namespace storage {

// The portal part of the key ("<address>_<port>"); false when the record cannot be read or written.
bool DiscoveryPortalText(HxPortal& portal, QarnString& out);
// The device's discovery portals by index, each with the portal part of its key.
void ForEachDiscoveryPortal(HxISCSIDevice& device, const std::function<void(HxPortal&, const QarnString&)>& visit);

}  // namespace storage
