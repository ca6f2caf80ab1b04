// A change of open-iscsi's session list makes the container refresh the model and rebuild the
// views built from the sessions (sessions, connections, their endpoints, pipes, bindings, paths
// and statistics) at the next call, as a login or logout through the provider does.
#include "provider/cim/storage/session_list_stamp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "provider/core/data_container.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace storage {

std::string SessionListStamp(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return {};
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back(name + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
                          std::to_string(st.st_ctim.tv_nsec));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    std::string stamp;
    for (const std::string& e : entries) stamp += e + "\n";
    return stamp;
}

namespace session_list_stamp {
namespace {

// The container runs its probes under its refresh lock; the mutex keeps a test's direct call safe.
bool SessionsChanged() {
    static std::mutex guard;
    static std::string last;
    const std::string stamp = SessionListStamp(qvu::SysPath("/sys/class/iscsi_session"));
    std::lock_guard<std::mutex> lock(guard);
    if (stamp == last) return false;
    last = stamp;
    return true;
}

const bool registered = VyxCIMDataContainer::AddChangeProbe(SessionsChanged);

}  // namespace
}  // namespace session_list_stamp

}  // namespace storage
