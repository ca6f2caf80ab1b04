#pragma once
// Work that goes below the calls' priority: a long job's worker (a self test's, a firmware
// installation's, a configuration's, with every program it starts), the remover of dropped files,
// and a call's own file writes for the job it starts. On a busy host the calls go first; this work
// takes what the CPU leaves rather than a share of every reader's.
#include <exception>
#include <system_error>
#include <thread>

#include "provider/core/dropped_files.h"
#include "provider/core/support/QarnModelGate.h"

namespace below_calls {

// The nice value of such work (the calls' threads keep the server's).
constexpr int kNice = 10;

// Lowers the running thread, and what it starts from then on, to kNice. For good: without the
// right to raise a priority a thread cannot take its own back.
void LowerThisThread();

// A call's own file writes for the job it starts (the job with its links, a refused job's end),
// made while the call waits with the model gate let go: below the calls' priority as the job's
// worker, on a thread of its own (the call's thread could not take its priority back), or on the
// call's thread when no thread can be had. A call whose hold cannot be let go (nested in
// another's) makes them on its own thread: a thread of its own would wait for the gate behind a
// rebuild that waits for the call. `work` takes what it needs of the model itself; what it throws
// is thrown on in the call, as if it had run there (out of a thread of its own it would end the
// server).
//
// `pace` kAfterRemover: work that makes new files (a job's start, a refused run's records) first
// waits, with the gate let go, while the remover of dropped files is far behind
// (dropped_files::WaitWhileBehind): the call is answered more slowly, never refused, so the files
// of what expires go at their time at any rate of calls.
enum class Pace { kAtOnce, kAfterRemover };
template <typename Work>
void BelowCalls(Work work, Pace pace = Pace::kAtOnce) {
    QarnModelGateGap gap;
    if (!gap.IsOpen()) {
        work();
        return;
    }
    if (pace == Pace::kAfterRemover) dropped_files::WaitWhileBehind();
    std::exception_ptr thrown;
    try {
        std::thread([&work, &thrown] {
            LowerThisThread();
            try {
                work();
            } catch (...) {
                thrown = std::current_exception();
            }
        }).join();
    } catch (const std::system_error&) {
        work();  // no thread to be had
        return;
    }
    if (thrown) std::rethrow_exception(thrown);
}

}  // namespace below_calls
