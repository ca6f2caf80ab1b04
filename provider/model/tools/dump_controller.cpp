// hxmodel dump: the management controller's lines (kind, identity, state, settings, accounts,
// roles, opaque-data storage). No password, key or other secret is printed.
#include "provider/model/tools/dump_controller.h"

#include <cstdio>

#include "provider/model/adapter/HxHost.h"
#include "provider/model/mgmt/HxMgmtApi.h"
#include "provider/model/adapter/VyxAutoRefCountObjPtr.h"

namespace {
const char* OnOff(bool on) { return on ? "on" : "off"; }
}  // namespace

// Prints to standard output, one line for each group of settings. A getter that does not return 0
// costs only its own line, so a partly readable controller still gives a useful dump.
void DumpController(HxHost& host) {
    VyxAutoRefCountObjPtr<HxMgmtApi> mgmt;
    // Both checks are needed before the dereference below: the call has to succeed and the holder
    // has to be filled.
    if (host.GetMgmtApi(mgmt) != 0 || !mgmt) {
        std::printf("controller: none\n");
        return;
    }
    // The reference is valid only while mgmt holds the object, so mgmt must stay in scope to the
    // end.
    HxMgmtApi& m = *mgmt;
    std::printf("controller: %s, id %s, %s, status 0x%08x, up %llu s\n", m.isDASH() ? "DASH" : "ASF",
                m.phyNicPortId(), m.enabledState() ? "enabled" : "disabled", m.firmwareStatus(), m.upTime());
    CFG_PET_INFO pet;
    if (m.getPETSetting(pet) == 0)
        std::printf("  alerts %s, heartbeats %s, retry %u, destination \"%s\", community \"%s\"\n",
                    OnOff(pet.Started), OnOff(pet.EnablePresenceHeartbeats), pet.RetryInterval,
                    pet.DestinationAddress.c_str(), pet.CommunityString.c_str());
    CFG_RMCP_INFO rmcp;
    if (m.getRMCPSetting(rmcp) == 0)
        std::printf("  RMCP %s, ping only %s, port %u\n", OnOff(rmcp.Enabled), OnOff(rmcp.PingOnly), rmcp.Port);
    CFG_SECURED_RMCP_INFO secure;
    if (m.getSecuredRMCPSetting(secure) == 0)
        std::printf("  secure RMCP %s, port %u, session timeout %u\n", OnOff(secure.Enabled), secure.Port,
                    secure.SessionTimeout);
    // An ASF controller ends here; the network, web, account, role and opaque data lines are
    // printed for DASH only.
    if (!m.isDASH()) return;
    CFG_IPv4_INFO v4;
    if (m.getIPv4Setting(v4) == 0)
        std::printf("  IPv4 %s/%s gateway %s DHCP %s\n", v4.Address.c_str(), v4.SubnetMask.c_str(),
                    v4.GatewayAddress.c_str(), OnOff(v4.DHCPEnabled));
    CFG_IPv6_INFO v6;
    if (m.getIPv6Setting(v6) == 0)
        std::printf("  IPv6 %s/%u DHCP %s\n", v6.Address.c_str(), v6.SubnetPrefixLength, OnOff(v6.DHCPEnabled));
    CFG_HTTP_INFO http;
    if (m.getHTTPSetting(http) == 0)
        std::printf("  HTTP %s, port %u, realm \"%s\"\n", OnOff(http.Enabled), http.Port, http.Realm.c_str());
    CFG_HTTPS_INFO https;
    // Of the certificate only the length is printed.
    if (m.getHTTPSSetting(https) == 0)
        std::printf("  HTTPS %s, port %u, basic authentication %s, certificate %u bytes\n", OnOff(https.Enabled),
                    https.Port, OnOff(https.BasicAuthenticationEnabled), https.ServerCertificateLength);
    CFG_WEB_SERVER_INFO web;
    if (m.getWebServerSetting(web) == 0)
        std::printf("  web interface %s, session timeout %u\n", OnOff(web.BrowserInterfaceEnabled), web.SessionTimeout);
    CFG_8021x_INFO dot1x;
    if (m.get8021xSetting(dot1x) == 0)
        std::printf("  802.1X %s, user \"%s\"\n", OnOff(dot1x.Enabled), dot1x.UserName.c_str());
    CFG_ACTIVE_DIRECTORY_INFO ad;
    if (m.getADSetting(ad) == 0) std::printf("  directory service %s\n", OnOff(ad.Enabled));
    // Id 0 both starts and ends the walk: passing 0 asks for the first account, and getting 0 back
    // means there are no more. No real account can therefore have the id 0.
    for (unsigned long long id = m.get_next_account(0); id != 0; id = m.get_next_account(id)) {
        hxcfg_account_rec_t r;
        int index = 0;
        // An unreadable record is left out and the walk goes on, since continue still runs the
        // step to the next id. The index is filled because the call asks for it, but it is not
        // printed.
        if (!m.get_account_record(r, id, index)) continue;
        std::printf("  account %llu \"%s\" roles 0x%x%s\n", id, r.user_id, r.roles, (r.flags & 2) ? " offline" : "");
    }
    // Roles are walked in the same way, with 0 as start and end, but the id is a single byte and
    // so cannot go above 255.
    for (unsigned char id = m.get_next_role(0); id != 0; id = m.get_next_role(id)) {
        hxcfg_role_rec_t r;
        int index = 0;
        if (m.get_role_record(r, id, index)) std::printf("  role %u \"%s\"\n", id, r.element_name);
    }
    unsigned offset = 0;
    // This call also fills offset, so it has to finish before the printf. As one of its arguments
    // it could run after offset was read, because the order in which arguments are evaluated is
    // not fixed.
    const int largest = m.get_omdata_largest_available_storage(offset);
    std::printf("  opaque data: storage %d, available %d, largest free %d at %u\n", m.get_omdata_total_storage(),
                m.get_omdata_total_available_storage(), largest, offset);
}
