#pragma once
// The loaded localization entries: ids in order over two buffers of texts (the file's own ASCII
// bytes and wide texts), so that loading makes no string per entry and a lookup widens only the
// texts of the entry asked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/include/qvu_records.h"

class LocalizationTable {
 public:
  // Where an entry's text lies: in the narrow buffer (bytes that stand for themselves) or the
  // wide one.
  struct Span {
    uint32_t offset = 0;
    uint32_t length = 0;
    bool wide = false;
  };

  // The buffers the spans point into; a reader fills them before adding entries over them.
  std::string& Narrow() { return narrow_; }
  std::wstring& Wide() { return wide_; }
  // Appends the texts (a null one reads as empty) to the wide buffer and adds the entry.
  void AddCopied(uint32_t id, const wchar_t* message, const wchar_t* action, const wchar_t* detail);
  void Add(uint32_t id, Span message, Span action, Span detail);
  void Reserve(size_t entries) { entries_.reserve(entries); }
  // Orders the entries by id after the last addition; the first added of an id counts.
  void Seal();

  size_t Size() const { return entries_.size(); }
  // The entry's record (its code and texts); false when the id has none.
  bool Find(uint32_t id, __ErrorMessageDTO__& record) const;
  // Every id in order, for comparing tables.
  std::vector<uint32_t> Ids() const;

 private:
  struct Entry {
    uint32_t id;
    Span message, action, detail;
  };
  Span Append(const wchar_t* text);
  std::wstring Text(Span span) const;

  std::string narrow_;
  std::wstring wide_;
  std::vector<Entry> entries_;
  bool ordered_ = true;
};
