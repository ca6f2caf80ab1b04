/*
 * Turns the verdicts of the shared rules into request answers. The CHAP, port and address rules
 * return a fault text that is empty when the value is accepted, the name rule a plain yes or no.
 */
#include "provider/serviceapi/requests/storage_request_checks.h"

#include <cstring>
#include <string>

#include "provider/serviceapi/framework/object_model.h"
#include "provider/model/storage/HxStorage.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/serviceapi/framework/request_base.h"
#include "src/common/iscsiadm/login_chap.h"
#include "src/common/tcpip/tcpip_limits.h"

namespace {

// The text as the document decoded it, NUL bytes included.
std::string Bytes(const QarnStringT<char>& text) { return text.str(); }
// The C length ends at the first NUL while the string's size does not: "iqn", a NUL and "x" give 3
// against 5.
bool HasNul(const QarnStringT<char>& text) { return std::strlen(text.c_str()) != Bytes(text).size(); }

}  // namespace

int CheckLoginOptions(const XML_ISCSI_LOGIN_OPTIONS& o) {
    // The login's CHAP domain, as the core's login and the CIM login keep it.
    return qvu::loginchap::ChapFault(o.AuthType, Bytes(o.Username), Bytes(o.Password), Bytes(o.Username_in),
                                     Bytes(o.Password_in))
                   .empty()
               ? RR_Success
               : RR_InvalidDocument;
}

int CheckPortal(const XML_ISCSI_PORTAL& portal) {
    if (!tcpiplimits::NumberFault(tcpiplimits::kPortalPort, portal.PortNumber).empty() ||
        !tcpiplimits::PortalAddressFault(PortalAddressText(ToModelPortal(portal))).empty())
        return RR_InvalidDocument;
    return RR_Success;
}

int CheckISCSIName(const QarnStringT<char>& name) {
    // The NUL test comes first, so a name that C text would cut short is refused whatever its
    // visible part looks like.
    return !HasNul(name) && hxmodel::IsValidTargetName(Bytes(name)) ? RR_Success : RR_InvalidDocument;
}
