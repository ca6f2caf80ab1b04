// The account classes over the host's management controller.
#include "QarnSleep.h"
#include "cim_test_env.h"
#include "data_obj_lock.h"

namespace {

using namespace cimtest;

class AccountsTest : public CimTest {};

// One instance of each capability class while the controller is DASH; none for ASF.
TEST_F(AccountsTest, CapabilitiesFollowTheControllerKind) {
    const struct {
        const char* host;
        size_t instances;
    } cases[] = {{"default", 1}, {"asf", 0}, {"minimal", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        UseHost(c.host);
        const auto account = Enumerate("CIM_AccountManagementCapabilities");
        const auto states = Enumerate("CIM_EnabledLogicalElementCapabilities");
        ASSERT_EQ(account.size(), c.instances);
        ASSERT_EQ(states.size(), c.instances);
        if (!c.instances) continue;
        EXPECT_EQ(Prop(account[0].inst, "InstanceID"), "AccountManagementCapabilities");
        EXPECT_EQ(Prop(account[0].inst, "OperationsSupported"), "[2,3,4]");
        EXPECT_EQ(Prop(account[0].inst, "ElementNameEditSupported"), "false");
        EXPECT_EQ(Prop(states[0].inst, "InstanceID"), "QARN:EnabledLogicalElementCapabilities_Account");
        EXPECT_EQ(Prop(states[0].inst, "RequestedStatesSupported"), "[2,6]");
    }
    UseHost("default");
    const char* only[] = {"RequestedStatesSupported", nullptr};
    const auto filtered = Enumerate("CIM_EnabledLogicalElementCapabilities", only);
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(PropNames(filtered[0].inst), (std::vector<std::string>{"InstanceID", "RequestedStatesSupported"}));
    EXPECT_EQ(Collection("CIM_AccountManagementCapabilities")
                  ->ModifyInstance(cmpibroker::NewCallContext("root", "root/zezudevar"), nullptr, nullptr, nullptr,
                                   nullptr)
                  .rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
}

// The accounts in use, by ordinal, named by their user names; none beside an ASF controller.
TEST_F(AccountsTest, IdentitiesAreTheAccountsInUse) {
    UseHost("default");
    const auto identities = Enumerate("CIM_Identity");
    std::vector<std::string> seen;
    for (const auto& i : identities) seen.push_back(i.key + " " + Prop(i.inst, "ElementName"));
    EXPECT_EQ(seen, (std::vector<std::string>{"Identity:1 Administrator", "Identity:2 Operator",
                                              "Identity:3 Auditor"}));
    EXPECT_EQ(Collection("CIM_Identity")
                  ->DeleteInstance(cmpibroker::NewCallContext("root", "root/zezudevar"), nullptr, nullptr)
                  .rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
    UseHost("asf");
    EXPECT_TRUE(Enumerate("CIM_Identity").empty());
}

TEST_F(AccountsTest, CapabilitiesWaitForTheManagementDeviceLock) {
    UseHost("default");
    QarnSetSleepHook([](unsigned) {});  // the 100 tries pass at once
    {
        VyxAutoDataObjLock held("2#0#0#0", 0);  // the default host's controller, on kv1
        ASSERT_TRUE(held.IsSuccessful());
        EXPECT_TRUE(Enumerate("CIM_AccountManagementCapabilities").empty());
    }
    QarnSetSleepHook(nullptr);
    UseHost("default");
    EXPECT_EQ(Enumerate("CIM_AccountManagementCapabilities").size(), 1u);
}

}  // namespace
