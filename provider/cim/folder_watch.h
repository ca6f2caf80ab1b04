#pragma once
// A change probe of one folder tree that costs one read when nothing changed: the kernel queues a
// note of every record added, rewritten, renamed or removed below the folder as the writer's call
// returns, so the first call after any change (by any process) finds it. Where the kernel cannot
// watch the tree (its watch limit reached, say) the probe compares a stamp of the whole tree at
// every call instead, as slow as that is.
#include <functional>
#include <map>
#include <string>

class FolderWatch {
public:
    explicit FolderWatch(std::string folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    const std::string& Folder() const { return folder_; }
    // True at the first call, and when anything below the folder (the folder itself included:
    // made, removed, replaced) changed since the last call.
    bool Changed();
    // A path below the folder that a change is known to have been made to by the one who asks
    // (true: that change is not told).
    using Own = std::function<bool(const std::string& path)>;
    // As Changed, but a note of a change at a path that `own` names is not counted; where the
    // notes cannot tell paths (the stamp stands in, notes were lost) every change counts.
    bool ChangedBesides(const Own& own);
    // Whether the kernel watches the tree (false: the folder is missing, or the stamp stands in).
    bool Watching() const { return fd_ >= 0; }

private:
    bool Arm();
    void Disarm();
    bool WatchTree(const std::string& path, int depth);
    bool DrainEvents(const Own& own);

    std::string folder_;
    int fd_ = -1;
    std::map<int, std::pair<std::string, int>> dirs_;  // watch -> folder and its depth
    bool stamped_ = false;                             // the kernel refused: the stamp stands in
    bool first_ = true;
    std::string lastStamp_;
};
