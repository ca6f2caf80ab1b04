#pragma once
// The work file of a TFTP image: its process holds an exclusive lock on it from its creation until
// it is removed, so that the provider's start (of this process or of another CIM server on the
// same root) removes only a download whose process has ended, never one being fetched or installed.
// The kernel lets the lock go when the process ends, however it ends.
#include <string>

namespace software {

// The name a TFTP image's work file begins with (six random characters follow).
constexpr const char* kDownloadPrefix = "tftp_download.";

// A new empty 0600 work file in `dir`, locked: its path in `path`, and the descriptor that holds
// the lock (keep it open until the file is removed: RemoveDownload); -1 when none can be made.
int CreateDownload(const std::string& dir, std::string& path);

// The download removed, then its lock let go (in that order: no start finds it unlocked first).
void RemoveDownload(const std::string& path, int& lock);

// The work files in `dir` whose lock can be taken (their process has ended: killed while it
// fetched, or before its job ended) are removed; those a living process holds stay.
void RemoveLeftDownloads(const std::string& dir);

}  // namespace software
