#pragma once
// PCI identifiers shared by the management library, the simulated hosts and the product.

// PCI vendor ID of the NIC maker (the "vendor" file of its PCI functions).
#define HX_PCI_VENDOR_NIC_MAKER 0xF1A5u
// PCI subsystem vendor ID of the utility's maker: the high half of the OEM caption keys.
#define HX_PCI_SUBSYS_VENDOR_UTILITY_MAKER 0xF1A6u

// NIC families (`nic_type` of the adapter record).
#define HX_NIC_TYPE_KV1 2u
#define HX_NIC_TYPE_KV2_1G 4u
#define HX_NIC_TYPE_KV2_10G 5u
