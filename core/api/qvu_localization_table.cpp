/*
 * Collects entries as spans over two text buffers, then answers lookups by id. Entries arrive
 * through Add, either directly or by way of AddCopied, which first puts its texts in the wide
 * buffer. Seal must follow the last addition, because Find searches by halves and relies on
 * ascending, unique ids.
 */
#include "core/api/qvu_localization_table.h"

#include <algorithm>
#include <cwchar>

#include "src/common/text/widen_bytes.h"

LocalizationTable::Span LocalizationTable::Append(const wchar_t* text) {
  if (!text || !*text) return {};
  const Span span{static_cast<uint32_t>(wide_.size()), static_cast<uint32_t>(std::wcslen(text)), true};
  wide_.append(text, span.length);
  return span;
}

void LocalizationTable::AddCopied(uint32_t id, const wchar_t* message, const wchar_t* action,
                                  const wchar_t* detail) {
  const Span m = Append(message), a = Append(action), d = Append(detail);
  Add(id, m, a, d);
}

void LocalizationTable::Add(uint32_t id, Span message, Span action, Span detail) {
  // Equal ids count as disorder too, so that Seal also drops duplicates: 3 then 7 keeps the flag,
  // 7 then 7 clears it.
  if (!entries_.empty() && id <= entries_.back().id) ordered_ = false;
  entries_.push_back({id, message, action, detail});
}

void LocalizationTable::Seal() {
  if (ordered_) return;
  const auto byId = [](const Entry& a, const Entry& b) { return a.id < b.id; };
  // Stability matters: std::unique keeps the first of each equal run, which must be the first
  // added. Ids 7, 3, 7 become 3, 7 with the earlier 7 kept.
  std::stable_sort(entries_.begin(), entries_.end(), byId);
  const auto sameId = [](const Entry& a, const Entry& b) { return a.id == b.id; };
  entries_.erase(std::unique(entries_.begin(), entries_.end(), sameId), entries_.end());
  ordered_ = true;
}

std::wstring LocalizationTable::Text(Span span) const {
  if (span.wide) return wide_.substr(span.offset, span.length);
  std::wstring text(span.length, L'\0');
  qvu::WidenBytes(narrow_.data() + span.offset, span.length, text.data());
  return text;
}

bool LocalizationTable::Find(uint32_t id, __ErrorMessageDTO__& record) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [](const Entry& e, uint32_t key) { return e.id < key; });
  if (it == entries_.end() || it->id != id) return false;
  record.errorCode = id;
  record.message = Text(it->message);
  record.action = Text(it->action);
  record.detail = Text(it->detail);
  return true;
}

std::vector<uint32_t> LocalizationTable::Ids() const {
  std::vector<uint32_t> ids;
  ids.reserve(entries_.size());
  for (const Entry& e : entries_) ids.push_back(e.id);
  return ids;
}
