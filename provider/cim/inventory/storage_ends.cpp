#include "storage_ends.h"

namespace inventory {

namespace {
VNPortLister gTestLister = nullptr;
}

void ListVNPorts(HxFCoEDevice& device, std::vector<VNPortEnd>& out) {
    if (gTestLister) gTestLister(device, out);
}

void SetVNPortListerForTest(VNPortLister lister) { gTestLister = lister; }

int ReadFCoEController(HxFCoEDevice&, ControllerFacts&) { return 1; }

int ReadISCSIController(HxISCSIDevice&, ControllerFacts&) { return 1; }

void ListDiscoveryPortals(HxISCSIDevice&, std::vector<DiscoveryPortal>&) {}

}  // namespace inventory
