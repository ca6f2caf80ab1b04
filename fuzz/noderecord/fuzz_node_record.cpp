// A record file's text: every key read back gives the value of its first line, and merging the
// record into itself (as iscsiadm's full listing does) leaves one item per key.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "sim/iscsi/sim_iscsi.h"

using simiscsi::ParseRecord;
using simiscsi::Record;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Record record;
  ParseRecord(text, record);
  std::set<std::string> seen;
  for (const auto& [key, value] : record.items) {
    if (seen.insert(key).second && record.Get(key) != value) std::abort();
    if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos) std::abort();
  }
  Record merged;
  for (const auto& [key, value] : record.items) merged.Set(key, value);
  if (merged.items.size() != seen.size()) std::abort();
  return 0;
}
