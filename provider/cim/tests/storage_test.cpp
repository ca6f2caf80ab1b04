// The iSCSI storage classes in-process on a fresh copy of the default host: the views' keys and
// values, and the configuration service's answers, with the iscsiadm stand-in's call log showing
// what reached open-iscsi.
#include <thread>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>

#include <sstream>

#include "cim_test_env.h"
#include "cmpi_util.h"
#include "data_container.h"
#include "data_obj_lock.h"
#include "hxapi_sim.h"
#include "service_admission.h"
#include "storage_view.h"

extern "C" CMPIMethodMI* QARN_iSCSIConfigurationServiceProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*,
                                                                                CMPIStatus*);
extern char** environ;

namespace {

using namespace cimtest;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const std::string kDevice = "5:0:0:vyx2i_eth4";
const std::string kIface = "vyx2i.02:a7:c3:5a:31:11_0";
const std::string kSecure = "iqn.2001-05.com.example:storage.secure";
const std::string kSecret = "sim-target-chap-1";

// One method argument.
struct Arg {
    std::string name;
    CMPIType type = CMPI_null;
    std::string text;             // string, or the key value of a reference
    std::uint64_t number = 0;     // integers and booleans
    std::string refClass;         // reference: class and key name
    std::string refKey;
    std::vector<std::uint8_t> bytes;  // uint8 array
};
Arg Make(const std::string& n, CMPIType type, std::uint64_t number = 0, const std::string& text = "") {
    Arg a;
    a.name = n;
    a.type = type;
    a.number = number;
    a.text = text;
    return a;
}
Arg Str(const std::string& n, const std::string& v) { return Make(n, CMPI_string, 0, v); }
Arg U32(const std::string& n, std::uint32_t v) { return Make(n, CMPI_uint32, v); }
Arg U16(const std::string& n, std::uint16_t v) { return Make(n, CMPI_uint16, v); }
Arg U8(const std::string& n, std::uint8_t v) { return Make(n, CMPI_uint8, v); }
Arg Bool(const std::string& n, bool v) { return Make(n, CMPI_boolean, v); }
Arg Ref(const std::string& n, const std::string& cls, const std::string& key, const std::string& value) {
    Arg a = Make(n, CMPI_ref, 0, value);
    a.refClass = cls;
    a.refKey = key;
    return a;
}
Arg Bytes(const std::string& n, std::vector<std::uint8_t> v) {
    Arg a = Make(n, CMPI_uint8A);
    a.bytes = std::move(v);
    return a;
}
Arg Words(const std::string& n, std::vector<std::uint8_t> v) {
    Arg a = Make(n, CMPI_uint16A);
    a.bytes = std::move(v);
    return a;
}
Arg Initiator(const std::string& id = kDevice) { return Ref("Initiator", "QARN_SCSIProtocolController", "DeviceID", id); }

struct Outcome {
    CMPIrc status = CMPI_RC_ERR_FAILED;
    std::uint32_t code = 0xFFFFFFFF;  // no return value
    std::string configuration;        // CurrentConfiguration, when given back
    std::string jobId;                // the InstanceID of Job, when given back
};

class ISCSIStorageTest : public CimTest {
protected:
    void SetUp() override {
        CimTest::SetUp();
        VyxCIMDataContainer::DestroyContainer();
        root_ = state_ / "root";
        const std::string hxsim = std::string(QVU_BINARY_DIR) + "/bin/hxsim";
        const std::string host = std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/host.xml";
        ASSERT_EQ(Run({hxsim, "gen-root", host, root_.string()}), 0);
        setenv("QVU_SYSROOT", root_.c_str(), 1);
        hxsim_reset();
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    }
    static int Run(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The iscsiadm runs that change records or sessions (reads are not listed).
    std::string Calls() {
        const fs::path log = root_ / "var/log/hxsim/iscsiadm.calls";
        std::istringstream in(fs::exists(log) ? ReadText(log) : "");
        std::string changes;
        for (std::string line; std::getline(in, line);)
            for (const char* verb : {" -o new", " -o delete", " -o update", "--login", "--logout", "-m discovery"})
                if (line.find(verb) != std::string::npos) {
                    changes += line + "\n";
                    break;
                }
        return changes;
    }

    Outcome Call(const char* method, const std::vector<Arg>& args, const std::string& user = "root") {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIArgs* in = b->eft->newArgs(b, nullptr);
        for (const Arg& a : args) {
            CMPIValue v{};
            switch (a.type) {
                case CMPI_string: v.string = b->eft->newString(b, a.text.c_str(), nullptr); break;
                case CMPI_uint32: v.uint32 = static_cast<CMPIUint32>(a.number); break;
                case CMPI_uint16: v.uint16 = static_cast<CMPIUint16>(a.number); break;
                case CMPI_uint8: v.uint8 = static_cast<CMPIUint8>(a.number); break;
                case CMPI_boolean: v.boolean = a.number != 0; break;
                case CMPI_ref: {
                    CMPIObjectPath* p = b->eft->newObjectPath(b, "root/zezudevar", a.refClass.c_str(), nullptr);
                    p->ft->addKey(p, a.refKey.c_str(), CharsValue(a.text.c_str()), CMPI_chars);
                    v.ref = p;
                    break;
                }
                default: {
                    const CMPIType element = a.type & ~CMPI_ARRAY;
                    CMPIArray* arr = b->eft->newArray(b, static_cast<CMPICount>(a.bytes.size()), element, nullptr);
                    for (size_t i = 0; i < a.bytes.size(); ++i) {
                        CMPIValue e{};
                        if (element == CMPI_uint8) e.uint8 = a.bytes[i];
                        else e.uint16 = a.bytes[i];
                        arr->ft->setElementAt(arr, static_cast<CMPICount>(i), &e, element);
                    }
                    v.array = arr;
                }
            }
            in->ft->addArg(in, a.name.c_str(), &v, a.type);
        }
        CMPIArgs* out = b->eft->newArgs(b, nullptr);
        CMPIObjectPath* path = b->eft->newObjectPath(b, "root/zezudevar", "QARN_iSCSIConfigurationService", nullptr);
        const QarnString host = VyxCmpiProviderUtil::CSName();
        path->ft->addKey(path, "CreationClassName", CharsValue("QARN_iSCSIConfigurationService"), CMPI_chars);
        path->ft->addKey(path, "Name", CharsValue("iSCSIConfigurationService"), CMPI_chars);
        path->ft->addKey(path, "SystemCreationClassName", CharsValue("CIM_ComputerSystem"), CMPI_chars);
        path->ft->addKey(path, "SystemName", CharsValue(host.c_str()), CMPI_chars);
        CMPIMethodMI* mi = QARN_iSCSIConfigurationServiceProvider_Create_MethodMI(b, nullptr, nullptr);
        cmpibroker::ResultSink sink;
        Outcome o;
        o.status = mi->ft->invokeMethod(mi, cmpibroker::NewCallContext(user, "root/zezudevar"), sink.cmpi(), path,
                                        method, in, out)
                       .rc;
        for (const auto& item : sink.items())
            if (item.data().type == CMPI_uint32) o.code = item.data().value.uint32;
        const CMPIData text = out->ft->getArg(out, "CurrentConfiguration", nullptr);
        if (text.type == CMPI_string && text.value.string)
            o.configuration = text.value.string->ft->getCharPtr(text.value.string, nullptr);
        else if (text.type == CMPI_chars && text.value.chars)
            o.configuration = text.value.chars;
        const CMPIData job = out->ft->getArg(out, "Job", nullptr);
        if (job.type == CMPI_ref && job.value.ref) {
            const CMPIData key = job.value.ref->ft->getKey(job.value.ref, "InstanceID", nullptr);
            if (key.type == CMPI_chars && key.value.chars) o.jobId = key.value.chars;
            else if (key.type == CMPI_string && key.value.string) o.jobId = key.value.string->ft->getCharPtr(key.value.string, nullptr);
        }
        mi->ft->cleanup(mi, nullptr, false);
        return o;
    }

    // The dump of a class with the host name replaced, for golden files.
    std::string Views(const char* cls) {
        std::string text = std::string("== ") + cls + "\n" + Dump(Enumerate(cls));
        const std::string host = VyxCmpiProviderUtil::CSName().c_str();
        for (size_t at; !host.empty() && (at = text.find(host)) != std::string::npos;) text.replace(at, host.size(), "HOST");
        return text;
    }

    fs::path root_;
};

TEST_F(ISCSIStorageTest, ViewsOfTheDefaultHost) {
    std::string all;
    for (const char* cls : {"QARN_iSCSIConfigurationService", "QARN_iSCSIDiscoveryPortalGroup", "QARN_iSCSISession",
                            "CIM_iSCSIConnection", "CIM_iSCSISessionSettings", "CIM_iSCSILoginStatistics",
                            "CIM_iSCSISessionFailures", "CIM_iSCSISessionStatistics",
                            "QARN_iSCSIInitiatorProtocolEndpoint", "QARN_iSCSITargetProtocolEndpoint",
                            "CIM_IPProtocolEndpoint", "CIM_TCPProtocolEndpoint", "QARN_SCSIProtocolController",
                            "QARN_SCSIProtocolEndpoint", "QARN_LogicalDevice", "CIM_LogicalPortGroup"})
        all += Views(cls);
    EXPECT_EQ(GoldenMismatch("iscsi_views.txt", all), "");
}

TEST_F(ISCSIStorageTest, PropertyListsLimitTheFill) {
    const char* tsih[] = {"TSIH", nullptr};
    const char* port[] = {"PortNumber", nullptr};
    const char* role[] = {"Role", nullptr};
    struct Case {
        const char* cls;
        const char** props;
        Strings names;
    } cases[] = {
        {"QARN_iSCSISession", tsih, {"InstanceID", "TSIH"}},
        {"CIM_TCPProtocolEndpoint", port, {"CreationClassName", "Name", "PortNumber", "SystemCreationClassName", "SystemName"}},
        {"QARN_iSCSIInitiatorProtocolEndpoint", role, {"CreationClassName", "Name", "Role", "SystemCreationClassName", "SystemName"}},
    };
    for (const Case& c : cases) {
        const auto filled = Enumerate(c.cls, c.props);
        ASSERT_FALSE(filled.empty()) << c.cls;
        ASSERT_TRUE(filled[0].inst) << c.cls;
        Strings names = PropNames(filled[0].inst);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.cls;
    }
}

TEST_F(ISCSIStorageTest, RefusedCallsAnswerTheirCodeAndRunNothing) {
    const auto before = Calls().size();
    struct Case {
        const char* what;
        const char* method;
        std::vector<Arg> args;
        std::uint32_t code;
    } cases[] = {
        {"missing socket", "AddStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:new"), Str("TargetAlias", "a"), Str("Address", "192.168.50.21")}, 4},
        {"socket of another type", "AddStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:new"), Str("TargetAlias", "a"), Str("Address", "192.168.50.21"), U16("Socket", 3260)}, 4},
        {"IPv6 address", "AddStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:new"), Str("TargetAlias", "a"), Str("Address", "fe80::1"), U32("Socket", 3260)}, 4},
        {"existing target before the address", "AddStaticTarget", {Str("TargetName", kSecure), Str("TargetAlias", "a"), Str("Address", "fe80::1"), U32("Socket", 3260)}, 3},
        {"path in the name", "AddStaticTarget", {Str("TargetName", "iqn.bad/../../etc"), Str("TargetAlias", "a"), Str("Address", "192.168.50.21"), U32("Socket", 3260)}, 4},
        {"not an iSCSI name", "AddStaticTarget", {Str("TargetName", "-o delete"), Str("TargetAlias", "a"), Str("Address", "192.168.50.21"), U32("Socket", 3260)}, 4},
        {"alias as an option", "AddStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:new"), Str("TargetAlias", "-a"), Str("Address", "192.168.50.21"), U32("Socket", 3260)}, 4},
        {"alias across lines", "AddStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:new"), Str("TargetAlias", "a\nnode.startup = automatic"), Str("Address", "192.168.50.21"), U32("Socket", 3260)}, 4},
        {"unknown static target", "RemoveStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:none")}, 3},
        {"unknown persistent target", "RemovePersistentTarget", {Str("TargetName", "iqn.2001-05.com.example:none")}, 4},
        {"secret longer than its data", "SetCHAPSharedSecret", {U32("Length", 3), Bytes("Data", {1, 2})}, 4},
        {"secret over 256 bytes", "SetCHAPSharedSecret", {U32("Length", 257), Bytes("Data", std::vector<std::uint8_t>(257, 7))}, 4},
        {"secret: not supported here", "SetCHAPSharedSecret", {U32("Length", 2), Bytes("Data", {1, 2})}, 3},
        {"empty secret: not supported here", "SetCHAPSharedSecret", {U32("Length", 0)}, 3},
        {"ping: not supported here", "PingIPAddress", {Initiator(), U32("RequestCount", 1), U32("RequestSize", 32), U32("Timeout", 1), Str("IpAddress", "192.168.50.10")}, 3},
        {"ping through an unknown device", "PingIPAddress", {Initiator("5:0:0:VYX2I_ETH4"), U32("RequestCount", 1), U32("RequestSize", 32), U32("Timeout", 1), Str("IpAddress", "192.168.50.10")}, 4},
        {"portal address of 128 characters", "AddDiscoveryPortalGroup", {Initiator(), Str("TargetAddress", std::string(128, '1')), U16("PortNumber", 3260), Str("IfaceFileName", kIface)}, 4},
        {"iface of another device", "AddDiscoveryPortalGroup", {Initiator(), Str("TargetAddress", "192.168.50.12"), U16("PortNumber", 3260), Str("IfaceFileName", "vyx2i.02:a7:c3:5a:31:15")}, 4},
        {"iface as a path", "AddDiscoveryPortalGroup", {Initiator(), Str("TargetAddress", "192.168.50.12"), U16("PortNumber", 3260), Str("IfaceFileName", "../x")}, 4},
        {"initiator of another class", "AddDiscoveryPortalGroup", {Ref("Initiator", "QARN_PortController", "DeviceID", kDevice), Str("TargetAddress", "192.168.50.12"), U16("PortNumber", 3260), Str("IfaceFileName", kIface)}, 4},
        {"unknown group", "RemoveDiscoveryPortalGroup", {Ref("DiscoveryPortal", "QARN_iSCSIDiscoveryPortalGroup", "InstanceID", kDevice + "_192.168.50.99_3260")}, 4},
        {"login without Persist", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 0), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false)}, 4},
        {"login to an unknown portal", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.99_3260"), U8("AuthType", 0), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false)}, 4},
        {"CHAP login without a secret", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 1), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false), Str("Username", "qvu-initiator")}, 4},
        {"user name as an option", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 1), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false), Str("Username", "--login"), Str("Password", "x")}, 4},
        {"iface of no device, any AuthType", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 0), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false), Str("ifaceFileName", "../../etc/x")}, 4},
        {"logout of an unknown session", "LogoutTarget", {Ref("Session", "QARN_iSCSISession", "InstanceID", "99")}, 4},
        {"general configuration of a protocol controller", "GetGeneralConfiguration", {Ref("iSCSIDevice", "QARN_SCSIProtocolController", "DeviceID", kDevice)}, 4},
        {"options {3}", "SetGeneralConfiguration", {Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice), Str("ConfigToBeApplied", "<INSTANCE/>"), Words("Options", {1, 3})}, 4},
        {"empty configuration", "SetGeneralConfiguration", {Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice), Str("ConfigToBeApplied", "")}, 4},
    };
    for (const Case& c : cases) {
        const Outcome o = Call(c.method, c.args);
        EXPECT_EQ(o.status, CMPI_RC_OK) << c.what;
        EXPECT_EQ(o.code, c.code) << c.what;
    }
    EXPECT_EQ(Calls().size(), before) << Calls();
    EXPECT_EQ(storage::ISCSIServiceCounter().GetCount(), 0u);
}

TEST_F(ISCSIStorageTest, AdmissionNamesAndCallers) {
    const std::vector<Arg> refresh;
    EXPECT_EQ(Call("refreshdiscoveryportalgroup", refresh).code, 0u);  // any letter case
    const Outcome unknown = Call("RefreshDiscoveryPortalGroups", refresh);
    EXPECT_EQ(unknown.status, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
    EXPECT_EQ(unknown.code, 0xFFFFFFFFu);
    const Outcome viewer = Call("RefreshDiscoveryPortalGroup", refresh, "nobody");
    EXPECT_EQ(viewer.status, CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(viewer.code, 0xFFFFFFFFu);
    EXPECT_EQ(storage::ISCSIServiceCounter().GetCount(), 0u);

    // A call in progress keeps every other out; the service reads as busy meanwhile.
    storage::ISCSIServiceCounter().Increment();
    EXPECT_EQ(Call("RefreshDiscoveryPortalGroup", refresh).code, 5u);
    EXPECT_EQ(Call("GetGeneralConfiguration", refresh).code, 5u);
    const auto busy = Enumerate("QARN_iSCSIConfigurationService");
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(Prop(busy[0].inst, "OperatingStatus"), "2");
    storage::ISCSIServiceCounter().Decrement();
    EXPECT_EQ(storage::ISCSIServiceCounter().GetCount(), 0u);

    // A port whose lock another holder has answers busy, and nothing runs.
    const auto before = Calls().size();
    {
        // Only the port's id is kept: the call's cleanup may tear the model down, and no
        // reference into it may outlive that.
        std::string portId;
        {
            storage::DeviceOwners o;
            ASSERT_TRUE(storage::FindISCSIDevice(kDevice.c_str(), o));
            portId = o.port->GetId();
        }
        VyxAutoDataObjLock held(portId.c_str(), 0);
        ASSERT_TRUE(held.IsSuccessful());
        EXPECT_EQ(Call("LogoutTarget", {Ref("Session", "QARN_iSCSISession", "InstanceID", "1")}).code, 5u);
    }
    EXPECT_EQ(Calls().size(), before);
}

TEST_F(ISCSIStorageTest, StaticTargetAddedAndRemoved) {
    const std::string name = "iqn.2001-05.com.example:added";
    const std::vector<Arg> add{Str("TargetName", name), Str("TargetAlias", "a"), Str("Address", "192.168.50.21"),
                               U32("Socket", 3260)};
    EXPECT_EQ(Call("AddStaticTarget", add).code, 0u);
    EXPECT_NE(Calls().find("-T " + name + " -p 192.168.50.21:3260"), std::string::npos) << Calls();
    const Strings after = Keys("QARN_iSCSITargetProtocolEndpoint");
    EXPECT_NE(std::find(after.begin(), after.end(), name + "t"), after.end());
    EXPECT_EQ(Call("AddStaticTarget", add).code, 3u);  // now known
    EXPECT_EQ(Call("RemoveStaticTarget", {Str("TargetName", name)}).code, 0u);
    const Strings gone = Keys("QARN_iSCSITargetProtocolEndpoint");
    EXPECT_EQ(std::find(gone.begin(), gone.end(), name + "t"), gone.end());
}

TEST_F(ISCSIStorageTest, ChapLoginAndLogoutChangeTheViews) {
    auto login = [&](const std::string& secret) {
        return Call("LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"),
                                    U8("AuthType", 1), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false),
                                    Bool("EnableMPIO", false), Bool("Persist", true), Str("Username", "qvu-initiator"),
                                    Str("Password", secret), Str("ifaceFileName", kIface)});
    };
    EXPECT_EQ(login("wrong-secret").code, 3u);
    EXPECT_EQ(Keys("QARN_iSCSISession"), (Strings{"1", "2"}));
    EXPECT_EQ(login(kSecret).code, 0u);
    EXPECT_EQ(Keys("QARN_iSCSISession"), (Strings{"1", "2", "3"}));  // marked pending by the login
    const auto endpoints = Keys("QARN_iSCSIInitiatorProtocolEndpoint");
    EXPECT_NE(std::find(endpoints.begin(), endpoints.end(), kDevice + "i3"), endpoints.end());
    EXPECT_EQ(Calls().find(kSecret), std::string::npos);
    EXPECT_EQ(Calls().find("wrong-secret"), std::string::npos);

    // A session the model no longer lists fails its fill; the logout marks the views pending too.
    EXPECT_EQ(Call("LogoutTarget", {Ref("Session", "QARN_iSCSISession", "InstanceID", "3")}).code, 0u);
    EXPECT_EQ(Keys("QARN_iSCSISession"), (Strings{"1", "2"}));
    EXPECT_EQ(Call("LogoutTarget", {Ref("Session", "QARN_iSCSISession", "InstanceID", "3")}).code, 4u);
}

TEST_F(ISCSIStorageTest, DiscoveryPortalGroupRemovedAndAddedBack) {
    // The device id holds "_": the key splits from the right and finds the device and portal.
    const std::string group = kDevice + "_192.168.50.10_3260";
    const Arg ref = Ref("DiscoveryPortal", "QARN_iSCSIDiscoveryPortalGroup", "InstanceID", group);
    auto listed = [&] {
        const Strings groups = Keys("QARN_iSCSIDiscoveryPortalGroup");
        return std::find(groups.begin(), groups.end(), group) != groups.end();
    };
    ASSERT_TRUE(listed());
    EXPECT_EQ(Call("RemoveDiscoveryPortalGroup", {ref}).code, 0u);
    EXPECT_NE(Calls().find(" -o delete"), std::string::npos) << Calls();
    EXPECT_FALSE(listed());
    EXPECT_EQ(Call("RemoveDiscoveryPortalGroup", {ref}).code, 4u);
    const std::vector<Arg> add{Initiator(), Str("TargetAddress", "192.168.50.10"), U16("PortNumber", 3260),
                               Str("IfaceFileName", kIface)};
    EXPECT_EQ(Call("AddDiscoveryPortalGroup", add).code, 0u) << Calls();
    EXPECT_TRUE(listed());
    EXPECT_EQ(Call("AddDiscoveryPortalGroup", add).code, 3u);  // already there
}

TEST_F(ISCSIStorageTest, GeneralConfigurationReadAndRefused) {
    const Arg device = Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice);
    const Outcome got = Call("GetGeneralConfiguration", {device});
    ASSERT_EQ(got.code, 0u);
    ASSERT_FALSE(got.configuration.empty());
    EXPECT_NE(got.configuration.find("CLASSNAME=\"QARN_ISCSIGeneralConfig\""), std::string::npos) << got.configuration;
    EXPECT_NE(got.configuration.find(kIface), std::string::npos) << got.configuration;
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = got.configuration;
        const size_t at = text.find(from);
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    std::string many = "<INSTANCE CLASSNAME=\"QARN_ISCSIGeneralConfig\">";
    const auto before = Calls().size();
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"another class", replaced("QARN_ISCSIGeneralConfig", "QARN_Other")},
        {"no iface list", replaced("iSCSIFileInfo", "Other")},
        {"iface as a path", replaced(kIface, "../x")},
        {"iface element of another class", replaced("QARN_iSCSIFaceInfo", "QARN_Other")},
        {"address across lines", replaced("<PROPERTY NAME=\"IPv4SubnetMask\" TYPE=\"string\"><VALUE>", "<PROPERTY NAME=\"IPv4SubnetMask\" TYPE=\"string\"><VALUE>1.2.3.4&#10;x")},
        {"general MTU the model cannot apply", replaced("<PROPERTY NAME=\"MTU\" TYPE=\"uint32\"><VALUE>", "<PROPERTY NAME=\"MTU\" TYPE=\"uint32\"><VALUE>9")},
        {"not XML", "<INSTANCE"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.text.empty()) << c.what << "\n" << got.configuration;
        EXPECT_EQ(Call("SetGeneralConfiguration", {device, Str("ConfigToBeApplied", c.text)}).code, 4u) << c.what;
    }
    EXPECT_EQ(Calls().size(), before) << Calls();
    EXPECT_EQ(storage::ISCSIServiceCounter().GetCount(), 0u);
}

TEST_F(ISCSIStorageTest, GeneralConfigurationRoundTripCompletesItsJob) {
    const Arg device = Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice);
    const Outcome got = Call("GetGeneralConfiguration", {device});
    ASSERT_EQ(got.code, 0u);
    const Outcome set = Call("SetGeneralConfiguration", {device, Str("ConfigToBeApplied", got.configuration), Words("Options", {1, 2})});
    ASSERT_EQ(set.code, 4096u);
    ASSERT_EQ(set.jobId.rfind("QARN:ConcreteJob_iSCSIConfigurationService_", 0), 0u) << set.jobId;
    // Joins the worker (ending the call may already have: the container joins its job threads).
    if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->DeleteJobThread(set.jobId.c_str(), false);
    std::uint16_t state = 0;
    for (const Filled& f : Enumerate("CIM_ConcreteJob"))
        if (f.key == set.jobId && f.inst) state = f.inst->ft->getProperty(f.inst, "JobState", nullptr).value.uint16;
    EXPECT_EQ(state, 7u);
    // The worker gives its admission back as its very last step.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (storage::ISCSIServiceCounter().GetCount() != 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(storage::ISCSIServiceCounter().GetCount(), 0u);
    EXPECT_EQ(Call("GetGeneralConfiguration", {device}).configuration, got.configuration);
}

}  // namespace
