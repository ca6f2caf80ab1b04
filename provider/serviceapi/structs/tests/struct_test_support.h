// Shared helpers of the structure serialiser tests: the index of writer/reader pairs, documents
// written around one record, parsed trees and record fillers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "provider/serviceapi/structs/record_table.h"

namespace qvu::structs::test {

struct StructPair {
    const char* type;
    const RecordTable* table;
    size_t size;
    int (*add)(xmlTextWriter*, const void*);
    int (*read)(xmlNode*, void*);
    bool (*text)(std::string&, const void*);  // the pair's AppendRecordText; null for the regions
};

// Every pair of the list, plus the eight code offset regions as one entry.
std::span<const StructPair> AllPairs();
const StructPair& PairOf(const std::string& type);

// "<?xml ...?><Root>" + what `body` writes + "</Root>"; `rc` receives the body's answer.
std::string WriteDocument(const std::function<int(xmlTextWriter*)>& body, int* rc = nullptr);
std::string WriteRecordDocument(const StructPair& pair, const void* record, int* rc = nullptr);

// The document of one record written by `add`; the writer must answer 0.
template <typename T>
std::string Written(int (*add)(xmlTextWriter*, const T*), const T& record) {
    int rc = -1;
    std::string text = WriteDocument([&](xmlTextWriter* w) { return add(w, &record); }, &rc);
    if (rc != 0) return "writer answered " + std::to_string(rc);
    return text;
}

// Compares `text` with testdata/<name> byte for byte; QVU_UPDATE_GOLDEN=1 rewrites the file.
// Returns the golden text.
std::string GoldenText(const std::string& name, const std::string& text);

using Doc = std::unique_ptr<xmlDoc, void (*)(xmlDoc*)>;
Doc Parse(const std::string& text);
xmlNode* RootOf(const Doc& doc);

// Deterministic non-zero bytes everywhere, printable text in character arrays, and a held name
// for text references (released by the caller with ReleaseTextRefs).
std::vector<unsigned char> FilledRecord(const StructPair& pair, unsigned seed = 0);
void ReleaseTextRefs(const RecordTable& table, const unsigned char* record, size_t count = 1);

// Per byte: true when some element carries it.
std::vector<bool> CarriedBytes(const StructPair& pair);

// First direct child element named `name`; null when there is none or `parent` is null.
xmlNode* GetChild(xmlNode* parent, const char* name);

// Number of element children of the first child named `name` under `parent`.
size_t ElementChildren(const xmlNode* parent, const char* name);

}  // namespace qvu::structs::test
