/*
 * Bridges callers that hold a fixed char buffer to the shared program runner, copying the captured
 * output in as a zero-terminated string.
 */
#include "provider/model/parsers/command_capture.h"

#include <algorithm>
#include <cstring>

#include "src/common/process/run_program.h"

namespace hxmodel {

bool RunCapture(const std::vector<std::string>& argv, char* buffer, unsigned size, bool readOutput) {
  if (!buffer) return false;
  if (size > 0) std::memset(buffer, 0, size);
  if (argv.empty() || argv[0].empty()) return false;

  qvu::RunOptions options;
  options.mergeStderr = readOutput;
  const qvu::ProcessResult run = qvu::RunProgram(argv, options);
  // The last byte is left from the zeroing and ends the text.
  if (readOutput && size > 0)
    std::memcpy(buffer, run.output.data(), std::min<size_t>(run.output.size(), size - 1));
  return run.ok();
}

}  // namespace hxmodel
