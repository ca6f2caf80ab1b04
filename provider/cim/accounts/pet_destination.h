// Whether a trap destination fits the controller that stores it: a DASH controller keeps a text
// of up to its field's length (mgmtlimits::kPetDestination); an ASF controller an IPv4 address, four dotted decimals each at
// most 255, optionally followed by ":port".
#pragma once

#include <cmpidt.h>

#include "provider/model/mgmt/HxMgmtApi.h"

namespace accounts {

bool IsStorableDestination(bool dash, const char* text);

class Device;
// The first step of every change of the PET setting: the setting read under the controller's
// lock, and the destination that the given instance carries under `property` checked and put in
// place. CMPI 0 to go on; 2 when the controller cannot be had, 1 when the setting cannot be
// read, 4 for a destination the controller cannot hold.
CMPIStatus ReadPetForChange(Device& device, const CMPIInstance* inst, const char* property, CFG_PET_INFO& pet);

}  // namespace accounts
