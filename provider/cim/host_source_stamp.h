#pragma once
// What the model reads from the host changes outside the provider too: qvucli, the core and the
// Java bridge run iscsiadm and write the adapters' boot blocks in processes of their own, and an
// administrator may run iscsiadm by hand. One change probe stamps every source the views are
// built from, so that any change made by any of them refreshes the model and rebuilds the views
// at the next call.
#include <string>
#include <vector>

namespace host_source_stamp {

// Every entry below `folder`, each as its path below the folder, inode, size, modification and
// change time, in path order; links are stamped but not followed. Empty when the folder cannot
// be read. A record added, removed, rewritten in place or replaced by a renamed copy, a session
// ended or made again under a freed number: each gives another stamp.
std::string TreeStamp(const std::string& folder);

// The folders the model reads, as absolute host paths (the system root is added when stamped).
const std::vector<std::string>& WatchedFolders();

}  // namespace host_source_stamp
