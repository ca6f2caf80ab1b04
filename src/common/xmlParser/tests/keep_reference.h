#pragma once
// What parseStringKeeping must give, worked out from a whole tree: a picture of the tree (as
// xmltest::dump draws one) with the elements that a keeping parse leaves out removed. Shared by
// the parser's tests and its fuzz target.
#include <cwctype>
#include <string>

#include "src/common/xmlParser/xmlParser.h"

namespace xmlkeep {

using namespace xmlparser;

inline bool sameName(XMLCSTR a, XMLCSTR b) {
  for (; *a || *b; a++, b++)
    if (*a != *b && std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b)))
      return false;
  return true;
}

inline bool named(XMLCSTR name, const XMLCSTR* names) {
  for (; *names; names++)
    if (sameName(name, *names)) return true;
  return false;
}

// depth: the element's own (a top-level element 1, a top-level declaration 0; the nameless
// container 0). Elements deeper than two levels stay when named.
inline std::wstring keptPicture(const XMLNode& n, int depth, const XMLCSTR* names) {
  if (n.isEmpty()) return L"<empty>";
  std::wstring out;
  if (n.isDeclaration()) out += L'?';
  out += n.getName() ? n.getName() : L"#doc";
  for (int i = 0; i < n.nAttribute(); i++) {
    out += i ? L',' : L'[';
    out += n.getAttributeName(i);
    if (n.getAttributeValue(i)) out += std::wstring(L"=") + n.getAttributeValue(i);
    if (i == n.nAttribute() - 1) out += L']';
  }
  const int total = n.nChildNode() + n.nText() + n.nClear();
  std::wstring items;
  for (int i = 0; i < total; i++) {
    XMLNodeContents c = n.enumContents(n.nAttribute() + i);
    std::wstring item;
    if (c.type == eNodeChild) {
      const int childDepth = depth + (!n.getName() && c.child.isDeclaration() ? 0 : 1);
      if (childDepth > 2 && !named(c.child.getName(), names)) continue;
      item = keptPicture(c.child, childDepth, names);
    }
    if (c.type == eNodeText) item = std::wstring(L"\"") + c.text + L"\"";
    if (c.type == eNodeClear) item = std::wstring(c.clear.openTag) + c.clear.value + c.clear.closeTag;
    items += (items.empty() ? L"{" : L"|") + item;
  }
  if (!items.empty()) out += items + L'}';
  return out;
}

// The picture of a parse's result, which is the container or a top-level element (no tag).
inline std::wstring keptPicture(const XMLNode& result, const XMLCSTR* names) {
  const int depth = !result.isEmpty() && result.getName() && !result.isDeclaration() ? 1 : 0;
  return keptPicture(result, depth, names);
}

}  // namespace xmlkeep
