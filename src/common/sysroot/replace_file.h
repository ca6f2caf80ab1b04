#pragma once
// Configuration files are replaced whole: a reader sees the old file or the new one, never a
// part of either.
#include <sys/types.h>

#include <string>

namespace qvu {

// Replaces the file that `path` names with `content`. A symbolic link is followed to the file it
// finally names (an absolute link target read through SysPath), so the link stays a link; that
// file keeps its mode and owner, a new one gets `newFileMode`. The content goes to a temporary
// file of its own beside the target, so that writers running at the same time never share one,
// and is renamed over it. Returns 0 or the errno of the step that failed.
int ReplaceFile(const std::string& path, const std::string& content, mode_t newFileMode = 0644);

}  // namespace qvu
