// Role-based authorization over a private copy of the default host's DASH controller: who holds
// which roles and what a role may do, read back through the service's own answers and through
// the embedded texts parsed with libxml2; every refusal writes nothing.
#include "provider/core/support/QarnSleep.h"
#include "provider/cim/tests/cim_test_env.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "provider/cim/accounts/account_access.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/embedded_argument.h"
#include "cmpimacs.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/inventory/inventory_model.h"

// A named namespace: the test sources share one unity batch.
namespace authorization_test {

using namespace cimtest;
using Util = VyxCmpiProviderUtil;

constexpr const char* kNs = "root/zezudevar";
constexpr const char* kService = "CIM_RoleBasedAuthorizationService";

// The values of one property of an embedded CIM-XML instance text, read with libxml2 alone:
// "a,b" for an array, the value for a scalar, "<absent>" without the property.
std::string Embedded(const std::string& text, const std::string& property) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "embedded.xml", nullptr, XML_PARSE_NONET);
    if (!doc) return "<not xml>";
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    const std::string expr = "/INSTANCE/PROPERTY[@NAME='" + property + "']/VALUE | /INSTANCE/PROPERTY.ARRAY[@NAME='" +
                             property + "']/VALUE.ARRAY/VALUE | /INSTANCE/*[@NAME='" + property + "']";
    xmlXPathObjectPtr found = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr.c_str()), ctx);
    std::string out = "<absent>";
    if (found && found->nodesetval && found->nodesetval->nodeNr > 0) {
        out.clear();
        for (int i = 1; i < found->nodesetval->nodeNr; ++i) {  // the first node is the property itself
            xmlChar* content = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
            out += (i > 1 ? "," : "") + std::string(reinterpret_cast<const char*>(content));
            xmlFree(content);
        }
    }
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(ctx);
    xmlFreeDoc(doc);
    return out;
}

// A privilege text as a client writes one.
std::string PrivilegeText(const std::vector<std::string>& activities, const std::vector<std::string>& profiles,
                          std::optional<bool> granted = true) {
    std::string t = "<INSTANCE CLASSNAME=\"CIM_Privilege\">";
    if (granted)
        t += std::string("<PROPERTY NAME=\"PrivilegeGranted\" TYPE=\"boolean\"><VALUE>") + (*granted ? "true" : "false") +
             "</VALUE></PROPERTY>";
    auto array = [&](const char* name, const char* type, const std::vector<std::string>& values) {
        t += std::string("<PROPERTY.ARRAY NAME=\"") + name + "\" TYPE=\"" + type + "\"><VALUE.ARRAY>";
        for (const std::string& v : values) t += "<VALUE>" + v + "</VALUE>";
        t += "</VALUE.ARRAY></PROPERTY.ARRAY>";
    };
    array("Activities", "uint16", activities);
    array("ActivityQualifiers", "string", profiles);
    return t + "</INSTANCE>";
}

class AuthorizationTest : public NoSleepCimTest {
protected:
    static CMPIObjectPath* Ref(const char* cls, const char* key, const std::string& value) {
        CMPIObjectPath* op = nullptr;
        EXPECT_TRUE(Util::MakeObjectPath(kNs, cls, {{key, value.c_str()}}, op));
        return op;
    }
    static CMPIObjectPath* Identity(const std::string& id) {
        return Ref(id.rfind("AD ", 0) == 0 ? "QARN_ADIdentity" : "CIM_Identity", "InstanceID", id);
    }
    static CMPIObjectPath* Role(const std::string& name) { return Ref("CIM_Role", "Name", name); }
    static CMPIObjectPath* Host(const std::string& name) { return Ref("CIM_ComputerSystem", "Name", name); }
    static std::string HostName() { return Util::CSName().c_str(); }
    static void Refs(CMPIArgs* in, const char* name, const std::vector<CMPIObjectPath*>& refs) {
        Util::SetMethodParam(in, name, refs);
    }
    // A string array argument as the server passes one (CIM strings).
    static void Texts(CMPIArgs* in, const char* name, const std::vector<std::string>& texts) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIArray* arr = b->eft->newArray(b, static_cast<CMPICount>(texts.size()), CMPI_string, nullptr);
        for (size_t i = 0; i < texts.size(); ++i) {
            CMPIValue v{};
            v.string = b->eft->newString(b, texts[i].c_str(), nullptr);
            arr->ft->setElementAt(arr, static_cast<CMPICount>(i), &v, CMPI_string);
        }
        CMPIValue v{};
        v.array = arr;
        in->ft->addArg(in, name, &v, CMPI_stringA);
    }
    static std::vector<std::string> OutTexts(const MethodCall& c, const char* name) {
        std::vector<std::string> out;
        if (!c.out) return out;
        const CMPIData d = c.out->ft->getArg(c.out, name, nullptr);
        if (!(d.type & CMPI_ARRAY) || !d.value.array) return out;
        for (CMPICount i = 0; i < d.value.array->ft->getSize(d.value.array, nullptr); ++i) {
            const CMPIData e = d.value.array->ft->getElementAt(d.value.array, i, nullptr);
            const char* text = e.type == CMPI_string ? CMGetCharsPtr(e.value.string, nullptr) : e.value.chars;
            out.emplace_back(text ? text : "");
        }
        return out;
    }
    MethodCall Call(const char* method, CMPIArgs* in, const char* user = "root") {
        return Invoke(Collection(kService), "RoleBasedAuthorizationService", method, in, user, kNs);
    }
    long long Assign(CMPIObjectPath* identity, const std::vector<CMPIObjectPath*>& roles) {
        CMPIArgs* in = NewArgs();
        if (identity) Util::SetMethodParam(in, "Identity", identity);
        Refs(in, "Roles", roles);
        return Call("AssignRoles", in).ret;
    }
    MethodCall Show(const char* method, CMPIObjectPath* subject, CMPIObjectPath* target = nullptr) {
        CMPIArgs* in = NewArgs();
        if (subject) Util::SetMethodParam(in, "Subject", subject);
        if (target) Util::SetMethodParam(in, "Target", target);
        return Call(method, in);
    }
    long long ModifyRole(CMPIObjectPath* role, const std::vector<std::string>& texts,
                         const std::vector<CMPIObjectPath*>* targets = nullptr) {
        CMPIArgs* in = NewArgs();
        if (role) Util::SetMethodParam(in, "Role", role);
        if (!texts.empty()) Texts(in, "Privileges", texts);
        if (targets) Refs(in, "RoleLimitedToTargets", *targets);
        return Call("ModifyRole", in).ret;
    }
    // "activities|profiles" of the one privilege text ShowAccess answers for a subject.
    std::string Access(CMPIObjectPath* subject) {
        const MethodCall c = Show("ShowAccess", subject);
        const auto texts = OutTexts(c, "Privileges");
        if (c.ret != 0 || texts.size() != 1) return "ret " + std::to_string(c.ret);
        return Embedded(texts[0], "Activities") + "|" + Embedded(texts[0], "ActivityQualifiers");
    }
    unsigned AccountRoles(unsigned id) {
        accounts::Device device;
        EXPECT_TRUE(device.Open());
        return device.Api().get_roles(id);
    }
};

TEST_F(AuthorizationTest, ServiceAndCapabilitiesBesideDashOnly) {
    const auto service = Enumerate(kService);
    ASSERT_EQ(service.size(), 1u);
    EXPECT_EQ(Prop(service[0].inst, "ElementName"), "RoleBasedAuthorizationService");
    EXPECT_EQ(Prop(service[0].inst, "SystemName"), HostName());
    const auto caps = Enumerate("CIM_RoleBasedManagementCapabilities");
    ASSERT_EQ(caps.size(), 1u);
    EXPECT_EQ(caps[0].key, "RoleBasedManagementCapabilities");
    EXPECT_EQ(Prop(caps[0].inst, "SupportedMethods"), "[1,5,6,7]");
    EXPECT_EQ(Prop(caps[0].inst, "SharedPrivilegeSupported"), "true");
    cmpibroker::ResultSink sink;
    EXPECT_EQ(Collection(kService)
                  ->ModifyInstance(cmpibroker::NewCallContext("root", kNs), sink.cmpi(), nullptr, nullptr, nullptr)
                  .rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
    UseHost("asf");
    EXPECT_TRUE(Enumerate(kService).empty());
    EXPECT_TRUE(Enumerate("CIM_RoleBasedManagementCapabilities").empty());
}

// Every method refuses everyone but administrators, ShowRoles and ShowAccess included; names are
// matched without regard to case; a controller that cannot be had answers 2 as well.
TEST_F(AuthorizationTest, OnlyAdministratorsCallAndNamesIgnoreCase) {
    const auto before = StoredFiles();
    for (const char* user : {"nobody", "Administrator", ""})
        for (const char* method : {"ShowRoles", "ShowAccess", "AssignRoles", "ModifyRole"}) {
            const MethodCall c = Call(method, NewArgs(), user);
            EXPECT_EQ(c.status, CMPI_RC_ERR_ACCESS_DENIED) << user << " " << method;
            EXPECT_EQ(c.ret, -1);
        }
    {
        // The controller held by another call beyond the tries: refused, nothing written.
        VyxAutoDataObjLock held(inventory::Host().get()->GetMgmtDevId().c_str(), 0);
        ASSERT_TRUE(held.IsSuccessful());
        EXPECT_EQ(Call("AssignRoles", NewArgs()).status, CMPI_RC_ERR_ACCESS_DENIED);
        EXPECT_EQ(Call("ShowRoles", NewArgs()).status, CMPI_RC_ERR_ACCESS_DENIED);
    }
    EXPECT_TRUE(StoredFiles() == before);
    EXPECT_EQ(Call("showroles", NewArgs()).ret, 0);
    EXPECT_EQ(Call("ShowPrivileges", NewArgs()).status, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
}

TEST_F(AuthorizationTest, ShowRolesListsRolesWithTheirPrivileges) {
    const MethodCall all = Show("ShowRoles", nullptr);
    ASSERT_EQ(all.ret, 0);
    const auto roles = OutTexts(all, "Roles"), privileges = OutTexts(all, "Privileges");
    ASSERT_EQ(roles.size(), 4u);
    ASSERT_EQ(privileges.size(), 4u);
    for (size_t i = 0; i < roles.size(); ++i) {
        EXPECT_EQ(Embedded(roles[i], "Name"), "Role:" + std::to_string(i + 1));
        EXPECT_EQ(Embedded(roles[i], "CreationClassName"), "CIM_Role");
        EXPECT_EQ(Embedded(privileges[i], "InstanceID"), "Embedded");
        EXPECT_EQ(Embedded(privileges[i], "PrivilegeGranted"), "true");
    }
    EXPECT_EQ(Embedded(roles[0], "ElementName"), "Administrator Role");
    // The administrator role holds every pair, each with its activity, profile and format.
    const std::string activities = Embedded(privileges[0], "Activities");
    EXPECT_EQ(std::count(activities.begin(), activities.end(), ',') + 1, 73);
    EXPECT_EQ(activities.substr(0, 6), "5,6,7,");
    EXPECT_EQ(Embedded(privileges[0], "QualifierFormats").substr(0, 12), "16000,16000,");
    // One directory identity names its role alone; an account shows its roles (3 and 4 here).
    const MethodCall third = Show("ShowRoles", Identity("AD Identity:3"));
    ASSERT_EQ(OutTexts(third, "Roles").size(), 1u);
    EXPECT_EQ(Embedded(OutTexts(third, "Roles")[0], "Name"), "Role:3");
    EXPECT_EQ(OutTexts(third, "Privileges").size(), 1u);
    const auto auditor = OutTexts(Show("ShowRoles", Identity("Identity:3")), "Roles");
    ASSERT_EQ(auditor.size(), 2u);
    EXPECT_EQ(Embedded(auditor[1], "Name"), "Role:4");
    // Without privileges a role still has its text, with empty arrays.
    std::vector<CMPIObjectPath*> host{Host(HostName())};
    ASSERT_EQ(ModifyRole(Role("Role:2"), {}, &host), 0);
    const auto operatorTexts = OutTexts(Show("ShowRoles", Identity("AD Identity:2")), "Privileges");
    ASSERT_EQ(operatorTexts.size(), 1u);
    EXPECT_EQ(Embedded(operatorTexts[0], "Activities"), "");
}

// The reference numbers and targets every method refuses: ShowRoles and AssignRoles with 2,
// ShowAccess and ModifyRole with 4; nothing is written.
TEST_F(AuthorizationTest, MalformedReferencesAreRefusedAndWriteNothing) {
    const auto before = StoredFiles();
    const std::string read = PrivilegeText({"5"}, {"Record Log"});
    for (const char* number : {"0", "33", "257", "01", "+1", " 1", "1x", ""}) {
        SCOPED_TRACE(number);
        const std::string n = number;
        EXPECT_EQ(Show("ShowRoles", Identity("AD Identity:" + n)).ret, 2);
        EXPECT_EQ(Show("ShowRoles", Identity("Identity:" + n)).ret, 2);
        EXPECT_EQ(Show("ShowAccess", Identity("AD Identity:" + n)).ret, 4);
        EXPECT_EQ(Show("ShowAccess", Identity("Identity:" + n)).ret, 4);
        EXPECT_EQ(Assign(Identity("Identity:" + n), {Role("Role:1")}), 2);
        EXPECT_EQ(Assign(Identity("Identity:1"), {Role("Role:" + n)}), 2);
        EXPECT_EQ(ModifyRole(Role("Role:" + n), {read}), 4);
    }
    // Classes compared exactly; a target whose name differs only in case is another system.
    std::string upper = HostName();
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    ASSERT_NE(upper, HostName());
    EXPECT_EQ(Show("ShowRoles", nullptr, Host(upper)).ret, 2);
    EXPECT_EQ(Show("ShowAccess", nullptr, Host(upper)).ret, 4);
    EXPECT_EQ(Show("ShowRoles", nullptr, Ref("CIM_System", "Name", HostName())).ret, 2);
    EXPECT_EQ(Show("ShowRoles", Ref("CIM_Account", "InstanceID", "Identity:1")).ret, 2);
    EXPECT_EQ(Show("ShowRoles", Ref("cim_identity", "InstanceID", "Identity:1")).ret, 2);
    EXPECT_EQ(Assign(Identity("AD Identity:1"), {Role("Role:1")}), 2);
    EXPECT_EQ(Assign(Identity("Identity:1"), {Ref("CIM_Privilege", "Name", "Role:1")}), 2);
    EXPECT_EQ(Assign(nullptr, {}), 2);
    std::vector<CMPIObjectPath*> wrongHost{Host(upper)};
    EXPECT_EQ(ModifyRole(Role("Role:3"), {read}, &wrongHost), 4);
    EXPECT_EQ(ModifyRole(nullptr, {read}), 4);
    EXPECT_TRUE(StoredFiles() == before);
    // The host itself is a valid target.
    EXPECT_EQ(Show("ShowRoles", nullptr, Host(HostName())).ret, 0);
    EXPECT_EQ(Show("ShowAccess", nullptr, Host(HostName())).ret, 0);
}

TEST_F(AuthorizationTest, AssignRolesReplacesTheAccountsRoles) {
    ASSERT_EQ(AccountRoles(3), 0xCu);
    // A role without a record and an account not in use are refused as a whole.
    const auto before = StoredFiles();
    EXPECT_EQ(Assign(Identity("Identity:3"), {Role("Role:1"), Role("Role:5")}), 2);
    EXPECT_EQ(Assign(Identity("Identity:4"), {Role("Role:1")}), 2);
    EXPECT_TRUE(StoredFiles() == before);
    ASSERT_EQ(Assign(Identity("Identity:3"), {Role("Role:2"), Role("Role:4")}), 0);
    EXPECT_EQ(AccountRoles(3), 0xAu);
    ASSERT_EQ(Assign(Identity("Identity:3"), {}), 0);
    EXPECT_EQ(AccountRoles(3), 0u);
    // An account without roles: no roles to show, and no access to show.
    const MethodCall none = Show("ShowRoles", Identity("Identity:3"));
    EXPECT_EQ(none.ret, 0);
    EXPECT_TRUE(OutTexts(none, "Roles").empty());
    EXPECT_TRUE(OutTexts(none, "Privileges").empty());
    EXPECT_EQ(Show("ShowAccess", Identity("Identity:3")).ret, 4);
}

TEST_F(AuthorizationTest, ModifyRoleRewritesThePrivilegesOfOneRole) {
    // Read and Execute on "Record Log" for role 3 show in what its directory identity may do.
    ASSERT_EQ(ModifyRole(Role("Role:3"), {PrivilegeText({"5", "7"}, {"Record Log", "Record Log"})}), 0);
    EXPECT_EQ(Access(Identity("AD Identity:3")), "5,7|Record Log,Record Log");
    // Texts apply in order: a later text that takes a privilege away wins.
    ASSERT_EQ(ModifyRole(Role("Role:3"), {PrivilegeText({"5", "6"}, {"Record Log", "Role Based Authorization"}),
                                          PrivilegeText({"5"}, {"Record Log"}, false)}),
              0);
    EXPECT_EQ(Access(Identity("AD Identity:3")), "6|Role Based Authorization");
    // The account holding roles 3 and 4 has their union.
    EXPECT_NE(Access(Identity("Identity:3")).find("Role Based Authorization"), std::string::npos);
    // Texts that cannot be applied leave the record as it was.
    const auto before = StoredFiles();
    const std::string good = PrivilegeText({"5"}, {"Record Log"});
    // Each is refused naming the privilege's property and what the controller holds.
    const std::pair<std::string, std::string> refused[] = {
        {PrivilegeText({"2"}, {"Record Log"}), "Privileges: the property Activities of the embedded CIM_Privilege: the "
                                               "controller keeps the activities 5, 6, 7, 1, 16000 only, not 2"},
        {PrivilegeText({"5"}, {"record log"}), "Privileges: the property ActivityQualifiers of the embedded CIM_Privilege: "
                                               "\"record log\" names no management profile of the controller"},
        {PrivilegeText({"5", "6"}, {"Record Log"}), "Privileges: the property ActivityQualifiers of the embedded "
                                                    "CIM_Privilege: give one profile name for each of the Activities"},
        {PrivilegeText({"5"}, {"Record Log"}, std::nullopt), "Privileges: the property PrivilegeGranted of the embedded"},
        {std::string("not an instance"), ""},
        {std::string(""), ""}};
    for (const auto& [bad, why] : refused) {
        SCOPED_TRACE(bad);
        QarnStringT<char> told;
        TakeArgumentRefusal(told);
        EXPECT_EQ(ModifyRole(Role("Role:3"), {good, bad}), 4);
        TakeArgumentRefusal(told);
        EXPECT_EQ(std::string(told.c_str()).rfind(why, 0), 0u) << told.c_str();
        EXPECT_FALSE(told.IsEmpty());
    }
    EXPECT_EQ(ModifyRole(Role("Role:7"), {good}), 4);  // no such role
    QarnStringT<char> told;
    EXPECT_TRUE(TakeArgumentRefusal(told));
    EXPECT_EQ(std::string(told.c_str()), "Role: give the reference of a CIM_Role the controller holds");
    EXPECT_TRUE(StoredFiles() == before);
    // Nothing to change: answered without a write, even for a role that does not exist.
    EXPECT_EQ(ModifyRole(Role("Role:7"), {}), 0);
    EXPECT_TRUE(StoredFiles() == before);
    // A role that holds every privilege by its flag keeps it.
    ASSERT_EQ(ModifyRole(Role("Role:1"), {good}), 0);
    const std::string admin = Access(Identity("AD Identity:1"));
    EXPECT_EQ(std::count(admin.begin(), admin.end(), ','), 2 * 72);
    // Without a subject every pair is listed.
    EXPECT_EQ(Access(nullptr), admin);
}

}  // namespace authorization_test
