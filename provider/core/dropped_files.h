#pragma once
// The files of instances that housekeeping dropped (records and jobs past their date, instance
// files no key file lists), removed a few at the start of each call rather than all by the call
// that dropped them: after many self tests, one call would otherwise unlink tens of thousands of
// files while every other client waits for it. A dropped file is no longer listed by its key
// file, so a restart meanwhile sweeps it too; a file written anew at the same path is kept.
#include <cstddef>

#include "provider/core/persistence_obj.h"

namespace dropped_files {

// At most this many files are removed per call.
constexpr std::size_t kRemovalsPerCall = 32;

// Queues the removal of a file that no instance stands for any more.
void Drop(const QarnString& relativePath);
// Removes up to `most` of the dropped files, oldest first; answers how many it took.
std::size_t RemoveSome(std::size_t most = kRemovalsPerCall);
// Files dropped and not yet taken.
std::size_t Pending();

}  // namespace dropped_files
