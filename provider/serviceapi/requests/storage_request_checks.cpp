#include "provider/serviceapi/requests/storage_request_checks.h"

#include <cstring>
#include <string>

#include "provider/core/support/QarnIpAddr.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/serviceapi/framework/request_base.h"

namespace {

// The text as the document decoded it, NUL bytes included.
std::string Bytes(const QarnStringT<char>& text) { return text.str(); }
bool HasNul(const QarnStringT<char>& text) { return std::strlen(text.c_str()) != Bytes(text).size(); }

}  // namespace

int CheckIfaceName(const QarnStringT<char>& iface) {
    if (iface.IsEmpty()) return RR_Success;
    return !HasNul(iface) && hxmodel::IsValidIfaceName(Bytes(iface)) ? RR_Success : RR_InvalidDocument;
}

int CheckLoginOptions(const XML_ISCSI_LOGIN_OPTIONS& o) {
    for (const auto* v : {&o.Username, &o.Password, &o.Username_in, &o.Password_in})
        if (!hxmodel::IsSingleLineValue(Bytes(*v))) return RR_InvalidDocument;
    return CheckIfaceName(o.IfaceFileName);
}

int CheckISCSIName(const QarnStringT<char>& name) {
    return !HasNul(name) && hxmodel::IsValidTargetName(Bytes(name)) ? RR_Success : RR_InvalidDocument;
}

int CheckServerAddress(const QarnStringT<char>& address) {
    if (HasNul(address)) return RR_InvalidDocument;
    if (IsIPv4Addr(address.c_str()) || IsIPv6Addr(address.c_str())) return RR_Success;
    std::string a;
    uint16_t port = 0;
    return hxmodel::ParsePortalText(Bytes(address), a, port) ? RR_Success : RR_InvalidDocument;
}
