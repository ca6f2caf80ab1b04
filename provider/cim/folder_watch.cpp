#include "provider/cim/folder_watch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "provider/cim/host_source_stamp.h"

namespace {

// As deep as the stamp goes: open-iscsi's deepest record sits three folders down.
constexpr int kMaxDepth = 6;

// Everything that changes what a folder lists or what a record holds. Reads and opens are left
// out: the model's own reads must not count as changes.
constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FolderWatch::FolderWatch(std::string folder) : folder_(std::move(folder)) {}

FolderWatch::~FolderWatch() { Disarm(); }

void FolderWatch::Disarm() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    dirs_.clear();
}

// Below the top, links are watched as the entries they are and never followed, as the stamp
// does. False when the kernel refuses a watch for want of room.
bool FolderWatch::WatchTree(const std::string& path, int depth) {
    const int wd = ::inotify_add_watch(fd_, path.c_str(), kChanges | (depth > 0 ? IN_DONT_FOLLOW : 0));
    if (wd < 0) return errno != ENOSPC && errno != ENOMEM;  // gone again, or not a folder: nothing to watch
    dirs_[wd] = {path, depth};
    if (depth >= kMaxDepth) return true;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return true;
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::lstat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder && !WatchTree(path + "/" + name, depth + 1)) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

bool FolderWatch::Arm() {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 && WatchTree(folder_, 0) && !dirs_.empty()) return true;
    const bool refused = fd_ < 0 || !dirs_.empty() || IsFolder(folder_);
    Disarm();
    stamped_ = refused;
    return false;
}

// True when any note was queued. A lost note (the queue overflowed) or a top folder that went
// away ends the watch; the next call arms it again and counts as a change.
bool FolderWatch::DrainEvents(const Own& own) {
    bool changed = false, rearm = false;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changed = rearm = true;
                continue;
            }
            const auto it = dirs_.find(event->wd);
            if (it == dirs_.end()) {
                changed = true;
                continue;
            }
            const auto [path, depth] = it->second;
            // A note names the entry it is about, or the watched folder itself; the top folder's
            // own going is always a change.
            const bool ours = own && depth > 0 && own(event->len ? path + "/" + event->name : path);
            if (!ours) changed = true;
            if (event->mask & IN_IGNORED) {
                dirs_.erase(it);
                rearm = rearm || depth == 0;
            } else if (depth == 0 && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
                rearm = true;
            } else if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len &&
                       depth < kMaxDepth && !WatchTree(path + "/" + event->name, depth + 1)) {
                rearm = true;  // no room for the new folder's watches: the stamp takes over
                stamped_ = true;
            }
        }
    }
    if (rearm) {
        Disarm();
        // Gone: said now, and again only once it is back. Still there (notes were lost): the
        // next call arms the watch again and counts as a change, for what fell between.
        lastStamp_ = IsFolder(folder_) ? "present" : "";
    }
    return changed;
}

bool FolderWatch::Changed() { return ChangedBesides(nullptr); }

bool FolderWatch::ChangedBesides(const Own& own) {
    const bool first = std::exchange(first_, false);
    if (stamped_) {
        std::string stamp = host_source_stamp::TreeStamp(folder_);
        if (!first && stamp == lastStamp_) return false;
        lastStamp_ = std::move(stamp);
        return true;
    }
    if (fd_ >= 0) return DrainEvents(own) || first;
    // Not watched: the folder is missing, or its watch ended. One look says whether it is back.
    const bool present = IsFolder(folder_);
    const bool changed = first || present || !lastStamp_.empty();
    lastStamp_ = present ? "present" : "";
    if (present && !Arm() && stamped_) lastStamp_ = host_source_stamp::TreeStamp(folder_);
    return changed;
}
