#include "cli/port_lookup.h"

#include <list>
#include <string>

#include "cli/command_parser.h"
#include "cli/command_table.h"
#include "cli/operation_call.h"

namespace qvucli {

namespace port_lookup {
namespace {

constexpr int32_t kNoSuchPort = 0x8005;  // the core's answer for an id of no port
constexpr unsigned long kMsgWwnToIscsi = 0x7027, kMsgMacToFcoe = 0x7028;

enum class Family { kNone, kIscsi, kFcoe };

Family FamilyOf(const CommandSpec& command) {
  const std::string words = command.words ? command.words : "";
  if (words.find('*') == std::string::npos) return Family::kNone;
  return words.rfind("-iscsi ", 0) == 0 ? Family::kIscsi : Family::kFcoe;
}

// The core's port ids are an iSCSI function's MAC address (six bytes) and an FCoE function's
// port WWN (eight): the number of colon-separated fields tells them apart.
bool WwnShaped(const std::string& id) {
  std::size_t fields = 1;
  for (char c : id) fields += c == ':';
  return fields == 8;
}

// Whether the core could list the FCoE ports: where it may not load the HBA API it registers
// none, and an FCoE command is left to say why rather than that its id matches no port.
bool FcoePortsListed() {
  const auto listAdapters = QVU_CORE_ENTRY(QVUAPI_GetDiscoveredAdapters);
  std::list<_QVUAdaptersDTO_> adapters;
  return listAdapters && listAdapters(adapters) != QVUAPI_NO_FCOE_PORTS;
}

}  // namespace
}  // namespace port_lookup

bool PortIdRefused(const CommandContext& context) {
  using namespace port_lookup;
  const Family family = context.command ? FamilyOf(*context.command) : Family::kNone;
  if (family == Family::kNone) return false;
  // The core's own lookup of the id among the ports it registered, which every operation on a
  // port makes first; it changes nothing.
  const auto lookUp = QVU_CORE_ENTRY(QVUAPI_GetPartitionState);
  if (!lookUp) return false;
  CNA_FLEX_MODE mode = CNA_FLEX_MODE_UNKNOWN;
  status = lookUp(context.portId, mode);
  if (status == kNoSuchPort && family == Family::kFcoe && !FcoePortsListed()) return false;
  if (status == kNoSuchPort) {
    status = lookUp(context.portId, mode);  // the core's own words again, after the listing
    displayErrInfo(status);
    return true;
  }
  // Only a port of the id's kind is found under it; one of the other kind is named as such.
  const bool wwn = WwnShaped(context.portId);
  if (status != 0 || wwn == (family == Family::kFcoe)) return false;
  ShowMessage(wwn ? kMsgWwnToIscsi : kMsgMacToFcoe, context.portId);
  return true;
}

}  // namespace qvucli
