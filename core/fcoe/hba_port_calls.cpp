/*
 * Sends SCSI commands and the target mapping query to the HBA library through one of two
 * generations of entry points. The functions that take a route use the port-naming call when
 * route.perPort is set and its symbol resolves, else the adapter-wide call. Callers see a single
 * interface: version 2 mapping entries are copied into the version 1 layout, and the SCSI status
 * byte and returned lengths of version 2 calls end here. No state is kept between calls.
 */
#include "core/fcoe/hba_port_calls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/fcoe/hba_entry_points.h"

// The entry point's return value is the API version that the vendor library supports, so the
// attribute record itself is not looked at. A library without this symbol counts as first version.
bool HbaLibraryServesPortCalls(HBA_UINT32 adapterIndex) {
  const auto attributes =
      ResolveHBAEntryPoint<HBA_GetVendorLibraryAttributesFn>("HBA_GetVendorLibraryAttributes");
  if (!attributes) return false;
  HBA_LIBRARYATTRIBUTES record{};
  return attributes(adapterIndex, &record) >= 2;
}

HBA_STATUS HbaTargetMapping(const HbaPortRoute& route, HBA_FCPTARGETMAPPING* mapping) {
  const auto perPort = route.perPort
                           ? ResolveHBAEntryPoint<HBA_GetFcpTargetMappingV2Fn>("HBA_GetFcpTargetMappingV2")
                           : nullptr;
  if (!perPort) {
    const auto adapterWide = ResolveHBAEntryPoint<HBA_GetFcpTargetMappingFn>("HBA_GetFcpTargetMapping");
    return adapterWide ? adapterWide(route.handle, mapping) : HBA_STATUS_ERROR_NOT_SUPPORTED;
  }
  // Saved before the call because the library overwrites the count in the buffer it is given.
  const HBA_UINT32 room = mapping->NumberOfEntries;
  auto* wide = static_cast<HBA_FCPTARGETMAPPINGV2*>(std::calloc(1, FcpTargetMappingV2Bytes(std::max<HBA_UINT32>(room, 1))));
  if (!wide) return HBA_STATUS_ERROR;
  wide->NumberOfEntries = room;
  const HBA_STATUS status = perPort(route.handle, route.port, wide);
  // The count goes back whatever the status, since FCoEGetMappingInfo sizes its second buffer from
  // it: room for 1 with 12 LUNs mapped returns HBA_STATUS_ERROR_MORE_DATA and 12, with no entries
  // copied.
  mapping->NumberOfEntries = wide->NumberOfEntries;
  if (status == HBA_STATUS_OK) {
    mapping->NumberOfEntries = std::min(room, wide->NumberOfEntries);  // never more than it holds
    for (HBA_UINT32 e = 0; e < mapping->NumberOfEntries; ++e) {
      mapping->entry[e].ScsiId = wide->entry[e].ScsiId;
      mapping->entry[e].FcpId = wide->entry[e].FcpId;
    }
  }
  std::free(wide);
  return status;
}

HBA_STATUS HbaScsiInquiry(const HbaPortRoute& route, const HBA_wwn& target, HBA_UINT64 lun, HBA_UINT8 evpd,
                          HBA_UINT8 page, void* response, HBA_UINT32 size, void* sense, HBA_UINT32 senseSize) {
  if (const auto perPort = route.perPort ? ResolveHBAEntryPoint<HBA_ScsiInquiryV2Fn>("HBA_ScsiInquiryV2") : nullptr) {
    // Version 2 calls write back the SCSI status and both lengths. size and senseSize are this
    // function's own copies, so the caller does not learn how much was returned.
    HBA_UINT8 scsiStatus = 0;
    // The command's byte 1 holds the EVPD bit, byte 2 the page code.
    return perPort(route.handle, route.port, target, lun, evpd ? 1 : 0, page, response, &size, &scsiStatus,
                   sense, &senseSize);
  }
  const auto adapterWide = ResolveHBAEntryPoint<HBA_SendScsiInquiryFn>("HBA_SendScsiInquiry");
  return adapterWide ? adapterWide(route.handle, target, lun, evpd, page, response, size, sense, senseSize)
                     : HBA_STATUS_ERROR_NOT_SUPPORTED;
}

HBA_STATUS HbaScsiReportLuns(const HbaPortRoute& route, const HBA_wwn& target, void* response,
                             HBA_UINT32 size, void* sense, HBA_UINT32 senseSize) {
  if (const auto perPort =
          route.perPort ? ResolveHBAEntryPoint<HBA_ScsiReportLUNsV2Fn>("HBA_ScsiReportLUNsV2") : nullptr) {
    HBA_UINT8 scsiStatus = 0;
    return perPort(route.handle, route.port, target, response, &size, &scsiStatus, sense, &senseSize);
  }
  const auto adapterWide = ResolveHBAEntryPoint<HBA_SendReportLUNsFn>("HBA_SendReportLUNs");
  return adapterWide ? adapterWide(route.handle, target, response, size, sense, senseSize)
                     : HBA_STATUS_ERROR_NOT_SUPPORTED;
}

// The lun is the 64-bit FCP LUN from the mapping entry, not the number the OS assigned;
// GetDeviceCapacity passes FcpId.FcpLun.
HBA_STATUS HbaScsiReadCapacity(const HbaPortRoute& route, const HBA_wwn& target, HBA_UINT64 lun,
                               void* response, HBA_UINT32 size, void* sense, HBA_UINT32 senseSize) {
  if (const auto perPort =
          route.perPort ? ResolveHBAEntryPoint<HBA_ScsiReadCapacityV2Fn>("HBA_ScsiReadCapacityV2") : nullptr) {
    HBA_UINT8 scsiStatus = 0;
    return perPort(route.handle, route.port, target, lun, response, &size, &scsiStatus, sense, &senseSize);
  }
  const auto adapterWide = ResolveHBAEntryPoint<HBA_SendReadCapacityFn>("HBA_SendReadCapacity");
  return adapterWide ? adapterWide(route.handle, target, lun, response, size, sense, senseSize)
                     : HBA_STATUS_ERROR_NOT_SUPPORTED;
}
