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
    bool missing = false;  // not started: there is no such program on the host (qvu::ProcessResult)
    int status = -1;
    std::string output;
};

ToolRun RunTool(const std::vector<std::string>& argv);

// The first program RunTool found missing on this thread since the last take, and forgets it;
// empty when none was. A request or method takes it before it runs (what an earlier call of the
// thread left) and after a failure, which it then tells as that program missing rather than as
// a refusal: no caller of RunTool needs to tell it itself.
std::string TakeMissingProgram();

// What a failed change made and its undo could not take back, and where it stays (the record's
// file), noted on this thread by the change for the road that tells it: a job's error, a
// request's answer (src/common/iscsiadm/left_behind.h). Taking it forgets it; the roads take it
// before they run, as they take a missing program.
void NoteLeftBehind(const std::string& what);
std::string TakeLeftBehind();

// Whether RunTool found a program missing on this thread between the scope's start and Missed();
// what was noted before the scope stays noted for the call that takes it.
class MissingProgramScope {
public:
    MissingProgramScope() : mBefore(TakeMissingProgram()) {}
    ~MissingProgramScope();
    MissingProgramScope(const MissingProgramScope&) = delete;
    MissingProgramScope& operator=(const MissingProgramScope&) = delete;
    bool Missed() const;

private:
    std::string mBefore;
};

// A program whose answer holds for the host as a whole (open-iscsi's session listing, its rescan
// of every session). Inside a reading call's scope (QarnCallReading.h) it runs once, at the first
// ask, and its answer serves every other ask of the call, whichever device or target asks;
// outside one it runs every time.
ToolRun RunToolOncePerReading(const std::vector<std::string>& argv);
inline ToolRun SessionListing() { return RunToolOncePerReading({"iscsiadm", "-m", "session"}); }

// Programs started by RunTool in this process (the storage benchmark counts them).
unsigned long StorageToolStarts();

// The command as one line for a trace; arguments at the given positions show as "********".
std::string TraceText(const std::vector<std::string>& argv, const std::set<size_t>& secretPositions = {});

}  // namespace hxmodel
