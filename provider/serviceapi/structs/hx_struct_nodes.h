// Writers and readers of the management library's records (and the request layer's records) in
// the ServiceAPI document form.
//
// A writer appends the record as one element at the text writer's current position and answers
// 0, or 2005 at the first failing writer call. A reader finds the record's element among the
// direct children of `parent`, stores the fields whose elements carry text and answers 0, or
// 2025 when the element (or a part the record requires) is missing.
//
// HX_ISCSI_SESSION_STATS refers to its session name by a 32-bit reference (text_ref.h); its
// reader stores the reference of a new copy, which the caller releases with
// qvu::structs::ReleaseTextRef.
#pragma once

#include <string>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "provider/serviceapi/structs/hx_struct_list.h"
#include "hxapi.h"
#include "provider/serviceapi/structs/xml_records.h"

#define QVU_DECLARE_PAIR(add, read, Type, table)      \
    int add(xmlTextWriter* writer, const Type* record); \
    int read(xmlNode* parent, Type* record);
QVU_HX_STRUCT_PAIRS(QVU_DECLARE_PAIR)
#undef QVU_DECLARE_PAIR

// When `writer` is the pair's writer of the record's type: appends to `out` the element it
// writes, as text, and answers true. Answers false (nothing appended) for any other writer.
#define QVU_DECLARE_TEXT(add, read, Type, table) \
    bool AppendRecordText(int (*writer)(xmlTextWriter*, const Type*), std::string& out, const Type* record);
QVU_HX_STRUCT_PAIRS(QVU_DECLARE_TEXT)
#undef QVU_DECLARE_TEXT
template <class Record>
bool AppendRecordText(int (*)(xmlTextWriter*, const Record*), std::string&, const Record*) {
    return false;  // a record type without a pair
}

// The eight code offset regions of the EEPROM record, from the first: written as eight sibling
// elements of one name; read from the first such child of `parent` and the siblings after it
// while they bear that name.
int AddHxFwMediaCodeOffsetRegionNode(xmlTextWriter* writer, const HX_FW_MEDIA_CODE_OFFSET_REGION* first);
int ReadHxFwMediaCodeOffsetRegionNode(xmlNode* parent, HX_FW_MEDIA_CODE_OFFSET_REGION* first);
