#pragma once
// The OEM caption table shared by the offload-iSCSI and FCoE adapters of the NIC maker: PCI
// subsystem key (subsystem vendor ID << 16 | subsystem device ID) -> adapter caption.
#include <cstdint>
#include <string>

// PCI subsystem vendor ID of the utility's maker, the upper half of every key.
constexpr uint32_t kOemSubsystemVendorId = 0xF1A6;

// The caption of a supported key; false (caption untouched) for any other key.
bool LookupOemCaption(uint32_t subsystemKey, std::string& caption);

// "Slot <slot> : <caption>", the adapter name of both layers.
std::string SlotAdapterName(uint32_t slot, const std::string& caption);
