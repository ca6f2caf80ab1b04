// Administrator check of CIM callers: the principal is "root" or a member of the group root.
#include <fstream>
#include <sstream>
#include <string>

#include "QarnDebug.h"
#include "cmpi_util.h"
#include "qvu_sysroot.h"

bool IsUserInRootGroup(const char* user) {
    if (!user || !*user) return false;
    if (std::string(user) == "root") return true;
    // group file lines: name:password:gid:member,member,...
    std::ifstream in(qvu::SysPath("/etc/group"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "root:") != 0) continue;
        size_t members = line.find(':', line.find(':', 5) + 1);
        if (members == std::string::npos) return false;
        std::stringstream list(line.substr(members + 1));
        std::string name;
        while (std::getline(list, name, ','))
            if (name == user) return true;
        return false;
    }
    return false;
}

bool IsAdmin(const CMPIContext* ctx) {
    if (!ctx || !ctx->ft || ctx->ft->getEntryCount(ctx, nullptr) == 0) {
        QarnDebug::Print(1, "IsAdmin() contextCount is zero\n");
        return false;
    }
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPIData d = ctx->ft->getEntry(ctx, CMPIPrincipal, &rc);
    if (rc.rc != CMPI_RC_OK || d.type != CMPI_string) {
        QarnDebug::Print(1, "IsAdmin() ctxEntry type is not string\n");
        return false;
    }
    const char* user = (d.state & CMPI_nullValue) || !d.value.string
                           ? nullptr
                           : d.value.string->ft->getCharPtr(d.value.string, nullptr);
    if (!user || !*user) {
        QarnDebug::Print(1, "IsAdmin() usrName is NULL\n");
        return false;
    }
    QarnDebug::Print(1, "IsAdmin() usrName is %s\n", user);
    return IsUserInRootGroup(user);
}
