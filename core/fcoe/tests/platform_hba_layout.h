#pragma once
// Sizes and offsets of the HBA API records as the platform's own header lays them out; measured
// in a translation unit of its own, since the product declares the same names itself.
#include <cstddef>

struct PlatformHbaLayout {
  size_t adapterAttributes, portAttributes, discoveredPortsOffset, fcpScsiEntry, fcpLunOffset,
      mappingEntryOffset;
};

PlatformHbaLayout MeasurePlatformHbaLayout();
