// The management-controller branches of the profile, membership and service associations,
// against a double of the controller's record readers, and the default host's own controller.
#include <map>

#include "provider/core/support/QarnSleep.h"
#include "provider/cim/tests/cim_test_env.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/inventory/mgmt_records.h"

namespace {

using namespace cimtest;
using inventory::MgmtAccount;
using inventory::MgmtOpaqueData;

class RecordsDouble : public inventory::MgmtRecords {
public:
    bool dash = true;
    std::map<unsigned, std::uint32_t> accounts;  // account id -> role mask
    std::map<unsigned, bool> roles;              // role id -> privilege set readable (all bits)
    std::vector<MgmtOpaqueData> opaque;          // ordinal = index + 1

    bool isDASH() override { return dash; }
    std::uint64_t get_next_account(std::uint64_t handle) override {
        auto it = accounts.upper_bound(static_cast<unsigned>(handle));
        return it == accounts.end() ? 0 : it->first;
    }
    std::uint32_t get_account_record(MgmtAccount& out, std::uint64_t handle) override {
        auto it = accounts.find(static_cast<unsigned>(handle));
        if (handle >> 32 || it == accounts.end()) return 0;
        out = {1, static_cast<std::uint8_t>(it->first), it->second};
        return it->first;
    }
    std::uint32_t get_next_role(std::uint32_t role) override {
        auto it = roles.upper_bound(role);
        return it == roles.end() ? 0 : it->first;
    }
    std::uint32_t get_role_record(std::uint32_t role) override { return roles.count(role) ? role : 0; }
    bool get_role_privileges(std::uint32_t role, std::uint8_t set[32]) override {
        std::fill(set, set + 32, 0);
        if (!roles.count(role) || !roles[role]) return false;
        std::fill(set, set + 32, 0xFF);
        return true;
    }
    bool get_next_omdata_record(MgmtOpaqueData& out, std::uint16_t& ordinal) override {
        if (ordinal >= opaque.size()) return false;
        out = opaque[ordinal++];
        return true;
    }
};

constexpr const char* kDevId = "5#0#0#0";

class MgmtBranchesTest : public CimTest {
protected:
    void SetUp() override {
        CimTest::SetUp();
        inventory::SetMgmtRecordsForTest(kDevId, &records_);
        QarnSetSleepHook([](unsigned) {});  // the 100 lock tries pass at once
    }
    void TearDown() override {
        inventory::SetMgmtRecordsForTest(nullptr, nullptr);
        QarnSetSleepHook(nullptr);
        CimTest::TearDown();
    }
    void Refresh() { UseHost("default"); }
    // Keys of a class that contain every given text.
    size_t Count(const char* cls, std::initializer_list<const char*> texts = {}) {
        size_t n = 0;
        for (const std::string& key : Keys(cls)) {
            bool all = true;
            for (const char* t : texts) all = all && key.find(t) != std::string::npos;
            n += all;
        }
        return n;
    }

    RecordsDouble records_;
};

TEST_F(MgmtBranchesTest, ProfilesGrowWithTheControllerKind) {
    struct Case {
        bool dash;
        size_t profiles, references, ownConformance;
    } cases[] = {{false, 7, 6, 1}, {true, 10, 9, 4}};
    for (const Case& c : cases) {
        records_.dash = c.dash;
        Refresh();
        EXPECT_EQ(Keys("QARN_RegisteredProfile").size(), c.profiles) << c.dash;
        EXPECT_EQ(Keys("QARN_ReferencedProfile").size(), c.references) << c.dash;
        // The management services conform to their own profile and not to Profile Registration.
        EXPECT_EQ(Count("QARN_ElementConformsToProfile", {"Service ", "v1.0.0]"}) - 1, c.ownConformance) << c.dash;
        EXPECT_EQ(Count("CIM_ServiceAffectsElement", {"OOBManagementService]", "CIM_ComputerSystem"}), 1u);
    }
}

TEST_F(MgmtBranchesTest, RolesCollectTheirIdentitiesAndPrivileges) {
    records_.roles = {{1, true}, {3, false}, {40, true}};
    records_.accounts = {{7, 0b101}, {8, 0}, {9, 0xFFFFFFFF}};  // 7 holds roles 1 and 3; 9 all that fit
    Refresh();
    EXPECT_EQ(Count("CIM_MemberOfCollection", {"Identity:7]", "CIM_Role"}), 2u);
    EXPECT_EQ(Count("CIM_MemberOfCollection", {"Identity:8]"}), 0u);
    EXPECT_EQ(Count("CIM_MemberOfCollection", {"Identity:9]", "Role:40]"}), 0u);  // no bit for a role above 32
    EXPECT_EQ(Count("CIM_MemberOfCollection", {"QARN_ADIdentity"}), 3u);         // one per role
    EXPECT_EQ(Count("CIM_MemberOfCollection", {"CIM_Privilege", "Role:1]"}), 73u);
    EXPECT_EQ(Count("CIM_MemberOfCollection", {"CIM_Privilege", "Role:3]"}), 0u);  // set not readable
    EXPECT_EQ(Count("CIM_MemberOfCollection", {"QARN:14.a01]"}), 2u);               // profile 10 in hex
    // The service side: every role, the 73 privileges and every account.
    EXPECT_EQ(Count("CIM_ServiceAffectsElement", {"RoleBasedAuthorizationService]"}), 3u + 73u);
    EXPECT_EQ(Count("CIM_ServiceAffectsElement", {"AccountManagementService]"}), 3u);
}

TEST_F(MgmtBranchesTest, OpaqueDataReachesOwnersAndSharersOnce) {
    records_.accounts = {{3, 0}, {5, 0}};
    records_.roles = {{2, false}};
    records_.opaque = {
        {1, 5, {0, 0}, {0, 0}},           // owned by account 5, shared with nobody
        {1, 3, {0b100, 0}, {0, 0}},       // owner 3 and a mask naming 3 again
        {1, 1, {0, 0b100}, {0, 0}},       // owner 1 (no account) shares with 3
        {0, 5, {0, 0}, {0, 0}},           // not in use
        {1, 34, {0, 0}, {0b1, 0}},        // owned by directory role 2, shared with role 1 (no record)
        {1, 0, {0, 0}, {0, 0}},           // owner byte 0 names no one
        {1, 65, {0, 0}, {0, 0}},          // nor does 65
    };
    Refresh();
    const char* kOmd = "OpaqueManagementDataService]";
    EXPECT_EQ(Count("CIM_ServiceAffectsElement", {kOmd, "CIM_OpaqueManagementData OMD:"}), 6u);
    EXPECT_EQ(Count("CIM_ServiceAffectsElement", {kOmd, "[CIM_Identity Identity:5]"}), 1u);
    EXPECT_EQ(Count("CIM_ServiceAffectsElement", {kOmd, "[CIM_Identity Identity:3]"}), 1u);
    EXPECT_EQ(Count("CIM_ServiceAffectsElement", {kOmd, "[QARN_ADIdentity AD Identity:2]"}), 1u);
    EXPECT_EQ(Count("CIM_ServiceAffectsElement", {kOmd, "Identity:1]"}), 0u);
    EXPECT_EQ(Count("CIM_ServiceAffectsElement", {kOmd, "Identity:32]"}), 0u);
}

TEST_F(MgmtBranchesTest, ControllerLockedElsewhereLeavesTheFixedProfilesOnly) {
    records_.roles = {{1, true}};
    Refresh();
    VyxAutoDataObjLock held(kDevId, 0);  // in the container that the classes enumerate in
    ASSERT_TRUE(held.IsSuccessful());
    EXPECT_EQ(Keys("QARN_RegisteredProfile").size(), 6u);
    for (const char* cls : {"QARN_ReferencedProfile", "QARN_ElementConformsToProfile", "CIM_MemberOfCollection",
                            "CIM_ServiceAffectsElement"})
        EXPECT_TRUE(Keys(cls).empty()) << cls;
}

// The default host's own controller, read through the model: kv1's store holds the built-in
// accounts 1-3 (4-8 are unused records), roles 1-4 with their default privileges, and opaque-data
// descriptors none of which is in use.
class DefaultControllerTest : public CimTest {};

TEST_F(DefaultControllerTest, RecordsComeFromTheStore) {
    UseHost("default");
    std::vector<std::string> memberships;
    for (const std::string& key : Keys("CIM_MemberOfCollection"))
        if (key.rfind("Member[CIM_Identity ", 0) == 0) memberships.push_back(key);
    EXPECT_EQ(memberships, (std::vector<std::string>{
                               "Member[CIM_Identity Identity:1], Collection[CIM_Role Role:1]",
                               "Member[CIM_Identity Identity:2], Collection[CIM_Role Role:2]",
                               "Member[CIM_Identity Identity:3], Collection[CIM_Role Role:3]",
                               "Member[CIM_Identity Identity:3], Collection[CIM_Role Role:4]"}));
    const auto count = [&](const char* cls, const std::string& a, const std::string& b) {
        size_t n = 0;
        for (const std::string& key : Keys(cls))
            n += key.find(a) != std::string::npos && key.find(b) != std::string::npos;
        return n;
    };
    // Administrator all 73 pairs, operator privileges 1 and 3, read-only 1, auditor two pairs.
    const size_t privileges[] = {73, 46, 23, 2};
    for (unsigned role = 1; role <= 4; ++role)
        EXPECT_EQ(count("CIM_MemberOfCollection", "CIM_Privilege", "Role:" + std::to_string(role) + "]"),
                  privileges[role - 1])
            << role;
    EXPECT_EQ(count("CIM_ServiceAffectsElement", "AccountManagementService]", "CIM_Identity"), 3u);
    EXPECT_EQ(count("CIM_ServiceAffectsElement", "RoleBasedAuthorizationService]", "[CIM_Role Role:"), 4u);
    EXPECT_EQ(count("CIM_ServiceAffectsElement", "RoleBasedAuthorizationService]", "CIM_Privilege"), 73u);
    EXPECT_EQ(count("CIM_ServiceAffectsElement", "OpaqueManagementDataService]", ""), 0u);
}

}  // namespace
