// What the requests over the storage model share: finding a device by any id at or below it,
// and turning the model's answers into request results.
#pragma once

#include "HxStorage.h"
#include "QarnStringT.h"
#include "VyxAutoRefCountObjPtr.h"

class HxPhysicalPort;

// The physical port that holds `id` (found from the host down); 0, or 2006 when the host, the
// adapter or the port is missing.
int ResolvePort(const QarnStringT<char>& id, VyxAutoRefCountObjPtr<HxPhysicalPort>& port);

// Host, adapter, port and function that hold `id`, then the function's iSCSI or FCoE device;
// 0, or 2006 when any of them is missing. Only the device stays held.
int ResolveISCSIDevice(const QarnStringT<char>& id, VyxAutoRefCountObjPtr<HxISCSIDevice>& device);
int ResolveFCoEDevice(const QarnStringT<char>& id, VyxAutoRefCountObjPtr<HxFCoEDevice>& device);

// The model's answer as a request result: 0 stays, 56 is 2049, 59 is 2050 where the request
// reports it, anything else 2006.
int MapModelResult(int modelResult, bool reportsMissingServer = false);
