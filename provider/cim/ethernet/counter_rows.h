#pragma once
// A statistics property fed by one counter field of a record: 32 or 64 bits wide, set as the CIM
// type of its width.
#include <cstdint>

#include "provider/core/class_instance.h"
#include "provider/core/cmpi_util.h"

namespace ethernet {

template <class Record>
struct CounterRow {
    const char* property;
    std::uint32_t Record::*u32;
    std::uint64_t Record::*u64;
};
template <class Record>
constexpr CounterRow<Record> Counter32(const char* property, std::uint32_t Record::*field) {
    return {property, field, nullptr};
}
template <class Record>
constexpr CounterRow<Record> Counter64(const char* property, std::uint64_t Record::*field) {
    return {property, nullptr, field};
}

// Sets every row's counter that the property list admits.
template <class Record, std::size_t N>
void SetCounters(CMPIInstance* inst, const char** props,
                 const CounterRow<Record> (&rows)[N], const Record& record) {
    for (const CounterRow<Record>& row : rows) {
        if (!VyxCIMClassInstance::IsPropertyInFilter(row.property, props)) continue;
        if (row.u32)
            VyxCmpiProviderUtil::SetInstanceProperty(inst, row.property, std::uint32_t{record.*row.u32});
        else
            VyxCmpiProviderUtil::SetInstanceProperty(inst, row.property, std::uint64_t{record.*row.u64});
    }
}

}  // namespace ethernet
