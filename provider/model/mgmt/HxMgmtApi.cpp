// Management controller: the cache of the controller's configuration, the write-back, the
// firmware state and the service settings.
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "provider/model/mgmt/HxMgmtApiImp.h"
#include "provider/model/system/HxUtility.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/core/support/QarnTimer.h"
#include "provider/mgmtcfg/hxcfg_default_store.h"
#include "provider/mgmtcfg/mgmt_text_limits.h"
#include "hxcfg_setting.h"
#include "provider/mgmtcfg/hxctrl.h"

namespace {

// 90 seconds in microseconds, the unit this code takes the time stamps in.
constexpr unsigned long long kCacheMicros = 90ull * 1000 * 1000;
// 200 tries with a sleep of 200 ms after each busy one make up to 40 seconds of waiting, besides
// the time of the calls themselves.
constexpr unsigned kBusyTries = 200;
constexpr unsigned kBusySleepMs = 200;

// These four codes make RetryBusy try again; any other value, 0 included, ends the retries.
bool IsBusy(unsigned rc) { return rc == 38 || rc == 53 || rc == 63 || rc == 79; }

// Byte offsets of the cached ASF table's fields.
constexpr size_t kAsfConfig = 188, kAsfRetransmit = 214, kAsfConsoleIp = 220, kAsfCommunity = 232,
                 kAsfKgSize = 464, kAsfKg = 468, kAsfKoSize = 488, kAsfKo = 492, kAsfKaSize = 512,
                 kAsfKa = 516, kAsfOpRights = 536, kAsfAdminRights = 540, kAsfSessionTimeout = 544;

unsigned char* Asf(HX_ASF_TABLE& t, size_t off) { return reinterpret_cast<unsigned char*>(&t) + off; }
// Words are copied with memcpy because the table is addressed by byte offset, with no need to rely
// on alignment. The value is in the byte order of the host, unlike that of SetAsfWordBE.
unsigned AsfWord(HX_ASF_TABLE& t, size_t off) {
    unsigned v;
    std::memcpy(&v, Asf(t, off), 4);
    return v;
}
void SetAsfWord(HX_ASF_TABLE& t, size_t off, unsigned v) { std::memcpy(Asf(t, off), &v, 4); }
// Most significant byte first: a key length of 20 is stored as 00 00 00 14.
void SetAsfWordBE(HX_ASF_TABLE& t, size_t off, unsigned v) {
    unsigned char* p = Asf(t, off);
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The bit number counts from 0, so bit 3 is the value 0x08. The other bits of the word keep their
// state, which the setters rely on when several settings share one word.
void SetBit(unsigned& word, unsigned bit, bool on) {
    if (on) word |= 1u << bit;
    else word &= ~(1u << bit);
}
bool Bit(unsigned word, unsigned bit) { return (word >> bit) & 1u; }

// The text a field holds: up to its terminating zero, or the whole field where another program
// left it without one.
template <size_t N>
QarnStringT<char> FieldText(const char (&field)[N]) {
    return QarnStringT<char>(std::string(field, strnlen(field, N)).c_str());
}

// A text setting into its field: one the field cannot hold leaves it as it was and fails. The
// text the field holds already stays as it is, so that a value stored beyond the domain (by an
// older release or another program) never blocks a change that leaves it alone.
template <size_t N>
bool PutText(const mgmtlimits::MgmtText& limit, char (&field)[N], const QarnStringT<char>& text) {
    const size_t length = static_cast<size_t>(text.GetLength());
    // The lengths are compared first, so a text that is only the beginning of the stored one does
    // not count as equal: "ab" against a stored "abc" goes on to the limit check.
    if (length == strnlen(field, N) && std::memcmp(field, text.c_str(), length) == 0) return true;
    return mgmtlimits::PutText(limit, field, N, text.c_str(), length);
}

// US-ASCII <-> UTF-8 through iconv; characters that do not convert end the text.
QarnStringT<char> Convert(const char* from, const char* to, const char* text, size_t maxOut) {
    // iconv_open takes the target encoding first, hence the swapped order. An unknown encoding
    // gives an empty text.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return QarnStringT<char>();
    // Leaves four output bytes for each allowed character and some spare: a maxOut of 256 makes
    // 1028 bytes.
    std::string out(maxOut * 4 + 4, '\0');
    char* in = const_cast<char*>(text);
    size_t inLeft = std::strlen(text);
    char* o = out.data();
    size_t outLeft = out.size() - 1;
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // The length comes from the space left over, whatever iconv returned, so a conversion that
    // stopped early keeps what came before. With 1028 bytes and 1022 left, 1028 - 1 - 1022 gives 5
    // bytes. The result is cut at maxOut bytes.
    out.resize(std::min<size_t>(out.size() - 1 - outLeft, maxOut));
    return QarnStringT<char>(out.c_str());
}

}  // namespace

// Calls until the code is not a busy one and returns that code. After the last try the busy code
// itself is returned, so callers see it as an ordinary failure.
unsigned RetryBusy(unsigned (*call)(void*), void* context) {
    unsigned rc = 0;
    for (unsigned i = 0; i < kBusyTries; ++i) {
        rc = call(context);
        if (!IsBusy(rc)) return rc;
        QarnSleepMillisec(kBusySleepMs);
    }
    return rc;
}

HxMgmtApiImp::HxMgmtApiImp(HxMgmtApi* api, bool isDASH) : HxQarnObjImp(api), mbIsDASH(isDASH) {}

HxMgmtApiImp::~HxMgmtApiImp() { std::fill(mDataBuf.begin(), mDataBuf.end(), 0); }

// Loads the cache that the getters and setters work on, and returns 0 when it is usable or 1 when
// it is not. A DASH controller fills mStore from its stored configuration; another one fills
// mAsfTable from its own table and the system's. The argument is not used.
int HxMgmtApiImp::refresh(unsigned int) {
    const unsigned long long now = QarnTimer::GetTimeStamp();
    // A cache loaded at 10,000,000 is used until just before 100,000,000. A time of 0 means not
    // loaded and always leads to a load.
    if (mRefreshTime != 0 && now < mRefreshTime + kCacheMicros) return 0;
    if (mbIsDASH) {
        QarnDebug::Print("HxMgmtApiImp::refresh() mbIsDASH");
        std::memset(&mStore, 0, sizeof mStore);
        uint32_t size = 0;
        unsigned rc = RetryWhileBusy([&] { return HxapiGetMgmtConfigLength(mHandle, &size); });
        if (rc != 0) {
            QarnDebug::Print("HxMgmtApiImp::refresh() HxapiGetMgmtConfigLength returned %u", rc);
        } else {
            // Set before the load is complete, which is harmless because each failure below falls
            // through to the end of the method, where the time goes back to 0.
            mRefreshTime = now;
            // Zeroed before assign, which may move to a new block and release the old one.
            std::fill(mDataBuf.begin(), mDataBuf.end(), 0);
            mDataBuf.assign(size, 0xFF);
            // The store works on this buffer from here on, so mDataBuf must not be resized while
            // mStore is in use.
            hxcfgInit(&mStore, mDataBuf.data(), size);
            hxcfgFormatBuf(&mStore);
            uint32_t key1 = 0, key2 = 0;
            // The keys must be in the store before hxcfgReadNVRAM runs, so a failure to get them
            // abandons the load.
            rc = HxapiGetMgmtOTPKeys(mHandle, &key1, &key2);
            if (rc != 0) {
                QarnDebug::Print("HxMgmtApiImp::refresh() HxapiGetMgmtOTPKeys returned %u", rc);
            } else {
                hxcfgSetCryptKeys(&mStore, key1, key2);
                rc = RetryWhileBusy([&] { return static_cast<unsigned>(hxcfgReadNVRAM(&mStore, mHandle)); });
                if (rc != 0) {
                    QarnDebug::Print("HxMgmtApiImp::refresh() HxapiGetMgmtConfig returned %u", rc);
                } else {
                    hxcfgGetOfflineOMDataStorageSize(&mStore, mHandle);
                    // These three results do not fail the refresh: the data is marked read-only
                    // and can still be read by the getters. Any other result clears the mark.
                    const int verify = hxcfgVerifyBuf(&mStore, nullptr);
                    mReadOnly = verify == HXCFG_INVALID_HEADER || verify == HXCFG_MISSING_TERMINATOR ||
                                verify == HXCFG_INVALID_WATERMARK;
                    return 0;
                }
            }
        }
    } else {
        QarnDebug::Print("HxMgmtApiImp::refresh() !mbIsDASH");
        HX_ASF_TABLE system;
        std::memset(&system, 0, sizeof system);
        system.version = HX_ASF_TABLE_VERSION;
        HX_ASF_TABLE table;
        // The system's table is read once and only the controller's table is retried while busy.
        // Its buffer is cleared and its version set again for each try, so that nothing of an
        // earlier try remains.
        if (HxapiGetSystemASFTables(&system) == 0 &&
            RetryWhileBusy([&] {
                std::memset(&table, 0, sizeof table);
                table.version = HX_ASF_TABLE_VERSION;
                return HxapiGetASFTable(mHandle, &table);
            }) == 0) {
            const unsigned char* s = reinterpret_cast<const unsigned char*>(&system);
            unsigned char* t = reinterpret_cast<unsigned char*>(&table);
            // The three copies cover bytes 4-115, 116-187 and 192-207 with the system's data.
            // Bytes 188-191, which hold the configuration byte, and those from 208 on, with the
            // retry interval, console address, community, keys and rights, stay as the controller
            // gave them.
            std::memcpy(t + 4, s + 4, 112);
            std::memcpy(t + 116, s + 116, 72);
            std::memcpy(t + 192, s + 192, 16);
            mAsfTable = table;
            mRefreshTime = now;
            return 0;
        }
    }
    QarnDebug::Print("HxMgmtApiImp::refresh() failed");
    // With the time at 0, the next call tries to load again instead of trusting a cache that is
    // only partly filled.
    mRefreshTime = 0;
    return 1;
}

// Sends the cache to the controller, the store or the ASF table depending on the kind. The setters
// change the cache first and end here, so several record changes can share one write.
bool HxMgmtApiImp::config_data_nvram_write_pending() {
    unsigned rc;
    if (mbIsDASH) {
        rc = RetryWhileBusy([&] { return static_cast<unsigned>(hxcfgWriteNVRAM(&mStore, mHandle, nullptr)); });
        if (rc != 0) QarnDebug::Print("hxcfgWriteNVRAM() failed with error %d!!!!!!!!!!!!!\n", rc);
    } else {
        rc = RetryWhileBusy([&] { return HxapiSetASFTable(mHandle, &mAsfTable); });
    }
    if (rc != 0) {
        // The cache now holds changes that the controller did not take, so it must not go on
        // serving them.
        invalidate();
        return false;
    }
    unsigned ready = 0;
    // If the ready state cannot be read or is not 1, no event is raised and the write alone counts
    // as success. When it is 1, a failed event makes the result false although the data has been
    // written.
    if (hxctrlGetEventReadyState(mHandle, &ready) != 0 || ready != 1) return true;
    return hxctrlAssertConfigChangeEvent(mHandle) == 0;
}

// Looks up the flags to store with the record and passes them on, so a setter does not have to
// know them. They are separate from the flags field inside the record's data, which the setters
// change themselves. Returns 0 on success. Selector -1 is used for the types addressed without a
// position.
int HxMgmtApiImp::PutKeepingFlags(uint8_t type, int selector, const void* record, unsigned size) {
    int flags = 0;
    if (int rc = HxcfgFlagsForPut(&mStore, type, selector, &flags)) return rc;
    return hxcfgPutRecord(&mStore, type, selector, flags, record, size, 0);
}

// The handle has to be set before refresh, which reads the controller through it. The result is
// that of refresh, 0 when the configuration is available.
int HxMgmtApiImp::setPhyNicDevHdl(unsigned int handle, const char* id) {
    mHandle = handle;
    HxUtility::GetUniqueID(handle, mPnpId);
    mId = id;
    return refresh(0xFFFFFFFF);
}

// A failed query counts as disabled, as does any state other than 1.
bool HxMgmtApiImp::enabledState() {
    unsigned state = 0;
    return hxctrlGetEnableState(mHandle, &state) == 0 && state == 1;
}

// The heartbeat count times the interval, divided by 1000: an interval of 5000 and a count of 12
// give 60. The cast comes first so that the product is computed in 64 bits. A result of 0 also
// stands for a failed read or a controller that is not DASH.
unsigned long long HxMgmtApiImp::upTime() {
    if (!mbIsDASH) return 0;
    unsigned count = 0, word = 0, interval = 0;
    if (hxctrlGetFirmwareHeartbeat(mHandle, &count, &word, &interval) != 0) return 0;
    return static_cast<unsigned long long>(interval) * count / 1000;
}

unsigned long long HxMgmtApiImp::currentDateTime() {
    unsigned t = 0;
    return mbIsDASH && hxctrlGetFirmwareTime(mHandle, &t) == 0 ? t : 0;
}

unsigned int HxMgmtApiImp::firmwareStatus() {
    unsigned s = 0;
    return mbIsDASH && hxctrlGetFirmwareStatus(mHandle, &s) == 0 ? s : 0;
}

// A result of 0 means no errors, a failed read or a controller that is not DASH; the callers
// cannot tell these apart. The same holds for the flags below.
unsigned int HxMgmtApiImp::firmwareErrorCount() {
    unsigned count = 0, flags = 0;
    return mbIsDASH && hxctrlGetFirmwareErrors(mHandle, &count, &flags) == 0 ? count : 0;
}

unsigned int HxMgmtApiImp::firmwareErrorFlags() {
    unsigned count = 0, flags = 0;
    return mbIsDASH && hxctrlGetFirmwareErrors(mHandle, &count, &flags) == 0 ? flags : 0;
}

// The switch itself goes straight to the controller; the write-back that follows also raises the
// configuration change event when the controller is ready for it.
bool HxMgmtApiImp::setEnable(bool on) {
    if ((on ? hxctrlEnable(mHandle) : hxctrlDisable(mHandle)) != 0) return false;
    return config_data_nvram_write_pending();
}

// Fills the same structure from either source: the PET record of the store, or single fields of
// the ASF table found by offset.
int HxMgmtApiImp::getPETSetting(CFG_PET_INFO& info) {
    if (mbIsDASH) {
        hxcfg_pet_rec_t r;
        if (hxcfgGetPETRecord(&mStore, &r, sizeof r, nullptr) != 0) return 1;
        info.Started = Bit(r.flags, 0);
        info.EnablePresenceHeartbeats = Bit(r.flags, 1);
        info.RetryInterval = r.retran_interval;
        info.DestinationAddress = FieldText(r.mgmt_con_addr);
        info.CommunityString = FieldText(r.community_name);
        return 0;
    }
    const unsigned char cfg = *Asf(mAsfTable, kAsfConfig);
    info.Started = cfg & 1;
    info.EnablePresenceHeartbeats = cfg & 2;
    info.RetryInterval = *Asf(mAsfTable, kAsfRetransmit);
    const unsigned char* ip = Asf(mAsfTable, kAsfConsoleIp);
    QarnStringT<char> text;
    text.Format("%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);
    info.DestinationAddress = text;
    // The table field takes 20 bytes and may have no terminating zero, so the zeroed 21st byte
    // ends the text.
    char community[21] = {};
    std::memcpy(community, Asf(mAsfTable, kAsfCommunity), 20);
    info.CommunityString = community;
    return 0;
}

int HxMgmtApiImp::setPETSetting(CFG_PET_INFO& info) {
    // Both forms keep the interval in a single byte; a larger value would be cut, 256 to 0.
    if (info.RetryInterval > 255) return 1;
    if (mbIsDASH) {
        if (!Writable()) return 1;
        hxcfg_pet_rec_t r;
        if (hxcfgGetPETRecord(&mStore, &r, sizeof r, nullptr) != 0) return 1;
        SetBit(r.flags, 0, info.Started);
        SetBit(r.flags, 1, info.EnablePresenceHeartbeats);
        r.retran_interval = static_cast<uint8_t>(info.RetryInterval);
        // A text that does not fit returns here with only the local copy changed, so the store
        // keeps its old record.
        if (!PutText(mgmtlimits::kPetDestination, r.mgmt_con_addr, info.DestinationAddress) ||
            !PutText(mgmtlimits::kPetCommunity, r.community_name, info.CommunityString))
            return 1;
        if (PutKeepingFlags(HXCFG_TYPE_PET, -1, &r, sizeof r) != 0) return 1;
        return config_data_nvram_write_pending() ? 0 : 1;
    }
    unsigned a[5] = {0, 0, 0, 0, 0};
    // Four numbers are enough; a fifth after a colon is accepted but not stored. The checks come
    // before the first change to mAsfTable, so a bad address leaves the cached table as it was.
    const int n = std::sscanf(info.DestinationAddress, "%u.%u.%u.%u:%u", &a[0], &a[1], &a[2], &a[3], &a[4]);
    if (n < 4 || a[0] > 255 || a[1] > 255 || a[2] > 255 || a[3] > 255) return 1;
    char community[sizeof(HX_ASF_MISC::communityName)];
    // The community is checked on a copy for the same reason: PutText may refuse it, and the table
    // must not be half changed by then. An empty text stands for the default community.
    std::memcpy(community, Asf(mAsfTable, kAsfCommunity), sizeof community);
    if (!PutText(mgmtlimits::kPetCommunity, community,
                 info.CommunityString.IsEmpty() ? QarnStringT<char>(HXCFG_DEFAULT_TRAP_COMMUNITY) : info.CommunityString))
        return 1;
    unsigned char& cfg = *Asf(mAsfTable, kAsfConfig);
    // Starting and stopping moves bits 0 and 3 together, and heartbeats use bit 1. From 0x40,
    // turning on both gives 0x49 and then 0x4B; bit 6, which belongs to secure RMCP, is untouched.
    cfg = static_cast<unsigned char>(info.Started ? cfg | 0x09 : cfg & ~0x09);
    cfg = static_cast<unsigned char>(info.EnablePresenceHeartbeats ? cfg | 0x02 : cfg & ~0x02);
    *Asf(mAsfTable, kAsfRetransmit) = static_cast<unsigned char>(info.RetryInterval);
    for (int i = 0; i < 4; ++i) Asf(mAsfTable, kAsfConsoleIp)[i] = static_cast<unsigned char>(a[i]);
    // The whole field is copied from the prepared array, whose size matches the field and not the
    // length of the text.
    std::memcpy(Asf(mAsfTable, kAsfCommunity), community, sizeof community);
    return config_data_nvram_write_pending() ? 0 : 1;
}

// Only a DASH controller has this record; for others the result is 1 and info is untouched.
int HxMgmtApiImp::getIPv4Setting(CFG_IPv4_INFO& info) {
    if (!mbIsDASH) return 1;
    hxcfg_ipv4_rec_t r;
    if (hxcfgGetIPv4Record(&mStore, &r, sizeof r, nullptr) != 0) return 1;
    // Texts and record fields are paired by index, so both arrays must keep the same order. A
    // failed conversion returns 1 with the earlier texts already filled in.
    QarnStringT<char>* out[5] = {&info.Address, &info.SubnetMask, &info.GatewayAddress,
                                 &info.PrimaryDNSServerAddress, &info.SecondaryDNSServerAddress};
    const uint8_t* in[5] = {r.addr, r.subnet_mask, r.gateway, r.pri_ns, r.sec_ns};
    for (int i = 0; i < 5; ++i)
        if (!IPv4NumToStr(in[i], *out[i])) return 1;
    // DHCP is bit 1 here and in the IPv6 record.
    info.DHCPEnabled = Bit(r.flags, 1);
    return 0;
}

int HxMgmtApiImp::getIPv6Setting(CFG_IPv6_INFO& info) {
    if (!mbIsDASH) return 1;
    hxcfg_ipv6_rec_t r;
    if (hxcfgGetIPv6Record(&mStore, &r, sizeof r, nullptr) != 0) return 1;
    info.DHCPEnabled = Bit(r.flags, 1);
    info.SubnetPrefixLength = r.subnet_prefix_len;
    // Four pairs instead of five: the IPv6 record has a prefix length, copied above as a number,
    // in place of a subnet mask.
    QarnStringT<char>* out[4] = {&info.Address, &info.GatewayAddress, &info.PrimaryDNSServerAddress,
                                 &info.SecondaryDNSServerAddress};
    const uint8_t* in[4] = {r.addr, r.gateway, r.pri_ns, r.sec_ns};
    for (int i = 0; i < 4; ++i)
        if (!IPv6NumToStr(in[i], *out[i])) return 1;
    return 0;
}

// The management record is shared by several services, told apart by bits of its flags: 0 to 3 for
// RMCP, 4 for HTTP, 5 for HTTPS, 6 for basic authentication switched off, 7 for the browser
// interface and 8 for identify only. A new setting must not reuse one of these.
int HxMgmtApiImp::getHTTPSetting(CFG_HTTP_INFO& info) {
    hxcfg_mgmt_rec_t m;
    if (!mbIsDASH || hxcfgGetMgmtRecord(&mStore, &m, sizeof m, nullptr) != 0) return 1;
    info.Enabled = Bit(m.flags, 4);
    info.WSIdentifyOnly = Bit(m.flags, 8);
    info.Port = m.http_port;
    info.Realm = FieldText(m.http_realm);
    return 0;
}

// Reads the shared record, changes the HTTP parts and puts the whole record back, so the other
// services keep their settings. A realm that does not fit returns before the put.
int HxMgmtApiImp::setHTTPSetting(CFG_HTTP_INFO& info) {
    hxcfg_mgmt_rec_t m;
    if (!Writable() || hxcfgGetMgmtRecord(&mStore, &m, sizeof m, nullptr) != 0) return 1;
    SetBit(m.flags, 4, info.Enabled);
    SetBit(m.flags, 8, info.WSIdentifyOnly);
    m.http_port = info.Port;
    if (!PutText(mgmtlimits::kHttpRealm, m.http_realm, info.Realm)) return 1;
    if (PutKeepingFlags(HXCFG_TYPE_MGMT, -1, &m, sizeof m) != 0) return 1;
    return config_data_nvram_write_pending() ? 0 : 1;
}

int HxMgmtApiImp::getHTTPSSetting(CFG_HTTPS_INFO& info) {
    hxcfg_mgmt_rec_t m;
    if (!mbIsDASH || hxcfgGetMgmtRecord(&mStore, &m, sizeof m, nullptr) != 0) return 1;
    info.Enabled = Bit(m.flags, 5);
    // Bit 6 has the opposite sense: set means that basic authentication is off. setHTTPSSetting
    // inverts it again.
    info.BasicAuthenticationEnabled = !Bit(m.flags, 6);
    info.Port = m.https_port;
    info.Realm = FieldText(m.https_realm);
    std::memset(info.TrustedCACertificate, 0, kMgmtCertificateSize);
    std::memset(info.ServerCertificate, 0, kMgmtCertificateSize);
    // The private key is not read from the store; the caller gets a zeroed buffer and length 0.
    std::memset(info.ServerPrivateKey, 0, kMgmtCertificateSize);
    info.TrustedCACertificateLength = info.ServerCertificateLength = info.ServerPrivateKeyLength = 0;
    const int ca = hxcfgGetRecordData(&mStore, HXCFG_TYPE_HTTPS_TRUSTED_CA, -1, info.TrustedCACertificate,
                                      kMgmtCertificateSize, nullptr, nullptr);
    // A negative result leaves the length at 0 and does not fail the call, so a missing
    // certificate reads as an empty one.
    if (ca > 0) info.TrustedCACertificateLength = static_cast<unsigned>(ca);
    const int cert = hxcfgGetRecordData(&mStore, HXCFG_TYPE_HTTPS_SERVER_CERT, -1, info.ServerCertificate,
                                        kMgmtCertificateSize, nullptr, nullptr);
    if (cert > 0) info.ServerCertificateLength = static_cast<unsigned>(cert);
    return 0;
}

int HxMgmtApiImp::setHTTPSSetting(CFG_HTTPS_INFO& info) {
    hxcfg_mgmt_rec_t m;
    if (!Writable() || hxcfgGetMgmtRecord(&mStore, &m, sizeof m, nullptr) != 0) return 1;
    // The lengths come from the caller and the arrays hold kMgmtCertificateSize bytes, so a larger
    // length would read past their end.
    if (info.TrustedCACertificateLength > kMgmtCertificateSize ||
        info.ServerCertificateLength > kMgmtCertificateSize || info.ServerPrivateKeyLength > kMgmtCertificateSize)
        return 1;
    SetBit(m.flags, 5, info.Enabled);
    SetBit(m.flags, 6, !info.BasicAuthenticationEnabled);
    m.https_port = info.Port;
    if (!PutText(mgmtlimits::kHttpsRealm, m.https_realm, info.Realm)) return 1;
    // The settings and the three certificate records are put one after the other, and the first
    // failure stops the chain. One write-back at the end sends them together.
    if (PutKeepingFlags(HXCFG_TYPE_MGMT, -1, &m, sizeof m) != 0 ||
        PutKeepingFlags(HXCFG_TYPE_HTTPS_TRUSTED_CA, -1, info.TrustedCACertificate, info.TrustedCACertificateLength) != 0 ||
        PutKeepingFlags(HXCFG_TYPE_HTTPS_SERVER_CERT, -1, info.ServerCertificate, info.ServerCertificateLength) != 0 ||
        PutKeepingFlags(HXCFG_TYPE_HTTPS_PRIVATE_KEY, -1, info.ServerPrivateKey, info.ServerPrivateKeyLength) != 0)
        return 1;
    return config_data_nvram_write_pending() ? 0 : 1;
}

int HxMgmtApiImp::getRMCPSetting(CFG_RMCP_INFO& info) {
    if (mbIsDASH) {
        hxcfg_mgmt_rec_t m;
        if (hxcfgGetMgmtRecord(&mStore, &m, sizeof m, nullptr) != 0) return 1;
        // Bit 0 is the listener, bit 2 secure sessions, and bit 3 marks a listener open for secure
        // sessions only. Flags 0x01 or 0x05 read as enabled; 0x0D reads as disabled although the
        // listener is open.
        info.Enabled = Bit(m.flags, 0) && !(Bit(m.flags, 2) && Bit(m.flags, 3));
        info.PingOnly = Bit(m.flags, 1);
        info.Port = m.rmcp_port;
        return 0;
    }
    const unsigned cfg = *Asf(mAsfTable, kAsfConfig);
    // The ASF byte follows the same scheme with bits 2, 6 and 7: 0x44 reads as enabled, 0xC4 as
    // disabled. The table supplies no ping-only switch or port here, so fixed values are returned.
    info.Enabled = Bit(cfg, 2) && !(Bit(cfg, 6) && Bit(cfg, 7));
    info.PingOnly = false;
    info.Port = 623;
    return 0;
}

// Switches plain RMCP without disturbing secure RMCP, which shares the listener.
int HxMgmtApiImp::setRMCPSetting(CFG_RMCP_INFO& info) {
    if (mbIsDASH) {
        hxcfg_mgmt_rec_t m;
        if (!Writable() || hxcfgGetMgmtRecord(&mStore, &m, sizeof m, nullptr) != 0) return 1;
        if (info.Enabled) {
            SetBit(m.flags, 0, true);
            SetBit(m.flags, 3, false);
        } else {
            // With secure RMCP on, the listener stays open and is only marked: 0x05 becomes 0x0D.
            // With it off, the listener closes: 0x01 becomes 0x00. Clearing bit 0 in both cases
            // would end the secure sessions too.
            const bool secure = Bit(m.flags, 2);
            SetBit(m.flags, 0, secure);
            SetBit(m.flags, 3, secure);
        }
        SetBit(m.flags, 1, info.PingOnly);
        m.rmcp_port = info.Port;
        if (PutKeepingFlags(HXCFG_TYPE_MGMT, -1, &m, sizeof m) != 0) return 1;
        return config_data_nvram_write_pending() ? 0 : 1;
    }
    // The same steps on the ASF bits: switching off turns 0x44 into 0xC4 and 0x04 into 0x00, and
    // switching on turns 0xC4 back into 0x44. The work is done on a copy and stored as one byte;
    // the port and the ping-only value are not kept for this kind.
    unsigned cfg = *Asf(mAsfTable, kAsfConfig);
    if (info.Enabled) {
        SetBit(cfg, 2, true);
        if (Bit(cfg, 6)) SetBit(cfg, 7, false);
    } else if (Bit(cfg, 6)) {
        SetBit(cfg, 7, true);
    } else {
        SetBit(cfg, 2, false);
    }
    *Asf(mAsfTable, kAsfConfig) = static_cast<unsigned char>(cfg);
    return config_data_nvram_write_pending() ? 0 : 1;
}

int HxMgmtApiImp::getSecuredRMCPSetting(CFG_SECURED_RMCP_INFO& info) {
    if (mbIsDASH) {
        hxcfg_mgmt_rec_t m;
        hxcfg_rsp_rec_t r;
        if (hxcfgGetMgmtRecord(&mStore, &m, sizeof m, nullptr) != 0 ||
            hxcfgGetRSPRecord(&mStore, &r, sizeof r, nullptr) != 0)
            return 1;
        // Secure RMCP needs the open listener as well as its own bit; bit 3 makes no difference
        // here.
        info.Enabled = Bit(m.flags, 0) && Bit(m.flags, 2);
        info.Port = m.rsp_port;
        info.SessionTimeout = r.session_timeout;
        info.AdministratorRights = r.admin_rights;
        info.OperatorRights = r.op_rights;
        // The record also carries the three keys, which are not handed to the caller.
        std::memset(&r, 0, sizeof r);
        return 0;
    }
    const unsigned cfg = *Asf(mAsfTable, kAsfConfig);
    info.Enabled = Bit(cfg, 2) && Bit(cfg, 6);
    info.Port = 624;
    info.SessionTimeout = AsfWord(mAsfTable, kAsfSessionTimeout);
    info.AdministratorRights = AsfWord(mAsfTable, kAsfAdminRights);
    info.OperatorRights = AsfWord(mAsfTable, kAsfOpRights);
    return 0;
}

int HxMgmtApiImp::setSecuredRMCPSetting(CFG_SECURED_RMCP_INFO& info) {
    // The code below clears and fills 20 bytes for each key, so a longer one would run into the
    // next field. An empty key is allowed and means that the stored key stays.
    if (info.IntegrityKey.size() > 20 || info.AdministratorKey.size() > 20 || info.OperatorKey.size() > 20)
        return 1;
    if (mbIsDASH) {
        hxcfg_mgmt_rec_t m;
        hxcfg_rsp_rec_t r;
        if (!Writable() || hxcfgGetMgmtRecord(&mStore, &m, sizeof m, nullptr) != 0 ||
            hxcfgGetRSPRecord(&mStore, &r, sizeof r, nullptr) != 0)
            return 1;
        // Switching on turns flags 0x00 into 0x0D and 0x01 into 0x05; switching off turns 0x0D
        // into 0x00 and 0x05 into 0x01. Plain RMCP thus ends up as it was before. Bit 0 has to be
        // tested before it is set, and bit 3 before it is cleared.
        if (info.Enabled) {
            // A listener this opens serves secure sessions only; one already open keeps its mark,
            // so saving secure RMCP again never switches plain RMCP back on.
            if (!Bit(m.flags, 0)) SetBit(m.flags, 3, true);
            SetBit(m.flags, 0, true);
            SetBit(m.flags, 2, true);
        } else {
            // A listener opened only for secure sessions closes with them; one enabled in its
            // own right stays as it is.
            SetBit(m.flags, 2, false);
            if (Bit(m.flags, 3)) SetBit(m.flags, 0, false);
            SetBit(m.flags, 3, false);
        }
        m.rsp_port = info.Port;
        // Ties each given key to its field and length in r, so that one loop serves the three. The
        // entries hold references and pointers and are valid only while info and r are.
        struct Key {
            const std::vector<unsigned char>& in;
            uint8_t* key;
            uint32_t* length;
        } keys[] = {{info.IntegrityKey, r.integrity_key, &r.integrity_keylen},
                    {info.AdministratorKey, r.admin_key, &r.admin_keylen},
                    {info.OperatorKey, r.op_key, &r.op_keylen}};
        for (const Key& k : keys)
            if (!k.in.empty()) {
                // The whole field is cleared first so that a shorter key leaves no tail of the old
                // one: 16 new bytes are followed by 4 zeros, and the length becomes 16.
                std::memset(k.key, 0, 20);
                std::memcpy(k.key, k.in.data(), k.in.size());
                *k.length = static_cast<uint32_t>(k.in.size());
            }
        r.session_timeout = info.SessionTimeout;
        r.admin_rights = info.AdministratorRights;
        r.op_rights = info.OperatorRights;
        // The RSP record is put only after the management record has been accepted; the write-back
        // needs both.
        const bool put = PutKeepingFlags(HXCFG_TYPE_MGMT, -1, &m, sizeof m) == 0 &&
                         PutKeepingFlags(HXCFG_TYPE_RSP, -1, &r, sizeof r) == 0;
        std::memset(&r, 0, sizeof r);
        if (!put) return 1;
        return config_data_nvram_write_pending() ? 0 : 1;
    }
    // The same rules on bits 2, 6 and 7: switching on turns 0x00 into 0xC4 and 0x04 into 0x44, and
    // switching off reverses each.
    unsigned cfg = *Asf(mAsfTable, kAsfConfig);
    if (info.Enabled) {
        if (!Bit(cfg, 2)) SetBit(cfg, 7, true);
        SetBit(cfg, 2, true);
        SetBit(cfg, 6, true);
    } else {
        SetBit(cfg, 6, false);
        if (Bit(cfg, 7)) {
            SetBit(cfg, 2, false);
            SetBit(cfg, 7, false);
        }
    }
    *Asf(mAsfTable, kAsfConfig) = static_cast<unsigned char>(cfg);
    // Offsets take the place of pointers here, because the table fields are reached through Asf.
    struct Key {
        const std::vector<unsigned char>& in;
        size_t key, size;
    } keys[] = {{info.IntegrityKey, kAsfKg, kAsfKgSize}, {info.AdministratorKey, kAsfKa, kAsfKaSize},
                {info.OperatorKey, kAsfKo, kAsfKoSize}};
    for (const Key& k : keys)
        if (!k.in.empty()) {
            std::memset(Asf(mAsfTable, k.key), 0, 20);
            std::memcpy(Asf(mAsfTable, k.key), k.in.data(), k.in.size());
            // The key lengths are stored most significant byte first, while the timeout and the
            // rights below use the byte order of the host, in which getSecuredRMCPSetting reads
            // them back.
            SetAsfWordBE(mAsfTable, k.size, static_cast<unsigned>(k.in.size()));
        }
    SetAsfWord(mAsfTable, kAsfSessionTimeout, info.SessionTimeout);
    SetAsfWord(mAsfTable, kAsfAdminRights, info.AdministratorRights);
    SetAsfWord(mAsfTable, kAsfOpRights, info.OperatorRights);
    return config_data_nvram_write_pending() ? 0 : 1;
}

// These two values also live in the shared management record, under flag bit 7 and a timeout of
// their own.
int HxMgmtApiImp::getWebServerSetting(CFG_WEB_SERVER_INFO& info) {
    hxcfg_mgmt_rec_t m;
    if (!mbIsDASH || hxcfgGetMgmtRecord(&mStore, &m, sizeof m, nullptr) != 0) return 1;
    info.BrowserInterfaceEnabled = Bit(m.flags, 7);
    info.SessionTimeout = m.http_session_timeout;
    return 0;
}

int HxMgmtApiImp::setWebServerSetting(CFG_WEB_SERVER_INFO& info) {
    hxcfg_mgmt_rec_t m;
    if (!Writable() || hxcfgGetMgmtRecord(&mStore, &m, sizeof m, nullptr) != 0) return 1;
    // Only this bit and the timeout change; the ports, realms and other flags go back as they were
    // read.
    SetBit(m.flags, 7, info.BrowserInterfaceEnabled);
    m.http_session_timeout = info.SessionTimeout;
    if (PutKeepingFlags(HXCFG_TYPE_MGMT, -1, &m, sizeof m) != 0) return 1;
    return config_data_nvram_write_pending() ? 0 : 1;
}

int HxMgmtApiImp::get8021xSetting(CFG_8021x_INFO& info) {
    hxcfg_8021x_rec_t r;
    if (!mbIsDASH || hxcfgGet8021xRecord(&mStore, &r, sizeof r, nullptr) != 0) return 1;
    // The index is the flag bit: Enabled is bit 0 and VerifyServerCertificate bit 6.
    // set8021xSetting lists the switches in the same order, and the two lists must stay in step.
    bool* bits[7] = {&info.Enabled, &info.EAP_MD5Enabled, &info.EAP_TLSEnabled, &info.EAP_TTLSEnabled,
                     &info.EAP_MSCHAPv2Enabled, &info.PEAPEnabled, &info.VerifyServerCertificate};
    for (unsigned i = 0; i < 7; ++i) *bits[i] = Bit(r.flags, i);
    info.Identity = Convert("US-ASCII", "UTF8", FieldText(r.identity), 256);
    info.UserName = Convert("US-ASCII", "UTF8", FieldText(r.user_name), 256);
    // The stored password is not reported. A caller that saves this structure back unchanged sends
    // an empty password, which set8021xSetting takes as keeping the old one.
    info.Password.Empty();
    std::memset(&r, 0, sizeof r);
    // One byte more than is read into it, so the certificate text has a terminating zero even at
    // full length.
    char ca[kMgmtCertificateSize + 1] = {};
    const int n = hxcfgGetRecordData(&mStore, HXCFG_TYPE_8021X_CA, -1, ca, kMgmtCertificateSize, nullptr, nullptr);
    info.TrustedCACertificate = n > 0 ? ca : "";
    return 0;
}

// Changes are made in the local record r; the store is touched only after the three texts have
// been accepted.
int HxMgmtApiImp::set8021xSetting(CFG_8021x_INFO& info) {
    hxcfg_8021x_rec_t r;
    if (!Writable() || hxcfgGet8021xRecord(&mStore, &r, sizeof r, nullptr) != 0) return 1;
    // The stored flags beyond the seven switches and a password not given again stay.
    const bool bits[7] = {info.Enabled, info.EAP_MD5Enabled, info.EAP_TLSEnabled, info.EAP_TTLSEnabled,
                          info.EAP_MSCHAPv2Enabled, info.PEAPEnabled, info.VerifyServerCertificate};
    // Only bits 0 to 6 are rewritten, each from the entry with its number.
    for (unsigned i = 0; i < 7; ++i) SetBit(r.flags, i, bits[i]);
    // The fields keep US-ASCII: a text of other characters, or longer than its field, is refused
    // (a text of US-ASCII is the same bytes in UTF-8), with nothing written.
    const bool fit = PutText(mgmtlimits::k8021xIdentity, r.identity, info.Identity) &&
                     PutText(mgmtlimits::k8021xUserName, r.user_name, info.UserName) &&
                     (info.Password.IsEmpty() || PutText(mgmtlimits::k8021xPassword, r.password, info.Password));
    if (!fit) {
        std::memset(&r, 0, sizeof r);
        return 1;
    }
    const int rc = PutKeepingFlags(HXCFG_TYPE_8021X, -1, &r, sizeof r);
    std::memset(&r, 0, sizeof r);
    if (rc != 0) return 1;
    // An empty certificate leaves the stored one in place, so this setter cannot be used to remove
    // it.
    if (!info.TrustedCACertificate.IsEmpty() &&
        hxcfgPutRawRecord(&mStore, HXCFG_TYPE_8021X_CA, -1, 0, info.TrustedCACertificate.c_str(),
                          static_cast<uint32_t>(info.TrustedCACertificate.GetLength()), 0) != 0)
        return 1;
    return config_data_nvram_write_pending() ? 0 : 1;
}

int HxMgmtApiImp::getHTTPSClientSetting(CFG_HTTPS_CLIENT_INFO& info) {
    if (!mbIsDASH) return 1;
    std::memset(info.TrustedCACertificate, 0, kMgmtCertificateSize);
    info.TrustedCACertificateLength = 0;
    const int n = hxcfgGetRecordData(&mStore, HXCFG_TYPE_HTTPS_CLIENT_CA, -1, info.TrustedCACertificate,
                                     kMgmtCertificateSize, nullptr, nullptr);
    // Here a negative result fails the call, unlike in getHTTPSSetting, where it reads as an empty
    // certificate. A result of 0 is a success with length 0.
    if (n < 0) return 1;
    info.TrustedCACertificateLength = static_cast<unsigned>(n);
    return 0;
}

int HxMgmtApiImp::setHTTPSClientSetting(CFG_HTTPS_CLIENT_INFO& info) {
    // The length is checked before the put, which reads that many bytes from the caller's array.
    if (!Writable() || info.TrustedCACertificateLength > kMgmtCertificateSize) return 1;
    if (hxcfgPutRawRecord(&mStore, HXCFG_TYPE_HTTPS_CLIENT_CA, -1, 0, info.TrustedCACertificate,
                          info.TrustedCACertificateLength, 0) != 0)
        return 1;
    return config_data_nvram_write_pending() ? 0 : 1;
}

int HxMgmtApiImp::getADSetting(CFG_ACTIVE_DIRECTORY_INFO& info) {
    hxcfg_ad_rec_t r;
    if (!mbIsDASH || hxcfgGetActiveDirectoryRecord(&mStore, &r, sizeof r, nullptr) != 0) return 1;
    info.Enabled = Bit(r.flags, 0);
    // As with 802.1x, the stored password is not reported, and an empty one given to setADSetting
    // keeps it.
    info.Password.Empty();
    std::memset(&r, 0, sizeof r);
    return 0;
}

int HxMgmtApiImp::setADSetting(CFG_ACTIVE_DIRECTORY_INFO& info) {
    hxcfg_ad_rec_t r;
    if (!Writable() || hxcfgGetActiveDirectoryRecord(&mStore, &r, sizeof r, nullptr) != 0) return 1;
    SetBit(r.flags, 0, info.Enabled);
    // A password that does not fit returns before the put, so the new Enabled value is not stored
    // either.
    if (!info.Password.IsEmpty() && !PutText(mgmtlimits::kAdPassword, r.password, info.Password)) {
        std::memset(&r, 0, sizeof r);
        return 1;
    }
    const int rc = PutKeepingFlags(HXCFG_TYPE_ACTIVE_DIRECTORY, -1, &r, sizeof r);
    std::memset(&r, 0, sizeof r);
    if (rc != 0) return 1;
    return config_data_nvram_write_pending() ? 0 : 1;
}

// ---- facade -------------------------------------------------------------------------------

HxMgmtApi::HxMgmtApi(bool isDASH) : HxQarnObj(new HxMgmtApiImp(this, isDASH)) {}

// Does nothing without an implementation object. The void methods test the pointer themselves
// because they have no fallback value to return.
void HxMgmtApi::invalidate() {
    if (mpObjImp) static_cast<HxMgmtApiImp*>(mpObjImp)->invalidate();
}

// Passes a call to the implementation. The first argument is the value to answer without one, so
// it should differ from the ordinary results where the caller has to tell them apart: the settings
// use 6, while the implementation's own failure is 1.
#define FWD(missing, call) HX_FORWARD(HxMgmtApiImp, HxMgmtApi, missing, call)
// The fallback for account ids. The value 0 already means no account or the end of a walk, so a
// loop over get_next_account has to stop at this value as well as at 0.
constexpr unsigned long long kAllOnes = ~0ull;

const char* HxMgmtApi::phyNicPortId() { FWD("", phyNicPortId()); }
const char* HxMgmtApi::phyNicPnpId() { FWD("", phyNicPnpId()); }
unsigned int HxMgmtApi::phyNicHandle() { FWD(0xFFFFFFFFu, phyNicHandle()); }
bool HxMgmtApi::isDASH() { FWD(false, isDASH()); }
bool HxMgmtApi::enabledState() { FWD(false, enabledState()); }
unsigned long long HxMgmtApi::upTime() { FWD(0ull, upTime()); }
unsigned long long HxMgmtApi::currentDateTime() { FWD(0ull, currentDateTime()); }
unsigned int HxMgmtApi::firmwareStatus() { FWD(0u, firmwareStatus()); }
unsigned int HxMgmtApi::firmwareErrorCount() { FWD(0u, firmwareErrorCount()); }
unsigned int HxMgmtApi::firmwareErrorFlags() { FWD(0u, firmwareErrorFlags()); }
bool HxMgmtApi::setEnable(bool on) { FWD(false, setEnable(on)); }
int HxMgmtApi::getPETSetting(CFG_PET_INFO& i) { FWD(6, getPETSetting(i)); }
int HxMgmtApi::setPETSetting(CFG_PET_INFO& i) { FWD(6, setPETSetting(i)); }
int HxMgmtApi::getIPv4Setting(CFG_IPv4_INFO& i) { FWD(6, getIPv4Setting(i)); }
int HxMgmtApi::getIPv6Setting(CFG_IPv6_INFO& i) { FWD(6, getIPv6Setting(i)); }
int HxMgmtApi::getHTTPSetting(CFG_HTTP_INFO& i) { FWD(6, getHTTPSetting(i)); }
int HxMgmtApi::setHTTPSetting(CFG_HTTP_INFO& i) { FWD(6, setHTTPSetting(i)); }
int HxMgmtApi::getHTTPSSetting(CFG_HTTPS_INFO& i) { FWD(6, getHTTPSSetting(i)); }
int HxMgmtApi::setHTTPSSetting(CFG_HTTPS_INFO& i) { FWD(6, setHTTPSSetting(i)); }
int HxMgmtApi::getRMCPSetting(CFG_RMCP_INFO& i) { FWD(6, getRMCPSetting(i)); }
int HxMgmtApi::setRMCPSetting(CFG_RMCP_INFO& i) { FWD(6, setRMCPSetting(i)); }
int HxMgmtApi::getSecuredRMCPSetting(CFG_SECURED_RMCP_INFO& i) { FWD(6, getSecuredRMCPSetting(i)); }
int HxMgmtApi::setSecuredRMCPSetting(CFG_SECURED_RMCP_INFO& i) { FWD(6, setSecuredRMCPSetting(i)); }
int HxMgmtApi::getWebServerSetting(CFG_WEB_SERVER_INFO& i) { FWD(6, getWebServerSetting(i)); }
int HxMgmtApi::setWebServerSetting(CFG_WEB_SERVER_INFO& i) { FWD(6, setWebServerSetting(i)); }
int HxMgmtApi::get8021xSetting(CFG_8021x_INFO& i) { FWD(6, get8021xSetting(i)); }
int HxMgmtApi::set8021xSetting(CFG_8021x_INFO& i) { FWD(6, set8021xSetting(i)); }
int HxMgmtApi::getHTTPSClientSetting(CFG_HTTPS_CLIENT_INFO& i) { FWD(6, getHTTPSClientSetting(i)); }
int HxMgmtApi::setHTTPSClientSetting(CFG_HTTPS_CLIENT_INFO& i) { FWD(6, setHTTPSClientSetting(i)); }
int HxMgmtApi::getADSetting(CFG_ACTIVE_DIRECTORY_INFO& i) { FWD(6, getADSetting(i)); }
int HxMgmtApi::setADSetting(CFG_ACTIVE_DIRECTORY_INFO& i) { FWD(6, setADSetting(i)); }
unsigned long long HxMgmtApi::get_account_record(hxcfg_account_rec_t& r, unsigned long long id, int& index) {
    FWD(kAllOnes, get_account_record(r, id, index));
}
bool HxMgmtApi::put_account_record(hxcfg_account_rec_t& r, int index) { FWD(false, put_account_record(r, index)); }
unsigned char HxMgmtApi::get_role_record(hxcfg_role_rec_t& r, unsigned char id, int& index) {
    FWD(static_cast<unsigned char>(255), get_role_record(r, id, index));
}
bool HxMgmtApi::put_role_record(hxcfg_role_rec_t& r, int index) { FWD(false, put_role_record(r, index)); }
unsigned long long HxMgmtApi::get_next_account(unsigned long long p) { FWD(kAllOnes, get_next_account(p)); }
unsigned long long HxMgmtApi::get_next_identity(unsigned long long a, unsigned long long p) {
    FWD(kAllOnes, get_next_identity(a, p));
}
unsigned int HxMgmtApi::get_roles(unsigned long long a) { FWD(0u, get_roles(a)); }
unsigned int HxMgmtApi::get_all_roles() { FWD(0u, get_all_roles()); }
// The fallback is 255, the role counterpart of kAllOnes, and the end of the walk is still 0.
// Because 255 also fits a role id, it does not by itself prove that the implementation is absent.
unsigned char HxMgmtApi::get_next_role(unsigned char p) { FWD(static_cast<unsigned char>(255), get_next_role(p)); }
bool HxMgmtApi::get_privileges(unsigned long long a, unsigned char* s) { FWD(false, get_privileges(a, s)); }
bool HxMgmtApi::get_role_privileges(unsigned char id, unsigned char* s) { FWD(false, get_role_privileges(id, s)); }
// Takes the enumerations, while the implementation works on plain numbers; PrivilegeBit does the
// range check there, so a value outside the known profiles reads as not set.
bool HxMgmtApi::privilege_is_set(const unsigned char* s, cim_profile p, privilege v) {
    FWD(false, privilege_is_set(s, p, v));
}
void HxMgmtApi::set_privilege(unsigned char* s, cim_profile p, privilege v) {
    if (mpObjImp) static_cast<HxMgmtApiImp*>(mpObjImp)->set_privilege(s, p, v);
}
void HxMgmtApi::clear_privilege(unsigned char* s, cim_profile p, privilege v) {
    if (mpObjImp) static_cast<HxMgmtApiImp*>(mpObjImp)->clear_privilege(s, p, v);
}
unsigned long long HxMgmtApi::create_user(const QarnStringT<char>& n, const QarnStringT<char>& p) {
    FWD(kAllOnes, create_user(n, p));
}
bool HxMgmtApi::change_password(unsigned long long id, const QarnStringT<char>& t) { FWD(false, change_password(id, t)); }
bool HxMgmtApi::change_username(unsigned long long id, const QarnStringT<char>& t) { FWD(false, change_username(id, t)); }
bool HxMgmtApi::change_userorg(unsigned long long id, const QarnStringT<char>& t) { FWD(false, change_userorg(id, t)); }
bool HxMgmtApi::set_user_offline(unsigned long long id, bool o) { FWD(false, set_user_offline(id, o)); }
bool HxMgmtApi::delete_user(unsigned long long id) { FWD(false, delete_user(id)); }
bool HxMgmtApi::get_omdata_record(hxcfg_omdata_rec_t& r, unsigned short o) { FWD(false, get_omdata_record(r, o)); }
bool HxMgmtApi::get_next_omdata_record(hxcfg_omdata_rec_t& r, unsigned short& o) {
    FWD(false, get_next_omdata_record(r, o));
}
bool HxMgmtApi::put_omdata_record(hxcfg_omdata_rec_t& r, unsigned short o) { FWD(false, put_omdata_record(r, o)); }
bool HxMgmtApi::create_omdata_record(unsigned int size, int owner, const QarnStringT<char>& name,
                                     const QarnStringT<char>& format, unsigned short& ordinal) {
    FWD(false, create_omdata_record(size, owner, name, format, ordinal));
}
// The storage queries fall back to 0, the same answer as for no space, so they do not show whether
// an implementation was there.
int HxMgmtApi::get_omdata_total_storage() { FWD(0, get_omdata_total_storage()); }
int HxMgmtApi::get_omdata_total_available_storage() { FWD(0, get_omdata_total_available_storage()); }
int HxMgmtApi::get_omdata_largest_available_storage(unsigned int& o) { FWD(0, get_omdata_largest_available_storage(o)); }
int HxMgmtApi::get_omdata_smallest_available_storage(unsigned int& o, unsigned int m) {
    FWD(0, get_omdata_smallest_available_storage(o, m));
}
unsigned int HxMgmtApi::get_offline_omdata_storage_size() { FWD(0u, get_offline_omdata_storage_size()); }
int HxMgmtApi::read_omdata(hxcfg_omdata_rec_t& r, unsigned int o, void*& b, unsigned int l) {
    FWD(0, read_omdata(r, o, b, l));
}
int HxMgmtApi::write_omdata(hxcfg_omdata_rec_t& r, unsigned int o, void* b, unsigned int l) {
    FWD(0, write_omdata(r, o, b, l));
}
int HxMgmtApi::clear_omdata(hxcfg_omdata_rec_t& r, unsigned int o, void* b, unsigned int l) {
    FWD(0, clear_omdata(r, o, b, l));
}
// Has to come before the settings and account methods, since it supplies the handle and does the
// first load of the cache they use. The result is 0 on success, 1 when the load failed and 6 as
// the fallback.
int HxMgmtApi::setPhyNicDevHdl(unsigned int handle, const char* id) { FWD(6, setPhyNicDevHdl(handle, id)); }
