/*
 * Defines the functions for the record list by expanding it twice: once into writer and reader
 * pairs, once into AppendRecordText overloads that compare the given writer with the pair's own
 * before appending. The eight code offset regions are handled by hand at the end, through the
 * sibling calls.
 */
#include "provider/serviceapi/structs/hx_struct_nodes.h"

#include "provider/serviceapi/structs/record_io.h"
#include "provider/serviceapi/structs/record_tables.h"

using qvu::structs::ReadRecord;
using qvu::structs::WriteRecord;

// The table arrives as a bare name and is qualified here, so the list itself needs no namespace.
#define QVU_DEFINE_PAIR(add, read, Type, table)                                         \
    int add(xmlTextWriter* writer, const Type* record) {                                \
        return WriteRecord(writer, qvu::structs::table, record);                        \
    }                                                                                   \
    int read(xmlNode* parent, Type* record) {                                           \
        return ReadRecord(parent, qvu::structs::table, record);                         \
    }
// For HX_FW_INFO this yields AddHxFwInfoNode and ReadHxFwInfoNode, both driven by kFwInfo.
QVU_HX_STRUCT_PAIRS(QVU_DEFINE_PAIR)
#undef QVU_DEFINE_PAIR

#define QVU_DEFINE_TEXT(add, read, Type, table)                                                          \
    bool AppendRecordText(int (*writer)(xmlTextWriter*, const Type*), std::string& out, const Type* record) { \
        if (writer != add) return false;                                                                  \
        qvu::structs::AppendRecordText(out, qvu::structs::table, record);                                 \
        return true;                                                                                      \
    }
QVU_HX_STRUCT_PAIRS(QVU_DEFINE_TEXT)
#undef QVU_DEFINE_TEXT

namespace {
constexpr unsigned kCodeOffsetRegions = 8;
}

// `first` must head eight consecutive regions, as the count is fixed and not passed in.
int AddHxFwMediaCodeOffsetRegionNode(xmlTextWriter* writer, const HX_FW_MEDIA_CODE_OFFSET_REGION* first) {
    return qvu::structs::WriteSiblings(writer, qvu::structs::kFwMediaCodeOffsetRegion, first,
                                       kCodeOffsetRegions);
}

// The same eight slots bound what can be stored from `first` on.
int ReadHxFwMediaCodeOffsetRegionNode(xmlNode* parent, HX_FW_MEDIA_CODE_OFFSET_REGION* first) {
    return qvu::structs::ReadSiblings(parent, qvu::structs::kFwMediaCodeOffsetRegion, first,
                                      kCodeOffsetRegions);
}
