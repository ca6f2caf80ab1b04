/*
 * Walks the host inventory down to its L2 devices, either visiting every function that has one or
 * following a single id through adapter, port and function. Link-speed codes become bit rates and
 * CIM port types through one table that both lookups share.
 */
#include "provider/cim/ethernet/ethernet_model.h"

namespace ethernet {

namespace {
struct SpeedRow {
    std::uint64_t bits;
    std::uint16_t portType;
};
// By code 1..5; 100 Mbit/s is 100BaseT (52), not 100BaseFX.
constexpr SpeedRow kSpeeds[] = {
    {10'000'000ull, 50}, {100'000'000ull, 52}, {1'000'000'000ull, 53}, {2'500'000'000ull, 54}, {10'000'000'000ull, 55},
};
// The range test comes before the subtraction, so code 0 cannot wrap; code 3 reads index 2, which
// is 1 Gb/s and port type 53.
const SpeedRow* RowOf(std::uint64_t code) { return code >= 1 && code <= 5 ? &kSpeeds[code - 1] : nullptr; }
}  // namespace

void ForEachL2Device(const std::function<void(HxPhysicalAdapter&, HxFunction&, HxNdisDevice&, PortType)>& visit) {
    VyxHostRef host = inventory::Host();
    if (!host) return;
    inventory::ForEachFunction(*host.get(), false, [&](HxPhysicalAdapter& adapter, HxPhysicalPort&, HxFunction& function) {
        VyxAutoRefCountObjPtr<HxNdisDevice> l2;
        if (function.GetNdisDevice(l2) == 0 && !l2.IsNull())
            visit(adapter, function, *l2, adapter.IsTalvenor() ? PORT_MAKER : PORT_OTHER);
    });
}

// Each step needs the object that the step before it filled, so the chain stops at the first
// failure; owners found until then stay in o.
bool FindL2Device(const char* id, L2Owners& o) {
    return o.host && o.host.get()->GetPhyAdapter(id, o.adapter) == 0 && !o.adapter.IsNull() &&
           o.adapter->GetPhyPort(id, o.port) == 0 && !o.port.IsNull() && o.port->GetFunction(id, o.function) == 0 &&
           !o.function.IsNull() && o.function->GetNdisDevice(o.l2) == 0 && !o.l2.IsNull();
}

std::uint64_t SpeedOfCode(std::uint64_t code) {
    const SpeedRow* row = RowOf(code);
    return row ? row->bits : 0;
}

std::uint16_t PortTypeOfCode(std::uint64_t code) {
    const SpeedRow* row = RowOf(code);
    return row ? row->portType : 0;
}

}  // namespace ethernet
