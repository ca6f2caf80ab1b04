#pragma once
// Implementation of the management controller (settings in HxMgmtApi.cpp, accounts, roles and
// opaque data in HxMgmtAccounts.cpp).
#include <vector>

#include "provider/model/mgmt/HxMgmtApi.h"
#include "hxapi.h"

class HxMgmtApiImp : public HxQarnObjImp {
public:
    HxMgmtApiImp(HxMgmtApi* api, bool isDASH);
    ~HxMgmtApiImp() override;
    int refresh(unsigned int mask) override;
    void invalidate() { mRefreshTime = 0; }

    // Write-back of the cache to the adapter, then the configuration-changed event. A failure
    // marks the cache stale, so the next use reads what the adapter really holds.
    bool config_data_nvram_write_pending();

    // Settings (HxMgmtApi.cpp).
    const char* phyNicPortId() { return mId.c_str(); }
    const char* phyNicPnpId() { return mPnpId.c_str(); }
    unsigned int phyNicHandle() { return mHandle; }
    bool isDASH() { return mbIsDASH; }
    bool enabledState();
    unsigned long long upTime();
    unsigned long long currentDateTime();
    unsigned int firmwareStatus();
    unsigned int firmwareErrorCount();
    unsigned int firmwareErrorFlags();
    bool setEnable(bool on);
    int getPETSetting(CFG_PET_INFO& info);
    int setPETSetting(CFG_PET_INFO& info);
    int getIPv4Setting(CFG_IPv4_INFO& info);
    int getIPv6Setting(CFG_IPv6_INFO& info);
    int getHTTPSetting(CFG_HTTP_INFO& info);
    int setHTTPSetting(CFG_HTTP_INFO& info);
    int getHTTPSSetting(CFG_HTTPS_INFO& info);
    int setHTTPSSetting(CFG_HTTPS_INFO& info);
    int getRMCPSetting(CFG_RMCP_INFO& info);
    int setRMCPSetting(CFG_RMCP_INFO& info);
    int getSecuredRMCPSetting(CFG_SECURED_RMCP_INFO& info);
    int setSecuredRMCPSetting(CFG_SECURED_RMCP_INFO& info);
    int getWebServerSetting(CFG_WEB_SERVER_INFO& info);
    int setWebServerSetting(CFG_WEB_SERVER_INFO& info);
    int get8021xSetting(CFG_8021x_INFO& info);
    int set8021xSetting(CFG_8021x_INFO& info);
    int getHTTPSClientSetting(CFG_HTTPS_CLIENT_INFO& info);
    int setHTTPSClientSetting(CFG_HTTPS_CLIENT_INFO& info);
    int getADSetting(CFG_ACTIVE_DIRECTORY_INFO& info);
    int setADSetting(CFG_ACTIVE_DIRECTORY_INFO& info);
    int setPhyNicDevHdl(unsigned int handle, const char* id);

    // Accounts, roles, privileges, opaque data (HxMgmtAccounts.cpp).
    unsigned long long get_account_record(hxcfg_account_rec_t& record, unsigned long long id, int& index);
    bool put_account_record(hxcfg_account_rec_t& record, int index);
    unsigned char get_role_record(hxcfg_role_rec_t& record, unsigned char id, int& index);
    bool put_role_record(hxcfg_role_rec_t& record, int index);
    unsigned long long get_next_account(unsigned long long previous);
    unsigned long long get_next_identity(unsigned long long account, unsigned long long previous);
    unsigned int get_roles(unsigned long long account);
    unsigned int get_all_roles();
    unsigned char get_next_role(unsigned char previous);
    bool get_privileges(unsigned long long account, unsigned char* set);
    bool get_role_privileges(unsigned char id, unsigned char* set);
    bool privilege_is_set(const unsigned char* set, unsigned profile, unsigned priv);
    void set_privilege(unsigned char* set, unsigned profile, unsigned priv);
    void clear_privilege(unsigned char* set, unsigned profile, unsigned priv);
    unsigned long long create_user(const QarnStringT<char>& name, const QarnStringT<char>& password);
    bool change_password(unsigned long long id, const QarnStringT<char>& text);
    bool change_username(unsigned long long id, const QarnStringT<char>& text);
    bool change_userorg(unsigned long long id, const QarnStringT<char>& text);
    bool set_user_offline(unsigned long long id, bool offline);
    bool delete_user(unsigned long long id);
    bool get_omdata_record(hxcfg_omdata_rec_t& record, unsigned short ordinal);
    bool get_next_omdata_record(hxcfg_omdata_rec_t& record, unsigned short& ordinal);
    bool put_omdata_record(hxcfg_omdata_rec_t& record, unsigned short ordinal);
    bool create_omdata_record(unsigned int size, int owner, const QarnStringT<char>& name,
                              const QarnStringT<char>& format, unsigned short& ordinal);
    int get_omdata_total_storage();
    int get_omdata_total_available_storage();
    int get_omdata_largest_available_storage(unsigned int& offset);
    int get_omdata_smallest_available_storage(unsigned int& offset, unsigned int minimum);
    unsigned int get_offline_omdata_storage_size();
    int read_omdata(hxcfg_omdata_rec_t& record, unsigned int offset, void*& buffer, unsigned int length);
    int write_omdata(hxcfg_omdata_rec_t& record, unsigned int offset, void* buffer, unsigned int length);
    int clear_omdata(hxcfg_omdata_rec_t& record, unsigned int, void*, unsigned int);

    // A DASH store that may be changed: present, and not failing verification with a header,
    // terminator or watermark fault (a store read with the wrong keys stays untouched).
    bool Writable() const { return mbIsDASH && !mReadOnly && !mDataBuf.empty(); }
    // Typed put of a record with its stored flags kept; secret-bearing records are always
    // written enciphered (the store then carries an enciphered watermark).
    int PutKeepingFlags(uint8_t type, int selector, const void* record, unsigned size);
    int PutAccount(const hxcfg_account_rec_t& record, int selector);
    bool PutAccountAt(hxcfg_account_rec_t& record, int index, bool writeBack);

    bool mbIsDASH;
    unsigned int mHandle = 0xFFFFFFFF;
    unsigned long long mRefreshTime = 0;
    hxcfg_api_t mStore{};
    std::vector<unsigned char> mDataBuf;
    HX_ASF_TABLE mAsfTable{};
    bool mReadOnly = false;
    QarnStringT<char> mId;
    QarnStringT<char> mPnpId;
};

// Calls a management-library or record-library operation up to 200 times while it answers busy
// (38, 53, 63, 79), 200 ms apart; the last answer.
template <class Fn>
unsigned RetryWhileBusy(Fn fn);
unsigned RetryBusy(unsigned (*call)(void*), void* context);
template <class Fn>
unsigned RetryWhileBusy(Fn fn) {
    return RetryBusy([](void* c) { return (*static_cast<Fn*>(c))(); }, &fn);
}
