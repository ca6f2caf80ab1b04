// iSCSI portals: initiator addresses of a device, send-targets portals, target portals.
#include <cstring>
#include <string>
#include <vector>

#include "provider/model/storage/HxStorage.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/model/storage/storage_tool.h"
#include "src/common/iscsiadm/sendtargets_add.h"

namespace {

// Describes one iSCSI portal by address and port, with an id text built once at construction, and
// keeps the names of the targets reached through it. The constructors of the facade choose the
// address family and whether a port and an iface belong to the id. Discovery runs iscsiadm against
// the portal and reports only success or failure; the target names are entered separately through
// AddTarget and read back by index.
class HxPortalImp : public HxQarnObjImp {
public:
    HxPortalImp(HxQarnObj* api, bool ipv4, uint32_t v4, const uint8_t* v6, unsigned short port, bool withPort,
                uint32_t initiatorPort, const char* iface)
        : HxQarnObjImp(api), mIsIPv4(ipv4), mInitiatorPort(initiatorPort), mIface(iface ? iface : "") {
        if (ipv4) {
            mInfo.IPv4Address = v4;
        } else {
            // Reads 16 bytes from v6, which therefore must be valid whenever ipv4 is false.
            std::memcpy(mInfo.IPv6Address, v6, 16);
        }
        mInfo.Port = port;
        QarnStringT<char> address;
        // Reads the address from mInfo, so it has to follow the assignments above.
        AddressText(address);
        if (!withPort)
            mId.Format("%s_0", address.c_str());
        else if (iface)
            mId.Format("%s_%u_%s", address.c_str(), static_cast<unsigned>(port), iface);
        else
            mId.Format("%s_%u", address.c_str(), static_cast<unsigned>(port));
    }

    void AddressText(QarnStringT<char>& text) const {
        if (mIsIPv4)
            IPv4NumToStr(mInfo.IPv4Address, text);
        else
            IPv6NumToStr(mInfo.IPv6Address, text);
    }

    // Leaves mTargets as it is: what is discovered goes into the records of iscsiadm, not into
    // this object.
    int RefreshSendTargets() {
        QarnStringT<char> address;
        AddressText(address);
        // New targets get their records; existing records keep their settings and sessions, and
        // none is deleted (a discovery without an operation would rewrite and delete them).
        std::vector<std::string> argv{"iscsiadm"};
        for (const std::string& word : qvu::sendtargets::DiscoveryWords(
                 hxmodel::FormatPortal(address.str(), static_cast<uint16_t>(mInfo.Port)), mIface.str()))
            argv.push_back(word);
        const auto run = hxmodel::RunTool(argv);
        // The exit status alone does not decide; the printed output is judged with it.
        if (!run.started || hxmodel::IsIscsiadmFailure(run.status, run.output)) {
            QarnDebug::Print(4, "ExecShellCmd() call in HxPortalImp::RefreshSendTargets()Failed to execute the cmd: %s, Error: %s\r\n",
                             hxmodel::TraceText(argv).c_str(), run.output.c_str());
            return 1;
        }
        return 0;
    }

    // Names are kept in the order of adding and none is removed, so an index stays valid. A known
    // name returns 0 without a second entry.
    int AddTarget(const char* name) {
        if (!name) return 1;
        for (const auto& t : mTargets)
            if (t == name) return 0;
        mTargets.emplace_back(name);
        return 0;
    }

    QarnStringT<char> mId;
    bool mIsIPv4;
    PORTAL_R_INFO mInfo;
    std::vector<QarnStringT<char>> mTargets;
    uint32_t mInitiatorPort;
    QarnStringT<char> mIface;
};

// Fills the IPv6 argument for IPv4 portals; the constructor does not read it in that case.
const uint8_t kNoIPv6[16] = {};

}  // namespace

std::string PortalAddressText(const PORTAL_R_INFO& portal) {
    QarnStringT<char> text;
    // The record has no family flag, so the IPv4 word decides here, while the portal object itself
    // uses mIsIPv4.
    if (portal.IPv4Address != 0)
        IPv4NumToStr(portal.IPv4Address, text);
    else
        IPv6NumToStr(portal.IPv6Address, text);
    return text.str();
}

HxPortal::HxPortal(uint32_t ipv4, unsigned short port)
    : HxQarnObj(new HxPortalImp(this, true, ipv4, kNoIPv6, port, true, 0, nullptr)) {}
HxPortal::HxPortal(const uint8_t ipv6[16], unsigned short port)
    : HxQarnObj(new HxPortalImp(this, false, 0, ipv6, port, true, 0, nullptr)) {}
HxPortal::HxPortal(uint32_t ipv4, unsigned short port, uint32_t initiatorPort, const char* iface)
    : HxQarnObj(new HxPortalImp(this, true, ipv4, kNoIPv6, port, true, initiatorPort, iface ? iface : "")) {}
HxPortal::HxPortal(const uint8_t ipv6[16], unsigned short port, uint32_t initiatorPort, const char* iface)
    : HxQarnObj(new HxPortalImp(this, false, 0, ipv6, port, true, initiatorPort, iface ? iface : "")) {}
// Without a port the stored port is 0, and that is the port IsMatch has to be given to find such a
// portal.
HxPortal::HxPortal(uint32_t ipv4) : HxQarnObj(new HxPortalImp(this, true, ipv4, kNoIPv6, 0, false, 0, nullptr)) {}
HxPortal::HxPortal(const uint8_t ipv6[16]) : HxQarnObj(new HxPortalImp(this, false, 0, ipv6, 0, false, 0, nullptr)) {}

const char* HxPortal::GetId() { HX_FORWARD(HxPortalImp, HxPortal, "", mId.c_str()); }
// Portals built without an initiator port report 0; the fallback of all ones keeps that case
// apart.
uint32_t HxPortal::GetInitiatorPort() { HX_FORWARD(HxPortalImp, HxPortal, 0xFFFFFFFFu, mInitiatorPort); }
const char* HxPortal::GetIface() { HX_FORWARD(HxPortalImp, HxPortal, "", mIface.c_str()); }
int HxPortal::RefreshSendTargets() { HX_FORWARD(HxPortalImp, HxPortal, 6, RefreshSendTargets()); }
int HxPortal::GetPortalInfo(PORTAL_R_INFO& info) {
    return Forward<HxPortalImp>("HxPortalImp", "HxPortal", __func__, 6, [&](HxPortalImp& imp) {
        info = imp.mInfo;
        return 0;
    });
}
// An index past the end returns 1 and leaves the name untouched.
int HxPortal::GetTarget(unsigned short index, QarnStringT<char>& name) {
    return Forward<HxPortalImp>("HxPortalImp", "HxPortal", __func__, 6, [&](HxPortalImp& imp) {
        if (index >= imp.mTargets.size()) return 1;
        name = imp.mTargets[index];
        return 0;
    });
}
unsigned HxPortal::GetTargetsCount() {
    // The macro supplies the object only for the start of the expression, so the second use has to
    // name imp itself.
    HX_FORWARD(HxPortalImp, HxPortal, 0u, mTargets.size() ? static_cast<unsigned>(imp.mTargets.size()) : 0u);
}
bool HxPortal::IsMatch(const uint8_t ipv6[16], unsigned short port) {
    return Forward<HxPortalImp>("HxPortalImp", "HxPortal", __func__, false, [&](HxPortalImp& imp) {
        // The family is tested first because an IPv4 portal holds zero IPv6 bytes and would
        // otherwise match an all-zero address.
        return !imp.mIsIPv4 && std::memcmp(imp.mInfo.IPv6Address, ipv6, 16) == 0 && imp.mInfo.Port == port;
    });
}
bool HxPortal::IsMatch(uint32_t ipv4, unsigned short port) {
    return Forward<HxPortalImp>("HxPortalImp", "HxPortal", __func__, false, [&](HxPortalImp& imp) {
        // Likewise, an IPv6 portal has 0 in its IPv4 word and must not match the address 0.0.0.0.
        return imp.mIsIPv4 && imp.mInfo.IPv4Address == ipv4 && imp.mInfo.Port == port;
    });
}
int HxPortal::AddTarget(const char* name) { HX_FORWARD(HxPortalImp, HxPortal, 6, AddTarget(name)); }
