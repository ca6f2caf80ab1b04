#pragma once
// The files of instances that housekeeping dropped (records and jobs past their date, instance
// files no key file lists), removed by a remover thread of the provider's own rather than by the
// call that dropped them or by the calls after it: after a day of self tests some 14,000 files
// go, and a call that unlinked any of them would keep its client (and every client behind a
// rebuild) waiting. The remover takes them a bounded turn at a time with a pause between turns,
// whether calls come or not, and stops at the provider's unload. A dropped file is no longer
// listed by its key file, so a restart meanwhile sweeps it too; a file written anew at the same
// path is kept.
#include <chrono>
#include <cstddef>

#include "provider/core/persistence_obj.h"

namespace dropped_files {

// At most this many files are removed in one turn of the remover.
constexpr std::size_t kRemovalsPerTurn = 32;
// The remover's shortest pause between two turns (it pauses longer after a slow turn): it
// leaves the disk and a core to the calls meanwhile.
constexpr std::chrono::milliseconds kPauseBetweenTurns{2};

// Queues the removal of a file that no instance stands for any more; a call never removes it.
void Drop(const QarnString& relativePath);
// Removes up to `most` of the dropped files, oldest first; answers how many it took.
std::size_t RemoveSome(std::size_t most = kRemovalsPerTurn);
// Files dropped and not yet removed (a turn in progress included).
std::size_t Pending();
// Waits up to `most` until no dropped file is left to remove; true when none is.
bool WaitUntilNonePending(std::chrono::milliseconds most);
// The files this thread removed (a call's thread removes none: the remover does).
std::size_t RemovedOnThisThread();

// Starts the remover (the container's creation); a running one is left as it is.
void StartRemover();
// Stops the remover and waits for it (the provider's unload): it ends after its current turn at
// most. What is still queued stays queued for the next start; after a restart of the process the
// first load sweeps it, no key file listing it.
void StopRemover();

}  // namespace dropped_files
