// The one change probe of the host's sources: open-iscsi's sessions, its record database (node
// records, send-targets portals, ifaces, the initiator name) and the management library's stored
// blocks. A change to any of them makes the container refresh the model and rebuild every view
// at the next call, whichever face or program made it.
#include "provider/cim/host_source_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "provider/core/data_container.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace host_source_stamp {
namespace {

// open-iscsi's deepest record sits three folders down (nodes/target/portal/iface); the bound
// only keeps a looping or hostile tree from costing more than a few stats.
constexpr int kMaxDepth = 6;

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

// Under the container's refresh lock; the mutex keeps a test's direct call safe.
bool SourcesChanged() {
    static std::mutex guard;
    static std::string last;
    std::string stamp;
    for (const std::string& folder : WatchedFolders()) stamp += folder + "\n" + TreeStamp(qvu::SysPath(folder));
    std::lock_guard<std::mutex> lock(guard);
    if (stamp == last) return false;
    last = std::move(stamp);
    return true;
}

const bool registered = VyxCIMDataContainer::AddChangeProbe(SourcesChanged);

}  // namespace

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
    // and a folder that is not there costs one failed open. The last is where the simulated
    // management library keeps the boot blocks, settings and NVRAM images written through it (a
    // real adapter keeps them in its NVRAM, where no stamp can see them).
    static const std::vector<std::string> folders = {"/sys/class/iscsi_session", "/var/lib/iscsi", "/etc/iscsi",
                                                     "/var/lib/hxsim"};
    return folders;
}

}  // namespace host_source_stamp
