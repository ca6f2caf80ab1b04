// The one change probe of the host's files: open-iscsi's sessions and its record database (node
// records, send-targets portals, ifaces, the initiator name). A change to any of them makes the
// container refresh the model and rebuild every view at the next call, whichever face or program
// made it.
#include "provider/cim/host_source_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "provider/cim/folder_watch.h"
#include "provider/core/data_container.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace host_source_stamp {
namespace {

// open-iscsi's deepest record sits three folders down (nodes/target/portal/iface); the bound
// only keeps a looping or hostile tree from costing more than a few stats.
constexpr int kMaxDepth = 6;

constexpr const char* kSessionFolder = "/sys/class/iscsi_session";

std::string EntryStamp(const std::string& path, const struct stat& st) {
    return path + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

void StampFolder(int fd, const std::string& below, int depth, std::vector<std::string>& entries) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const std::string path = below + name;
        entries.push_back(EntryStamp(path, st));
        if (!S_ISDIR(st.st_mode) || depth >= kMaxDepth) continue;
        const int sub = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) StampFolder(sub, path + "/", depth + 1, entries);
    }
    ::closedir(dir);
}

// The record database's folders are watched (one read a call when nothing changed); the session
// folder is stamped at every call: sysfs announces no session coming or going to a watcher, and
// it holds a link per session, so its stamp is a few calls.
struct Probes {
    std::vector<std::unique_ptr<FolderWatch>> watches;
    std::string sessionsFolder, lastSessions;
    std::multiset<std::string> ownTargets;  // the targets of the provider's own changes under way
    bool changeTaken = false;  // a change besides them was found while one ended
};

// open-iscsi's node folders of a target below the watched homes ("<home>/nodes/<target>").
bool BelowOwnTarget(const Probes& probes, const std::string& path) {
    for (const std::string& target : probes.ownTargets)
        for (const std::string& home : WatchedFolders()) {
            const std::string folder = qvu::SysPath(home) + "/nodes/" + target;
            if (path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0) return true;
        }
    return false;
}

// The record watches only: what is below the own targets' folders is not told.
bool RecordsChanged(Probes& probes) {
    bool changed = std::exchange(probes.changeTaken, false);
    const std::vector<std::string>& folders = WatchedFolders();
    probes.watches.resize(folders.size());
    const FolderWatch::Own own = [&](const std::string& path) { return BelowOwnTarget(probes, path); };
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // A new system root (a test's next host) gets watches of its own.
        const std::string path = qvu::SysPath(folders[i]);
        std::unique_ptr<FolderWatch>& watch = probes.watches[i];
        if (!watch || watch->Folder() != path) watch = std::make_unique<FolderWatch>(path);
        if (probes.ownTargets.empty() ? watch->Changed() : watch->ChangedBesides(own)) changed = true;
    }
    return changed;
}

bool ProbeAll(Probes& probes) {
    bool changed = false;
    const std::string sessions = qvu::SysPath(kSessionFolder);
    std::string stamp = TreeStamp(sessions);
    if (sessions != probes.sessionsFolder || stamp != probes.lastSessions) changed = true;
    probes.sessionsFolder = sessions;
    probes.lastSessions = std::move(stamp);
    return RecordsChanged(probes) || changed;
}

std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}
Probes& TheProbes() {
    static Probes probes;
    return probes;
}

// Under the container's refresh lock; the mutex keeps a test's direct call safe, and orders the
// probe with the ends of the provider's own changes.
bool SourcesChanged() {
    std::lock_guard<std::mutex> lock(Guard());
    return ProbeAll(TheProbes());
}

const bool registered = VyxCIMDataContainer::AddChangeProbe(SourcesChanged);

}  // namespace

OwnTargetChange::OwnTargetChange(std::string target) : mTarget(std::move(target)) {
    std::lock_guard<std::mutex> lock(Guard());
    TheProbes().ownTargets.insert(mTarget);
}

OwnTargetChange::~OwnTargetChange() { End(); }

bool OwnTargetChange::End() {
    if (std::exchange(mEnded, true)) return mTold;
    std::lock_guard<std::mutex> lock(Guard());
    Probes& probes = TheProbes();
    // What this change's writes queued is taken now, under its own name; a change found beside
    // it is kept for the next probe to tell.
    if (RecordsChanged(probes)) probes.changeTaken = true;
    mTold = !probes.changeTaken;
    probes.ownTargets.erase(probes.ownTargets.find(mTarget));
    return mTold;
}

std::string TreeStamp(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<std::string> entries;
    StampFolder(fd, "", 0, entries);
    std::sort(entries.begin(), entries.end());
    std::string stamp;
    for (const std::string& e : entries) stamp += e + "\n";
    return stamp;
}

const std::vector<std::string>& WatchedFolders() {
    // Both homes of open-iscsi's database: the distribution decides which one holds the records,
    // and a folder that is not there costs one failed look. The adapters' own settings (boot
    // blocks, NVRAM, DCBX) live in the adapters, where no file shows them: the requests and
    // methods that write them mark the model instead.
    static const std::vector<std::string> folders = {"/var/lib/iscsi", "/etc/iscsi"};
    return folders;
}

}  // namespace host_source_stamp
