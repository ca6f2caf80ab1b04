/*
 * Runs a program through RunCapture into a fixed-size buffer, returns the result as a ToolRun, and
 * builds trace lines with masked arguments.
 */
#include "storage_tool.h"

#include <memory>

#include "command_capture.h"

namespace hxmodel {
namespace {

constexpr unsigned kOutputCap = 256u << 10;
std::atomic<unsigned long> gStarts{0};

}  // namespace

ToolRun RunTool(const std::vector<std::string>& argv) {
    ToolRun run;
    std::unique_ptr<char[]> buffer(new char[kOutputCap]);
    ++gStarts;
    RunCapture(argv, buffer.get(), kOutputCap, true, &run.status);
    // A negative status means not started; an exit status of 1 still counts as started.
    run.started = run.status >= 0;
    // The copy ends at the first zero byte.
    run.output = buffer.get();
    return run;
}

unsigned long StorageToolStarts() { return gStarts.load(); }

std::string TraceText(const std::vector<std::string>& argv, const std::set<size_t>& secretPositions) {
    std::string text;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i) text += ' ';
        text += secretPositions.count(i) ? "********" : argv[i];
    }
    return text;
}

}  // namespace hxmodel
