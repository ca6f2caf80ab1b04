// The account classes over the host's management controller.
#include "provider/core/support/QarnSleep.h"
#include "provider/cim/tests/cim_test_env.h"
#include "provider/core/data_obj_lock.h"

#include <cctype>
#include <cstdio>
#include <fstream>

#include "provider/cim/accounts/account_access.h"
#include "hxapi_sim.h"
#include "provider/core/association.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/mgmt_records.h"

namespace accounts_test {

using namespace cimtest;

// Cases that run without the no-sleep fixture: the one that waits for a lock sets its own sleep
// hook.
class AccountsTest : public CimTest {};

// One instance of each capability class while the controller is DASH; none for ASF.
TEST_F(AccountsTest, CapabilitiesFollowTheControllerKind) {
    // One row for each kind of host. Both capability classes must agree on the count, so an
    // instance of one without the other fails too.
    const struct {
        const char* host;
        size_t instances;
    } cases[] = {{"default", 1}, {"asf", 0}, {"minimal", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        UseHost(c.host);
        const auto account = Enumerate("CIM_AccountManagementCapabilities");
        const auto states = Enumerate("CIM_EnabledLogicalElementCapabilities");
        // ASSERT rather than EXPECT, because element 0 of both lists is read below.
        ASSERT_EQ(account.size(), c.instances);
        ASSERT_EQ(states.size(), c.instances);
        if (!c.instances) continue;
        EXPECT_EQ(Prop(account[0].inst, "InstanceID"), "AccountManagementCapabilities");
        EXPECT_EQ(Prop(account[0].inst, "OperationsSupported"), "[2,3,4]");
        EXPECT_EQ(Prop(account[0].inst, "ElementNameEditSupported"), "false");
        EXPECT_EQ(Prop(states[0].inst, "InstanceID"), "QARN:EnabledLogicalElementCapabilities_Account");
        EXPECT_EQ(Prop(states[0].inst, "RequestedStatesSupported"), "[2,6]");
    }
    // The loop ended on "minimal", which has no instances, so the filter check needs the default
    // host back.
    UseHost("default");
    // Property lists end with a null pointer. InstanceID is not asked for here and is still
    // expected in the answer: the key is filled whatever the list says.
    const char* only[] = {"RequestedStatesSupported", nullptr};
    const auto filtered = Enumerate("CIM_EnabledLogicalElementCapabilities", only);
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(PropNames(filtered[0].inst), (std::vector<std::string>{"InstanceID", "RequestedStatesSupported"}));
    // Result, path and instance are all null: the refusal must come before the collection looks at
    // its arguments.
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
    // Key and name are joined in one text, so the comparison covers the order, the ordinals and
    // which name belongs to which ordinal.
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

// While another holder keeps the device lock, the enumeration gives up after its tries and shows
// no instance; once the lock is free the instance is there again.
TEST_F(AccountsTest, CapabilitiesWaitForTheManagementDeviceLock) {
    UseHost("default");
    QarnSetSleepHook([](unsigned) {});  // the 100 tries pass at once
    {
        // Held only inside this block. The destructor frees the lock before the second
        // enumeration, which would otherwise come out empty as well.
        VyxAutoDataObjLock held("2#0#0#0", 0);  // the default host's controller, on kv1
        ASSERT_TRUE(held.IsSuccessful());
        EXPECT_TRUE(Enumerate("CIM_AccountManagementCapabilities").empty());
    }
    // The hook is not tied to the test's scope, so it is taken out here before the later tests
    // run.
    QarnSetSleepHook(nullptr);
    UseHost("default");
    // With the lock free and the host chosen anew the one instance is back, which ties the empty
    // answer above to the lock.
    EXPECT_EQ(Enumerate("CIM_AccountManagementCapabilities").size(), 1u);
}

// The writable account classes on a private copy of the default host's controller (the written
// store lives in the test's state folder).
using Files = std::map<std::string, std::string>;
// The one namespace for the call contexts and the object paths of these tests.
constexpr const char* kNs = "root/zezudevar";

// The helpers build CMPI instances, paths and arguments through the broker, call the collection
// and hand back its status code. A test then checks two sides: Record reads the account from the
// controller itself, not through a CIM view, and Written compares the stored files before and
// after a call. An account created here gets ordinal 4, as the default host starts with three.
class AccountChangesTest : public NoSleepCimTest {
protected:

    // A snapshot of path and contents of each stored file. Two snapshots are equal only when no
    // file was added, removed or changed, which is how the tests show that a refused call wrote
    // nothing.
    Files Written() const { return StoredFiles(); }

    static std::string Octets(const std::string& bytes) { return OctetText(bytes); }
    static CMPIArray* Strings(const std::vector<std::string>& values) {
        const CMPIBroker* b = cmpibroker::Broker();
        // The size is fixed when the array is made, so the loop fills exactly that many elements
        // by index.
        CMPIArray* arr = b->eft->newArray(b, static_cast<CMPICount>(values.size()), CMPI_string, nullptr);
        for (size_t i = 0; i < values.size(); ++i) {
            CMPIValue v{};
            v.string = b->eft->newString(b, values[i].c_str(), nullptr);
            arr->ft->setElementAt(arr, static_cast<CMPICount>(i), &v, CMPI_string);
        }
        return arr;
    }
    // An instance carrying the given properties (UserID, OrganizationName and UserPassword as
    // their CIM types, EnabledState when not 0).
    struct Given {
        // Tests fill this by position: name, password, organisation, state. A null name leaves
        // UserID out, while "" sends an empty one. In the same way an empty vector leaves the
        // array property out, while {""} sends an array with one empty element; the provider
        // treats the two cases differently.
        Given(const char* u = nullptr, std::vector<std::string> p = {}, std::vector<std::string> o = {},
              std::uint16_t s = 0)
            : userId(u), password(std::move(p)), organization(std::move(o)), state(s) {}
        const char* userId;
        std::vector<std::string> password;
        std::vector<std::string> organization;
        // 0 stands for "not given", so a request for state 0 cannot be made through this struct.
        std::uint16_t state;
    };
    static CMPIInstance* Account(const Given& g) {
        const CMPIBroker* b = cmpibroker::Broker();
        // The instance's own path carries no keys. Which account is meant comes from the separate
        // path that Modify passes beside it.
        CMPIInstance* inst = b->eft->newInstance(b, b->eft->newObjectPath(b, kNs, "CIM_Account", nullptr), nullptr);
        if (g.userId) inst->ft->setProperty(inst, "UserID", CharsValue(g.userId), CMPI_chars);
        // One CMPIValue serves all three properties: it is a union, so each branch sets the member
        // that fits its type right before the call that uses it.
        CMPIValue v{};
        if (!g.password.empty()) {
            v.array = Strings(g.password);
            inst->ft->setProperty(inst, "UserPassword", &v, CMPI_stringA);
        }
        if (!g.organization.empty()) {
            v.array = Strings(g.organization);
            inst->ft->setProperty(inst, "OrganizationName", &v, CMPI_stringA);
        }
        if (g.state) {
            v.uint16 = g.state;
            inst->ft->setProperty(inst, "EnabledState", &v, CMPI_uint16);
        }
        return inst;
    }
    static CMPIObjectPath* AccountPath(unsigned id) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIObjectPath* op = b->eft->newObjectPath(b, kNs, "CIM_Account", nullptr);
        // The keys come from the provider's own AccountKeys, so the path has the key names and
        // values that the provider itself gives an account.
        for (const auto& [name, value] : accounts::AccountKeys(id))
            op->ft->addKey(op, name.c_str(), CharsValue(value.c_str()), CMPI_chars);
        return op;
    }

    CMPIrc Create(const Given& g, const char* user = "root") {
        cmpibroker::ResultSink sink;
        // The path names account 0, which is not the ordinal the new account gets: the provider
        // picks the slot, as the tests see when User:4 appears.
        return Collection("CIM_Account")
            ->CreateInstance(cmpibroker::NewCallContext(user, kNs), sink.cmpi(), AccountPath(0), Account(g))
            .rc;
    }
    // With `props` null the properties the instance carries apply; with a list, those it does not
    // name must be left as they are.
    CMPIrc Modify(unsigned id, const Given& g, const char** props = nullptr, const char* user = "root") {
        cmpibroker::ResultSink sink;
        return Collection("CIM_Account")
            ->ModifyInstance(cmpibroker::NewCallContext(user, kNs), sink.cmpi(), AccountPath(id), Account(g), props)
            .rc;
    }
    CMPIrc Delete(unsigned id, const char* user = "root") {
        cmpibroker::ResultSink sink;
        return Collection("CIM_Account")
            ->DeleteInstance(cmpibroker::NewCallContext(user, kNs), sink.cmpi(), AccountPath(id))
            .rc;
    }
    struct Call {
        CMPIrc status;
        long long ret = -1;  // -1: no return value
        CMPIArgs* out = nullptr;
    };
    // Runs a method on the instance with this key. A missing instance gives NOT_FOUND, with no
    // return value and no output arguments. Otherwise status and return value are kept apart,
    // because the provider refuses some calls by CMPI status and others by a return code under
    // status OK.
    Call Invoke(const char* cls, const char* key, const char* method, CMPIArgs* in, const char* user = "root") {
        const CMPIBroker* b = cmpibroker::Broker();
        InstanceRef inst(Collection(cls)->GetInstance(key));
        if (!inst) return {CMPI_RC_ERR_NOT_FOUND};
        cmpibroker::ResultSink sink;
        // The output arguments must exist before the call, since the method puts its results into
        // them.
        Call c{CMPI_RC_OK, -1, b->eft->newArgs(b, nullptr)};
        c.status = inst->InvokeMethod(cmpibroker::NewCallContext(user, kNs), method, kNs, sink.cmpi(), in, c.out).rc;
        // The return value arrives as an item in the result sink. Only a uint32 counts; with none,
        // `ret` stays -1, which matches none of the codes the tests expect.
        for (const auto& item : sink.items())
            if (item.data().type == CMPI_uint32) c.ret = item.data().value.uint32;
        return c;
    }
    // Arguments for RequestStateChange. A negative `requested` leaves RequestedState out, which is
    // how the tables test a missing parameter.
    static CMPIArgs* StateArgs(long requested, bool timeout = false) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIArgs* in = b->eft->newArgs(b, nullptr);
        CMPIValue v{};
        if (requested >= 0) {
            v.uint16 = static_cast<std::uint16_t>(requested);
            in->ft->addArg(in, "RequestedState", &v, CMPI_uint16);
        }
        // The value is whatever `v` still holds, for instance 6 after a request for state 6. The
        // tests need only the argument's presence: giving a timeout at all is refused.
        if (timeout) in->ft->addArg(in, "TimeoutPeriod", &v, CMPI_uint16);
        return in;
    }
    // The stored record of an account as the controller holds it.
    struct Stored {
        // False when the device did not open or the account did not read; the texts are then empty
        // and `offline` is false.
        bool found = false;
        std::string user, password, organization;
        bool offline = false;
    };
    // Reads the record through the device API rather than a CIM class. This is the way the tests
    // can check a password, since no view may show one.
    Stored Record(unsigned id) {
        accounts::Device device;
        accounts::AccountRecord account;
        if (!device.Open() || !account.Read(device.Api(), id)) return {};
        // The bit with mask 2 in the record's flags is the offline state, shown in CIM as
        // EnabledState 6.
        return {true, account.rec.user_id, account.rec.password, account.rec.organization,
                (account.rec.flags & 2u) != 0};
    }
    std::string AccountProp(unsigned id, const char* name) {
        for (const Filled& f : Enumerate("CIM_Account"))
            if (f.key == "User:" + std::to_string(id)) return f.inst ? Prop(f.inst, name) : "<unfilled>";
        return "<none>";
    }
};

TEST_F(AccountChangesTest, AccountsShowTheirRecordsAndNeverAPassword) {
    // The list asks for the password by name, the case in which a plain filter would let it
    // through.
    const char* withPassword[] = {"UserID", "UserPassword", nullptr};
    const auto listed = Enumerate("CIM_Account", withPassword);
    std::vector<std::string> seen;
    for (const auto& a : listed) seen.push_back(a.key + " " + Prop(a.inst, "UserID") + " " + Prop(a.inst, "UserPassword"));
    EXPECT_EQ(seen, (std::vector<std::string>{"User:1 Administrator <absent>", "User:2 Operator <absent>",
                                              "User:3 Auditor <absent>"}));
    const auto full = Enumerate("CIM_Account");
    ASSERT_FALSE(full.empty());
    EXPECT_EQ(Prop(full[0].inst, "EnabledState"), "6");  // the built-in accounts start offline
    // The value before any request was made; RequestStateChangeTable shows it following the
    // requests afterwards.
    EXPECT_EQ(Prop(full[0].inst, "RequestedState"), "5");
    // An empty organisation is shown as an array with one empty text, not as an absent property.
    EXPECT_EQ(Prop(full[0].inst, "OrganizationName"), "[\"\"]");
    EXPECT_EQ(Prop(full[0].inst, "SystemCreationClassName"), "CIM_ComputerSystem");
    EXPECT_EQ(Prop(full[0].inst, "UserPassword"), "<absent>");
    UseHost("asf");
    EXPECT_TRUE(Enumerate("CIM_Account").empty());
    // Name and password are acceptable, so the failure comes from the kind of controller.
    EXPECT_EQ(Create({"x", {Octets("pw")}}), CMPI_RC_ERR_FAILED);
}

TEST_F(AccountChangesTest, CreateCheckedBeforeAnythingIsWritten) {
    // Taken once for the whole table: no row may change the store, so each is compared with the
    // same snapshot.
    const Files before = Written();
    // Password texts are octet strings: 0x, eight hex digits of length, then the bytes. The length
    // counts its own four bytes, so "0x00000004" holds no password byte and "0x00000006zz11"
    // promises two bytes, of which zz is no hex. "0x000000066" ends in half a byte, and "0xAB" is
    // too short for a length. The zero byte row gives its size, 5, because a string built from the
    // bare literal would stop at the zero.
    const struct {
        const char* what;
        Given given;
        CMPIrc rc;
    } refused[] = {
        {"no password", {"eve"}, CMPI_RC_ERR_FAILED},
        {"name in use", {"Operator", {Octets("secret-1")}}, CMPI_RC_ERR_FAILED},
        // The fields hold 16, 64 and 64 characters with their terminating zero.
        {"name of 17", {"abcdefghijklmnopq", {Octets("secret-1")}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"password of 65", {"eve", {Octets(std::string(65, 'p'))}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"organisation of 65", {"eve", {Octets("secret-1")}, {std::string(65, 'o')}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"zero byte", {"eve", {Octets(std::string("ab\0cd", 5))}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"no byte", {"eve", {"0x00000004"}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"not hex", {"eve", {"0x00000006zz11"}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"odd digits", {"eve", {"0x000000066"}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"no length", {"eve", {"0xAB"}}, CMPI_RC_ERR_INVALID_PARAMETER},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // An error code alone would not show a partial write, so the stored files are compared
        // after each row as well.
        EXPECT_EQ(Create(c.given), c.rc);
        EXPECT_EQ(Written(), before);
    }
    // Two organisation elements go in and the first is the one stored: the record reads "Ops"
    // below. State 6 makes the new account start offline.
    ASSERT_EQ(Create({"eve", {Octets("create-Secret-1")}, {"Ops", "ignored"}, 6}), CMPI_RC_OK);
    EXPECT_EQ(Keys("CIM_Account"), (std::vector<std::string>{"User:1", "User:2", "User:3", "User:4"}));
    const Stored eve = Record(4);
    EXPECT_EQ(eve.user, "eve");
    // The record holds the plain text, so the octet string was decoded and its length field
    // dropped.
    EXPECT_EQ(eve.password, "create-Secret-1");
    EXPECT_EQ(eve.organization, "Ops");
    EXPECT_TRUE(eve.offline);
    EXPECT_EQ(AccountProp(4, "EnabledState"), "6");
}

TEST_F(AccountChangesTest, ModifyChecksEveryValueFirstAndWritesThemTogether) {
    // No state is given, and the account starts enabled: its offline flag is still clear after the
    // organisation change below.
    ASSERT_EQ(Create({"eve", {Octets("modify-Secret-1")}, {"Ops"}}), CMPI_RC_OK);
    const Files before = Written();
    // The rows with "renamed" pair a good name with a bad state or password. A provider that wrote
    // value by value would store the name before it met the bad one, and the file comparison would
    // show it. {""} is a password that was given but holds no octet string, so it is refused and
    // not taken as absent.
    const struct {
        const char* what;
        Given given;
        CMPIrc rc;
    } refused[] = {
        {"name of 17", {"abcdefghijklmnopq"}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"another account's name", {"Auditor"}, CMPI_RC_ERR_FAILED},
        {"password of 65", {nullptr, {Octets(std::string(65, 'p'))}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"organisation of 65", {nullptr, {}, {std::string(65, 'o')}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"state 3 after a good name", {"renamed", {}, {}, 3}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"zero byte", {"renamed", {Octets(std::string("a\0b", 3))}}, CMPI_RC_ERR_INVALID_PARAMETER},
        {"empty password text", {"renamed", {""}}, CMPI_RC_ERR_INVALID_PARAMETER},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Modify(4, c.given), c.rc);
        EXPECT_EQ(Written(), before);
    }
    EXPECT_EQ(Modify(4, {""}), CMPI_RC_OK);  // an empty name changes nothing
    EXPECT_EQ(Written(), before);
    // No account has ordinal 99, so the answer is NOT_FOUND although the given name would be
    // acceptable.
    EXPECT_EQ(Modify(99, {"x"}), CMPI_RC_ERR_NOT_FOUND);

    // A property list naming only the organisation changes only that.
    const char* orgOnly[] = {"OrganizationName", nullptr};
    // Name, password, organisation and state 6 are all in the instance, but the list names the
    // organisation alone. The checks after it make sure the other three kept their old values.
    ASSERT_EQ(Modify(4, {"renamed", {Octets("other-Secret-2")}, {"Lab"}, 6}, orgOnly), CMPI_RC_OK);
    Stored eve = Record(4);
    EXPECT_EQ(eve.user, "eve");
    EXPECT_EQ(eve.password, "modify-Secret-1");
    EXPECT_EQ(eve.organization, "Lab");
    EXPECT_FALSE(eve.offline);
    // No list this time, so name, password and state change in one call.
    ASSERT_EQ(Modify(4, {"eve2", {Octets("modify-Secret-3")}, {}, 6}), CMPI_RC_OK);
    eve = Record(4);
    EXPECT_EQ(eve.user, "eve2");
    EXPECT_EQ(eve.password, "modify-Secret-3");
    EXPECT_TRUE(eve.offline);
}

// An OctetString split anywhere (inside its length field or a digit pair) sets the same password.
TEST_F(AccountChangesTest, PasswordElementsAreJoinedBeforeDecoding) {
    ASSERT_EQ(Create({"eve", {Octets("split-Secret-0")}}), CMPI_RC_OK);
    const std::string text = Octets("split-Secret-9");
    // Runs up to and including the size, so the first and the last round hand over one empty
    // element and one with the whole text.
    for (size_t at = 0; at <= text.size(); ++at) {
        SCOPED_TRACE(at);
        // Sets the other password first. Without this, a split that changed nothing would still
        // read "split-Secret-9" from the round before and pass.
        ASSERT_EQ(Modify(4, {nullptr, {Octets("split-Secret-0")}}), CMPI_RC_OK);
        // One password in two array elements. Decoding each element by itself would fail wherever
        // the cut falls in the prefix, the length or a digit pair.
        ASSERT_EQ(Modify(4, {nullptr, {text.substr(0, at), text.substr(at)}}), CMPI_RC_OK);
        EXPECT_EQ(Record(4).password, "split-Secret-9");
    }
}

TEST_F(AccountChangesTest, DeleteFreesTheSlotWithoutItsSecrets) {
    ASSERT_EQ(Create({"eve", {Octets("delete-Secret-1")}, {"Ops"}}), CMPI_RC_OK);
    ASSERT_EQ(Delete(4), CMPI_RC_OK);
    EXPECT_EQ(Keys("CIM_Account"), (std::vector<std::string>{"User:1", "User:2", "User:3"}));
    // The slot is free now, so a second delete finds no account.
    EXPECT_EQ(Delete(4), CMPI_RC_ERR_NOT_FOUND);
    // Searches each stored file for the deleted password; a delete that merely marked the slot as
    // free would leave the text behind.
    for (const auto& [path, bytes] : Written())
        EXPECT_EQ(bytes.find("delete-Secret-1"), std::string::npos) << path;
    // The new account takes slot 4 again and gives no organisation, so an "Ops" left from the
    // deleted one would show up here.
    ASSERT_EQ(Create({"mallory", {Octets("delete-Secret-2")}}), CMPI_RC_OK);
    EXPECT_EQ(Record(4).organization, "");  // the freed slot kept no organisation
}

TEST_F(AccountChangesTest, RequestStateChangeTable) {
    // The rows run in order on one account, each starting from what the last one left. 6 and then
    // 2 switch it offline and back. State 3 answers 4097 and leaves EnabledState at 2, yet
    // RequestedState becomes 3. A missing state (5) and a timeout (4098) are refused before that,
    // so RequestedState stays 3.
    const struct {
        long requested;
        bool timeout;
        long long ret;
        const char* enabled;
        const char* requestedShown;
    } cases[] = {
        {6, false, 0, "6", "6"},  {2, false, 0, "2", "2"},   {3, false, 4097, "2", "3"},
        {-1, false, 5, "2", "3"}, {6, true, 4098, "2", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        const Call call = Invoke("CIM_Account", "User:2", "RequestStateChange", StateArgs(c.requested, c.timeout));
        EXPECT_EQ(call.status, CMPI_RC_OK);
        EXPECT_EQ(call.ret, c.ret);
        EXPECT_EQ(AccountProp(2, "EnabledState"), c.enabled);
        EXPECT_EQ(AccountProp(2, "RequestedState"), c.requestedShown);
    }
    // An unknown method is refused by CMPI status, unlike the table's refusals, which are return
    // codes under status OK.
    EXPECT_EQ(Invoke("CIM_Account", "User:2", "Reset", StateArgs(2)).status, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
    {
        // With the controller's lock held elsewhere, the state change is denied by status. The
        // alert service answers the same situation with return code 3 instead.
        VyxAutoDataObjLock held("2#0#0#0", 0);
        EXPECT_EQ(Invoke("CIM_Account", "User:2", "RequestStateChange", StateArgs(6)).status,
                  CMPI_RC_ERR_ACCESS_DENIED);
    }
}


// CreateAccount: the template as an embedded CIM_Account, the system as this host's.
TEST_F(AccountChangesTest, CreateAccountTable) {
    const CMPIBroker* b = cmpibroker::Broker();
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    // Builds both arguments of CreateAccount: the system as a reference with two keys, the
    // template as the text of an embedded instance.
    auto args = [&](const std::string& systemName, const std::string& templ) {
        CMPIArgs* in = b->eft->newArgs(b, nullptr);
        CMPIObjectPath* system = b->eft->newObjectPath(b, kNs, "CIM_ComputerSystem", nullptr);
        system->ft->addKey(system, "Name", CharsValue(systemName.c_str()), CMPI_chars);
        system->ft->addKey(system, "CreationClassName", CharsValue("CIM_ComputerSystem"), CMPI_chars);
        CMPIValue v{};
        v.ref = system;
        in->ft->addArg(in, "System", &v, CMPI_ref);
        v.string = b->eft->newString(b, templ.c_str(), nullptr);
        in->ft->addArg(in, "AccountTemplate", &v, CMPI_string);
        return in;
    };
    // Writes the template as CIM-XML. User, password and `extra` go in unescaped, so the texts
    // passed here must not hold markup characters, apart from the whole property elements in
    // `extra`.
    auto templ = [&](const char* cls, const std::string& user, const std::string& password, const char* extra = "") {
        return std::string("<INSTANCE CLASSNAME=\"") + cls + "\"><PROPERTY NAME=\"UserID\" TYPE=\"string\"><VALUE>" +
               user + "</VALUE></PROPERTY><PROPERTY.ARRAY NAME=\"UserPassword\" TYPE=\"string\"><VALUE.ARRAY><VALUE>" +
               password + "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY>" + extra + "</INSTANCE>";
    };
    const std::string state3 = "<PROPERTY NAME=\"EnabledState\" TYPE=\"uint16\"><VALUE>3</VALUE></PROPERTY>";
    const std::string state6 = "<PROPERTY NAME=\"EnabledState\" TYPE=\"uint16\"><VALUE>6</VALUE></PROPERTY>";
    const std::string org = "<PROPERTY.ARRAY NAME=\"OrganizationName\" TYPE=\"string\"><VALUE.ARRAY><VALUE>Ops</VALUE>"
                            "</VALUE.ARRAY></PROPERTY.ARRAY>";
    // The same host name in upper case: the system's name is compared with regard to case, so this
    // counts as another host.
    std::string upper = host;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A host name without lower-case letters would make the "other host" row equal to the right
    // name, and the row would test nothing.
    ASSERT_NE(upper, host);
    const Files before = Written();
    // Each row spoils one thing in an otherwise good call. These refusals come as return code 2
    // under status OK, where CreateInstance answers the same faults, such as a name in use or a
    // zero byte, with a CMPI error status.
    const struct {
        const char* what;
        std::string system, templ;
    } refused[] = {
        {"other host", upper, templ("CIM_Account", "eve", Octets("ca-Secret-1"))},
        {"identity template", host, templ("CIM_Identity", "eve", Octets("ca-Secret-1"))},
        {"name in use", host, templ("CIM_Account", "Operator", Octets("ca-Secret-1"))},
        {"empty password", host, templ("CIM_Account", "eve", "")},
        {"zero byte", host, templ("CIM_Account", "eve", Octets(std::string("a\0b", 3)))},
        {"not an instance", host, "<INSTANCE"},
        {"organisation of 65", host,
         templ("CIM_Account", "eve", Octets("ca-Secret-1"),
               ("<PROPERTY.ARRAY NAME=\"OrganizationName\" TYPE=\"string\"><VALUE.ARRAY><VALUE>" + std::string(65, 'o') +
                "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY>").c_str())},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const Call call = Invoke("CIM_AccountManagementService", "AccountManagementService", "CreateAccount",
                                 args(c.system, c.templ));
        EXPECT_EQ(call.status, CMPI_RC_OK);
        EXPECT_EQ(call.ret, 2);
        EXPECT_EQ(Written(), before);
    }
    // An account is enabled (2) or offline (6): another state is refused by name, as every road
    // that writes the state refuses it, with no account made.
    const Call disabled = Invoke("CIM_AccountManagementService", "AccountManagementService", "CreateAccount",
                                 args(host, templ("CIM_Account", "eve", Octets("ca-Secret-1"), state3.c_str())));
    EXPECT_EQ(disabled.status, CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(Written(), before);
    // The arguments are the ones that would succeed, so the user alone causes the refusal.
    EXPECT_EQ(Invoke("CIM_AccountManagementService", "AccountManagementService", "CreateAccount",
                     args(host, templ("CIM_Account", "eve", Octets("ca-Secret-1"))), "nobody")
                  .status,
              CMPI_RC_ERR_ACCESS_DENIED);

    // The good call adds state 6 and an organisation, to show that optional properties of the
    // template reach the record too.
    const Call made = Invoke("CIM_AccountManagementService", "AccountManagementService", "CreateAccount",
                             args(host, templ("CIM_Account", "eve", Octets("ca-Secret-1"), (state6 + org).c_str())));
    // ASSERT, because the output arguments read next are there only after a success.
    ASSERT_EQ(made.ret, 0);
    // The new account comes back as a reference; "User:4" in its path shows that the provider
    // chose the ordinal.
    CMPIData account = made.out->ft->getArg(made.out, "Account", nullptr);
    ASSERT_EQ(account.type, CMPI_ref);
    EXPECT_EQ(PathText(account.value.ref),
              "CIM_Account.CreationClassName=\"CIM_Account\",Name=\"User:4\",SystemCreationClassName=\"CIM_ComputerSystem\","
              "SystemName=\"" + host + "\"");
    CMPIData identities = made.out->ft->getArg(made.out, "Identities", nullptr);
    // The identities come as an array of references. It holds one, with the same ordinal as the
    // account.
    ASSERT_EQ(identities.type, CMPI_refA);
    ASSERT_EQ(identities.value.array->ft->getSize(identities.value.array, nullptr), 1u);
    EXPECT_EQ(PathText(identities.value.array->ft->getElementAt(identities.value.array, 0, nullptr).value.ref),
              "CIM_Identity.InstanceID=\"Identity:4\"");
    const Stored eve = Record(4);
    EXPECT_TRUE(eve.offline);
    EXPECT_EQ(eve.organization, "Ops");
    // The identity is also in the enumeration, as its last entry, so the reference handed out
    // above can be found.
    EXPECT_EQ(Keys("CIM_Identity").back(), "Identity:4");
}

TEST_F(AccountChangesTest, DirectoryIdentitiesCarryTheRoleSid) {
    auto sid = [&](unsigned role) {
        for (const Filled& f : Enumerate("QARN_ADIdentity"))
            if (f.key == "AD Identity:" + std::to_string(role)) return f.inst ? Prop(f.inst, "SecurityIdentifier") : "<unfilled>";
        return std::string("<none>");
    };
    // Modifies directory identity 3. A null text leaves SecurityIdentifier out of the instance,
    // while "" sends an empty one; the end of the test relies on that difference.
    auto modify = [&](const char* text, const char** props = nullptr, const char* user = "root") {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIObjectPath* op = b->eft->newObjectPath(b, kNs, "QARN_ADIdentity", nullptr);
        op->ft->addKey(op, "InstanceID", CharsValue("AD Identity:3"), CMPI_chars);
        CMPIInstance* inst = b->eft->newInstance(b, op, nullptr);
        if (text) inst->ft->setProperty(inst, "SecurityIdentifier", CharsValue(text), CMPI_chars);
        cmpibroker::ResultSink sink;
        return Collection("QARN_ADIdentity")->ModifyInstance(cmpibroker::NewCallContext(user, kNs), sink.cmpi(), op, inst, props).rc;
    };
    EXPECT_EQ(Keys("QARN_ADIdentity"),
              (std::vector<std::string>{"AD Identity:1", "AD Identity:2", "AD Identity:3", "AD Identity:4"}));
    EXPECT_EQ(sid(3), "");
    // The number limits are tested at the edge and one past it: revision 255, authority
    // 281474976710655 (2^48 - 1) and sub-authority 4294967295 (2^32 - 1). Between none and 15
    // sub-authorities are accepted and 16 refused. The last row sets a short SID after the longest
    // one, so numbers left over from the longer value would show.
    const struct {
        const char* text;
        CMPIrc rc;
        const char* reads;  // after the modify; null: as before
    } cases[] = {
        {"S-1-5", CMPI_RC_OK, "S-1-5"},
        {"S-1-5-21-7-8-9", CMPI_RC_OK, "S-1-5-21-7-8-9"},
        {"S-255-281474976710655-4294967295", CMPI_RC_OK, "S-255-281474976710655-4294967295"},
        {"S-256-5", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"S-1-281474976710656", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"S-1-5-4294967296", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"S-1-5-99999999999999999999999", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"S-1", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"X-1-5", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"s-1-5", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"S-+1-5", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        // What the record cannot hold is refused whole, never kept as the part it can.
        {"S-1-5-21-abc", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"S-1-5-21-", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"S-1-5-21 ", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", CMPI_RC_ERR_INVALID_PARAMETER, nullptr},
        {"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15", CMPI_RC_OK, "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"},
        {"S-1-5-21-1000", CMPI_RC_OK, "S-1-5-21-1000"},
    };
    // What identity 3 must read at present. Accepted rows move it on, refused rows leave it, so
    // each refusal is checked against the last good value.
    std::string last = "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Files before = Written();
        EXPECT_EQ(modify(c.text), c.rc);
        if (c.reads) last = c.reads;
        else EXPECT_EQ(Written(), before);
        // Read after refused rows as well: the value must still be the whole earlier SID, not the
        // valid start of the refused one.
        EXPECT_EQ(sid(3), last);
    }
    // Absent, null or unlisted keeps it; an empty text clears it.
    const char* elementOnly[] = {"ElementName", nullptr};
    const Files before = Written();
    EXPECT_EQ(modify(nullptr), CMPI_RC_OK);
    // The instance carries a valid SID, but the list names just ElementName, so the SID must not
    // be applied.
    EXPECT_EQ(modify("S-1-9", elementOnly), CMPI_RC_OK);
    EXPECT_EQ(Written(), before);
    EXPECT_EQ(sid(3), "S-1-5-21-1000");
    EXPECT_EQ(modify("S-1-9", nullptr, "nobody"), CMPI_RC_ERR_ACCESS_DENIED);
    // An empty text is a value, unlike the absent property above, and removes the SID.
    EXPECT_EQ(modify(""), CMPI_RC_OK);
    EXPECT_EQ(sid(3), "");
    cmpibroker::ResultSink sink;
    // Refused even for root, with a null path: the class does not support deletion at all.
    EXPECT_EQ(Collection("QARN_ADIdentity")
                  ->DeleteInstance(cmpibroker::NewCallContext("root", kNs), sink.cmpi(), nullptr)
                  .rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
}

TEST_F(AccountChangesTest, AssociationsFollowTheAccounts) {
    // One account added and one removed from the middle leave ordinals 1, 3 and 4. Associations
    // that numbered accounts by position would give 1, 2 and 3.
    ASSERT_EQ(Create({"eve", {Octets("assoc-Secret-1")}}), CMPI_RC_OK);
    ASSERT_EQ(Delete(2), CMPI_RC_OK);
    std::vector<std::string> assigned, onSystem;
    // Both references are joined in one text, so an account paired with another account's identity
    // fails the comparison.
    for (const Filled& f : Enumerate("CIM_AssignedIdentity"))
        assigned.push_back(Prop(f.inst, "ManagedElement") + " " + Prop(f.inst, "IdentityInfo"));
    for (const Filled& f : Enumerate("CIM_AccountOnSystem")) onSystem.push_back(Prop(f.inst, "PartComponent"));
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    // The full path text of an account, with its keys in the order in which PathText prints them.
    auto account = [&](int n) {
        return "CIM_Account.CreationClassName=\"CIM_Account\",Name=\"User:" + std::to_string(n) +
               "\",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"" + host + "\"";
    };
    EXPECT_EQ(assigned, (std::vector<std::string>{account(1) + " CIM_Identity.InstanceID=\"Identity:1\"",
                                                  account(3) + " CIM_Identity.InstanceID=\"Identity:3\"",
                                                  account(4) + " CIM_Identity.InstanceID=\"Identity:4\""}));
    EXPECT_EQ(onSystem, (std::vector<std::string>{account(1), account(3), account(4)}));
    UseHost("asf");
    EXPECT_TRUE(Enumerate("CIM_AssignedIdentity").empty());
    EXPECT_TRUE(Enumerate("CIM_AccountOnSystem").empty());
}

// Nobody but an administrator changes anything; passwords set in the run are nowhere to be read.
TEST_F(AccountChangesTest, OnlyAdministratorsChangeAndNoSecretComesOut) {
    ASSERT_EQ(Create({"eve", {Octets("admin-Secret-1")}}), CMPI_RC_OK);
    const Files before = Written();
    // "Administrator" is an account on the controller, not an administrator of the host, so it
    // must get no further than "nobody" or an empty user name.
    for (const char* user : {"nobody", "Administrator", ""}) {
        SCOPED_TRACE(user);
        EXPECT_EQ(Create({"x", {Octets("admin-Secret-2")}}, user), CMPI_RC_ERR_ACCESS_DENIED);
        EXPECT_EQ(Modify(4, {nullptr, {Octets("admin-Secret-2")}}, nullptr, user), CMPI_RC_ERR_ACCESS_DENIED);
        EXPECT_EQ(Delete(4, user), CMPI_RC_ERR_ACCESS_DENIED);
        EXPECT_EQ(Invoke("CIM_Account", "User:4", "RequestStateChange", StateArgs(6), user).status,
                  CMPI_RC_ERR_ACCESS_DENIED);
        // Compared after each user, so a denied call that still wrote something is tied to that
        // user by the trace.
        EXPECT_EQ(Written(), before);
    }
    // A password set by a modify must stay hidden just like the one set at creation.
    ASSERT_EQ(Modify(4, {nullptr, {Octets("admin-Secret-3")}}), CMPI_RC_OK);
    // Each class is dumped twice: once without a list, and once with a list that asks for the
    // password by name.
    const char* secretNames[] = {"UserPassword", "UserID", nullptr};
    for (const char* cls : {"CIM_Account", "CIM_Identity", "QARN_ADIdentity", "CIM_AccountManagementService",
                            "CIM_AssignedIdentity", "CIM_AccountOnSystem"})
        for (const char** props : {static_cast<const char**>(nullptr), secretNames}) {
            const std::string dump = Dump(Enumerate(cls, props));
            // "admin-Secret" is the common start of the passwords used in this test, so one search
            // finds any of them.
            for (const char* secret : {"admin-Secret", "6187B786DE2D8C996B633762"})
                EXPECT_EQ(dump.find(secret), std::string::npos) << cls;
        }
}


// PET alerting on both kinds of controller: started and stopped by method, changed by modify with
// every value checked first.
TEST_F(AccountChangesTest, AlertServiceOnDashAndAsf) {
    const CMPIBroker* b = cmpibroker::Broker();
    auto service = [&](const char* name) {
        // Returns from inside the loop with the first instance; the test asserts separately that
        // there is exactly one.
        for (const Filled& f : Enumerate("CIM_OOBAlertService")) return f.inst ? Prop(f.inst, name) : "<unfilled>";
        return std::string("<none>");
    };
    auto call = [&](const char* method, const char* user = "root") {
        return Invoke("CIM_OOBAlertService", "QARN:OOBAlertService", method, b->eft->newArgs(b, nullptr), user);
    };
    // A null destination or a negative interval leaves that property out, so a bad value can be
    // sent by itself.
    auto modify = [&](const char* destination, long interval, const char* user = "root") {
        CMPIObjectPath* op = b->eft->newObjectPath(b, kNs, "CIM_OOBAlertService", nullptr);
        op->ft->addKey(op, "Name", CharsValue("QARN:OOBAlertService"), CMPI_chars);
        op->ft->addKey(op, "CreationClassName", CharsValue("CIM_OOBAlertService"), CMPI_chars);
        op->ft->addKey(op, "SystemName", CharsValue(VyxCmpiProviderUtil::CSName().c_str()), CMPI_chars);
        op->ft->addKey(op, "SystemCreationClassName", CharsValue("CIM_ComputerSystem"), CMPI_chars);
        CMPIInstance* inst = b->eft->newInstance(b, op, nullptr);
        if (destination) inst->ft->setProperty(inst, "DestinationAddress", CharsValue(destination), CMPI_chars);
        CMPIValue v{};
        if (interval >= 0) {
            v.uint16 = static_cast<std::uint16_t>(interval);
            inst->ft->setProperty(inst, "RetryInterval", &v, CMPI_uint16);
        }
        // Started is sent as false in each modify. The checks after a good modify still read
        // "true", which shows that the provider ignores the property.
        v.boolean = false;
        inst->ft->setProperty(inst, "Started", &v, CMPI_boolean);  // only the methods switch alerting
        cmpibroker::ResultSink sink;
        return Collection("CIM_OOBAlertService")->ModifyInstance(cmpibroker::NewCallContext(user, kNs), sink.cmpi(), op, inst, nullptr).rc;
    };
    // The table keeps just a pointer into this string, so it must be declared before the table and
    // live as long.
    const std::string long65(65, 'd');
    // A DASH controller takes a host name as destination and refuses one of 65 characters. An ASF
    // controller takes a dotted IPv4 address with an optional numeric port, so names, wrong part
    // counts, parts above 255 and a leading blank are refused.
    const struct {
        const char* host;
        const char* good;
        std::vector<const char*> refused;
    } hosts[] = {
        {"default", "trap.example.net", {long65.c_str()}},
        {"asf", "192.168.1.20", {"300.1.1.1", "1.2.3", "1.2.3.4:x", "1.2.3.4.5", "host.example.net", " 1.2.3.4"}},
    };
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.host);
        UseHost(h.host);
        ASSERT_EQ(Keys("CIM_OOBAlertService"), (std::vector<std::string>{"QARN:OOBAlertService"}));
        EXPECT_EQ(call("startservice").ret, 0);  // any letter case
        // Starting a service that already runs succeeds too and leaves it started.
        EXPECT_EQ(call("StartService").ret, 0);
        EXPECT_EQ(service("Started"), "true");
        EXPECT_EQ(modify(h.good, 30), CMPI_RC_OK);
        EXPECT_EQ(service("Started"), "true");
        EXPECT_EQ(service("DestinationAddress"), h.good);
        EXPECT_EQ(service("RetryInterval"), "30");
        if (std::string(h.host) == "asf") {
            EXPECT_EQ(modify("10.0.0.1:162", -1), CMPI_RC_OK);  // the port is optional
        }
        // Taken after the good changes, so the comparison below covers the refused and denied
        // calls alone.
        const Files before = Written();
        for (const char* bad : h.refused) EXPECT_EQ(modify(bad, -1), CMPI_RC_ERR_INVALID_PARAMETER) << bad;
        EXPECT_EQ(modify(nullptr, 300), CMPI_RC_ERR_INVALID_PARAMETER);
        // Destination and interval are acceptable, so the denial rests on the user.
        EXPECT_EQ(modify(h.good, 9, "nobody"), CMPI_RC_ERR_ACCESS_DENIED);
        EXPECT_EQ(call("StopService", "nobody").status, CMPI_RC_ERR_ACCESS_DENIED);
        EXPECT_EQ(call("Restart").status, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
        EXPECT_EQ(Written(), before);
        EXPECT_EQ(call("StopService").ret, 0);
        EXPECT_EQ(service("Started"), "false");
    }
    UseHost("default");
    ASSERT_EQ(Keys("CIM_OOBAlertService").size(), 1u);  // enumerated before the lock is taken
    VyxAutoDataObjLock held("2#0#0#0", 0);
    // With the lock held elsewhere the method answers return code 3, while the modify below is
    // denied by CMPI status.
    EXPECT_EQ(call("StartService").ret, 3);
    EXPECT_EQ(modify("x", 1), CMPI_RC_ERR_ACCESS_DENIED);
}


// A controller that answers busy to the configuration write: a few answers are waited out and the
// change lands; one that stays busy fails the change and leaves the stored area as it was.
TEST_F(AccountChangesTest, BusyWritesAreWaitedOutOrRefused) {
    const CMPIBroker* b = cmpibroker::Broker();
    // 200 busy answers outlast the provider's waiting and 3 do not. `lands` is the expected
    // outcome for both the account change and the service start.
    const struct {
        std::uint32_t busyTimes;
        bool lands;
    } cases[] = {{200, false}, {3, true}};  // the refused one first: written files stay
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busyTimes);
        UseHost("default");
        const Files before = Written();
        // Scripts the configuration write to give its busy answer `busyTimes` times.
        hxsim_script_answer("HxapiSetMgmtConfig", 0, c.busyTimes, 63);
        EXPECT_EQ(Modify(2, {nullptr, {}, {"Busy"}}), c.lands ? CMPI_RC_OK : CMPI_RC_ERR_FAILED);
        // Scripted again because the modify above has used up answers, and the service start has
        // to meet the same number.
        hxsim_script_answer("HxapiSetMgmtConfig", 0, c.busyTimes, 63);
        const Call started = Invoke("CIM_OOBAlertService", "QARN:OOBAlertService", "StartService", b->eft->newArgs(b, nullptr));
        EXPECT_EQ(started.status, CMPI_RC_OK);
        // The test fixes only that the code is 0 exactly when the change lands; any other code
        // counts as a failure and is printed.
        EXPECT_EQ(started.ret == 0, c.lands) << started.ret;
        // Read from the controller, so it shows what the write left there and not just what the
        // call answered.
        EXPECT_EQ(Record(2).organization == "Busy", c.lands);
        if (!c.lands) {
            EXPECT_EQ(Written(), before);
        }
    }
}

// The trap target shows the PET destination and its form, takes a community it never shows, and
// refuses what the controller could not hold before anything is written.
TEST_F(AccountChangesTest, TrapTargetOnDashAndAsf) {
    const CMPIBroker* b = cmpibroker::Broker();
    auto shown = [&](const char** props = nullptr) {
        const auto all = Enumerate("CIM_SNMPTrapTarget", props);
        return all.size() == 1 && all[0].inst ? Prop(all[0].inst, "AccessInfo") + " " + Prop(all[0].inst, "InfoFormat") + " " +
                                                    Prop(all[0].inst, "CommunityString")
                                              : std::string("<none>");
    };
    // Null leaves a property out, while "" is sent as an empty text; an empty destination is
    // accepted.
    auto modify = [&](const char* destination, const char* community, const char* user = "root") {
        CMPIObjectPath* op = b->eft->newObjectPath(b, kNs, "CIM_SNMPTrapTarget", nullptr);
        op->ft->addKey(op, "CreationClassName", CharsValue("CIM_SNMPTrapTarget"), CMPI_chars);
        op->ft->addKey(op, "Name", CharsValue("SNMP Trap Target"), CMPI_chars);
        op->ft->addKey(op, "SystemCreationClassName", CharsValue("CIM_ComputerSystem"), CMPI_chars);
        op->ft->addKey(op, "SystemName", CharsValue(VyxCmpiProviderUtil::CSName().c_str()), CMPI_chars);
        CMPIInstance* inst = b->eft->newInstance(b, op, nullptr);
        if (destination) inst->ft->setProperty(inst, "AccessInfo", CharsValue(destination), CMPI_chars);
        if (community) inst->ft->setProperty(inst, "CommunityString", CharsValue(community), CMPI_chars);
        cmpibroker::ResultSink sink;
        return Collection("CIM_SNMPTrapTarget")->ModifyInstance(cmpibroker::NewCallContext(user, kNs), sink.cmpi(), op, inst, nullptr).rc;
    };
    // InfoFormat follows from the destination text: 3 for an IPv4 address, 4 for IPv6, 2 for
    // anything else, the empty text included.
    const struct {
        const char* destination;
        const char* shows;
    } forms[] = {{"192.0.2.1", "192.0.2.1 3 <absent>"}, {"2001:db8::1", "2001:db8::1 4 <absent>"},
                 {"traps.example.net", "traps.example.net 2 <absent>"}, {"", " 2 <absent>"}};
    for (const auto& f : forms) {
        ASSERT_EQ(modify(f.destination, nullptr), CMPI_RC_OK) << f.destination;
        EXPECT_EQ(shown(), f.shows);
    }
    const char* formOnly[] = {"InfoFormat", "CommunityString", nullptr};
    // The destination is still empty from the last row. InfoFormat is worked out from it although
    // the list does not name AccessInfo, and the community stays absent although the list asks for
    // it.
    EXPECT_EQ(shown(formOnly), "<absent> 2 <absent>");
    ASSERT_EQ(modify("192.0.2.9", "trap-Community-1"), CMPI_RC_OK);
    // A modify that carries neither property succeeds and keeps the destination, as the next check
    // shows.
    ASSERT_EQ(modify(nullptr, nullptr), CMPI_RC_OK);
    EXPECT_EQ(shown(), "192.0.2.9 3 <absent>");
    const std::string long65(65, 'd');
    const Files before = Written();
    EXPECT_EQ(modify(long65.c_str(), nullptr), CMPI_RC_ERR_INVALID_PARAMETER);
    // This text has 19 characters and is stored; the one refused below has 20.
    EXPECT_EQ(modify(nullptr, "c-twenty-characters"), CMPI_RC_OK);  // 19 fit
    // A second snapshot, because the accepted community has changed the store since `before` was
    // taken.
    const Files withCommunity = Written();
    EXPECT_EQ(modify(nullptr, "community-of-20-char"), CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(modify("192.0.2.7", "x", "nobody"), CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(Written(), withCommunity);
    // Makes sure a new community really reaches the stored files; otherwise the equality above
    // could hold without proving anything.
    EXPECT_NE(before, withCommunity);
    // The first community was replaced by the 19-character one, so no part of the store may still
    // hold it.
    for (const auto& [path, bytes] : Written()) EXPECT_EQ(bytes.find("trap-Community-1"), std::string::npos) << path;

    UseHost("asf");
    ASSERT_EQ(modify("192.0.2.1:162", "asf-Community-2"), CMPI_RC_OK);
    // The ASF controller accepts the port, but the trap target shows the address without it, and
    // the form is still 3.
    EXPECT_EQ(shown(), "192.0.2.1 3 <absent>");
    const Files asf = Written();
    for (const char* bad : {"300.1.1.1", "traps.example.net", "192.0.2.1:port"})
        EXPECT_EQ(modify(bad, nullptr), CMPI_RC_ERR_INVALID_PARAMETER) << bad;
    EXPECT_EQ(Written(), asf);
}


// The management firmware switched by RequestStateChange; the DASH-only values, up time among them.
TEST_F(AccountChangesTest, ManagementServiceStateTable) {
    const CMPIBroker* b = cmpibroker::Broker();
    auto service = [&](const char* name) {
        for (const Filled& f : Enumerate("QARN_OOBManagementService")) return f.inst ? Prop(f.inst, name) : "<unfilled>";
        return std::string("<none>");
    };
    // `type` lets a call send RequestedState as uint32, which the method must refuse although the
    // number itself is valid. `timeout` adds a TimeoutPeriod that holds the same number as the
    // state.
    auto request = [&](long requested, CMPIType type = CMPI_uint16, const char* user = "root", bool timeout = false) {
        CMPIArgs* in = b->eft->newArgs(b, nullptr);
        CMPIValue v{};
        if (type == CMPI_uint32) v.uint32 = static_cast<std::uint32_t>(requested);
        else v.uint16 = static_cast<std::uint16_t>(requested);
        if (requested >= 0) in->ft->addArg(in, "RequestedState", &v, type);
        if (timeout) in->ft->addArg(in, "TimeoutPeriod", &v, CMPI_uint16);
        return Invoke("QARN_OOBManagementService", "OOBManagementService", "RequestStateChange", in, user);
    };
    {
        const auto all = Enumerate("QARN_OOBManagementService");
        ASSERT_EQ(all.size(), 1u);
        // Read as raw data rather than as text, because the type, dateTime, is part of what is
        // checked.
        CMPIData up = all[0].inst->ft->getProperty(all[0].inst, "UpTime", nullptr);
        ASSERT_EQ(up.type, CMPI_dateTime);
        // 5,000,000 seconds are 57 days (4,924,800) and 75,200 more: 20 hours, 53 minutes and 20
        // seconds. A CIM interval writes days in eight digits, then hours, minutes and seconds,
        // and ends in ":000".
        EXPECT_STREQ(CmpiText(up.value.dateTime->ft->getStringFormat(up.value.dateTime, nullptr)),
                     "00000057205320.000000:000");  // 5,000,000 beats of 1000 ms
    }
    EXPECT_EQ(service("EnabledState"), "2");
    // The rows run in order on one service. 3 and 2 switch it off and on, and 11 leaves it enabled
    // with 11 as the requested state. The unsupported values 4 and 0 answer 4097 but are still
    // recorded as requested. A wrong type, a missing state (both 5) and a timeout (4098) are
    // refused before recording, so RequestedState stays 0.
    const struct {
        long requested;
        CMPIType type;
        bool timeout;
        long long ret;
        const char* enabled;
        const char* requestedShown;
    } cases[] = {
        {3, CMPI_uint16, false, 0, "3", "3"},    {2, CMPI_uint16, false, 0, "2", "2"},
        {11, CMPI_uint16, false, 0, "2", "11"},  {4, CMPI_uint16, false, 4097, "2", "4"},
        {0, CMPI_uint16, false, 4097, "2", "0"}, {3, CMPI_uint32, false, 5, "2", "0"},
        {-1, CMPI_uint16, false, 5, "2", "0"},   {3, CMPI_uint16, true, 4098, "2", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        const Call call = request(c.requested, c.type, "root", c.timeout);
        EXPECT_EQ(call.status, CMPI_RC_OK);
        EXPECT_EQ(call.ret, c.ret);
        EXPECT_EQ(service("EnabledState"), c.enabled);
        EXPECT_EQ(service("RequestedState"), c.requestedShown);
    }
    // Denied by status; the state read after it shows that the request to switch off had no
    // effect.
    EXPECT_EQ(request(3, CMPI_uint16, "nobody").status, CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(service("EnabledState"), "2");
    // The real method name with one letter more: names are matched whole, not by their start.
    EXPECT_EQ(Invoke("QARN_OOBManagementService", "OOBManagementService", "RequestStateChangeX", b->eft->newArgs(b, nullptr)).status,
              CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
    const auto caps = Enumerate("QARN_OOBManagementServiceCapabilities");
    ASSERT_EQ(caps.size(), 1u);
    // The same three states that answered 0 in the table above.
    EXPECT_EQ(Prop(caps[0].inst, "RequestedStatesSupported"), "[2,3,11]");

    UseHost("asf");
    const auto asf = Enumerate("QARN_OOBManagementService");
    ASSERT_EQ(asf.size(), 1u);
    // The up time is absent beside an ASF controller, while the state change below works there
    // too.
    EXPECT_EQ(Prop(asf[0].inst, "UpTime"), "<absent>");
    EXPECT_EQ(request(3).ret, 0);
    EXPECT_EQ(service("EnabledState"), "3");
}

// The associations over the controller: the alert service's port and trap target, the fixed
// service dependencies and the role edges, by controller kind.
// The role-based authorization service's one instance, where its own class is not built in.
class RoleServiceDouble : public VyxCIMClassInstance {
public:
    // The base constructor runs before mstrName is constructed, so it may bind to the member but
    // must not read it. The keys are added in the body, where the name is ready.
    RoleServiceDouble() : VyxCIMClassInstance(mstrName), mstrName("RoleBasedAuthorizationService") {
        AddKey("CreationClassName", "CIM_RoleBasedAuthorizationService");
        AddKey("Name", mstrName);
        AddKey("SystemCreationClassName", "CIM_ComputerSystem");
        AddKey("SystemName", VyxCmpiProviderUtil::CSName());
    }
    const char* GetMofClassName() override { return "CIM_RoleBasedAuthorizationService"; }
    // Fills the keys and nothing else; the associations need an end that resolves to a path, not
    // its other properties.
    bool FillInstanceProperties(const char*, const char**, CMPIInstance*& inst) override { return FillInstanceKeys(inst); }

private:
    QarnString mstrName;
};

bool OneRoleService(std::vector<VyxCIMClassInstance*>& out) {
    // The instance is made with new and handed over through the vector; whoever enumerates has to
    // delete it, as Enumerated does below.
    out.push_back(new RoleServiceDouble);
    return true;
}

// A DASH controller whose roles are 1, 2 and 5.
class SparseRoles : public inventory::MgmtRecords {
public:
    bool isDASH() override { return true; }
    // 0 ends the account walk at once, so this controller has no accounts.
    std::uint64_t get_next_account(std::uint64_t) override { return 0; }
    std::uint32_t get_account_record(inventory::MgmtAccount&, std::uint64_t) override { return 0; }
    // Gives the next id above `role`, and 0 after the last. Starting from 0 the walk sees 1, 2, 5
    // and then 0.
    std::uint32_t get_next_role(std::uint32_t role) override {
        for (std::uint32_t id : {1u, 2u, 5u})
            if (id > role) return id;
        return 0;
    }
    // Answers with the id it was asked for, so a role the walk returned also counts as having a
    // record.
    std::uint32_t get_role_record(std::uint32_t role) override { return role; }
    bool get_role_privileges(std::uint32_t, std::uint8_t*) override { return false; }
    bool get_next_omdata_record(inventory::MgmtOpaqueData&, std::uint16_t&) override { return false; }
};

// The association classes under test, for the checks that must hold for all five alike.
constexpr const char* kEdgeClasses[] = {"CIM_OOBAlertServiceOnNetworkPort", "CIM_RemoteAccessAvailableToElement",
                                        "CIM_ServiceServiceDependency", "CIM_RoleLimitedToTarget",
                                        "CIM_OwningCollectionElement"};

class ControllerEdgesTest : public CimTest {
protected:
    void SetUp() override {
        CimTest::SetUp();
        // Remembers the factory in place. The double is registered only when there is none, so a
        // real class is tested where it is built in.
        realRoleService_ = VyxRegisteredCollection("CIM_RoleBasedAuthorizationService");
        if (!realRoleService_)
            VyxRegisterCollection("CIM_RoleBasedAuthorizationService", [] () -> VyxCIMClassInstances* {
                return new inventory::ReadOnlyCollection("CIM_RoleBasedAuthorizationService", OneRoleService);
            });
        UseHost("default");
    }
    void TearDown() override {
        // Puts back what SetUp found, a null factory included, so the double does not stay behind
        // for other tests.
        VyxRegisterCollection("CIM_RoleBasedAuthorizationService", realRoleService_);
        CimTest::TearDown();
    }

    // What the collection's own enumeration answers, with the key strings it built.
    std::pair<bool, std::vector<std::string>> Enumerated(const char* cls) {
        std::vector<VyxCIMClassInstance*> out;
        // Asks the collection directly, because Keys and Enumerate do not tell a failed
        // enumeration from one that succeeded with no instances.
        const bool ok = Collection(cls)->EnumNonSerializableInstances(out);
        std::vector<std::string> keys;
        for (VyxCIMClassInstance* inst : out) {
            keys.push_back(inst->GetKeyString());
            // The enumeration passes ownership to the caller, so each instance is deleted once its
            // key is copied.
            delete inst;
        }
        return {ok, keys};
    }
    // The far ends the class's associations answer for a source instance, as "Class key".
    std::vector<std::string> Far(const char* assoc, const char* sourceClass, const char* sourceKey,
                                 const char* resultClass) {
        InstanceRef source(Collection(sourceClass)->GetInstance(sourceKey));
        // A missing source gives a readable marker instead of an empty list, which would look like
        // an association without far ends.
        if (!source) return {std::string("<no source ") + sourceKey + ">"};
        CMPIObjectPath* path = nullptr;
        source->GetObjectPath(kNs, path);
        std::vector<std::string> out;
        // The far end is filtered by `resultClass`, which may be a base class of the real one; the
        // path text shows the real class.
        for (CMPIObjectPath* far : FarEnds(Collection(assoc), path, assoc, resultClass)) out.push_back(PathText(far));
        return out;
    }

    VyxCollectionFactory realRoleService_ = nullptr;
};

// Which instances each class builds, and whether its enumeration succeeds, by controller kind.
TEST_F(ControllerEdgesTest, OutcomesByControllerKind) {
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    // The expected keys for the default host's four roles. An association's key lists both ends as
    // role name, class and key, and the two role classes put the system on opposite sides.
    auto roles = [&](bool limited) {
        std::vector<std::string> keys;
        for (int n = 1; n <= 4; ++n) {
            const std::string role = "CIM_Role Role:" + std::to_string(n);
            keys.push_back(limited ? "DefiningRole[" + role + "], TargetElement[CIM_ComputerSystem " + host + "]"
                                   : "OwningElement[CIM_ComputerSystem " + host + "], OwnedElement[" + role + "]");
        }
        return keys;
    };
    // The order counts here, as the lists are compared whole. The type check in the next test
    // relies on the same order.
    const std::vector<std::string> dependencies = {
        "Antecedent[CIM_AccountManagementService AccountManagementService], "
        "Dependent[CIM_RoleBasedAuthorizationService RoleBasedAuthorizationService]",
        "Antecedent[QARN_OOBManagementService OOBManagementService], "
        "Dependent[CIM_AccountManagementService AccountManagementService]",
        "Antecedent[QARN_OOBManagementService OOBManagementService], "
        "Dependent[CIM_RoleBasedAuthorizationService RoleBasedAuthorizationService]",
        "Antecedent[QARN_OOBManagementService OOBManagementService], "
        "Dependent[CIM_OpaqueManagementDataService OpaqueManagementDataService]",
    };
    const std::vector<std::string> trap = {
        "Antecedent[CIM_SNMPTrapTarget SNMP Trap Target], Dependent[CIM_OOBAlertService QARN:OOBAlertService]"};
    using Outcome = std::pair<bool, std::vector<std::string>>;
    const std::vector<std::string> none;
    // Beside an ASF controller the service dependencies and role limits fail, while role ownership
    // succeeds with nothing in it. On the minimal host all five succeed empty. The flag in each
    // outcome keeps these cases apart.
    const struct {
        const char* host;
        const char* cls;
        Outcome outcome;
    } rows[] = {
        {"default", "CIM_RemoteAccessAvailableToElement", {true, trap}},
        {"default", "CIM_ServiceServiceDependency", {true, dependencies}},
        {"default", "CIM_RoleLimitedToTarget", {true, roles(true)}},
        {"default", "CIM_OwningCollectionElement", {true, roles(false)}},
        {"asf", "CIM_RemoteAccessAvailableToElement", {true, trap}},
        {"asf", "CIM_ServiceServiceDependency", {false, none}},
        {"asf", "CIM_RoleLimitedToTarget", {false, none}},
        {"asf", "CIM_OwningCollectionElement", {true, none}},
        {"minimal", "CIM_OOBAlertServiceOnNetworkPort", {true, none}},
        {"minimal", "CIM_RemoteAccessAvailableToElement", {true, none}},
        {"minimal", "CIM_ServiceServiceDependency", {true, none}},
        {"minimal", "CIM_RoleLimitedToTarget", {true, none}},
        {"minimal", "CIM_OwningCollectionElement", {true, none}},
    };
    for (const auto& r : rows) {
        UseHost(r.host);
        EXPECT_EQ(Enumerated(r.cls), r.outcome) << r.host << " " << r.cls;
    }
    for (const char* h : {"default", "asf"}) {
        UseHost(h);
        const auto ports = Keys("CIM_OOBAlertServiceOnNetworkPort");
        ASSERT_EQ(ports.size(), 1u) << h;
        // Only the start of the key is compared: it fixes the end and its class, and leaves the
        // port's own key open.
        EXPECT_EQ(ports[0].rfind("Antecedent[QARN_EthernetPort ", 0), 0u) << ports[0];
    }

    // The device held elsewhere beyond the 100 tries: every class fails and shows nothing.
    UseHost("default");
    QarnSetSleepHook([](unsigned) {});
    {
        VyxAutoDataObjLock held("2#0#0#0", 0);
        ASSERT_TRUE(held.IsSuccessful());
        for (const char* cls : kEdgeClasses) {
            // A lock that cannot be had is a failure, not an empty success as on the minimal host.
            EXPECT_EQ(Enumerated(cls), Outcome(false, none)) << cls;
            EXPECT_TRUE(Keys(cls).empty()) << cls;
        }
    }
    QarnSetSleepHook(nullptr);
}

// Every edge fills with both references; the dependency type only within the property list; the
// ends answer to their base classes from either side.
TEST_F(ControllerEdgesTest, EndsResolveAndAnswerToTheirBases) {
    for (const char* cls : kEdgeClasses) {
        const auto all = Enumerate(cls);
        ASSERT_FALSE(all.empty()) << cls;
        // A null instance means the edge was listed but could not be filled.
        for (const Filled& f : all) EXPECT_NE(f.inst, nullptr) << cls << " " << f.key;
    }
    std::vector<std::string> types;
    for (const Filled& f : Enumerate("CIM_ServiceServiceDependency")) types.push_back(Prop(f.inst, "TypeOfDependency"));
    // In the order of the dependency list above: 5 for account management to role authorization, 3
    // for the three edges that start at the management service.
    EXPECT_EQ(types, (std::vector<std::string>{"5", "3", "3", "3"}));
    const char* refsOnly[] = {"Antecedent", "Dependent", nullptr};
    for (const Filled& f : Enumerate("CIM_ServiceServiceDependency", refsOnly))
        EXPECT_EQ(PropNames(f.inst), (std::vector<std::string>{"Antecedent", "Dependent"}));

    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    const std::string sys = ",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"" + host + "\"";
    const std::string alert = "CIM_OOBAlertService.CreationClassName=\"CIM_OOBAlertService\",Name=\"QARN:OOBAlertService\"" + sys;
    const std::string trap = "CIM_SNMPTrapTarget.CreationClassName=\"CIM_SNMPTrapTarget\",Name=\"SNMP Trap Target\"" + sys;
    // The base classes an end answers to depend on the association. CIM_ManagedElement finds
    // nothing for the alert service but does find the system behind a role. The port answers to
    // CIM_NetworkPort and not to CIM_LogicalPort. Account management gets two services because it
    // is the dependent end of one edge and the antecedent of another.
    const struct {
        const char* assoc;
        const char* sourceClass;
        const char* sourceKey;
        const char* resultClass;
        size_t count;
        std::string first;  // empty: only the count
    } rows[] = {
        {"CIM_OOBAlertServiceOnNetworkPort", "CIM_OOBAlertService", "QARN:OOBAlertService", "CIM_NetworkPort", 1, ""},
        {"CIM_OOBAlertServiceOnNetworkPort", "CIM_OOBAlertService", "QARN:OOBAlertService", "CIM_LogicalPort", 0, ""},
        {"CIM_RemoteAccessAvailableToElement", "CIM_OOBAlertService", "QARN:OOBAlertService", "CIM_SNMPTrapTarget", 1, trap},
        {"CIM_RemoteAccessAvailableToElement", "CIM_SNMPTrapTarget", "SNMP Trap Target", "CIM_Service", 1, alert},
        {"CIM_RemoteAccessAvailableToElement", "CIM_SNMPTrapTarget", "SNMP Trap Target", "CIM_ManagedElement", 0, ""},
        {"CIM_ServiceServiceDependency", "QARN_OOBManagementService", "OOBManagementService", "CIM_Service", 3, ""},
        {"CIM_ServiceServiceDependency", "CIM_AccountManagementService", "AccountManagementService", "CIM_Service", 2, ""},
        {"CIM_ServiceServiceDependency", "QARN_OOBManagementService", "OOBManagementService", "CIM_AuthorizationService", 1,
         "CIM_RoleBasedAuthorizationService.CreationClassName=\"CIM_RoleBasedAuthorizationService\","
         "Name=\"RoleBasedAuthorizationService\"" + sys},
        {"CIM_OwningCollectionElement", "CIM_ComputerSystem", host.c_str(), "CIM_Collection", 4, "CIM_Role.CreationClassName=\"CIM_Role\",Name=\"Role:1\""},
        {"CIM_RoleLimitedToTarget", "CIM_Role", "Role:2", "CIM_ManagedElement", 1,
         "CIM_ComputerSystem.CreationClassName=\"CIM_ComputerSystem\",Name=\"" + host + "\""},
        {"CIM_RoleLimitedToTarget", "CIM_ComputerSystem", host.c_str(), "CIM_Role", 4, ""},
    };
    for (const auto& r : rows) {
        const auto far = Far(r.assoc, r.sourceClass, r.sourceKey, r.resultClass);
        // ASSERT, because the checks below read the first element.
        ASSERT_EQ(far.size(), r.count) << r.assoc << " from " << r.sourceKey << " to " << r.resultClass;
        if (!r.first.empty()) {
            EXPECT_EQ(far[0], r.first) << r.assoc;
        }
        if (std::string(r.resultClass) == "CIM_NetworkPort") {
            // The row gives no full path for the port, so its class is checked by the start of the
            // text.
            EXPECT_EQ(far[0].rfind("QARN_EthernetPort.", 0), 0u) << far[0];
        }
    }
}

// Roles 1, 2 and 5 in that order; none when the controller has none. Clients change nothing.
TEST_F(ControllerEdgesTest, RoleEdgesFollowTheRolesAndRefuseChanges) {
    SparseRoles sparse;
    // The double is registered by address, so it has to stay alive until the call with null
    // further down removes it. The host is chosen after it is in place.
    inventory::SetMgmtRecordsForTest("9#9#0#9", &sparse);
    UseHost("default");
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    std::vector<std::string> limited, owned;
    // The gap between 2 and 5 shows that the edges carry the role ids the controller gives and not
    // a running count.
    for (int n : {1, 2, 5}) {
        limited.push_back("DefiningRole[CIM_Role Role:" + std::to_string(n) + "], TargetElement[CIM_ComputerSystem " + host + "]");
        owned.push_back("OwningElement[CIM_ComputerSystem " + host + "], OwnedElement[CIM_Role Role:" + std::to_string(n) + "]");
    }
    EXPECT_EQ(Keys("CIM_RoleLimitedToTarget"), limited);
    EXPECT_EQ(Keys("CIM_OwningCollectionElement"), owned);
    // The service dependencies are fixed and do not change with the roles.
    EXPECT_EQ(Keys("CIM_ServiceServiceDependency").size(), 4u);
    inventory::SetMgmtRecordsForTest(nullptr, nullptr);

    UseHost("default");
    const CMPIBroker* b = cmpibroker::Broker();
    for (const char* cls : kEdgeClasses) {
        SCOPED_TRACE(cls);
        // The typed zero picks the lookup by index; a plain 0 could also convert to a null key
        // pointer.
        InstanceRef first(Collection(cls)->GetInstance(std::uint16_t{0}));
        ASSERT_TRUE(first);
        CMPIObjectPath* path = nullptr;
        first->GetObjectPath(kNs, path);
        CMPIInstance* given = b->eft->newInstance(b, path, nullptr);
        const Files before = StoredFiles();
        // Modify and delete are refused the same way for both users, so the answer does not depend
        // on who asks.
        for (const char* user : {"root", "nobody"}) {
            cmpibroker::ResultSink sink;
            EXPECT_EQ(Collection(cls)->ModifyInstance(cmpibroker::NewCallContext(user, kNs), sink.cmpi(), path, given, nullptr).rc,
                      CMPI_RC_ERR_NOT_SUPPORTED);
            EXPECT_EQ(Collection(cls)->DeleteInstance(cmpibroker::NewCallContext(user, kNs), sink.cmpi(), path).rc,
                      CMPI_RC_ERR_NOT_SUPPORTED);
        }
        cmpibroker::ResultSink sink;
        // Create does tell the users apart: "nobody" is denied, and root gets as far as the
        // failure below.
        EXPECT_EQ(Collection(cls)->CreateInstance(cmpibroker::NewCallContext("nobody", kNs), sink.cmpi(), path, given).rc,
                  CMPI_RC_ERR_ACCESS_DENIED);
        EXPECT_EQ(Collection(cls)->CreateInstance(cmpibroker::NewCallContext("root", kNs), sink.cmpi(), path, given).rc,
                  CMPI_RC_ERR_FAILED);
        // Compared for each class after all its refused calls, administrator's included.
        EXPECT_EQ(StoredFiles(), before);
    }
}

}  // namespace accounts_test
