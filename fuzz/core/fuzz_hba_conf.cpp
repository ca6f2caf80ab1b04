// The reading of the HBA API wrapper's configuration (/etc/hba.conf) that a simulated run makes
// before it loads the wrapper: any text, judged against a library path that does not exist.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/api/hba_conf_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view conf(reinterpret_cast<const char*>(data), size);
  (void)qvu::HbaConfFault(conf, "/nonexistent/qvu-fuzz/libsimvendor.so");
  return 0;
}
