// A record file's text: every key read back gives the value of its first line, by the simulated
// host's reader and by the node folder's reader alike, and merging the record into itself (as
// iscsiadm's full listing does) leaves one item per key. The text's first line, read as the name
// of a portal entry of a target's folder, is a portal or nothing; read as two addresses, the first
// two lines name one address each way round or neither, and each the same as itself.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "sim/iscsi/sim_iscsi.h"
#include "src/common/iscsiadm/node_records.h"

using simiscsi::ParseRecord;
using simiscsi::Record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Record record;
  ParseRecord(text, record);
  std::set<std::string> seen;
  for (const auto& [key, value] : record.items) {
    if (seen.insert(key).second && (record.Get(key) != value || qvu::noderecords::RecordValueIn(text, key) != value))
      std::abort();
    if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos) std::abort();
  }
  Record merged;
  for (const auto& [key, value] : record.items) merged.Set(key, value);
  if (merged.items.size() != seen.size()) std::abort();
  qvu::noderecords::PortalName portal;
  if (qvu::noderecords::ParsePortalName(text.substr(0, text.find('\n')), portal) &&
      (portal.address.empty() || portal.address.find(',') != std::string::npos || portal.port == 0 ||
       portal.tpgt < qvu::noderecords::kNoTag || portal.tpgt > 65535))
    std::abort();
  const size_t end = text.find('\n');
  const std::string first = text.substr(0, end), second = end == std::string::npos ? "" : text.substr(end + 1, text.find('\n', end + 1) - end - 1);
  if (!qvu::noderecords::SameAddress(first, first) ||
      qvu::noderecords::SameAddress(first, second) != qvu::noderecords::SameAddress(second, first))
    std::abort();
  return 0;
}
