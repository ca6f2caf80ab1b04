#include "model_gaps.h"

namespace storage {

namespace {
constexpr int kNotAvailable = 1;
constexpr int kNotSupported = 25;
}  // namespace

int ReadISCSIInfo(HxISCSIDevice&, ISCSIDeviceFacts&) { return kNotAvailable; }

int ReadNegotiation(HxISCSIDevice&, ISCSINegotiation&) { return kNotAvailable; }

int ReadDeviceStats(HxISCSIDevice&, ISCSIDeviceStats& out) {
    // No counter source on this platform: every byte of the id and every counter all ones.
    out.uniqueId = ~0ull;
    for (std::uint32_t& c : out.counters) c = 0xFFFFFFFF;
    return 0;
}

int AddDiscoveryPortal(HxISCSIDevice&, char*, unsigned short, const char*) { return kNotAvailable; }

int RemoveDiscoveryPortal(HxISCSIDevice&, const char*) { return kNotAvailable; }

int Ping(HxISCSIDevice&, const char*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t&) {
    return kNotSupported;
}

int GetGeneralConfig(HxISCSIDevice&, GeneralConfig&) { return kNotAvailable; }

int SetGeneralConfig(HxISCSIDevice&, const GeneralConfig&) { return kNotAvailable; }

}  // namespace storage
