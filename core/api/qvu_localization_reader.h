#pragma once
// Reading a localization file's bytes into a table. Files of the plain form the product ships
// (a declaration, <localization>, then one self-closed element per entry whose attributes are all
// quoted) are read directly; any other file goes through the XML parser, whose reading decides.
// Either way the table and the answer are those of the parser.
#include <cstddef>
#include <string>

#include "core/api/qvu_localization_table.h"

namespace qvu::localization {

// The whole file: the XML parser's error (0 when the table was filled). The table is filled only
// on success.
int ReadFile(const std::wstring& path, LocalizationTable& table);

// The bytes of a file, read the same way.
int ReadDocument(const char* bytes, size_t size, LocalizationTable& table);

// The direct reader alone: false (table untouched) for any file outside the plain form.
bool ReadPlainDocument(const char* bytes, size_t size, LocalizationTable& table);

// The parser alone.
int ReadParsedDocument(const char* bytes, size_t size, LocalizationTable& table);

}  // namespace qvu::localization
