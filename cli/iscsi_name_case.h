#pragma once
// iSCSI names compare without regard to case, and their normal form is lower case: a name typed
// in capitals is the same name as its folded form, which is what the core and open-iscsi take.
#include <algorithm>
#include <string>

namespace qvucli {

inline bool HasUpperCase(const std::string& name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The name with its ASCII letters in lower case (an iSCSI name's other characters have no case).
inline std::string FoldedIscsiName(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

// A target name as the port `portId` spells it: as typed when it has no capitals; else the name
// of a target the port lists that equals it without regard to case (open-iscsi names a record
// by its exact text), or when none does, the name folded. With the target commands.
std::string ListedTargetName(const std::string& portId, const std::string& name);

}  // namespace qvucli
