// Readers of two of iscsiadm's tree listings, shared by the core and the provider, which both
// ask them before deleting records: a node record deleted takes the session running through it,
// and a send-targets record deleted takes every node record found through it, of every port.
#pragma once

#include <sstream>
#include <string>

namespace qvu {

namespace iscsiadmtree {

inline std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

inline bool StartsWith(const std::string& line, const char* head) { return line.rfind(head, 0) == 0; }

// The text after the first ":" of a line, trimmed.
inline std::string Value(const std::string& line) {
  const auto colon = line.find(':');
  return colon == std::string::npos ? std::string() : Trimmed(line.substr(colon + 1));
}

}  // namespace iscsiadmtree

// Whether "iscsiadm -m discovery -P 1" lists a target under the discovery record `record`
// ("address,port", an IPv6 address without brackets) of the tree's `section` (send-targets
// records unless an iSNS server's, "iSNS:", is asked).
inline bool DiscoveryTreeListsTargets(const std::string& tree, const std::string& record,
                                      const std::string& section = "SENDTARGETS:") {
  using namespace iscsiadmtree;
  bool inSection = false, inRecord = false;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (!line.empty() && line.back() == ':' && line.find(' ') == std::string::npos) {
      inSection = line == section;  // a section: SENDTARGETS, iSNS, STATIC, FIRMWARE
      inRecord = false;
    } else if (StartsWith(line, "DiscoveryAddress:")) {
      inRecord = inSection && Value(line) == record;
    } else if (inRecord && StartsWith(line, "Target:")) {
      return true;
    }
  }
  return false;
}

// Whether "iscsiadm -m session -P 1" shows a session whose persistent portal is `portal`
// ("address:port", an IPv6 address in brackets) through the iface `iface`: a session running
// through the node record of that portal and iface.
inline bool SessionTreeRunsThrough(const std::string& tree, const std::string& portal, const std::string& iface) {
  using namespace iscsiadmtree;
  bool samePortal = false;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (StartsWith(line, "Target:")) {
      samePortal = false;
    } else if (StartsWith(line, "Persistent Portal:")) {
      const std::string value = Value(line);  // "address:port,tpgt"
      samePortal = value.substr(0, value.rfind(',')) == portal;
    } else if (samePortal && StartsWith(line, "Iface Name:") && Value(line) == iface) {
      return true;
    }
  }
  return false;
}

}  // namespace qvu
