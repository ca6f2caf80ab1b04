// Readers of two of iscsiadm's tree listings, shared by the core and the provider, which both
// ask them before deleting records: a node record deleted takes the session running through it,
// and a send-targets record deleted takes every node record found through it, of every port.
#pragma once

#include <sstream>
#include <string>
#include <vector>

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

// What one port (its iface) holds of a send-targets portal, as "iscsiadm -m discovery -P 1"
// tells it. open-iscsi keeps one discovery record per portal for the whole host and names no iface
// in it: the port's part is the node records of its iface that were found through the record, and
// a record of its iface at the portal itself (a discovery that found only records already there,
// a static one among them, adds and links none, yet the portal answered the port).
struct PortalOfPort {
  struct Found {
    std::string target, portal;  // the portal as the tree prints it: "address:port", IPv6 in brackets
  };
  bool recorded = false;     // the discovery record is there
  std::vector<Found> found;  // the iface's node records found through it
  bool recordAtPortal = false;
  bool Held() const { return recorded && (!found.empty() || recordAtPortal); }
};

// `record`: "address,port" as the tree names a discovery record (an IPv6 address without
// brackets); `portal`: the same portal as a node record's ("address:port", IPv6 in brackets).
inline PortalOfPort PortalTreeOfPort(const std::string& tree, const std::string& record, const std::string& portal,
                                     const std::string& iface) {
  using namespace iscsiadmtree;
  PortalOfPort held;
  bool inSendTargets = false, inRecord = false;
  std::string target, nodePortal;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (!line.empty() && line.back() == ':' && line.find(' ') == std::string::npos) {
      inSendTargets = line == "SENDTARGETS:";  // a section: SENDTARGETS, iSNS, STATIC, FIRMWARE
      inRecord = false;
    } else if (StartsWith(line, "DiscoveryAddress:")) {
      inRecord = inSendTargets && Value(line) == record;
      held.recorded = held.recorded || inRecord;
    } else if (StartsWith(line, "Target:")) {
      target = Value(line), nodePortal.clear();
    } else if (StartsWith(line, "Portal:")) {
      nodePortal = Value(line);  // "address:port,tpgt"
      nodePortal = nodePortal.substr(0, nodePortal.rfind(','));
    } else if (StartsWith(line, "Iface Name:") && Value(line) == iface) {
      if (inRecord) held.found.push_back({target, nodePortal});
      if (nodePortal == portal) held.recordAtPortal = true;
    }
  }
  return held;
}

// The send-targets discovery records ("address,port") of the tree, in its order.
inline std::vector<std::string> SendTargetsRecords(const std::string& tree) {
  using namespace iscsiadmtree;
  std::vector<std::string> records;
  bool inSendTargets = false;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (!line.empty() && line.back() == ':' && line.find(' ') == std::string::npos) inSendTargets = line == "SENDTARGETS:";
    else if (inSendTargets && StartsWith(line, "DiscoveryAddress:")) records.push_back(Value(line));
  }
  return records;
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
