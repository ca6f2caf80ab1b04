/*
 * Answers whether a user is root or is listed in the group "root". The name test comes first and
 * needs no group data; otherwise one of two lookups, the system database or a simulated host's
 * file, is passed to RootGroupHas, which owns the buffer and the retries. A failed lookup answers
 * false, so an unreadable database admits nobody but root.
 */
#include "provider/core/support/QarnRootGroup.h"
#include "src/common/sysroot/host_file.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "src/common/sysroot/qvu_sysroot.h"

namespace {

bool IsMember(const group& grp, const char* user) {
    for (char** m = grp.gr_mem; m && *m; ++m)
        if (std::strcmp(*m, user) == 0) return true;
    return false;
}

// Looks the group "root" up with `lookup(grp, buffer, size, found)`, doubling the buffer while
// the entry does not fit.
template <typename Lookup>
bool RootGroupHas(const char* user, Lookup lookup) {
    const long suggested = sysconf(_SC_GETGR_R_SIZE_MAX);
    // sysconf may return -1 for no fixed limit; the size then starts at 1024 and goes to 2048,
    // 4096 and on while lookup reports ERANGE.
    size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 1024;
    for (;;) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (!buffer) return false;
        group grp{};
        group* found = nullptr;
        const int rc = lookup(grp, buffer.get(), size, found);
        if (rc == ERANGE) {
            if (size > SIZE_MAX / 2) return false;
            size *= 2;
            continue;
        }
        return rc == 0 && found && IsMember(*found, user);
    }
}

}  // namespace

bool QarnIsUserInRootGroup(const char* user) {
    if (!user) return false;
    if (std::strcmp(user, "root") == 0) return true;
    if (qvu::SysRoot().empty()) {
        return RootGroupHas(user, [](group& grp, char* buf, size_t size, group*& found) {
            return getgrnam_r("root", &grp, buf, size, &found);
        });
    }
    // A simulated host: scan its group file for the entry "root".
    return RootGroupHas(user, [](group& grp, char* buf, size_t size, group*& found) {
        found = nullptr;
        FILE* file = qvu::OpenHostStream(qvu::SysPath("/etc/group"));
        if (!file) return 0;
        int rc = 0;
        group* entry = nullptr;
        // Each retry reopens the file, so the scan starts over with the bigger buffer.
        while ((rc = fgetgrent_r(file, &grp, buf, size, &entry)) == 0) {
            if (std::strcmp(entry->gr_name, "root") == 0) {
                found = entry;
                break;
            }
        }
        std::fclose(file);
        // ENOENT marks the end of the file: a finished search without a match, not an error.
        return rc == ENOENT ? 0 : rc;
    });
}
