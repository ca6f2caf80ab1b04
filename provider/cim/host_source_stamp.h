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

// A change the provider makes itself to one target's node records (a static target added or
// removed through CIM), which it brings into the model itself: while it lasts, and at its end,
// the probe takes what it finds below that target's node folder as this change, and tells a
// change anywhere else as before. The maker reads the target again once it has ended, so that
// whatever another process wrote there meanwhile shows too.
class OwnTargetChange {
public:
    explicit OwnTargetChange(std::string target);
    // Ends it: what the writes left queued is taken now (see End).
    ~OwnTargetChange();
    OwnTargetChange(const OwnTargetChange&) = delete;
    OwnTargetChange& operator=(const OwnTargetChange&) = delete;
    // Takes what the watches queued; false when they cannot tell this change from others (the
    // stamp stands in, notes were lost): then, and for any other change found, the next probe
    // tells a change, and the model is read again as after any change.
    bool End();

private:
    std::string mTarget;
    bool mEnded = false;
    bool mTold = true;
};

// The record folders the model reads and the probe watches, as absolute host paths (the system
// root is added when watched). The session folder is stamped beside them.
const std::vector<std::string>& WatchedFolders();

}  // namespace host_source_stamp
