// One table per record drives both directions of its element form: the generic writer and reader
// walk the fields in document order and convert each by its kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "provider/core/support/QarnStringT.h"

namespace qvu::structs {

enum class Kind : uint8_t {
    U8,       // written "%u"; read base 10, cut to 8 bits (no number stores 0)
    U16,      // as U8, cut to 16 bits
    U32,      // written "%u"; read "%u" (no number keeps the value)
    U32Dec,   // written "%u"; read base 10 (no number stores 0)
    U64,      // written "%llu"; read "%llu"
    S32,      // written "%u" of the bit pattern; read signed base 10
    Chars,    // char[size]: text up to the first NUL, at most size characters
    Base64,   // char[size] carried as base64 of that text
    TextRef,  // 32-bit reference to a text whose length word lies at `aux` (see text_ref.h)
    Record,   // nested record's element, directly inside this one
    Wrapped,  // nested record inside a wrapper element named like the field
    Siblings, // `count` nested records as sibling elements of one name, no wrapper, no index
    Flag,     // bool: written "%u" of the byte; read signed base 10, true when above 0
    Text,     // QarnStringT<char> carried as it is
    Text64,   // QarnStringT<char> carried as base64 of its bytes; read up to the first zero byte
    List,     // container element `name` holding one `nested` element per entry
};

enum FieldFlags : uint8_t {
    kRequired = 1,       // reader: a missing element answers 2025 at once
    kPresetAllOnes = 2,  // reader: store all ones before looking for the element
    kOptional = 4,       // reader: a missing nested record is no error
    kMissingInvalid = 8, // reader: a missing wrapper makes the document unusable (2042)
    kRefuseUnfit = 16,   // reader: a number its bits cannot hold, or a text its array cannot hold
                         // with the terminating zero or that is not one line (unless `why` says
                         // why it takes any byte), makes the document unusable (2042)
    kFillsItsArray = 32, // with kRefuseUnfit: a Chars or Base64 text may fill its array without
                         // the zero (the record keeps it so, and its writer writes it whole)
    kWrittenWhenSet = 64, // writer: a Text field that is empty is left out (a note a record
                          // carries only at times; documents without it stay as they were)
    kRanged = 128,       // with kRefuseUnfit: a number the setting takes only up to `highest`
                         // (FirstBeyondRange judges it against what the port holds)
};

// Entries of a list field (a std::vector of records), reached without knowing their type.
struct ListAccess {
    size_t (*size)(const void* list);
    const void* (*at)(const void* list, size_t index);
    void (*clear)(void* list);
    void* (*append)(void* list);  // a new default entry at the end
};

struct RecordTable;

struct Field {
    const char* name;  // element name; arrays append "_<index>"
    Kind kind;
    uint16_t count;    // 0: one value; N: entries "name_0" to "name_<N-1>"
    uint32_t offset;
    uint32_t aux;      // Chars/Base64: bytes per entry; TextRef: offset of the length word
    const RecordTable* nested = nullptr;
    uint8_t flags = 0;
    const ListAccess* list = nullptr;
    uint64_t highest = 0;  // with kRanged: the largest value the setting takes; the lowest is 0
    const char* why = nullptr;  // a number that takes any value of its width: why no road narrows it;
                                // a text that takes any byte, control characters too (a secret): why
};

// What a reader does when a nested reader answers nonzero.
enum class NestedFailure : uint8_t {
    Stop,              // answer it at once; later fields stay untouched
    FinishThenAnswer,  // read the remaining fields, then answer the first nonzero code
};

struct RecordTable {
    const char* element;
    uint32_t size;
    std::span<const Field> fields;
    NestedFailure onNestedFailure = NestedFailure::Stop;
    // Why every number of the record without a range of its own takes any value of its width
    // (null: each says so itself, or has a range).
    const char* widthsAreDomains = nullptr;
};

// Bytes of one entry of the field: the stride of its array.
inline unsigned EntryWidth(const Field& f) {
    switch (f.kind) {
    case Kind::U8:
    case Kind::Flag: return 1;
    case Kind::U16: return 2;
    case Kind::U64: return 8;
    case Kind::Chars:
    case Kind::Base64: return f.aux;
    case Kind::Record:
    case Kind::Wrapped:
    case Kind::Siblings: return f.nested->size;
    case Kind::Text:
    case Kind::Text64: return sizeof(QarnStringT<char>);
    case Kind::List: return 0;  // the list object is not an array
    default: return 4;  // U32, U32Dec, S32, TextRef
    }
}

// Whether the field holds an unsigned number of its entry's width, written in decimal.
inline bool IsUnsignedNumber(Kind k) {
    return k == Kind::U8 || k == Kind::U16 || k == Kind::U32 || k == Kind::U32Dec || k == Kind::U64;
}

inline unsigned EntryCount(const Field& f) { return f.count == 0 ? 1 : f.count; }

// The row as it is, its reader refusing what the field cannot hold instead of cutting it.
constexpr Field RefusingUnfit(Field f) {
    f.flags = static_cast<uint8_t>(f.flags | kRefuseUnfit);
    return f;
}
// The same for a text the record keeps without a terminating zero when it fills the array: only a
// longer one is refused.
constexpr Field RefusingLonger(Field f) {
    f.flags = static_cast<uint8_t>(f.flags | kRefuseUnfit | kFillsItsArray);
    return f;
}

// The same for a number whose setting takes only 0 to `highest` of its word.
constexpr Field RefusingBeyond(Field f, uint64_t highest) {
    f.flags = static_cast<uint8_t>(f.flags | kRefuseUnfit | kRanged);
    f.highest = highest;
    return f;
}

// A number refused beyond its width that takes any value within it, or a text refused beyond its
// array that takes any byte within it (not held to one line), with the reason.
constexpr Field AnyOfItsWidth(Field f, const char* why) {
    f.flags = static_cast<uint8_t>(f.flags | kRefuseUnfit);
    f.why = why;
    return f;
}

inline constexpr int kWriteFailed = 2005;
inline constexpr int kElementMissing = 2025;
inline constexpr int kInvalidDocument = 2042;

}  // namespace qvu::structs

// Table rows. Element names equal the member designators, dotted names included.
#define QVU_MEMBER_SIZE(T, m) sizeof(((T*)nullptr)->m)
#define QVU_NUM(T, m, kind) \
    ::qvu::structs::Field{#m, ::qvu::structs::Kind::kind, 0, static_cast<uint32_t>(offsetof(T, m)), 0}
#define QVU_NUM_ARRAY(T, m, kind, entry)                                                 \
    ::qvu::structs::Field{#m, ::qvu::structs::Kind::kind,                                \
                          static_cast<uint16_t>(QVU_MEMBER_SIZE(T, m) / sizeof(entry)), \
                          static_cast<uint32_t>(offsetof(T, m)), 0}
#define QVU_CHARS(T, m)                                                                 \
    ::qvu::structs::Field{#m, ::qvu::structs::Kind::Chars, 0,                           \
                          static_cast<uint32_t>(offsetof(T, m)),                        \
                          static_cast<uint32_t>(QVU_MEMBER_SIZE(T, m))}
#define QVU_BASE64(T, m)                                                                \
    ::qvu::structs::Field{#m, ::qvu::structs::Kind::Base64, 0,                          \
                          static_cast<uint32_t>(offsetof(T, m)),                        \
                          static_cast<uint32_t>(QVU_MEMBER_SIZE(T, m))}
// A nested record written as its own element (its name comes from its table).
#define QVU_RECORD(T, m, table)                                                         \
    ::qvu::structs::Field{nullptr, ::qvu::structs::Kind::Record, 0,                     \
                          static_cast<uint32_t>(offsetof(T, m)), 0, &(table)}
// An array of nested records, each inside a wrapper "m_<index>".
#define QVU_WRAPPED_ARRAY(T, m, table)                                                  \
    ::qvu::structs::Field{#m, ::qvu::structs::Kind::Wrapped,                            \
                          static_cast<uint16_t>(QVU_MEMBER_SIZE(T, m) /                 \
                                                QVU_MEMBER_SIZE(T, m[0])),              \
                          static_cast<uint32_t>(offsetof(T, m)), 0, &(table)}
