// What the requests over the storage model share: finding a device by any id at or below it,
// and turning the model's answers into request results.
#pragma once

#include <functional>

#include "provider/model/storage/HxStorage.h"
#include "provider/serviceapi/structs/iscsi_records.h"
#include "provider/core/support/QarnStringT.h"
#include "provider/model/adapter/VyxAutoRefCountObjPtr.h"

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

class HxHost;

// The document form of a model portal: IsIpV4 when the IPv4 word is set.
XML_ISCSI_PORTAL ToPortalRecord(const PORTAL_R_INFO& info);
// The model portal of a document portal: an IPv6 portal carries 0 as its IPv4 word.
PORTAL_R_INFO ToModelPortal(const XML_ISCSI_PORTAL& record);

// The iSCSI device of `id` under its port's lock (one try), then `call`; 2006 when anything is
// missing or the lock is held, else the call's answer. Lock and references released on every path.
int RunOnLockedISCSIDevice(const QarnStringT<char>& id, const std::function<int(HxISCSIDevice&)>& call);

// The host under the whole-store lock (one try); 2006 without a host or with the lock held.
int RunOnLockedStore(const std::function<int(HxHost&)>& call);

// Every iSCSI device of the host in adapter, port and function order, each with its port; a
// nonzero answer of `visit` ends the walk with that answer. Functions without a device are
// passed over; a failing lookup answers 2006 when `strict`, else is passed over.
int ForEachISCSIDevice(bool strict, const std::function<int(HxPhysicalPort&, HxISCSIDevice&)>& visit);
