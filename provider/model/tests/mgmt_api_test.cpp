// The management controller over the simulated default host and small test hosts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "provider/model/mgmt/HxMgmtApi.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/core/support/QarnTimer.h"
#include "hxapi.h"
#include "hxapi_sim.h"
#include "provider/mgmtcfg/hxcfg.h"

namespace {

// The handle Open binds the controller to; Area and the scripted answers use it too, so all of
// them act on the same adapter.
constexpr unsigned kKv1 = 0x1010;

// The clock and the sleep counter sit at namespace scope because the hooks that use them are
// lambdas without captures. SetUp gives both a fresh value, so no test sees another's time or
// sleeps.
std::uint64_t g_now = 0;
unsigned g_sleeps = 0;

// A controller on a host of sim/hosts with a private state directory and test clock and sleeps.
class MgmtApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated suffix into its argument, so this has to be a writable
        // array and not a pointer to a literal.
        char templ[] = "/tmp/mgmt-api-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        hxsim_set_state_dir((dir_ + "/state").c_str());
        g_now = 1'000'000'000'000ull;
        g_sleeps = 0;
        QarnTimer::SetTimeStampHook([] { return g_now; });
        QarnSetSleepHook([](unsigned) { ++g_sleeps; });
    }
    // The controller goes first, while the simulated host and the hooks it works with are still in
    // place. The hooks and the simulator's state belong to the whole process and would otherwise
    // reach the next test; the directory is removed last, once the simulator no longer points at
    // it.
    void TearDown() override {
        api_.reset();
        QarnTimer::SetTimeStampHook(nullptr);
        QarnSetSleepHook(nullptr);
        hxsim_reset();
        hxsim_load_host(nullptr);
        hxsim_set_state_dir(nullptr);
        std::filesystem::remove_all(dir_);
    }
    // Loads the host, initialises the library and only then binds the controller, which reads the
    // adapter during setPhyNicDevHdl. The refresh argument is the answer expected from that
    // binding. The reference returned belongs to api_ and ends with the next Open or reset. The
    // checks are EXPECT because gtest's ASSERT macros need a function returning void.
    HxMgmtApi& Open(const char* host, bool dash = true, int refresh = 0) {
        hxsim_reset();
        EXPECT_EQ(hxsim_load_host((std::string(QVU_SOURCE_DIR) + "/sim/hosts/" + host + "/host.xml").c_str()), 0);
        HxapiInitializeEx(0);
        api_ = std::make_unique<HxMgmtApi>(dash);
        EXPECT_EQ(api_->setPhyNicDevHdl(kKv1, "2#0#0#0"), refresh);
        return *api_;
    }
    // The configuration area as the adapter now holds it.
    std::vector<uint8_t> Area() {
        // The length is asked first to size the buffer. Reading through the library and not
        // through the controller shows what was really written back, whatever the controller has
        // cached.
        uint32_t size = 0;
        HxapiGetMgmtConfigLength(kKv1, &size);
        std::vector<uint8_t> bytes(size);
        HxapiGetMgmtConfig(kKv1, bytes.data(), size);
        return bytes;
    }
    // Counts the log entries with exactly this name since the log was last cleared, so a test
    // clears the log just before the step it measures.
    unsigned Calls(const char* name) {
        unsigned n = 0;
        for (uint32_t i = 0; i < hxsim_log_count(); ++i) {
            char call[64];
            uint32_t h, rc;
            hxsim_log_entry(i, call, sizeof call, &h, &rc);
            n += std::strcmp(call, name) == 0;
        }
        return n;
    }
    std::string dir_;
    std::unique_ptr<HxMgmtApi> api_;
};

TEST_F(MgmtApiTest, CacheIsReadAgainOnlyAfter90Seconds) {
    HxMgmtApi& m = Open("default");
    hxsim_log_clear();
    g_now += 10'000'000;
    EXPECT_EQ(m.refresh(0), 0);
    EXPECT_EQ(Calls("HxapiGetMgmtConfig"), 0u);
    // With the 10 seconds before, the cache is now 91 seconds old by a clock in microseconds. The
    // refresh in between did not restart its age: 81 seconds alone would stay under the limit and
    // cause no read.
    g_now += 81'000'000;
    EXPECT_EQ(m.refresh(0), 0);
    EXPECT_EQ(Calls("HxapiGetMgmtConfig"), 1u);
}

TEST_F(MgmtApiTest, BusyAnswersAreRetried199TimesNot200) {
    HxMgmtApi& m = Open("default");
    // Marks the cached copy as unusable, so the next refresh has to read the adapter however
    // little time has passed.
    m.invalidate();
    // After 199 busy answers the 200th attempt gets through, with one sleep for each refusal.
    hxsim_script_answer("HxapiGetMgmtConfig", kKv1, 199, 63);
    EXPECT_EQ(m.refresh(0), 0);
    EXPECT_EQ(g_sleeps, 199u);
    m.invalidate();
    g_sleeps = 0;
    // A 200th busy answer uses up the last attempt. It is slept on as well, hence 200 sleeps and a
    // failure. The code differs from the one above, and both are retried.
    hxsim_script_answer("HxapiGetMgmtConfig", kKv1, 200, 53);
    EXPECT_EQ(m.refresh(0), 1);
    EXPECT_EQ(g_sleeps, 200u);
    // No invalidate is needed here: the failed refresh left no usable copy, so this one goes to
    // the adapter again.
    hxsim_script_answer("HxapiGetMgmtOTPKeys", kKv1, 1, 12);
    EXPECT_EQ(m.refresh(0), 1);  // no key words, no store
}

TEST_F(MgmtApiTest, RmcpBits) {
    HxMgmtApi& m = Open("default");
    // Parses the area held by the adapter afresh on each call and returns the low four flag bits
    // of the management record, so the checks see stored bits and not the controller's view.
    auto flags = [&] {
        hxcfg_api_t s;
        std::vector<uint8_t> area = Area();
        hxcfgInit(&s, area.data(), static_cast<uint32_t>(area.size()));
        hxcfg_mgmt_rec_t r;
        hxcfgGetMgmtRecord(&s, &r, sizeof r, nullptr);
        return r.flags & 0xF;
    };
    CFG_RMCP_INFO rmcp;
    rmcp.Enabled = false;
    ASSERT_EQ(m.setRMCPSetting(rmcp), 0);
    ASSERT_EQ(flags(), 0x0u);
    CFG_SECURED_RMCP_INFO secure;
    secure.Enabled = true;
    secure.Port = 664;
    ASSERT_EQ(m.setSecuredRMCPSetting(secure), 0);
    EXPECT_EQ(flags(), 0xDu);  // bits 0, 2 and 3
    ASSERT_EQ(m.getRMCPSetting(rmcp), 0);
    // Bits 0, 2 and 3 are set at this point, yet plain RMCP reads as off, so its getter cannot
    // take any of those bits alone as its switch.
    EXPECT_FALSE(rmcp.Enabled);
    ASSERT_EQ(m.getSecuredRMCPSetting(secure), 0);
    EXPECT_TRUE(secure.Enabled);
    secure.Enabled = false;
    ASSERT_EQ(m.setSecuredRMCPSetting(secure), 0);
    // Plain RMCP is off as well, so nothing needs the shared transport any longer and all four
    // bits go.
    EXPECT_EQ(flags(), 0x0u);
    secure.Enabled = true;
    rmcp.Enabled = true;
    ASSERT_EQ(m.setRMCPSetting(rmcp), 0);
    ASSERT_EQ(m.setSecuredRMCPSetting(secure), 0);
    // Both are on now. Turning the plain one off must not take away the bits secure RMCP still
    // depends on.
    rmcp.Enabled = false;
    ASSERT_EQ(m.setRMCPSetting(rmcp), 0);
    EXPECT_EQ(flags() & 0x9u, 0x9u);  // the transport stays for secure RMCP
    ASSERT_EQ(m.getRMCPSetting(rmcp), 0);
    EXPECT_FALSE(rmcp.Enabled);
    // A key of 21 bytes is refused with 1, not shortened.
    secure.IntegrityKey.assign(21, 1);
    EXPECT_EQ(m.setSecuredRMCPSetting(secure), 1);
}

TEST_F(MgmtApiTest, SecretsAreStoredEncipheredAndNeverReturned) {
    HxMgmtApi& m = Open("default");
    const unsigned long long id = m.create_user("operator7", "Pa55word!");
    // The default store already has accounts 1 to 3, so the new one takes slot 4, which is the
    // ordinal used further down to read its record.
    ASSERT_EQ(id, 4u);
    CFG_SECURED_RMCP_INFO secure;
    secure.AdministratorKey = {'K', 'E', 'Y', 'K', 'E', 'Y'};
    ASSERT_EQ(m.setSecuredRMCPSetting(secure), 0);
    CFG_ACTIVE_DIRECTORY_INFO ad;
    ad.Enabled = true;
    ad.Password = "DirPass!";
    ASSERT_EQ(m.setADSetting(ad), 0);
    CFG_8021x_INFO dot1x;
    dot1x.Password = "EapPass!";
    ASSERT_EQ(m.set8021xSetting(dot1x), 0);
    const std::vector<uint8_t> area = Area();
    // Built from iterators, so zero bytes in the area do not end the string early and the search
    // covers the whole of it.
    const std::string bytes(area.begin(), area.end());
    for (const char* secret : {"Pa55word!", "KEYKEY", "DirPass!", "EapPass!"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
    hxcfg_api_t s;
    std::vector<uint8_t> copy = area;
    hxcfgInit(&s, copy.data(), static_cast<uint32_t>(copy.size()));
    // These are the default host's key words. They are set after hxcfgInit and before the records
    // are read, since the passwords compare as plain text only once deciphered with them.
    hxcfgSetCryptKeys(&s, 0x5A17C3E9, 0x0B6D2F41);
    EXPECT_EQ(hxcfgVerifyBuf(&s, nullptr), 0);
    // The four record types that hold the secrets set above; each must carry the encrypted flag.
    for (uint8_t type : {52, 64, 88, 144}) {
        hxcfg_rec_header_t h{};
        ASSERT_NE(hxcfgGetRecordHeader(&s, type, -1, &h), nullptr);
        EXPECT_EQ(h.flags & HXCFG_REC_FLAG_ENCRYPTED, HXCFG_REC_FLAG_ENCRYPTED) << int(type);
    }
    hxcfg_account_rec_t a;
    ASSERT_EQ(hxcfgGetAccountRecord(&s, &a, sizeof a, HXCFG_SEL_ORDINAL + 4, nullptr), 0);
    EXPECT_STREQ(a.password, "Pa55word!");
    // Bit 0 is set and bit 1 clear for a new account; set_user_offline adds bit 1, which gives the
    // 3 seen in the account test.
    EXPECT_EQ(a.flags & 3, 1u);
    EXPECT_EQ(m.getADSetting(ad), 0);
    EXPECT_TRUE(ad.Password.IsEmpty());
    // The 802.1X password stays when none is given again.
    dot1x.Password.Empty();
    // Only the switch changes. An empty password in the setter's input means that the stored one
    // is to be kept, as callers never get it back from the getter to pass on.
    dot1x.Enabled = true;
    ASSERT_EQ(m.set8021xSetting(dot1x), 0);
    hxcfg_8021x_rec_t d;
    ASSERT_EQ(hxcfgGet8021xRecord(&s, &d, sizeof d, nullptr), 0);  // the copy read before
    // The earlier copy predates the last write, so the area is read and set up again, key words
    // included.
    std::vector<uint8_t> now = Area();
    hxcfgInit(&s, now.data(), static_cast<uint32_t>(now.size()));
    hxcfgSetCryptKeys(&s, 0x5A17C3E9, 0x0B6D2F41);
    ASSERT_EQ(hxcfgGet8021xRecord(&s, &d, sizeof d, nullptr), 0);
    EXPECT_STREQ(d.password, "EapPass!");
    // The mask drops bits 0 to 6. What remains, 0xFF80, is bits 7 to 15, which the setter has to
    // carry over from the stored record.
    EXPECT_EQ(d.flags & 0xFFFFFF80u, 0x0000FF80u);  // stored bits beyond the switches kept
}

TEST_F(MgmtApiTest, Accounts) {
    HxMgmtApi& m = Open("default");
    struct Case {
        const char* name;
        std::string user, password;
    } refused[] = {{"17-character name", std::string(17, 'n'), "pw"}, {"empty name", "", "pw"},
                   {"empty password", "user", ""}, {"65-character password", "user", std::string(65, 'p')},
                   {"existing name", "Administrator", "pw"}};
    const std::vector<uint8_t> before = Area();
    for (const Case& c : refused) EXPECT_EQ(m.create_user(c.user.c_str(), c.password.c_str()), 0u) << c.name;
    // Comparing the whole area shows that the refusals wrote nothing at all, not even part of an
    // account.
    EXPECT_EQ(Area(), before);
    EXPECT_EQ(m.create_user("u4", "p"), 4u);
    EXPECT_EQ(m.create_user("u5", "p"), 5u);
    EXPECT_FALSE(m.change_password(5, ""));
    EXPECT_TRUE(m.change_password(5, "q"));
    EXPECT_TRUE(m.set_user_offline(5, true));
    hxcfg_account_rec_t r;
    int index = 0;
    ASSERT_EQ(m.get_account_record(r, 5, index), 5u);
    EXPECT_EQ(r.flags & 3, 3u);
    EXPECT_EQ(r.roles, 0u);
    // get_next_account over 1, 2, 3, 4, 5 after deleting 3.
    ASSERT_TRUE(m.delete_user(3));
    std::vector<unsigned long long> ids;
    // Id 0 both starts the walk and ends it, so it can never name an account. The deleted slot 3
    // is passed over without stopping the walk.
    for (unsigned long long id = m.get_next_account(0); id; id = m.get_next_account(id)) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<unsigned long long>{1, 2, 4, 5}));
    // Cut to 32 bits this id would be 0; it has to be refused at its full width.
    EXPECT_FALSE(m.delete_user(1ull << 63));
    EXPECT_EQ(m.create_user("again", "p"), 3u);  // the freed slot keeps its id
    // A write-back that fails: create_user answers 0 and the next use reads the adapter again.
    hxsim_script_answer("HxapiSetMgmtConfig", kKv1, 1, 12);
    EXPECT_EQ(m.create_user("u6", "p"), 0u);
    EXPECT_EQ(m.refresh(0), 0);
    // The account that did not reach the adapter is not left behind in the controller's copy
    // either.
    EXPECT_EQ(m.get_account_record(r, 6, index), 0u);
}

TEST_F(MgmtApiTest, DeleteUserRevokesOpaqueDataInOneWriteBack) {
    HxMgmtApi& m = Open("default");
    const unsigned long long id = m.create_user("owner", "p");
    ASSERT_EQ(id, 4u);
    unsigned short ordinal = 0;
    ASSERT_TRUE(m.create_omdata_record(128, static_cast<int>(id), "blob", "text/plain", ordinal));
    hxcfg_omdata_rec_t d;
    ASSERT_TRUE(m.get_omdata_record(d, ordinal));
    EXPECT_STREQ(d.element_name, "blob");
    EXPECT_STREQ(d.data_format, "text/plain");
    // Adds a reader other than the owner, so the checks below can tell the removal of one
    // account's rights from the clearing of the whole mask.
    d.read_access |= 1u << 1;
    ASSERT_TRUE(m.put_omdata_record(d, ordinal));
    hxsim_log_clear();
    ASSERT_TRUE(m.delete_user(id));
    // Account and access rights change in the same write. With two, a failure between them could
    // leave data owned by an account that is gone.
    EXPECT_EQ(Calls("HxapiSetMgmtConfig"), 1u);
    ASSERT_TRUE(m.get_omdata_record(d, ordinal));
    EXPECT_EQ(d.owner, 0);
    EXPECT_EQ(d.read_access, 1u << 1);
    EXPECT_EQ(d.write_access, 0u);
    hxcfg_account_rec_t r;
    int index = 0;
    EXPECT_EQ(m.get_account_record(r, id, index), 0u);
    unsigned offset = 0;
    EXPECT_EQ(m.get_omdata_total_storage(), 16384);
    // The record outlives its owner and still occupies the first 128 bytes, so 16384 - 128 = 16256
    // bytes are free, starting at offset 128.
    EXPECT_EQ(m.get_omdata_largest_available_storage(offset), 16384 - 128);
    EXPECT_EQ(offset, 128u);
}

TEST_F(MgmtApiTest, RolesPrivilegesAndProfiles) {
    HxMgmtApi& m = Open("default");
    unsigned char set[32];
    ASSERT_TRUE(m.get_role_privileges(1, set));
    EXPECT_EQ(set[0], 0xFF);
    EXPECT_FALSE(m.get_role_privileges(0, set));
    // Four roles, one bit each from bit 0 for role 1; role 0 does not exist and is refused above.
    EXPECT_EQ(m.get_all_roles(), 0xFu);
    EXPECT_TRUE(m.get_privileges(3, set));  // Auditor: roles 3 and 4
    EXPECT_TRUE(m.privilege_is_set(set, static_cast<HxMgmtApi::cim_profile>(22), static_cast<HxMgmtApi::privilege>(5)));
    // Profile 24 is also what MapProfile answers for a name it does not match, as "fan" shows
    // below: names are compared with their case. An unmatched name must not grant anything.
    EXPECT_FALSE(m.privilege_is_set(set, static_cast<HxMgmtApi::cim_profile>(24), static_cast<HxMgmtApi::privilege>(1)));
    // Privilege 6 lies outside the named ones, as its empty name below shows, and counts as not
    // set.
    EXPECT_FALSE(m.privilege_is_set(set, static_cast<HxMgmtApi::cim_profile>(1), static_cast<HxMgmtApi::privilege>(6)));
    EXPECT_EQ(HxMgmtApi::MapProfile("Fan"), 7u);
    EXPECT_EQ(HxMgmtApi::MapProfile("fan"), 24u);
    EXPECT_STREQ(HxMgmtApi::GetProfileName(0), "Not Specified");
    EXPECT_STREQ(HxMgmtApi::GetPrivilegeName(6), "");
}

TEST_F(MgmtApiTest, AlertSettingsRefuseWhatCannotBeStored) {
    HxMgmtApi& m = Open("default");
    const std::vector<uint8_t> before = Area();
    CFG_PET_INFO pet;
    // One more than a byte can hold. It is refused, where cutting it to eight bits would store 0.
    pet.RetryInterval = 256;
    EXPECT_EQ(m.setPETSetting(pet), 1);
    pet.RetryInterval = 5;
    pet.DestinationAddress = std::string(65, 'd').c_str();
    EXPECT_EQ(m.setPETSetting(pet), 1);
    EXPECT_EQ(Area(), before);
    pet.DestinationAddress = "10.0.0.9";
    pet.CommunityString = "traps";
    ASSERT_EQ(m.setPETSetting(pet), 0);
    // A fresh structure, so the values compared can only come from the getter.
    CFG_PET_INFO back;
    ASSERT_EQ(m.getPETSetting(back), 0);
    EXPECT_STREQ(back.DestinationAddress.c_str(), "10.0.0.9");
    EXPECT_EQ(back.RetryInterval, 5);
}

// One text of a setting, changed and read through the controller's getter and setter.
template <class Info>
struct SettingText {
    // Pointers to members let one template serve settings of different structure types: the
    // getter, the setter and the text to change.
    int (HxMgmtApi::*get)(Info&);
    int (HxMgmtApi::*set)(Info&);
    QarnStringT<char> Info::*text;
    std::function<int(const QarnStringT<char>&)> Setter(HxMgmtApi& m) const {
        // The current setting is read first and only the text replaced, so the other fields go
        // back as they were. Copying the pointers into the lambda lets it outlive the temporary
        // SettingText it was made from; the controller is held by reference and must outlive it.
        return [&m, s = *this](const QarnStringT<char>& t) {
            Info i;
            (m.*s.get)(i);
            i.*s.text = t;
            return (m.*s.set)(i);
        };
    }
    std::function<std::string()> Reader(HxMgmtApi& m) const {
        return [&m, s = *this] {
            Info i;
            (m.*s.get)(i);
            return std::string((i.*s.text).c_str());
        };
    }
};

// A secret's text as the configuration area keeps it (its getter never answers it), deciphered
// with the default host's key words.
template <class Record, std::size_t N>
std::function<std::string()> KeptSecret(int (*get)(hxcfg_api_t*, Record*, uint32_t, hxcfg_rec_header_t*),
                                        char (Record::*field)[N]) {
    // The area is fetched and deciphered anew on each call, so the function made once for the
    // table shows the state at the time it is run.
    return [=] {
        uint32_t size = 0;
        HxapiGetMgmtConfigLength(kKv1, &size);
        std::vector<uint8_t> area(size);
        HxapiGetMgmtConfig(kKv1, area.data(), size);
        hxcfg_api_t api{};
        hxcfgInit(&api, area.data(), size);
        hxcfgSetCryptKeys(&api, 0x5A17C3E9, 0x0B6D2F41);
        Record r{};
        get(&api, &r, sizeof r, nullptr);
        // N is the field's size, taken from the array type, so a field filled without a
        // terminating zero is not read past its end.
        return std::string(r.*field, strnlen(r.*field, N));
    };
}

// Every text setting takes its field's length less the terminating zero, read back whole; one
// character more (or, for the 802.1X texts, one that is not US-ASCII) fails with the controller's
// area as it was, never cut to fit.
TEST_F(MgmtApiTest, TextSettingsAreRefusedBeyondTheirFields) {
    HxMgmtApi& m = Open("default");
    using Text = QarnStringT<char>;
    const SettingText<CFG_HTTP_INFO> httpRealm{&HxMgmtApi::getHTTPSetting, &HxMgmtApi::setHTTPSetting, &CFG_HTTP_INFO::Realm};
    const SettingText<CFG_HTTPS_INFO> httpsRealm{&HxMgmtApi::getHTTPSSetting, &HxMgmtApi::setHTTPSSetting,
                                                 &CFG_HTTPS_INFO::Realm};
    const SettingText<CFG_PET_INFO> destination{&HxMgmtApi::getPETSetting, &HxMgmtApi::setPETSetting,
                                                &CFG_PET_INFO::DestinationAddress};
    const SettingText<CFG_PET_INFO> community{&HxMgmtApi::getPETSetting, &HxMgmtApi::setPETSetting,
                                              &CFG_PET_INFO::CommunityString};
    const auto dot1xText = [](QarnStringT<char> CFG_8021x_INFO::*text) {
        return SettingText<CFG_8021x_INFO>{&HxMgmtApi::get8021xSetting, &HxMgmtApi::set8021xSetting, text};
    };
    const SettingText<CFG_ACTIVE_DIRECTORY_INFO> directory{&HxMgmtApi::getADSetting, &HxMgmtApi::setADSetting,
                                                           &CFG_ACTIVE_DIRECTORY_INFO::Password};
    const struct {
        const char* what;
        std::size_t capacity;
        std::function<int(const Text&)> set;
        std::function<std::string()> read;
    } settings[] = {
        {"HTTP realm", 100, httpRealm.Setter(m), httpRealm.Reader(m)},
        {"HTTPS realm", 100, httpsRealm.Setter(m), httpsRealm.Reader(m)},
        {"trap destination", 64, destination.Setter(m), destination.Reader(m)},
        {"trap community", 19, community.Setter(m), community.Reader(m)},
        {"802.1X identity", 64, dot1xText(&CFG_8021x_INFO::Identity).Setter(m), dot1xText(&CFG_8021x_INFO::Identity).Reader(m)},
        {"802.1X user name", 64, dot1xText(&CFG_8021x_INFO::UserName).Setter(m), dot1xText(&CFG_8021x_INFO::UserName).Reader(m)},
        {"802.1X password", 64, dot1xText(&CFG_8021x_INFO::Password).Setter(m),
         KeptSecret(hxcfgGet8021xRecord, &hxcfg_8021x_rec_t::password)},
        {"directory password", 253, directory.Setter(m), KeptSecret(hxcfgGetActiveDirectoryRecord, &hxcfg_ad_rec_t::password)},
    };
    // The order matters: the text that is too long is tried against an untouched state, then the
    // one that just fits is stored. The area is taken anew in each round because the round before
    // changed it.
    for (const auto& s : settings) {
        SCOPED_TRACE(s.what);
        const std::vector<uint8_t> before = Area();
        const std::string shown = s.read();
        // One character beyond the field, for example 20 for the community's 19, must fail both in
        // the adapter's area and in what is read back.
        EXPECT_EQ(s.set(Text(std::string(s.capacity + 1, 'o').c_str())), 1);
        EXPECT_EQ(Area(), before);
        EXPECT_EQ(s.read(), shown);
        const std::string whole(s.capacity, 'w');
        ASSERT_EQ(s.set(Text(whole.c_str())), 0);
        EXPECT_EQ(s.read(), whole);
    }
    // The 802.1X texts are kept as US-ASCII: another character is refused, not where the text ends.
    const std::vector<uint8_t> before = Area();
    CFG_8021x_INFO dot1x;
    ASSERT_EQ(m.get8021xSetting(dot1x), 0);
    // The letter between h and t is two bytes in UTF-8, C3 A9, both above 0x7F. The second escape
    // ends at t, which is no hexadecimal digit.
    dot1x.Identity = "h\xC3\xA9te";
    EXPECT_EQ(m.set8021xSetting(dot1x), 1);
    EXPECT_EQ(Area(), before);
}

TEST_F(MgmtApiTest, AsfController) {
    // With the flag false the controller works on the ASF table; the IPv4 and HTTP settings and
    // the accounts then answer failure.
    HxMgmtApi& m = Open("asf", false);
    CFG_IPv4_INFO v4;
    EXPECT_EQ(m.getIPv4Setting(v4), 1);
    CFG_HTTP_INFO http;
    EXPECT_EQ(m.getHTTPSetting(http), 1);
    CFG_RMCP_INFO rmcp;
    ASSERT_EQ(m.getRMCPSetting(rmcp), 0);
    EXPECT_EQ(rmcp.Port, 623);
    CFG_SECURED_RMCP_INFO secure;
    ASSERT_EQ(m.getSecuredRMCPSetting(secure), 0);
    EXPECT_EQ(secure.Port, 624);
    CFG_PET_INFO pet;
    // The port behind the colon is accepted but not part of what is read back.
    pet.DestinationAddress = "10.0.0.1:162";
    ASSERT_EQ(m.setPETSetting(pet), 0);
    ASSERT_EQ(m.getPETSetting(pet), 0);
    EXPECT_STREQ(pet.DestinationAddress.c_str(), "10.0.0.1");
    EXPECT_STREQ(pet.CommunityString.c_str(), "public");
    // 300 is no valid address part, and the refusal must leave the earlier destination in place.
    pet.DestinationAddress = "10.0.0.300";
    EXPECT_EQ(m.setPETSetting(pet), 1);
    ASSERT_EQ(m.getPETSetting(pet), 0);
    EXPECT_STREQ(pet.DestinationAddress.c_str(), "10.0.0.1");
    // The table's community field holds 19 characters and the terminating zero.
    HX_ASF_TABLE table{};
    table.version = HX_ASF_TABLE_VERSION;
    ASSERT_EQ(HxapiGetASFTable(kKv1, &table), 0u);
    // The address is new and valid, only the community is too long. The unchanged table shows that
    // the setting is stored as a whole or not at all.
    pet.DestinationAddress = "10.0.0.2";
    pet.CommunityString = std::string(20, 'c').c_str();
    EXPECT_EQ(m.setPETSetting(pet), 1);
    // Both tables start zeroed, so fields the library leaves alone compare equal.
    HX_ASF_TABLE after{};
    after.version = HX_ASF_TABLE_VERSION;
    ASSERT_EQ(HxapiGetASFTable(kKv1, &after), 0u);
    EXPECT_EQ(std::memcmp(&table, &after, sizeof table), 0);
    pet.CommunityString = std::string(19, 'c').c_str();
    ASSERT_EQ(m.setPETSetting(pet), 0);
    ASSERT_EQ(m.getPETSetting(pet), 0);
    EXPECT_EQ(std::string(pet.CommunityString.c_str()), std::string(19, 'c'));
    EXPECT_STREQ(pet.DestinationAddress.c_str(), "10.0.0.2");
    EXPECT_EQ(m.create_user("x", "y"), 0u);
    EXPECT_EQ(m.upTime(), 0u);
}

TEST_F(MgmtApiTest, EventOnlyWhenTheFirmwareIsReady) {
    HxMgmtApi& m = Open("default");
    CFG_WEB_SERVER_INFO web;
    hxsim_log_clear();
    ASSERT_EQ(m.setWebServerSetting(web), 0);
    EXPECT_EQ(Calls("HxapiAssertMgmtEvent"), 1u);
    hxsim_log_clear();
    // One failed read of the shared memory hides whether the firmware is ready: the setting stays
    // written, but no event is sent.
    hxsim_script_answer("HxapiGetMgmtSharedMem", kKv1, 1, 12);
    ASSERT_EQ(m.setWebServerSetting(web), 0);  // the ready query failing still counts as written
    EXPECT_EQ(Calls("HxapiAssertMgmtEvent"), 0u);
    // The product is 5,000,000,000 ms, above the 4,294,967,295 that 32 bits can hold, before it is
    // divided down to seconds.
    EXPECT_EQ(m.upTime(), 5000000ull);  // 5,000,000 beats of 1000 ms, without 32-bit overflow
}

TEST_F(MgmtApiTest, ZeroKeyWordsAreUsedAndAStoreReadWithWrongKeysIsReadOnly) {
    HxMgmtApi& zero = Open("dash-zero-keys");
    // An erased area: no records, but the key words 0/0 encipher what is written.
    EXPECT_EQ(zero.create_user("x", "y"), 0u);  // no account slots in an empty store
    CFG_ACTIVE_DIRECTORY_INFO ad;
    EXPECT_EQ(zero.setADSetting(ad), 1);  // no record to change
    // The default store read with other key words fails its watermark: nothing is written.
    api_.reset();
    hxsim_reset();
    std::string xml;
    {
        std::ifstream in(std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/host.xml");
        xml.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string keys = "otpKey1=\"0x5A17C3E9\"";
    // string::replace throws when find has found nothing, so host.xml must spell the attribute
    // exactly like this.
    xml.replace(xml.find(keys), keys.size(), "otpKey1=\"0x1\"");
    // The copy is loaded from another directory, so the image paths are made absolute. The 8
    // characters replaced are the quote and "images/"; afterwards the quote stands before the
    // source path, so the same place is not found again and the loop ends.
    while (xml.find("\"images/") != std::string::npos)
        xml.replace(xml.find("\"images/"), 8, "\"" + std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/images/");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(dir_ + "/host.xml") << xml;
    ASSERT_EQ(hxsim_load_host((dir_ + "/host.xml").c_str()), 0);
    HxapiInitializeEx(0);
    api_ = std::make_unique<HxMgmtApi>(true);
    // Binding succeeds in spite of the wrong key word: such a store can still be read, and only
    // the setters and create_user refuse.
    ASSERT_EQ(api_->setPhyNicDevHdl(kKv1, "2#0#0#0"), 0);
    const std::vector<uint8_t> before = Area();
    CFG_HTTP_INFO http;
    EXPECT_EQ(api_->getHTTPSetting(http), 0);
    http.Port = 8080;
    EXPECT_EQ(api_->setHTTPSetting(http), 1);
    EXPECT_EQ(api_->create_user("new", "pw"), 0u);
    EXPECT_EQ(Area(), before);
}

}  // namespace
