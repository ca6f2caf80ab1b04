// The generic writer and reader of the structure element form, driven by a record's table.
#pragma once

#include <cstdint>
#include <string>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "provider/serviceapi/structs/record_table.h"

namespace qvu::structs {

// Appends the record's element; 0, or 2005 at the first failing writer call.
int WriteRecord(xmlTextWriter* writer, const RecordTable& table, const void* record);
// The same element as text, appended to `out`.
void AppendRecordText(std::string& out, const RecordTable& table, const void* record);
// Appends the record's fields alone, at the writer's current position; 0 or 2005.
int WriteRecordFields(xmlTextWriter* writer, const RecordTable& table, const void* record);
// Finds the record's element among the direct children of `parent` and stores the fields whose
// elements carry text; 0, or 2025 when that element (or a required part) is missing.
int ReadRecord(const xmlNode* parent, const RecordTable& table, void* record);

// The first ranged number (kRanged) of `given` beyond its setting's highest value where `held`,
// what the port holds, has another value there; null when every one fits. Nested records are
// walked with their own tables.
const Field* FirstBeyondRange(const RecordTable& table, const void* given, const void* held);

// `count` consecutive records written as sibling elements of one name, and read back from the
// first such child of `parent` and its following siblings while they bear that name.
int WriteSiblings(xmlTextWriter* writer, const RecordTable& table, const void* first, unsigned count);
int ReadSiblings(const xmlNode* parent, const RecordTable& table, void* first, unsigned count);

// The element's whole text when it holds a text that is not empty and nothing else; null
// otherwise (the field then keeps its value; the record reader refuses one holding more).
const char* TextOfElement(const xmlNode* element);

}  // namespace qvu::structs
