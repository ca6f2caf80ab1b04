#pragma once
// What the model reads from the host's files changes outside the provider too: qvucli, the core
// and the Java bridge run iscsiadm in processes of their own, and an administrator may run
// iscsiadm by hand. One change probe looks at every file source the views are built from (open-
// iscsi's records are watched, its sessions stamped), so that any change made by any of them
// refreshes the model and rebuilds the views at the next call. What lives in the adapters is
// seen by no probe: whatever writes it marks the model.
#include <string>
#include <vector>

namespace host_source_stamp {

// Every entry below `folder`, each as its path below the folder, inode, size, modification and
// change time, in path order; links are stamped but not followed. Empty when the folder cannot
// be read. A record added, removed, rewritten in place or replaced by a renamed copy, a session
// ended or made again under a freed number: each gives another stamp.
std::string TreeStamp(const std::string& folder);

// The record folders the model reads and the probe watches, as absolute host paths (the system
// root is added when watched). The session folder is stamped beside them.
const std::vector<std::string>& WatchedFolders();

}  // namespace host_source_stamp
