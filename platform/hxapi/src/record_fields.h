#pragma once
// Field tables of the library's records: host.xml sets any listed field by name, and the
// library fills a record only up to the bytes that the caller's version knows.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hxapi/src/host_model.h"

namespace hxsim {

enum class FieldKind { Number, Text, Bytes, Array };

struct FieldInfo {
  const char* name;
  uint32_t offset;
  uint32_t size;
  FieldKind kind;
  uint32_t elemSize;  // Number: size; Array: entry size; Text/Bytes: 1
};

// Bytes that a record of a given version fills.
struct VersionSize {
  uint32_t version;
  uint32_t size;
};

struct RecordInfo {
  const char* name;
  uint32_t size;
  uint32_t version;            // the current version word; 0: the record has none
  bool byteVersion;            // the version is the first byte, not a word
  std::vector<VersionSize> sizes;  // older versions the library still answers, newest first
  std::vector<FieldInfo> fields;
};

const RecordInfo* FindRecord(std::string_view name);
const std::vector<RecordInfo>& AllRecords();
const FieldInfo* FindField(const RecordInfo& record, std::string_view field);
bool AnyRecordHasField(std::string_view field);
// Every record's field of this name (the first of the name in each record), in record order;
// empty when no record has one.
struct RecordField {
  std::string_view name;
  const RecordInfo* record;
  const FieldInfo* field;
};
std::span<const RecordField> FieldsNamed(std::string_view field);

// Stores one value into a field of a record image. Answers an error text, empty on success.
std::string StoreField(const FieldInfo& field, uint8_t* record, const std::string& value);
// Checks a value against a field without storing it.
std::string CheckField(const FieldInfo& field, const std::string& value);

// Applies every set of the function's adapter, port and function, in that order (later ones
// win), that names a field of this record (and this record or none).
void ApplySets(const RecordInfo& record, uint8_t* bytes, const FunctionRef& ref);

// The bytes a record of the caller's version may receive; 0 when the version is not served.
uint32_t FillSize(const RecordInfo& record, uint32_t callerVersion);

}  // namespace hxsim
