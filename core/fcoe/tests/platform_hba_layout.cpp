/*
 * Fills the record from sizeof and offsetof on the system header's types; the initializer is
 * positional, so its order must match the struct's.
 */
#include "core/fcoe/tests/platform_hba_layout.h"

#include <ctime>  // hbaapi.h uses struct tm without including it

#include <hbaapi.h>

PlatformHbaLayout MeasurePlatformHbaLayout() {
  return {sizeof(HBA_ADAPTERATTRIBUTES),
          sizeof(HBA_PORTATTRIBUTES),
          offsetof(HBA_PORTATTRIBUTES, NumberofDiscoveredPorts),
          sizeof(HBA_FCPSCSIENTRY),
          offsetof(HBA_FCPID, FcpLun),
          offsetof(HBA_FCPTARGETMAPPING, entry)};
}
