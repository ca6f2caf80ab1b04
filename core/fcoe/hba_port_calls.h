#pragma once
// SCSI commands and the FCP target mapping through the HBA API, as one HBA port sees them. A
// second-version library serves calls that name the sending port, so that a command reaches
// only what that port has discovered and the mapping holds only that port's LUNs; with a
// first-version library the adapter-wide calls are all there is, and they are used.
#include "core/fcoe/hba_api_types.h"

struct HbaPortRoute {
  HBA_HANDLE handle = 0;
  HBA_wwn port{};        // the sending HBA port
  bool perPort = false;  // the library behind the handle serves the calls that name the port
};

// Whether the vendor library that serves adapter `adapterIndex` is of the second version.
bool HbaLibraryServesPortCalls(HBA_UINT32 adapterIndex);

// The target mapping in the first version's layout: `mapping` has room for its NumberOfEntries
// entries; the answer sets NumberOfEntries as the library does (the count needed on
// HBA_STATUS_ERROR_MORE_DATA).
HBA_STATUS HbaTargetMapping(const HbaPortRoute& route, HBA_FCPTARGETMAPPING* mapping);

// One SCSI command to `target`; the statuses are the library's (HBA_STATUS_ERROR_NOT_SUPPORTED
// when it offers neither call).
HBA_STATUS HbaScsiInquiry(const HbaPortRoute& route, const HBA_wwn& target, HBA_UINT64 lun, HBA_UINT8 evpd,
                          HBA_UINT8 page, void* response, HBA_UINT32 size, void* sense, HBA_UINT32 senseSize);
HBA_STATUS HbaScsiReportLuns(const HbaPortRoute& route, const HBA_wwn& target, void* response,
                             HBA_UINT32 size, void* sense, HBA_UINT32 senseSize);
HBA_STATUS HbaScsiReadCapacity(const HbaPortRoute& route, const HBA_wwn& target, HBA_UINT64 lun,
                               void* response, HBA_UINT32 size, void* sense, HBA_UINT32 senseSize);
