#pragma once
// Small helpers of the response readers and writers: names and texts of document elements, the
// walk over an element's children, and replacing an element's text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/api/qvu_convert.h"
#include "core/api/qvu_text.h"
#include "src/common/xmlParser/xmlParser.h"

namespace ksx {

using Node = xmlparser::XMLNode;

inline std::wstring Name(const Node& node) { return QVU_GetStringW(node.getName()); }
// The name without a copy, valid while the tree lives.
inline std::wstring_view NameView(const Node& node) {
  const wchar_t* name = node.getName();
  return name ? std::wstring_view(name) : std::wstring_view();
}
inline std::wstring Text(const Node& node) { return QVU_GetStringW(node.getText(0)); }
inline bool HasText(const Node& node) { return node.getText(0) != nullptr; }
inline std::string NarrowText(const Node& node) {
  const wchar_t* text = node.getText(0);
  return qvu::WideToUtf8(text ? std::wstring_view(text) : std::wstring_view());
}
inline int32_t Number(const Node& node) { return QVU_GetLongValueW(Text(node).c_str(), 10); }
inline uint32_t UNumber(const Node& node) { return QVU_GetULongValueW(Text(node).c_str(), 10); }

// Replaces the element's first text (adds one when it has none).
inline void SetText(Node node, const std::wstring& text) { node.updateText(text.c_str(), 0); }
inline void SetText(Node node, const std::string& text) { SetText(node, QVU_ConvertToWstring(text)); }

// Calls visit(child) for each child element of `node`, in document order.
template <class Visit>
void ForEachChild(const Node& node, Visit&& visit) {
  for (int i = 0; i < node.nChildNode(); ++i) visit(node.getChildNode(i));
}

// The element's text without indentation.
inline std::wstring Unindented(const Node& node) {
  wchar_t* text = node.createXMLString(0);
  std::wstring out = QVU_GetStringW(text);
  std::free(text);
  return out;
}

inline const char* EnabledText(bool set) { return set ? "Enabled" : "Disabled"; }

}  // namespace ksx

#include <functional>
#include <initializer_list>
#include <utility>

namespace ksx {

// One handler per element name; the children of a record are visited in document order, so a
// repeated element's later value wins. Names are compared exactly.
using FieldHandlers =
    std::initializer_list<std::pair<const wchar_t*, std::function<void(const Node&)>>>;

inline void VisitFields(const Node& record, FieldHandlers handlers) {
  ForEachChild(record, [&](const Node& child) {
    const std::wstring_view name = NameView(child);
    for (const auto& [field, handle] : handlers)
      if (name == field) handle(child);
  });
}

}  // namespace ksx
