#pragma once
// How the storage model runs iscsiadm and the sg3 tools: an argument list (never a shell), the
// whole output captured (standard error merged), the exit status kept, and command texts for
// traces with the secret arguments masked.
#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace hxmodel {

struct ToolRun {
    bool started = false;
    int status = -1;
    std::string output;
};

ToolRun RunTool(const std::vector<std::string>& argv);

// Programs started by RunTool in this process (the storage benchmark counts them).
unsigned long StorageToolStarts();

// The command as one line for a trace; arguments at the given positions show as "********".
std::string TraceText(const std::vector<std::string>& argv, const std::set<size_t>& secretPositions = {});

}  // namespace hxmodel
