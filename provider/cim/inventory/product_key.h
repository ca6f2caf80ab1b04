#pragma once
// The product of an adapter: which adapters have one and the key string that names it.
#include <functional>

#include "provider/cim/inventory/inventory_model.h"

namespace inventory {

// "%s:%s:%s:%s" of adapter id, description, manufacturer and ASIC revision.
QarnString ProductKey(const char* adapterId, const PHYSICAL_ADAPTER_R_INFO& info);

// Adapters of the maker's families whose record reads, in host order.
void ForEachProduct(HxHost& host, const std::function<void(HxPhysicalAdapter&, const PHYSICAL_ADAPTER_R_INFO&)>& visit);

}  // namespace inventory
