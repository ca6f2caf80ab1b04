// Short row macros for the record tables; `T` is the record type of the table being defined.
#pragma once

#include <cstdint>

#include "provider/serviceapi/structs/record_table.h"

#define R_U8(m) QVU_NUM(T, m, U8)
#define R_U16(m) QVU_NUM(T, m, U16)
#define R_U32(m) QVU_NUM(T, m, U32)
#define R_U64(m) QVU_NUM(T, m, U64)
#define R_S32(m) QVU_NUM(T, m, S32)
#define R_A8(m) QVU_NUM_ARRAY(T, m, U8, uint8_t)
#define R_A16(m) QVU_NUM_ARRAY(T, m, U16, uint16_t)
#define R_A32(m) QVU_NUM_ARRAY(T, m, U32, uint32_t)
#define R_A64(m) QVU_NUM_ARRAY(T, m, U64, uint64_t)
#define R_TXT(m) QVU_CHARS(T, m)
// A row whose reader refuses (2042) a value the field cannot hold rather than cut it.
#define R_FIT(row) ::qvu::structs::RefusingUnfit(row)
#define R_FIT_WHOLE(row) ::qvu::structs::RefusingLonger(row)
// A number refused beyond `highest` as well, unless the port holds that very value.
#define R_UPTO(row, highest) ::qvu::structs::RefusingBeyond(row, highest)
#define R_B64(m) QVU_BASE64(T, m)
#define R_REC(m, table) QVU_RECORD(T, m, table)
#define R_WRAP(m, table) QVU_WRAPPED_ARRAY(T, m, table)

// Defines `const RecordTable var` for record `Type` with element name `element`; `why`, when not
// null, says why its numbers without a range take any value of their widths (nested records
// without a reason of their own share it).
#define QVU_TABLE_OF(var, Type, element, policy, why, ...)                              \
    namespace var##_rows {                                                               \
    using T = Type;                                                                      \
    constexpr ::qvu::structs::Field kFields[] = {__VA_ARGS__};                           \
    }                                                                                    \
    const ::qvu::structs::RecordTable var{element, sizeof(Type), var##_rows::kFields,   \
                                          ::qvu::structs::NestedFailure::policy, why}
#define QVU_TABLE_WITH(var, Type, element, policy, ...) QVU_TABLE_OF(var, Type, element, policy, nullptr, __VA_ARGS__)
#define QVU_TABLE(var, Type, element, ...) QVU_TABLE_WITH(var, Type, element, Stop, __VA_ARGS__)
// A record a setter takes whole, whose numbers without a range take any value of their widths.
#define QVU_WRITTEN_TABLE(var, Type, element, why, ...) QVU_TABLE_OF(var, Type, element, Stop, why, __VA_ARGS__)
// A number that takes any value of its width, with why.
#define R_ANY(row, why) ::qvu::structs::AnyOfItsWidth(row, why)

#define QVU_ENTRIES(T, m) static_cast<uint16_t>(QVU_MEMBER_SIZE(T, m) / QVU_MEMBER_SIZE(T, m[0]))
// 32-bit words read with the base-10 conversion (a text that is no number stores 0).
#define R_A32DEC(m) QVU_NUM_ARRAY(T, m, U32Dec, uint32_t)
// A u32 that the reader sets to all ones before it looks for the element.
#define R_U32_PRESET_ALL_ONES(m)                                                            \
    ::qvu::structs::Field{#m, ::qvu::structs::Kind::U32, 0, static_cast<uint32_t>(offsetof(T, m)), \
                          0, nullptr, ::qvu::structs::kPresetAllOnes}
// An array of character arrays, every entry element required by the reader.
#define R_TXT_ARRAY_REQUIRED(m)                                                             \
    ::qvu::structs::Field{#m, ::qvu::structs::Kind::Chars, QVU_ENTRIES(T, m),               \
                          static_cast<uint32_t>(offsetof(T, m)),                            \
                          static_cast<uint32_t>(QVU_MEMBER_SIZE(T, m[0])), nullptr,         \
                          ::qvu::structs::kRequired}
// Consecutive nested records written as sibling elements of one name.
#define R_SIBLINGS(m, table)                                                                \
    ::qvu::structs::Field{nullptr, ::qvu::structs::Kind::Siblings, QVU_ENTRIES(T, m),       \
                          static_cast<uint32_t>(offsetof(T, m)), 0, &(table)}
// A text held by 32-bit reference, with its length word `len`.
#define R_TEXT_REF(m, len)                                                                  \
    ::qvu::structs::Field{#m, ::qvu::structs::Kind::TextRef, 0,                             \
                          static_cast<uint32_t>(offsetof(T, m)),                            \
                          static_cast<uint32_t>(offsetof(T, len))}

#define QVU_FIELD_OF(m, kind, ...)                                                           \
    ::qvu::structs::Field{#m, ::qvu::structs::Kind::kind, 0,                                \
                          static_cast<uint32_t>(offsetof(T, m)), 0, __VA_ARGS__}
#define R_FLAG(m) QVU_FIELD_OF(m, Flag, nullptr)
#define R_TEXT(m) QVU_FIELD_OF(m, Text, nullptr)
#define R_TEXT64(m) QVU_FIELD_OF(m, Text64, nullptr)
// A text written only when it is not empty.
#define R_TEXT_WHEN_SET(m) QVU_FIELD_OF(m, Text, nullptr, ::qvu::structs::kWrittenWhenSet)
// One nested record inside a wrapper element named like the member.
#define R_WRAP_ONE(m, table) QVU_FIELD_OF(m, Wrapped, &(table))
// A nested record whose element may be missing.
#define R_OPTIONAL_REC(m, table) \
    ::qvu::structs::Field{nullptr, ::qvu::structs::Kind::Record, 0,                         \
                          static_cast<uint32_t>(offsetof(T, m)), 0, &(table),               \
                          ::qvu::structs::kOptional}
// A std::vector of records written inside the container element `name`.
#define R_LIST(m, name, table)                                                              \
    ::qvu::structs::Field{name, ::qvu::structs::Kind::List, 0,                              \
                          static_cast<uint32_t>(offsetof(T, m)), 0, &(table), 0,             \
                          &::qvu::structs::kVectorAccess<decltype(T::m)>}

namespace qvu::structs {
template <typename V>
inline constexpr ListAccess kVectorAccess{
    [](const void* list) { return static_cast<const V*>(list)->size(); },
    [](const void* list, size_t i) -> const void* { return &(*static_cast<const V*>(list))[i]; },
    [](void* list) { static_cast<V*>(list)->clear(); },
    [](void* list) -> void* { return &static_cast<V*>(list)->emplace_back(); }};
}  // namespace qvu::structs
