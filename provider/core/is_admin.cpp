// Administrator check of CIM callers: the principal is "root" or a member of the group root.
#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnRootGroup.h"
#include "provider/core/cmpi_util.h"

// Each step that cannot yield a readable name answers false, so a missing context, a principal of
// another type or an empty name never reaches the group check.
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
    // An entry of string type can still carry the null mark, and its value is then not followed.
    const char* user = (d.state & CMPI_nullValue) || !d.value.string
                           ? nullptr
                           : d.value.string->ft->getCharPtr(d.value.string, nullptr);
    if (!user || !*user) {
        QarnDebug::Print(1, "IsAdmin() usrName is NULL\n");
        return false;
    }
    QarnDebug::Print(1, "IsAdmin() usrName is %s\n", user);
    return QarnIsUserInRootGroup(user);
}
