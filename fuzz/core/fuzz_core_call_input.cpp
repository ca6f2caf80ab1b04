// qvucore-call's reader of FIELD=VALUE lines from standard input: the first byte picks the
// operation whose input record the lines fill, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/tools/core_call_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<const corecall::Operation*> operations = [] {
    std::vector<const corecall::Operation*> known;
    for (unsigned long number = 0; number < 256; ++number)
      if (const corecall::Operation* op = corecall::FindOperation(number)) known.push_back(op);
    return known;
  }();
  if (size < 1 || operations.empty()) return 0;
  const corecall::Operation& op = *operations[data[0] % operations.size()];
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  corecall::Input input(op);
  std::string bad;
  corecall::ReadFieldLines(in, input, bad);
  input.Pointer();
  corecall::Output output(op);
  output.Print(false);
  return 0;
}
