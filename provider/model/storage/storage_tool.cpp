/*
 * Runs programs through qvu::RunProgram and reduces each result to a ToolRun. Two notes travel
 * beside the return values, one for a missing program and one for changes not taken back. Both
 * belong to the thread, so they must be taken on the thread that ran the tool.
 */
#include "provider/model/storage/storage_tool.h"

#include <cstdint>
#include <map>

#include "provider/core/support/QarnCallReading.h"
#include "provider/core/support/QarnDebug.h"
#include "src/common/process/run_program.h"

namespace hxmodel {
namespace {

std::atomic<unsigned long> gStarts{0};
thread_local std::string tMissing;
thread_local std::string tLeftBehind;

void NoteMissing(const std::vector<std::string>& argv, const ToolRun& run) {
    // The first name stays until taken: if iscsiadm and then sg_inq are missing, the note says
    // iscsiadm.
    if (run.missing && tMissing.empty() && !argv.empty()) tMissing = argv[0];
}

}  // namespace

ToolRun RunTool(const std::vector<std::string>& argv) {
    qvu::RunOptions options;
    options.mergeStderr = true;
    ++gStarts;
    qvu::ProcessResult result = qvu::RunProgram(argv, options);
    ToolRun run;
    // A tool that hung or flooded its output counts as one that did not answer.
    run.started = result.started && !result.timedOut && !result.outputTooLarge;
    run.missing = result.missing;
    NoteMissing(argv, run);
    // A timed-out run gets -1, so its exit status cannot pass for an answer.
    run.status = run.started ? result.exitStatus : -1;
    run.output = std::move(result.output);
    return run;
}

ToolRun RunToolOncePerReading(const std::vector<std::string>& argv) {
    struct Kept {
        std::uint64_t scope = 0;
        std::map<std::vector<std::string>, ToolRun> runs;
    };
    thread_local Kept kept;
    const std::uint64_t scope = qarn_call_reading::Current();
    if (scope == 0) return RunTool(argv);
    // A new scope drops every kept answer before the look-up, so none outlives its reading.
    if (kept.scope != scope) kept = {scope, {}};
    const auto found = kept.runs.find(argv);
    if (found != kept.runs.end()) {
        NoteMissing(argv, found->second);  // the call that asks again meets the same host
        return found->second;
    }
    // Failed runs are kept too and not tried again within the reading.
    return kept.runs.emplace(argv, RunTool(argv)).first->second;
}

std::string TakeMissingProgram() {
    std::string taken;
    taken.swap(tMissing);
    return taken;
}

void NoteLeftBehind(const std::string& what) {
    QarnDebug::Print(4, "A failed change could not be taken back: %s\n", what.c_str());
    // Noting "a" and then "b" leaves "a; b".
    tLeftBehind += (tLeftBehind.empty() ? "" : "; ") + what;
}

std::string TakeLeftBehind() {
    std::string taken;
    taken.swap(tLeftBehind);
    return taken;
}

MissingProgramScope::~MissingProgramScope() {
    // An earlier note replaces one made inside the scope; without one, the scope's own note stays
    // for the next take.
    if (!mBefore.empty()) tMissing = mBefore;
}

bool MissingProgramScope::Missed() const { return !tMissing.empty(); }

unsigned long StorageToolStarts() { return gStarts.load(); }

std::string TraceText(const std::vector<std::string>& argv, const std::set<size_t>& secretPositions) {
    std::string text;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i) text += ' ';
        // Positions count from the program name at 0.
        text += secretPositions.count(i) ? "********" : argv[i];
    }
    return text;
}

}  // namespace hxmodel
