/*
 * Declares the calls that read and change one network adapter's management controller, with a
 * plain structure for each group of settings. A caller fills or receives a CFG_ structure and
 * passes it by reference to the get or set method for that group. Accounts, roles and omdata work
 * on hxcfg records instead, which a caller finds by id or ordinal and stores back by position.
 * Nearly all of the methods are virtual, so a derived class can replace how a single one gets its
 * result.
 */
#pragma once
// The host's out-of-band management controller: the management processor on one NIC. A DASH
// controller keeps its configuration in the NIC's record store, an ASF controller in one ASF
// table; either is cached for 90 seconds and every change is written back at once. Passwords,
// RMCP keys and private keys are accepted by the setters and never returned.
#include <vector>

#include "provider/model/adapter/HxQarnObj.h"
#include "provider/core/support/QarnStringT.h"
#include "provider/mgmtcfg/hxcfg.h"
#include "provider/mgmtcfg/mgmt_text_limits.h"

// The members start as false, zero or empty, so a fresh object holds no leftover data before a
// getter fills it. The setter takes a non-const reference too, so it needs a named object, not a
// temporary.
struct CFG_PET_INFO {
    bool Started = false;
    bool EnablePresenceHeartbeats = false;
    unsigned short RetryInterval = 0;
    QarnStringT<char> DestinationAddress;
    QarnStringT<char> CommunityString;
};
// This group and the IPv6 one have a getter but no setter in the class, so addresses are read-only
// through this interface.
struct CFG_IPv4_INFO {
    QarnStringT<char> Address, SubnetMask, GatewayAddress, PrimaryDNSServerAddress,
        SecondaryDNSServerAddress;
    bool DHCPEnabled = false;
};
struct CFG_IPv6_INFO {
    QarnStringT<char> Address;
    // IPv6 states its network part as a bit count from 0 to 128, which fits one byte, whereas the
    // IPv4 structure carries a mask as text.
    unsigned char SubnetPrefixLength = 0;
    QarnStringT<char> GatewayAddress, PrimaryDNSServerAddress, SecondaryDNSServerAddress;
    bool DHCPEnabled = false;
};
struct CFG_HTTP_INFO {
    bool Enabled = false;
    bool WSIdentifyOnly = false;
    unsigned short Port = 0;
    QarnStringT<char> Realm;
};
// Must stay a compile-time constant because it sets the array sizes below. Changing the capacity
// in the shared limits changes the size of both HTTPS structures, so all code that uses them has
// to be rebuilt together.
constexpr unsigned kMgmtCertificateSize = static_cast<unsigned>(mgmtlimits::kCertificate.capacity);
// Holds three full-size certificate buffers inline, so each object or copy costs at least three
// times kMgmtCertificateSize bytes, however short the contents are.
struct CFG_HTTPS_INFO {
    bool Enabled = false;
    unsigned short Port = 0;
    QarnStringT<char> Realm;
    bool BasicAuthenticationEnabled = false;
    unsigned char TrustedCACertificate[kMgmtCertificateSize] = {};
    unsigned char ServerCertificate[kMgmtCertificateSize] = {};
    unsigned char ServerPrivateKey[kMgmtCertificateSize] = {};
    // The byte arrays do not record how much of them is used, so each length must be set along
    // with its array and must not exceed kMgmtCertificateSize.
    unsigned int TrustedCACertificateLength = 0, ServerCertificateLength = 0, ServerPrivateKeyLength = 0;
};
struct CFG_RMCP_INFO {
    bool Enabled = false;
    bool PingOnly = false;
    unsigned short Port = 0;
};
struct CFG_SECURED_RMCP_INFO {
    bool Enabled = false;
    unsigned short Port = 0;
    unsigned int SessionTimeout = 0;
    // Keys are byte vectors rather than strings, so a zero byte inside a key is ordinary data and
    // the length travels with the key.
    std::vector<unsigned char> IntegrityKey, AdministratorKey, OperatorKey;
    unsigned int AdministratorRights = 0, OperatorRights = 0;
};
struct CFG_WEB_SERVER_INFO {
    bool BrowserInterfaceEnabled = false;
    // Narrower than the secured RMCP timeout, which is an unsigned int. With a 16-bit short,
    // copying 70000 from there would leave 4464 here.
    unsigned short SessionTimeout = 0;
};
struct CFG_8021x_INFO {
    bool Enabled = false, EAP_MD5Enabled = false, EAP_TLSEnabled = false, EAP_TTLSEnabled = false,
         EAP_MSCHAPv2Enabled = false, PEAPEnabled = false, VerifyServerCertificate = false;
    // The CA certificate is a string in this structure, unlike the fixed byte array and length
    // pair used by the HTTPS groups.
    QarnStringT<char> Identity, UserName, Password, TrustedCACertificate;
};
struct CFG_HTTPS_CLIENT_INFO {
    unsigned char TrustedCACertificate[kMgmtCertificateSize] = {};
    unsigned int TrustedCACertificateLength = 0;
};
struct CFG_ACTIVE_DIRECTORY_INFO {
    bool Enabled = false;
    QarnStringT<char> Password;
};

class HxMgmtApi : public HxQarnObj {
public:
    // Only the count is named, so a particular profile is made by a cast, such as
    // static_cast<cim_profile>(7). The fixed underlying type keeps that cast well defined, and a
    // count of 23 gives indexes 0 to 22.
    enum cim_profile : unsigned int { kProfileCount = 23 };
    // A separate type from cim_profile, so swapping the two arguments of the privilege methods
    // does not compile. Five privileges for each of 23 profiles give 115 combinations.
    enum privilege : unsigned int { kPrivilegeCount = 5 };

    explicit HxMgmtApi(bool isDASH);

    static const char* GetProfileName(unsigned int profile);
    static const char* GetPrivilegeName(unsigned int privilege);
    static unsigned int MapProfile(const QarnStringT<char>& name);

    virtual const char* phyNicPortId();
    virtual const char* phyNicPnpId();
    virtual unsigned int phyNicHandle();
    virtual bool isDASH();
    virtual bool enabledState();
    virtual unsigned long long upTime();
    virtual unsigned long long currentDateTime();
    virtual unsigned int firmwareStatus();
    virtual unsigned int firmwareErrorCount();
    virtual unsigned int firmwareErrorFlags();
    virtual bool setEnable(bool on);
    virtual int getPETSetting(CFG_PET_INFO& info);
    virtual int setPETSetting(CFG_PET_INFO& info);
    virtual int getIPv4Setting(CFG_IPv4_INFO& info);
    virtual int getIPv6Setting(CFG_IPv6_INFO& info);
    virtual int getHTTPSetting(CFG_HTTP_INFO& info);
    virtual int setHTTPSetting(CFG_HTTP_INFO& info);
    virtual int getHTTPSSetting(CFG_HTTPS_INFO& info);
    virtual int setHTTPSSetting(CFG_HTTPS_INFO& info);
    virtual int getRMCPSetting(CFG_RMCP_INFO& info);
    virtual int setRMCPSetting(CFG_RMCP_INFO& info);
    virtual int getSecuredRMCPSetting(CFG_SECURED_RMCP_INFO& info);
    virtual int setSecuredRMCPSetting(CFG_SECURED_RMCP_INFO& info);
    virtual int getWebServerSetting(CFG_WEB_SERVER_INFO& info);
    virtual int setWebServerSetting(CFG_WEB_SERVER_INFO& info);
    virtual int get8021xSetting(CFG_8021x_INFO& info);
    virtual int set8021xSetting(CFG_8021x_INFO& info);
    virtual int getHTTPSClientSetting(CFG_HTTPS_CLIENT_INFO& info);
    virtual int setHTTPSClientSetting(CFG_HTTPS_CLIENT_INFO& info);
    virtual int getADSetting(CFG_ACTIVE_DIRECTORY_INFO& info);
    virtual int setADSetting(CFG_ACTIVE_DIRECTORY_INFO& info);
    // The index is passed by reference here and by value to put_account_record, so one lookup can
    // supply the position for storing the edited record. The role pair below has the same shape.
    virtual unsigned long long get_account_record(hxcfg_account_rec_t& record, unsigned long long id, int& index);
    virtual bool put_account_record(hxcfg_account_rec_t& record, int index);
    virtual unsigned char get_role_record(hxcfg_role_rec_t& record, unsigned char id, int& index);
    virtual bool put_role_record(hxcfg_role_rec_t& record, int index);
    // The caller holds the place in the walk by passing the previous id back in, so separate loops
    // need no shared cursor.
    virtual unsigned long long get_next_account(unsigned long long previous);
    virtual unsigned long long get_next_identity(unsigned long long account, unsigned long long previous);
    virtual unsigned int get_roles(unsigned long long account);
    virtual unsigned int get_all_roles();
    virtual unsigned char get_next_role(unsigned char previous);
    // The set is a bare pointer with no length, so the caller must provide a buffer large enough
    // for a whole privilege set.
    virtual bool get_privileges(unsigned long long account, unsigned char* set);
    virtual bool get_role_privileges(unsigned char id, unsigned char* set);
    virtual bool privilege_is_set(const unsigned char* set, cim_profile profile, privilege priv);
    virtual void set_privilege(unsigned char* set, cim_profile profile, privilege priv);
    virtual void clear_privilege(unsigned char* set, cim_profile profile, privilege priv);
    virtual unsigned long long create_user(const QarnStringT<char>& name, const QarnStringT<char>& password);
    virtual bool change_password(unsigned long long id, const QarnStringT<char>& text);
    virtual bool change_username(unsigned long long id, const QarnStringT<char>& text);
    virtual bool change_userorg(unsigned long long id, const QarnStringT<char>& text);
    virtual bool set_user_offline(unsigned long long id, bool offline);
    virtual bool delete_user(unsigned long long id);
    virtual bool get_omdata_record(hxcfg_omdata_rec_t& record, unsigned short ordinal);
    // The ordinal is a reference here, so it can carry the position from one call to the next,
    // while get_omdata_record takes it by value.
    virtual bool get_next_omdata_record(hxcfg_omdata_rec_t& record, unsigned short& ordinal);
    virtual bool put_omdata_record(hxcfg_omdata_rec_t& record, unsigned short ordinal);
    virtual bool create_omdata_record(unsigned int size, int owner, const QarnStringT<char>& name,
                                      const QarnStringT<char>& format, unsigned short& ordinal);
    virtual int get_omdata_total_storage();
    virtual int get_omdata_total_available_storage();
    virtual int get_omdata_largest_available_storage(unsigned int& offset);
    virtual int get_omdata_smallest_available_storage(unsigned int& offset, unsigned int minimum);
    virtual unsigned int get_offline_omdata_storage_size();
    // The buffer pointer is passed by reference, so the call can change the caller's pointer. The
    // argument must be a void* variable, as a char* variable will not bind to it.
    virtual int read_omdata(hxcfg_omdata_rec_t& record, unsigned int offset, void*& buffer, unsigned int length);
    virtual int write_omdata(hxcfg_omdata_rec_t& record, unsigned int offset, void* buffer, unsigned int length);
    // Takes the same parameter types as write_omdata, so both can be called through one
    // member-pointer type.
    virtual int clear_omdata(hxcfg_omdata_rec_t& record, unsigned int, void*, unsigned int);
    virtual int setPhyNicDevHdl(unsigned int handle, const char* id);

    // Marks the cached configuration stale, so the next refresh reads the adapter again.
    void invalidate();
    // Compatibility name of isDASH().
    bool IsDASH() { return isDASH(); }
};
