#pragma once
// The settings file of -import ("cnadiscovery.xml"): reading it safely, and applying its
// initiator, TCP/IP, portal and target blocks to the host's ports through an ImportTarget.
#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "core/include/qvu_records.h"
#include "src/common/xmlParser/xml_bytes.h"
#include "src/common/xmlParser/xmlParser.h"

namespace qvucli {

using xmlparser::XMLNode;
using xmlparser::XMLResults;

inline constexpr const char* kSettingsFile = "cnadiscovery.xml";

// What the import needs of the core and the console. The command binds it to the core's entry
// points; tests and the fuzz target record the calls.
class ImportTarget {
 public:
  virtual ~ImportTarget() = default;
  // QVUAPI_DoOperation with an input record and no output; nullopt when it cannot be resolved.
  virtual std::optional<int32_t> Operation(unsigned long operation, const std::string& portId, void* input) = 0;
  virtual std::optional<int32_t> Adapters(std::list<_QVUAdaptersDTO_>& adapters) = 0;
  virtual std::optional<int32_t> PortIds(const std::string& adapter, const std::string& port,
                                         std::list<_PortWWNDTO_>& ports) = 0;
  // The spelling of a target name to log in to: iSCSI names compare without regard to case,
  // and the core takes the folded form (the command binds it to the port's listed spelling).
  virtual std::string TargetName(const std::string& portId, const std::string& name);
  // The pause after a TCP/IP block, while the port takes its new address.
  virtual void Pause() = 0;
  virtual void Message(unsigned long messageId, const std::string& value) = 0;
  void Message(unsigned long messageId) { Message(messageId, " "); }
  // The core's last error, after a failed call.
  virtual void ErrorDetails(int32_t code) = 0;
};

struct ImportOutcome {
  bool applied = false;   // the document had its initiator block first, so settings were applied
  bool failed = false;    // a call failed or could not be made
};

// Applies a parsed document whose root is the "CNA" element.
ImportOutcome ApplySettings(const XMLNode& cna, ImportTarget& target);

// Whether any login block of the document carries a CHAP secret.
bool HoldsSecret(const XMLNode& cna);

// The settings file read without following a link. Refused (with `why` a message id) unless it
// is a regular file owned by the invoking user or root that neither group nor others may
// write: whoever can write it chooses what a root run applies.
struct SettingsFile {
  enum class State { kRead, kMissing, kUnreadable, kRefused } state = State::kUnreadable;
  std::string bytes;
  bool readableByOthers = false;
};
SettingsFile ReadSettingsFile(const char* path);

}  // namespace qvucli
