#pragma once
// The files of instances that housekeeping dropped (records and jobs past their date, instance
// files no key file lists), removed by a remover thread of the provider's own rather than by the
// call that dropped them or by the calls after it: after a day of self tests some 14,000 files
// go, and a call that unlinked any of them would keep its client (and every client behind a
// rebuild) waiting. The remover takes them a bounded turn at a time with a pause between turns,
// whether calls come or not, and stops at the provider's unload. A dropped file is past its date
// or no key file lists it (its key file may still list it as a dead entry, key_file_ledger.h), so
// a restart meanwhile drops or sweeps it too; a file written anew at the same path is kept.
// The same thread sweeps the collections whose instances expire by date (expiry.h) when the
// earliest date told comes, calls or not: what expired is dropped, its files go the same way.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "provider/core/persistence_obj.h"

namespace dropped_files {

// At most this many files are removed in one turn of the remover.
constexpr std::size_t kRemovalsPerTurn = 32;
// The remover's shortest pause between two turns (it pauses longer after a slow turn): it
// leaves the disk and a core to the calls meanwhile.
constexpr std::chrono::milliseconds kPauseBetweenTurns{2};

// While the oldest queued file has waited less than this, the remover pauses between turns;
// past it, it takes turn after turn until it has caught up.
constexpr std::chrono::milliseconds kPacedWithin{5000};
// Past this, new work that makes files (a job's start: a self test makes 17 files) waits for the
// remover, at most kLongestWaitForRemover a start: the calls that start it are answered more
// slowly, never refused, and the removal keeps up with the creation at any rate of jobs.
constexpr std::chrono::milliseconds kNewWorkWaitsPast{20000};
constexpr std::chrono::milliseconds kLongestWaitForRemover{10000};
// The idle remover hands freed memory back to the system at most this often.
constexpr std::chrono::milliseconds kTrimGap{2000};

// Queues the removal of a file that no instance stands for any more; a call never removes it.
void Drop(const QarnString& relativePath);
// Removes up to `most` of the dropped files, oldest first; answers how many it took.
std::size_t RemoveSome(std::size_t most = kRemovalsPerTurn);
// Files dropped and not yet removed (a turn in progress included).
std::size_t Pending();
// Waits up to `most` until no dropped file is left to remove; true when none is.
bool WaitUntilNonePending(std::chrono::milliseconds most);
// Waits up to `most` while the oldest queued file has waited kNewWorkWaitsPast or longer and a
// remover runs; true when it need not wait (any more). Called with nothing
// of the model held: a job's start, before it makes its files.
bool WaitWhileBehind(std::chrono::milliseconds most = kLongestWaitForRemover);
// For tests: the files queued now count as having waited `by` longer.
void AgeQueued(std::chrono::milliseconds by);
// The remover's turns since the process began, and those it paused after.
struct RemoverTurns {
    std::size_t taken = 0, paused = 0;
};
RemoverTurns Turns();

// Drops what has expired in every collection of instances that expire by date and answers the
// earliest date to come (the provider's clock, microseconds; UINT64_MAX: none).
using Sweep = std::function<std::uint64_t()>;
// The data container's creation sets its sweep, a first one due shortly after (the collections
// that no call loaded yet are loaded by it); its teardown clears it (empty), which waits for a
// sweep in progress to end, so that no sweep reaches a container that is going.
void SetSweep(Sweep sweep);
// The remover sweeps once the provider's clock reaches `at` (the earliest told since the last
// sweep; sweeps come at most kSweepGap apart).
void SweepBy(std::uint64_t at);
constexpr std::chrono::milliseconds kSweepGap{500};
// The first sweep after SetSweep, on the provider's clock.
constexpr std::uint64_t kFirstSweepAfter = 5000000;
// The remover looks at the clock at least this often, so a step of the clock is followed.
constexpr std::chrono::seconds kLongestTimerWait{30};
// For tests that move the provider's clock: the remover looks at its dates again at once.
void ClockMoved();
// Waits up to `most` until a sweep that began once the provider's clock read `at` or later has
// ended and no dropped file is left to remove; true when so.
bool WaitUntilSweptAndRemoved(std::uint64_t at, std::chrono::milliseconds most);

// Starts the remover (the container's creation); a running one is left as it is.
void StartRemover();
// Stops the remover and waits for it (the provider's unload): it ends after its current turn at
// most. What is still queued stays queued for the next start; after a restart of the process the
// first load sweeps it, no key file listing it.
void StopRemover();

}  // namespace dropped_files
