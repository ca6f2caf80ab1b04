#pragma once
// The records of the iSCSI operations as qvucore-call reads and prints them: one table row per
// operation naming its input and output kinds, and one field table per record, in declared order.
#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace corecall {

// One text field of a record, reached through the record's address.
struct Field {
  const char* name;
  std::string* (*at)(void* record);
};

// How an operation's input or output travels: nothing, one record, a list of records, or a plain
// text (a target name or an iSNS server).
enum class Shape { kNone, kRecord, kList, kText };

struct RecordType {
  const char* name;
  std::vector<Field> fields;
  void* (*make)();                 // a new empty record
  void (*destroy)(void* record);
  // For list outputs: a new empty list, its size, its i-th element, its deletion.
  void* (*makeList)();
  std::size_t (*listSize)(void* list);
  void* (*listAt)(void* list, std::size_t index);
  void (*destroyList)(void* list);
  // Members that are not texts (a flag, a list of texts): set one, or print them after the
  // fields; null when the record has none.
  bool (*setOther)(void* record, const std::string& field, const std::string& value);
  void (*printOther)(const void* record, std::string& out);
};

struct Operation {
  unsigned long number;
  Shape input;
  const RecordType* inputType;
  Shape output;
  const RecordType* outputType;
};

// The operation's row, or null when the driver does not know it.
const Operation* FindOperation(unsigned long number);

// The operation that reads the record `write` writes (op 20 for op 21), or null: its output, printed
// without secrets and given back, keeps the secrets it masked (Input::KeepMaskedSecrets).
const Operation* ReadingOperationOf(unsigned long write);

class Output;

// An operation's input record while it is being filled.
class Input {
 public:
  explicit Input(const Operation& op);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  // Sets FIELD to VALUE; false when the input has no such field.
  bool Set(const std::string& field, const std::string& value);
  void* Pointer();
  // Whether a secret field holds the mask a printed secret shows ("********").
  bool HasMaskedSecrets() const;
  // Each such field takes the value `read` (the same record, as the reading operation gave it)
  // holds: a record printed without its secrets and written back unchanged keeps them.
  void KeepMaskedSecrets(const Output& read);

 private:
  const Operation& op_;
  void* record_ = nullptr;
  std::string text_;
  std::vector<char> textBuffer_;
};

// An operation's output while it is being filled by the core, then printed.
class Output {
 public:
  explicit Output(const Operation& op);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  void* Pointer() { return data_; }
  const void* Record() const { return op_.output == Shape::kRecord ? data_ : nullptr; }
  // FIELD=VALUE lines in declared order; secrets masked unless `showSecrets`.
  std::string Print(bool showSecrets) const;

 private:
  const Operation& op_;
  void* data_ = nullptr;
};

// Sets the field of one FIELD=VALUE item (split at the first "="); false, with the field's name
// in `bad`, when the input has no such field.
bool Assign(Input& input, const std::string& item, std::string& bad);
// Reads FIELD=VALUE lines up to the end of `in` (blank lines skipped, a line's trailing CR
// dropped); false at the first unknown field.
bool ReadFieldLines(std::istream& in, Input& input, std::string& bad);

// A line of the output: "NAME=VALUE\n", a non-empty secret shown as "********".
std::string FieldLine(const std::string& name, const std::string& value, bool showSecrets);

}  // namespace corecall
