#pragma once
// The form of an iSCSI name that every road writing one keeps to (an initiator's name, an iface's
// InitiatorName, a target's name, the boot blocks' initiator and target names): a type prefix
// ("iqn.", "eui." or "naa.", in either case) and something after it, at most 223 bytes, and
// neither a blank, a "/" (the node database keeps a target in a folder of its name) nor a control
// character. A name of another form is refused before anything is written: a host whose boot
// initiator name is no iSCSI name finds out only when it fails to boot.
#include <cstddef>
#include <string>

#include "src/common/text/one_line_text.h"

namespace qvu {

inline constexpr std::size_t kLongestIscsiName = 223;

inline bool HasIscsiNamePrefix(const std::string& name) {
  if (name.size() < 4 || name[3] != '.') return false;
  std::string type = name.substr(0, 3);
  for (char& c : type)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return type == "iqn" || type == "eui" || type == "naa";
}

inline bool IsIscsiName(const std::string& name) {
  if (name.size() <= 4 || name.size() > kLongestIscsiName || !HasIscsiNamePrefix(name)) return false;
  for (char c : name)
    if (c == ' ' || c == '/' || IsControlCharacter(static_cast<unsigned char>(c))) return false;
  return true;
}

// Why a name of another form is refused (after "is not valid: ").
inline constexpr const char* kIscsiNameForm =
    "give an iSCSI name: \"iqn.\", \"eui.\" or \"naa.\" and what follows, at most 223 bytes, "
    "without blanks, \"/\" or control characters";

// Empty when `name` is an iSCSI name, else kIscsiNameForm.
inline std::string IscsiNameFault(const std::string& name) {
  return IsIscsiName(name) ? std::string() : kIscsiNameForm;
}

}  // namespace qvu
