#pragma once
// One table per boot record drives both what an instance shows and what a modify lays over the
// record: each row names the CIM property, its CIM type and the record field behind it.
#include <cstdint>
#include <variant>

#include "provider/cim/boot/boot_model.h"

namespace boot {

enum class F {
    Flag,     // 0/1 byte shown as boolean
    Bool,     // boolean
    U8,
    U16,
    U32,
    Text,     // string; an empty text is stored
    Address,  // string shown and taken only while the record's gate flag is off
    Secret,   // string taken only when not empty, never shown
    Wwn,      // uint8[8]; another length is ignored
};

template <class R>
struct Row {
    const char* name;
    F type;
    std::variant<std::uint8_t R::*, bool R::*, std::uint16_t R::*, std::uint32_t R::*, QarnString R::*,
                 std::uint8_t (R::*)[8]>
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
            case F::Wwn: set.Bytes(row.name, r.*std::get<std::uint8_t(R::*)[8]>(row.member)); break;
        }
    }
}

// The request's property list plays no part: what the given instance carries is laid over.
template <class R, std::size_t N>
void OverlayRows(const CMPIInstance* inst, R& r, const Row<R> (&rows)[N], bool R::*gate = nullptr) {
    for (const Row<R>& row : rows) {
        switch (row.type) {
            case F::Flag: TakeFlag(inst, row.name, r.*std::get<std::uint8_t R::*>(row.member)); break;
            case F::Bool: Take(inst, row.name, r.*std::get<bool R::*>(row.member)); break;
            case F::U8: Take(inst, row.name, r.*std::get<std::uint8_t R::*>(row.member)); break;
            case F::U16: Take(inst, row.name, r.*std::get<std::uint16_t R::*>(row.member)); break;
            case F::U32: Take(inst, row.name, r.*std::get<std::uint32_t R::*>(row.member)); break;
            case F::Address:
                if (gate && r.*gate) break;
                [[fallthrough]];
            case F::Text: Take(inst, row.name, r.*std::get<QarnString R::*>(row.member)); break;
            case F::Secret: TakeSecret(inst, row.name, r.*std::get<QarnString R::*>(row.member)); break;
            case F::Wwn: TakeBytes(inst, row.name, r.*std::get<std::uint8_t(R::*)[8]>(row.member)); break;
        }
    }
}

}  // namespace boot
