#pragma once
// One table per boot record drives both what an instance shows and what a modify lays over the
// record: each row names the CIM property, its CIM type and the record field behind it.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "provider/cim/boot/boot_model.h"
#include "provider/cim/boot/boot_refusal.h"
#include "provider/core/declared_value.h"
#include "provider/model/parsers/boot_unfit.h"
#include "src/common/bootblock/fcoe_boot_limits.h"

namespace boot {

using declared::Given;
using declared::GivenBoolean;
using declared::GivenBytes;
using declared::GivenString;
using declared::GivenUnsigned;

enum class F {
    Flag,     // 0/1 byte shown as boolean
    Bool,     // boolean
    U8,
    U16,
    U32,
    Text,     // string; an empty text is stored
    Address,  // string shown and taken only while the record's gate flag is off
    Secret,   // string taken only when not empty, never shown
    Wwn,      // uint8[8]: a world wide name, of exactly its length
};

template <class R>
struct Row {
    const char* name;
    F type;
    std::variant<std::uint8_t R::*, bool R::*, std::uint16_t R::*, std::uint32_t R::*, QarnString R::*,
                 std::uint8_t (R::*)[bootlayout::kFcoeWwnBytes]>
        member;
};

template <class R, std::size_t N>
void FillRows(const Filler& set, const R& r, const Row<R> (&rows)[N], bool R::*gate = nullptr) {
    for (const Row<R>& row : rows) {
        switch (row.type) {
            case F::Flag: set(row.name, r.*std::get<std::uint8_t R::*>(row.member) != 0); break;
            case F::Bool: set(row.name, r.*std::get<bool R::*>(row.member)); break;
            case F::U8: set(row.name, r.*std::get<std::uint8_t R::*>(row.member)); break;
            case F::U16: set(row.name, r.*std::get<std::uint16_t R::*>(row.member)); break;
            case F::U32: set(row.name, r.*std::get<std::uint32_t R::*>(row.member)); break;
            case F::Address:
                if (gate && r.*gate) break;
                [[fallthrough]];
            case F::Text: set(row.name, r.*std::get<QarnString R::*>(row.member)); break;
            case F::Secret: break;  // write-only
            case F::Wwn: set.Bytes(row.name, r.*std::get<std::uint8_t(R::*)[bootlayout::kFcoeWwnBytes]>(row.member)); break;
        }
    }
}

namespace row_take {

constexpr const char* kNumberNames[] = {"uint8", "uint16", "uint32"};

// The row's property as the modify gives it, converted to the row's type; `apply` lays a value
// that fits over the record's field.
template <class R>
Given TakeRow(const CMPIInstance* inst, R& r, const Row<R>& row, bool apply, std::string& why) {
    const auto number = [&](auto field, int width) {
        using T = std::remove_reference_t<decltype(r.*field)>;
        std::uint64_t value = 0;
        const Given g = GivenUnsigned(inst, row.name, kNumberNames[width], std::numeric_limits<T>::max(), value, why);
        if (g == Given::Taken && apply) r.*field = static_cast<T>(value);
        return g;
    };
    switch (row.type) {
        case F::Flag:
        case F::Bool: {
            bool value = false;
            const Given g = GivenBoolean(inst, row.name, value, why);
            if (g == Given::Taken && apply) {
                if (row.type == F::Flag)
                    r.*std::get<std::uint8_t R::*>(row.member) = value ? 1 : 0;
                else
                    r.*std::get<bool R::*>(row.member) = value;
            }
            return g;
        }
        case F::U8: return number(std::get<std::uint8_t R::*>(row.member), 0);
        case F::U16: return number(std::get<std::uint16_t R::*>(row.member), 1);
        case F::U32: return number(std::get<std::uint32_t R::*>(row.member), 2);
        case F::Address:
        case F::Text:
        case F::Secret: {
            QarnString value;
            const Given g = GivenString(inst, row.name, value, why);
            // A secret is taken only when not empty: the stored one stays otherwise.
            if (g == Given::Taken && apply && !(row.type == F::Secret && value.IsEmpty()))
                r.*std::get<QarnString R::*>(row.member) = value;
            return g;
        }
        case F::Wwn: {
            std::uint8_t(&field)[bootlayout::kFcoeWwnBytes] = r.*std::get<std::uint8_t(R::*)[bootlayout::kFcoeWwnBytes]>(row.member);
            std::vector<std::uint8_t> value;
            const Given g = GivenBytes(inst, row.name, sizeof field, value, why);
            if (g == Given::Taken && apply) std::copy(value.begin(), value.end(), field);
            return g;
        }
    }
    return Given::Absent;
}

}  // namespace row_take

// The first property of the given instance that its row's declared type cannot hold (a uint16 of
// 300 for a uint8, a text for a number, a world wide name of 3 bytes), named with what was given;
// none when every given property fits. A modify answers it before it reads or writes anything.
template <class R, std::size_t N>
std::optional<hxmodel::BootUnfit> GivenUnfit(const CMPIInstance* inst, const Row<R> (&rows)[N]) {
    R scratch{};
    for (const Row<R>& row : rows) {
        std::string why;
        if (row_take::TakeRow(inst, scratch, row, false, why) == Given::Unfit) return hxmodel::BootUnfit{row.name, why};
    }
    return std::nullopt;
}

// What the given instance carries is laid over, each value converted to its row's type; with a
// PropertyList the instance holds only the properties the list names (the provider's modify
// leaves the others out before any class reads it). The modify has refused, with GivenUnfit, an instance with a
// value its row cannot hold; such a value is never laid over.
template <class R, std::size_t N>
void OverlayRows(const CMPIInstance* inst, R& r, const Row<R> (&rows)[N], bool R::*gate = nullptr) {
    for (const Row<R>& row : rows) {
        if (row.type == F::Address && gate && r.*gate) continue;
        std::string why;
        row_take::TakeRow(inst, r, row, true, why);
    }
}

// A modify refused before anything was read or written: the CIM error names the property.
inline CMPIStatus RefusedGiven(const hxmodel::BootUnfit& unfit) {
    return WithRefusal({CMPI_RC_ERR_INVALID_PARAMETER, nullptr}, unfit);
}

}  // namespace boot
