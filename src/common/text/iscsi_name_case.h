#pragma once
// iSCSI names compare without regard to case, and their normal form is lower case: a name typed
// in capitals is the same name as its folded form, which is what every road writes (the initiator
// name file, the iface records) and what open-iscsi takes.
#include <algorithm>
#include <string>

namespace qvu {

inline bool HasUpperCase(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The name with its ASCII letters in lower case (an iSCSI name's other characters have no case).
inline std::string FoldedIscsiName(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

}  // namespace qvu
