// The iSCSI storage classes in-process on a fresh copy of the default host: the views' keys and
// values, and the configuration service's answers, with the iscsiadm stand-in's call log showing
// what reached open-iscsi.
#include <thread>
#include <chrono>
#include <future>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <tuple>
#include <map>
#include <sstream>

#include "provider/core/concrete_job.h"
#include "provider/cim/tests/cim_test_env.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/host_reboot.h"
#include "hxapi_sim.h"
#include "provider/cim/tests/integrity_harness.h"
#include "provider/cim/tests/held_job_write.h"
#include "provider/cim/tests/writer_priority.h"
#include "provider/core/below_calls.h"
#include "src/common/testing/file_size_limit.h"
#include "provider/cim/storage/service_admission.h"
#include "src/common/process/run_program.h"
#include "tests/e2e/real_iscsiadm.h"
#include "provider/cim/ethernet/port_config_texts.h"
#include "provider/cim/storage/storage_view.h"
#include "src/common/dcb/dcb_limits.h"
#include "src/common/testing/dcb_limit_cases.h"
#include "src/common/testing/run_checked.h"

extern "C" CMPIMethodMI* QARN_iSCSIConfigurationServiceProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*,
                                                                                CMPIStatus*);
extern "C" CMPIMethodMI* QARN_FCConfigurationServiceProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*,
                                                                             CMPIStatus*);
extern "C" CMPIMethodMI* QARN_PhysicalPortConfigurationServiceProvider_Create_MethodMI(const CMPIBroker*,
                                                                                       const CMPIContext*, CMPIStatus*);
extern "C" CMPIMethodMI* CIM_SoftwareInstallationServiceProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*,
                                                                                  CMPIStatus*);
extern "C" CMPIMethodMI* QARN_DriverParamCfgServiceProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*,
                                                                            CMPIStatus*);
extern char** environ;

namespace storage_test {

using namespace cimtest;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const std::string kDevice = "5:0:0:vyx2i_eth4";
const std::string kIface = "vyx2i.02:a7:c3:5a:31:11_0";
const std::string kSecure = "iqn.2001-05.com.example:storage.secure";
const std::string kSecret = "sim-target-chap1";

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
    std::string why;                  // the refusal's description, when the call is refused with one
};

class ISCSIStorageTest : public CimTest {
protected:
    void SetUp() override {
        CimTest::SetUp();
        VyxCIMDataContainer::DestroyContainer();
        root_ = state_ / "root";
        ASSERT_EQ(GenerateRoot("default", root_), 0);
        setenv("QVU_SYSROOT", root_.c_str(), 1);
        hxsim_reset();
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    }
    void TearDown() override {
        for (auto& [factory, mi] : methods_) mi->ft->cleanup(mi, nullptr, false);
        methods_.clear();
        CimTest::TearDown();
    }
    // An iface record of the device's port, `address` its configured address (0.0.0.0: from
    // DHCP), and the model read again to know it.
    void AddIface(const std::string& name, const std::string& address) {
        std::ofstream(root_ / "var/lib/iscsi/ifaces" / name)
            << "# BEGIN RECORD 2.1.8\niface.iscsi_ifacename = " << name << "\niface.net_ifacename = eth4\n"
            << "iface.ipaddress = " << address << "\niface.hwaddress = 02:a7:c3:5a:31:11\niface.transport_name = vyx2i\n# END RECORD\n";
        VyxCIMDataContainer::DestroyContainer();
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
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

    // A method of the iSCSI configuration service.
    Outcome Call(const char* method, const std::vector<Arg>& args, const std::string& user = "root") {
        return CallService(kISCSIService, method, args, user);
    }
    // A method of the FC configuration service.
    Outcome CallFC(const char* method, const std::vector<Arg>& args, const std::string& user = "root") {
        return CallService(kFCService, method, args, user);
    }

    // A method of the physical port configuration service.
    Outcome CallPort(const char* method, const std::vector<Arg>& args, const std::string& user = "root") {
        return CallService(kPortService, method, args, user);
    }

    // Port 5#0#0 and its current DCBX settings, as a SetDCBXConfig that changes nothing takes them.
    std::vector<Arg> CurrentDcbxOfFirstPort() {
        const Arg port = Ref("PhysicalPort", "QARN_PhysicalPort", "Tag", "5#0#0");
        const Outcome dcbx = CallPort("GetCurrentDCBXConfig", {port});
        EXPECT_EQ(dcbx.code, 0u);
        return {port, Str("ConfigToBeApplied", dcbx.configuration)};
    }

    struct Service {
        const char* cls;
        const char* name;
        CMPIMethodMI* (*factory)(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
    };
    static constexpr Service kISCSIService{"QARN_iSCSIConfigurationService", "iSCSIConfigurationService",
                                           QARN_iSCSIConfigurationServiceProvider_Create_MethodMI};
    static constexpr Service kFCService{"QARN_FCConfigurationService", "FCoEConfigurationService",
                                        QARN_FCConfigurationServiceProvider_Create_MethodMI};
    static constexpr Service kPortService{"QARN_PhysicalPortConfigurationService", "PhysicalPortConfigurationService",
                                          QARN_PhysicalPortConfigurationServiceProvider_Create_MethodMI};
    static constexpr Service kInstallService{"CIM_SoftwareInstallationService", "SoftwareInstallationService",
                                             CIM_SoftwareInstallationServiceProvider_Create_MethodMI};
    static constexpr Service kDriverService{"QARN_DriverParamCfgService", "DriverParamCfgService",
                                            QARN_DriverParamCfgServiceProvider_Create_MethodMI};

    Outcome CallService(const Service& service, const char* method, const std::vector<Arg>& args,
                        const std::string& user) {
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
        CMPIObjectPath* path = b->eft->newObjectPath(b, "root/zezudevar", service.cls, nullptr);
        const QarnString host = VyxCmpiProviderUtil::CSName();
        path->ft->addKey(path, "CreationClassName", CharsValue(service.cls), CMPI_chars);
        path->ft->addKey(path, "Name", CharsValue(service.name), CMPI_chars);
        path->ft->addKey(path, "SystemCreationClassName", CharsValue("CIM_ComputerSystem"), CMPI_chars);
        path->ft->addKey(path, "SystemName", CharsValue(host.c_str()), CMPI_chars);
        CMPIMethodMI*& mi = methods_[service.factory];
        if (!mi) mi = service.factory(b, nullptr, nullptr);
        cmpibroker::ResultSink sink;
        Outcome o;
        const CMPIStatus st = mi->ft->invokeMethod(mi, cmpibroker::NewCallContext(user, "root/zezudevar"), sink.cmpi(),
                                                   path, method, in, out);
        o.status = st.rc;
        if (st.msg && st.msg->ft) o.why = st.msg->ft->getCharPtr(st.msg, nullptr);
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
        return o;
    }

    // The dump of a class with the host name replaced, for golden files.
    std::string Views(const char* cls) {
        std::string text = std::string("== ") + cls + "\n" + Dump(Enumerate(cls));
        const std::string host = VyxCmpiProviderUtil::CSName().c_str();
        for (size_t at; !host.empty() && (at = text.find(host)) != std::string::npos;) text.replace(at, host.size(), "HOST");
        return text;
    }

    // A long job other than a self test, started by a call of its service.
    struct LongJob {
        const char* what;
        const Service& service;
        const char* method;
        std::vector<Arg> args;
    };

    // A firmware installation and a driver configuration on the first port of the 10 Gbit/s adapter,
    // its DCBX settings, and the general iSCSI configuration of its iSCSI function, each changing
    // nothing the next one minds.
    std::vector<LongJob> LongJobsOfTheFirstPort() {
        const fs::path image = state_ / "fw.bin";
        std::ofstream(image, std::ios::binary) << std::string(10, 'x');
        const std::string jumbo =
            "<INSTANCE CLASSNAME=\"QARN_DriverParameterSettings\"><PROPERTY.ARRAY NAME=\"DriverSettings\" TYPE=\"string\">"
            "<VALUE.ARRAY><VALUE><INSTANCE CLASSNAME=\"QARN_DriverSettingInt\"><PROPERTY NAME=\"InstanceID\" "
            "TYPE=\"string\"><VALUE>JumboPacket</VALUE></PROPERTY><PROPERTY NAME=\"CurrentValue\" TYPE=\"uint32\">"
            "<VALUE>4000</VALUE></PROPERTY></INSTANCE></VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>";
        const Arg device = Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice);
        const Outcome general = Call("GetGeneralConfiguration", {device});
        EXPECT_EQ(general.code, 0u);
        return {
            {"a firmware installation", kInstallService, "InstallFromURI",
             {Ref("Target", "CIM_SoftwareIdentity", "InstanceID", "Network Controller Boot Code Firmware 5:0:0:vyx2nd"),
              Str("URI", "file://" + image.string()), Words("InstallOptions", {5})}},
            {"a driver configuration", kDriverService, "ModifyDriverSettings",
             {Ref("Driver", "CIM_SoftwareIdentity", "InstanceID", "Network Controller Driver vyx2nd 5:0:0:vyx2nd"),
              Str("Settings", jumbo), Words("Options", {1})}},
            {"a port configuration", kPortService, "SetDCBXConfig", CurrentDcbxOfFirstPort()},
            {"an iSCSI configuration", kISCSIService, "SetGeneralConfiguration",
             {device, Str("ConfigToBeApplied", general.configuration), Words("Options", {1})}},
        };
    }

    fs::path root_;
    // Each service's method provider, loaded once per test as a CIM server keeps it loaded: an
    // unload per call would rebuild the host's whole model for the next request.
    std::map<CMPIMethodMI* (*)(const CMPIBroker*, const CMPIContext*, CMPIStatus*), CMPIMethodMI*> methods_;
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

// A model refresh, which every call after a change of the host waits for, reads no node record:
// the target list is read again at its next use, by one listing of every record however many
// targets were added, and then holds each of them.
TEST_F(ISCSIStorageTest, ARefreshLeavesTheRecordsToTheNextUseWhichListsThemOnce) {
    const auto targets = [] {
        VyxHostRef host = VyxCIMDataContainer::GetContainer(false)->GetHost();
        return host.get()->GetISCSITargetsCount(true);
    };
    const unsigned before = targets();
    const fs::path nodes = root_ / "var/lib/iscsi/nodes";
    const fs::path from = nodes / "iqn.2001-05.com.example:storage.array2";
    ASSERT_TRUE(fs::is_directory(from));
    for (int i = 0; i < 5; ++i) {
        const std::string name = "iqn.2001-05.com.example:grown." + std::to_string(i);
        for (const auto& entry : fs::recursive_directory_iterator(from)) {
            const fs::path to = nodes / name / fs::relative(entry.path(), from);
            if (entry.is_directory()) {
                fs::create_directories(to);
                continue;
            }
            std::string text = ReadText(entry.path());
            text.replace(text.find("storage.array2"), 14, "grown." + std::to_string(i));
            std::ofstream(to) << text;
        }
    }
    // The record queries since `at` in the stand-in's log (the device rebuilds list sessions).
    const fs::path log = root_ / "var/log/hxsim/iscsiadm.calls";
    const auto nodeCalls = [&](std::size_t at) {
        std::istringstream in(fs::exists(log) ? ReadText(log).substr(at) : std::string());
        std::string calls;
        for (std::string line; std::getline(in, line);)
            if (line.find(" -m node") != std::string::npos) calls += line + "\n";
        return calls;
    };
    std::size_t logged = fs::exists(log) ? ReadText(log).size() : 0;
    VyxCIMDataContainer::GetContainer(false)->setRefreshPending();
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    EXPECT_FALSE(VyxCIMDataContainer::GetContainer(false)->GetImp()->refreshPending()) << "the refresh ran";
    EXPECT_EQ(nodeCalls(logged), "");
    logged = fs::exists(log) ? ReadText(log).size() : 0;
    EXPECT_EQ(targets(), before + 5);
    EXPECT_EQ(nodeCalls(logged), "iscsiadm -m node -o show\n");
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
        std::uint32_t code;  // no return value: refused before the method runs, as its declaration bounds it
        CMPIrc status = CMPI_RC_OK;
    } cases[] = {
        {"missing socket", "AddStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:new"), Str("TargetAlias", "a"), Str("Address", "192.168.50.21")}, 4},
        {"IPv6 address", "AddStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:new"), Str("TargetAlias", "a"), Str("Address", "fe80::1"), U32("Socket", 3260)}, 4},
        {"existing target before the address", "AddStaticTarget", {Str("TargetName", kSecure), Str("TargetAlias", "a"), Str("Address", "fe80::1"), U32("Socket", 3260)}, 3},
        {"path in the name", "AddStaticTarget", {Str("TargetName", "iqn.bad/../../etc"), Str("TargetAlias", "a"), Str("Address", "192.168.50.21"), U32("Socket", 3260)}, 4},
        {"not an iSCSI name", "AddStaticTarget", {Str("TargetName", "-o delete"), Str("TargetAlias", "a"), Str("Address", "192.168.50.21"), U32("Socket", 3260)}, 4},
        {"alias as an option", "AddStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:new"), Str("TargetAlias", "-a"), Str("Address", "192.168.50.21"), U32("Socket", 3260)}, 4},
        {"alias across lines", "AddStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:new"), Str("TargetAlias", "a\nnode.startup = automatic"), Str("Address", "192.168.50.21"), U32("Socket", 3260)}, 0xFFFFFFFF, CMPI_RC_ERR_INVALID_PARAMETER},
        {"unknown static target", "RemoveStaticTarget", {Str("TargetName", "iqn.2001-05.com.example:none")}, 3},
        {"unknown persistent target", "RemovePersistentTarget", {Str("TargetName", "iqn.2001-05.com.example:none")}, 4},
        {"secret longer than its data", "SetCHAPSharedSecret", {U32("Length", 3), Bytes("Data", {1, 2})}, 4},
        {"secret over 256 bytes", "SetCHAPSharedSecret", {U32("Length", 257), Bytes("Data", std::vector<std::uint8_t>(257, 7))}, 0xFFFFFFFF, CMPI_RC_ERR_INVALID_PARAMETER},
        {"secret: not supported here", "SetCHAPSharedSecret", {U32("Length", 2), Bytes("Data", {1, 2})}, 3},
        {"empty secret: not supported here", "SetCHAPSharedSecret", {U32("Length", 0)}, 3},
        {"ping: not supported here", "PingIPAddress", {Initiator(), U32("RequestCount", 1), U32("RequestSize", 32), U32("Timeout", 1), Str("IpAddress", "192.168.50.10")}, 3},
        {"ping through an unknown device", "PingIPAddress", {Initiator("5:0:0:VYX2I_ETH4"), U32("RequestCount", 1), U32("RequestSize", 32), U32("Timeout", 1), Str("IpAddress", "192.168.50.10")}, 4},
        {"portal address of 128 characters", "AddDiscoveryPortalGroup", {Initiator(), Str("TargetAddress", std::string(128, '1')), U16("PortNumber", 3260), Str("IfaceFileName", kIface)}, 0xFFFFFFFF, CMPI_RC_ERR_INVALID_PARAMETER},
        {"iface of another device", "AddDiscoveryPortalGroup", {Initiator(), Str("TargetAddress", "192.168.50.12"), U16("PortNumber", 3260), Str("IfaceFileName", "vyx2i.02:a7:c3:5a:31:15")}, 4},
        {"iface as a path", "AddDiscoveryPortalGroup", {Initiator(), Str("TargetAddress", "192.168.50.12"), U16("PortNumber", 3260), Str("IfaceFileName", "../x")}, 4},
        {"initiator of another class", "AddDiscoveryPortalGroup", {Ref("Initiator", "QARN_PortController", "DeviceID", kDevice), Str("TargetAddress", "192.168.50.12"), U16("PortNumber", 3260), Str("IfaceFileName", kIface)}, 4},
        {"unknown group", "RemoveDiscoveryPortalGroup", {Ref("DiscoveryPortal", "QARN_iSCSIDiscoveryPortalGroup", "InstanceID", kDevice + "_192.168.50.99_3260")}, 4},
        {"login without Persist", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 0), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false)}, 4},
        {"login to an unknown portal", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.99_3260"), U8("AuthType", 0), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false)}, 4},
        {"CHAP login without a secret", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 1), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false), Str("Username", "qvu-initiator")}, 4},
        {"user name as an option", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 1), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false), Str("Username", "--login"), Str("Password", "x")}, 4},
        {"discovery portal at port 0", "AddDiscoveryPortalGroup", {Initiator(), Str("TargetAddress", "192.168.50.12"), U16("PortNumber", 0), Str("IfaceFileName", kIface)}, 0xFFFFFFFF, CMPI_RC_ERR_INVALID_PARAMETER},
        {"discovery portal at the unspecified address", "AddDiscoveryPortalGroup", {Initiator(), Str("TargetAddress", "0.0.0.0"), U16("PortNumber", 3260), Str("IfaceFileName", kIface)}, 4},
        {"CHAP secret of 11 characters", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 1), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false), Str("Username", "qvu-initiator"), Str("Password", "abcdefghijk")}, 4},
        {"CHAP secret of 17 characters", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 1), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false), Str("Username", "qvu-initiator"), Str("Password", "abcdefghijklmnopq")}, 0xFFFFFFFF, CMPI_RC_ERR_INVALID_PARAMETER},
        {"CHAP without a name", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 1), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false), Str("Username", ""), Str("Password", kSecret)}, 4},
        {"mutual CHAP with a short reverse secret", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 2), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false), Str("Username", "qvu-initiator"), Str("Password", kSecret), Str("InitiatorUsername", "array"), Str("InitiatorSecret", "short"), Str("ifaceFileName", kIface)}, 4},
        {"iface of no device, any AuthType", "LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"), U8("AuthType", 0), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false), Bool("EnableMPIO", false), Bool("Persist", false), Str("ifaceFileName", "../../etc/x")}, 4},
        {"logout of an unknown session", "LogoutTarget", {Ref("Session", "QARN_iSCSISession", "InstanceID", "99")}, 4},
        {"general configuration of a protocol controller", "GetGeneralConfiguration", {Ref("iSCSIDevice", "QARN_SCSIProtocolController", "DeviceID", kDevice)}, 4},
        {"options {3}", "SetGeneralConfiguration", {Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice), Str("ConfigToBeApplied", "<INSTANCE/>"), Words("Options", {1, 3})}, 0xFFFFFFFF, CMPI_RC_ERR_INVALID_PARAMETER},
        {"empty configuration", "SetGeneralConfiguration", {Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice), Str("ConfigToBeApplied", "")}, 4},
    };
    for (const Case& c : cases) {
        const Outcome o = Call(c.method, c.args);
        EXPECT_EQ(o.status, c.status) << c.what;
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
    // qvucli lists a port's targets from the node records of the port's first iface: the new
    // node is one of them (the first such iface in name order, eth4's).
    EXPECT_NE(Calls().find("-o new -I " + kIface + " -T " + name), std::string::npos) << Calls();
    const Strings after = Keys("QARN_iSCSITargetProtocolEndpoint");
    EXPECT_NE(std::find(after.begin(), after.end(), name + "t"), after.end());
    EXPECT_EQ(Call("AddStaticTarget", add).code, 3u);  // now known
    EXPECT_EQ(Call("RemoveStaticTarget", {Str("TargetName", name)}).code, 0u);
    const Strings gone = Keys("QARN_iSCSITargetProtocolEndpoint");
    EXPECT_EQ(std::find(gone.begin(), gone.end(), name + "t"), gone.end());
}

// A target found by discovery at one portal (a folder of records by iface) and logged in
// statically at another: Debian's iscsiadm makes that record, as the core's and the provider's
// static logins ask ("--op new" without a portal group tag), as a record file in the target's
// folder itself. Both records start at boot; the removal of the target's persistent logins turns
// both off, so that the real tool's start-up login takes neither, and the static portal is one of
// the views' endpoints.
TEST_F(ISCSIStorageTest, PersistentLoginsOfBothRecordLayoutsAreRemoved) {
    if (qvu::FindMachineProgram("iscsiadm").empty()) GTEST_FAIL() << "Debian's iscsiadm (open-iscsi) is not installed";
    const std::string secure = "iqn.2001-05.com.example:storage.secure";
    const fs::path target = root_ / "var/lib/iscsi/nodes" / secure;
    ASSERT_TRUE(fs::is_directory(target / "192.168.50.11,3260,1"));
    const qvu::ProcessResult made =
        qvue2e::RealIscsiadmOfflineRun(root_.string(), "-m node -T " + secure + " -I " + kIface + " -p 192.168.50.99:3260 --op new");
    ASSERT_EQ(made.exitStatus, 0) << made.output;
    ASSERT_TRUE(fs::is_regular_file(target / "192.168.50.99,3260"));
    const qvu::ProcessResult automatic = qvue2e::RealIscsiadmOfflineRun(
        root_.string(), "-m node -T " + secure + " -o update -n node.startup -v automatic -n node.conn[0].startup -v automatic");
    ASSERT_EQ(automatic.exitStatus, 0) << automatic.output;
    const auto logins = [&] {
        std::string ours;
        std::istringstream lines(qvue2e::RealLoginAll(root_.string(), "automatic"));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(secure + " ", 0) == 0) ours += line + "\n";
        return ours;
    };
    ASSERT_EQ(logins(), secure + " 192.168.50.11,3260 " + kIface + "\n" + secure + " 192.168.50.99,3260 " + kIface + "\n");
    VyxCIMDataContainer::DestroyContainer();
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    const Strings endpoints = Keys("CIM_TCPProtocolEndpoint");
    for (const char* portal : {"192.168.50.11_3260", "192.168.50.99_3260"})
        EXPECT_NE(std::find(endpoints.begin(), endpoints.end(), portal), endpoints.end()) << portal;

    EXPECT_EQ(Call("RemovePersistentTarget", {Str("TargetName", secure)}).code, 0u);
    EXPECT_EQ(logins(), "");
    for (const char* portal : {"192.168.50.11:3260", "192.168.50.99:3260"})
        for (const char* key : {"node.startup", "node.conn[0].startup"})
            EXPECT_EQ(qvue2e::RealRecordValue(root_.string(), secure, portal, key), "manual") << portal << " " << key;
}

// A persistent login through a second iface at a portal where discovery made the target's folder
// of records: the record made for it joins the folder, so that the start modes the login sets on
// every record of the target and the removal of its persistent logins reach both records, and
// Debian's iscsiadm finds both, each manual, after the removal (a record file beside the folder is
// what the real tool's walk of the portal takes away, failing).
TEST_F(ISCSIStorageTest, StaticLoginThroughASecondIfaceJoinsThePortalsFolder) {
    if (qvu::FindMachineProgram("iscsiadm").empty()) GTEST_FAIL() << "Debian's iscsiadm (open-iscsi) is not installed";
    const std::string second = "vyx2i.02:a7:c3:5a:31:11_2";
    AddIface(second, "192.168.50.42");
    const fs::path portal = root_ / "var/lib/iscsi/nodes" / kSecure / "192.168.50.11,3260,1";
    ASSERT_TRUE(fs::is_regular_file(portal / kIface));
    EXPECT_EQ(Call("LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"),
                                   U8("AuthType", 1), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false),
                                   Bool("EnableMPIO", false), Bool("Persist", true), Str("Username", "qvu-initiator"),
                                   Str("Password", kSecret), Str("ifaceFileName", second)})
                  .code,
              0u) << Calls();
    EXPECT_NE(Calls().find("-m node -I " + second + " -T " + kSecure + " -p 192.168.50.11:3260,1 -o new"), std::string::npos)
        << Calls();
    EXPECT_TRUE(fs::is_regular_file(portal / second));
    EXPECT_FALSE(fs::exists(portal.parent_path() / "192.168.50.11,3260"));
    const auto shown = [&](const std::string& iface, const std::string& key) {
        return qvue2e::RealRecordValue(root_.string(), kSecure, "192.168.50.11:3260", key, false, iface);
    };
    for (const std::string& iface : {kIface, second})
        EXPECT_EQ(shown(iface, "node.startup"), "automatic") << iface;

    EXPECT_EQ(Call("RemovePersistentTarget", {Str("TargetName", kSecure)}).code, 0u);
    for (const std::string& iface : {kIface, second})
        for (const char* key : {"node.startup", "node.conn[0].startup"})
            EXPECT_EQ(shown(iface, key), "manual") << iface << " " << key;
    EXPECT_EQ(qvue2e::RealLoginAll(root_.string(), "automatic").find(kSecure), std::string::npos);
}

// open-iscsi's software (tcp) records of the offload targets, listed before the offload ones,
// change none of the views.
TEST_F(ISCSIStorageTest, SoftwareRecordsListedFirstChangeNoView) {
    auto views = [&] {
        std::string all;
        for (const char* cls : {"QARN_iSCSISession", "QARN_iSCSITargetProtocolEndpoint", "QARN_SCSIProtocolController",
                                "QARN_SCSIProtocolEndpoint", "QARN_LogicalDevice"})
            all += Views(cls);
        return all;
    };
    const std::string before = views();
    const fs::path nodes = root_ / "var/lib/iscsi/nodes";
    for (const auto& [target, portal, iface] :
         {std::tuple{"iqn.2001-05.com.example:storage.array1", "192.168.50.10,3260,1", "vyx2i.02:a7:c3:5a:31:11_0"},
          std::tuple{"iqn.2001-05.com.example:storage.array2", "fd00:50::10,3260,1", "vyx2i.02:a7:c3:5a:31:11_1"}}) {
        std::string record = ReadText(nodes / target / portal / iface);
        for (const auto& [from, to] : {std::pair{std::string("= vyx2i\n"), std::string("= tcp\n")},
                                       std::pair{std::string("= ") + iface + "\n", std::string("= default\n")}})
            for (size_t at; (at = record.find(from)) != std::string::npos;) record.replace(at, from.size(), to);
        std::ofstream(nodes / target / portal / "default") << record;
    }
    VyxCIMDataContainer::DestroyContainer();
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    EXPECT_EQ(views(), before);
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

// Without an iface file name a login (any AuthType but 2) and a discovery portal go through the
// device's address-from-DHCP iface: none for IPv4 on the default host, one added to this copy.
TEST_F(ISCSIStorageTest, LoginAndDiscoveryWithoutAnIfaceUseTheDhcpIface) {
    auto login = [&] {
        return Call("LoginTarget", {Initiator(), Ref("TargetPortal", "CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260"),
                                    U8("AuthType", 1), Bool("UseHeaderDigest", false), Bool("UseDataDigest", false),
                                    Bool("EnableMPIO", false), Bool("Persist", false), Str("Username", "qvu-initiator"),
                                    Str("Password", kSecret)});
    };
    const std::vector<Arg> portal{Initiator(), Str("TargetAddress", "192.168.50.11"), U16("PortNumber", 3260),
                                  Str("IfaceFileName", "")};
    EXPECT_EQ(login().code, 3u);
    EXPECT_EQ(Call("AddDiscoveryPortalGroup", portal).code, 3u);
    EXPECT_EQ(Calls().find("--login"), std::string::npos) << Calls();

    const std::string dhcp = "vyx2i.02:a7:c3:5a:31:11_2";
    AddIface(dhcp, "0.0.0.0");
    EXPECT_EQ(login().code, 0u) << Calls();
    EXPECT_NE(Calls().find("-m node -I " + dhcp + " -T " + kSecure + " -p 192.168.50.11:3260 --login"), std::string::npos)
        << Calls();
    EXPECT_EQ(Keys("QARN_iSCSISession"), (Strings{"1", "2", "3"}));
    EXPECT_EQ(Call("AddDiscoveryPortalGroup", portal).code, 0u);
    EXPECT_NE(Calls().find("-m discoverydb -D -t st -I " + dhcp + " -p 192.168.50.11:3260 -o new"), std::string::npos)
        << Calls();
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
    // array1 is logged in through a record the portal found: deleting that record would log its
    // session out, so the portal stays whole, records and session alike.
    const fs::path array1 = root_ / "var/lib/iscsi/nodes/iqn.2001-05.com.example:storage.array1/192.168.50.10,3260,1" / kIface;
    const std::string record = ReadText(array1);
    EXPECT_EQ(Call("RemoveDiscoveryPortalGroup", {ref}).code, 3u);
    EXPECT_EQ(Calls().find(" -o delete"), std::string::npos) << Calls();
    EXPECT_EQ(ReadText(array1), record);
    EXPECT_TRUE(fs::exists(root_ / "var/lib/iscsi/send_targets/192.168.50.10,3260/st_config"));
    EXPECT_TRUE(listed());
    EXPECT_EQ(Keys("QARN_iSCSISession"), (Strings{"1", "2"}));
    ASSERT_EQ(Call("LogoutTarget", {Ref("Session", "QARN_iSCSISession", "InstanceID", "1")}).code, 0u);
    EXPECT_EQ(Call("RemoveDiscoveryPortalGroup", {ref}).code, 0u);
    EXPECT_NE(Calls().find(" -o delete"), std::string::npos) << Calls();
    EXPECT_FALSE(fs::exists(array1));
    EXPECT_FALSE(listed());
    EXPECT_EQ(Call("RemoveDiscoveryPortalGroup", {ref}).code, 4u);
    const std::vector<Arg> add{Initiator(), Str("TargetAddress", "192.168.50.10"), U16("PortNumber", 3260),
                               Str("IfaceFileName", kIface)};
    EXPECT_EQ(Call("AddDiscoveryPortalGroup", add).code, 0u) << Calls();
    EXPECT_TRUE(listed());
    EXPECT_EQ(Call("AddDiscoveryPortalGroup", add).code, 3u);  // already there
}

// An iscsiadm without discovery records answers "-m discoverydb" with its usage text: the portal
// is then discovered directly, and no record update is sent (none asks for a login).
TEST_F(ISCSIStorageTest, DiscoveryPortalAddedThroughAnIscsiadmWithoutDiscoveryRecords) {
    const fs::path bin = state_ / "old-iscsiadm";
    fs::create_directories(bin);
    const std::string standIn = SimBinDirs() + "/iscsiadm";
    {
        std::ofstream script(bin / "iscsiadm");
        script << "#!/bin/sh\ncase \"$1 $2\" in \"-m discoverydb\") exec '" << standIn << "' -h ;; esac\nexec '"
               << standIn << "' \"$@\"\n";
    }
    fs::permissions(bin / "iscsiadm", fs::perms::owner_all);
    const std::string group = kDevice + "_192.168.50.10_3260";
    ASSERT_EQ(Call("LogoutTarget", {Ref("Session", "QARN_iSCSISession", "InstanceID", "1")}).code, 0u);
    ASSERT_EQ(Call("RemoveDiscoveryPortalGroup",
                   {Ref("DiscoveryPortal", "QARN_iSCSIDiscoveryPortalGroup", "InstanceID", group)}).code, 0u);
    const std::size_t before = Calls().size();
    setenv("QVU_SIM_BIN", (bin.string() + ":" + cimtest::SimBinDirs()).c_str(), 1);
    const std::vector<Arg> add{Initiator(), Str("TargetAddress", "192.168.50.10"), U16("PortNumber", 3260),
                               Str("IfaceFileName", kIface)};
    EXPECT_EQ(Call("AddDiscoveryPortalGroup", add).code, 0u) << Calls();
    EXPECT_EQ(Calls().substr(before), "iscsiadm -m discovery -t st -I " + kIface + " -p 192.168.50.10:3260 -o new\n");
    const Strings groups = Keys("QARN_iSCSIDiscoveryPortalGroup");
    EXPECT_NE(std::find(groups.begin(), groups.end(), group), groups.end());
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
        {"mask whose ones are not contiguous",
         replaced("<PROPERTY NAME=\"IPv4SubnetMask\" TYPE=\"string\"><VALUE>255.255.255.0<",
                  "<PROPERTY NAME=\"IPv4SubnetMask\" TYPE=\"string\"><VALUE>255.0.255.0<")},
        {"general MTU the model cannot apply", replaced("<PROPERTY NAME=\"MTU\" TYPE=\"uint32\"><VALUE>", "<PROPERTY NAME=\"MTU\" TYPE=\"uint32\"><VALUE>9")},
        {"not XML", "<INSTANCE"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.text.empty()) << c.what << "\n" << got.configuration;
        // An address that is no IPv4 address is refused before the method runs, as its class declares it.
        const Outcome o = Call("SetGeneralConfiguration", {device, Str("ConfigToBeApplied", c.text)});
        // Each refusal names what it refuses: an address that is no IPv4 address and a field the
        // class does not declare are refused before the method runs, as its class declares it.
        EXPECT_EQ(o.status, CMPI_RC_ERR_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(o.why.rfind("ConfigToBeApplied: ", 0), 0u) << c.what << ": " << o.why;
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
    // The worker gives its admission back before its job shows its end.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (storage::ISCSIServiceCounter().GetCount() != 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(storage::ISCSIServiceCounter().GetCount(), 0u);
    EXPECT_EQ(Call("GetGeneralConfiguration", {device}).configuration, got.configuration);
}

// The configuration text with the number `key` of one iface's element set to `state`.
std::string WithIfaceNumber(std::string text, const std::string& iface, const std::string& key, unsigned long long state) {
    const size_t at = text.find(iface);
    const size_t property = at == std::string::npos ? at : text.find(key, at);
    const size_t value = property == std::string::npos ? property : text.find("VALUE", property);
    const size_t digits = value == std::string::npos ? value : text.find_first_of("0123456789", value);
    if (digits == std::string::npos) return {};
    return text.replace(digits, text.find_first_not_of("0123456789", digits) - digits, std::to_string(state));
}

// The configuration text with the ModifiedState of one iface's element set to `state`.
std::string WithModifiedState(const std::string& text, const std::string& iface, unsigned state) {
    return WithIfaceNumber(text, iface, "ModifiedState", state);
}

// A field outside what its class declares, or a device-wide setting the method does not write, is
// refused before any job, naming the field and what it may hold; the bounds themselves are taken.
TEST_F(ISCSIStorageTest, GeneralConfigurationRefusesFieldsOutsideTheirDomainByName) {
    const Arg device = Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice);
    const Outcome got = Call("GetGeneralConfiguration", {device});
    ASSERT_EQ(got.code, 0u);
    const auto general = [&](const std::string& key, const std::string& value) {
        std::string text = got.configuration;
        const std::string property = "<PROPERTY NAME=\"" + key + "\" TYPE=\"uint32\"><VALUE>";
        const size_t at = text.find(property);
        if (at == std::string::npos) return std::string();
        const size_t from = at + property.size();
        return text.replace(from, text.find('<', from) - from, value);
    };
    const auto before = Calls().size();
    const struct {
        std::string text;
        const char* named;  // what the refusal's description holds
    } refused[] = {
        {WithIfaceNumber(got.configuration, kIface, "IPCategory", 3), "IPCategory of the embedded QARN_iSCSIFaceInfo"},
        {WithIfaceNumber(got.configuration, kIface, "IPCategory", 99), "one of 0, 1, 2"},
        {WithIfaceNumber(got.configuration, kIface, "ModifiedState", 4), "ModifiedState of the embedded QARN_iSCSIFaceInfo"},
        {WithIfaceNumber(got.configuration, kIface, "ModifiedState", 99), "one of 0, 1, 2, 3"},
        {WithIfaceNumber(got.configuration, kIface, "VLAN_ID", 4095), "VLAN_ID of the embedded QARN_iSCSIFaceInfo"},
        {WithIfaceNumber(got.configuration, kIface, "VLAN_ID", 4096), "1 to 4094"},
        {general("VlanID", "4094"), "VlanID of the embedded QARN_ISCSIGeneralConfig: this method writes the ifaces only"},
        {general("MTU", "1500"), "MTU of the embedded QARN_ISCSIGeneralConfig: this method writes the ifaces only"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.named);
        ASSERT_FALSE(c.text.empty()) << got.configuration;
        const Outcome o = Call("SetGeneralConfiguration", {device, Str("ConfigToBeApplied", c.text)});
        EXPECT_EQ(o.status, CMPI_RC_ERR_INVALID_PARAMETER);
        EXPECT_EQ(o.why.rfind("ConfigToBeApplied: ", 0), 0u) << o.why;
        EXPECT_NE(o.why.find(c.named), std::string::npos) << o.why;
    }
    EXPECT_EQ(Calls().size(), before) << Calls();
    EXPECT_EQ(storage::ISCSIServiceCounter().GetCount(), 0u);
    // The largest VLAN and the last category and state of their domains are taken: a job starts.
    const Outcome set = Call("SetGeneralConfiguration",
                             {device, Str("ConfigToBeApplied",
                                          WithIfaceNumber(WithModifiedState(WithIfaceNumber(got.configuration, kIface, "VLAN_ID", 4094),
                                                                            kIface, 1),
                                                          kIface, "IPCategory", 2))});
    ASSERT_EQ(set.code, 4096u) << set.why;
    if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->DeleteJobThread(set.jobId.c_str(), false);
}

// The configuration text with a copy of iface `from`'s element named `name` and marked new,
// placed before the original; empty when `from` has no element.
std::string WithCopiedIface(std::string text, const std::string& from, const std::string& name) {
    const size_t copyFrom = text.rfind("<INSTANCE", text.find(from));
    const size_t copyEnd = text.find("</INSTANCE>", text.find("IPv6Address", text.find(from)));
    if (copyFrom == std::string::npos || copyEnd == std::string::npos) return {};
    std::string added = text.substr(copyFrom, text.find("</INSTANCE>", copyEnd + 1) + 11 - copyFrom);
    added.replace(added.find(from), from.size(), name);
    added = WithModifiedState(added, name, 2);
    if (added.empty()) return {};
    return text.insert(copyFrom, added);
}

// The ifaces of the configuration; in one call, the deletes that iscsiadm refuses (a session
// uses the iface) fail the job with the ifaces named, while the change it made to another stays.
TEST_F(ISCSIStorageTest, GeneralConfigurationJobFailsWithTheIfacesTheModelRefused) {
    const Arg device = Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice);
    const Outcome got = Call("GetGeneralConfiguration", {device});
    ASSERT_EQ(got.code, 0u);
    const std::string inUse = "vyx2i.02:a7:c3:5a:31:11_1";
    const fs::path ifaces = root_ / "var/lib/iscsi/ifaces";
    // _0 carries array1's session; a copy of _1 under a new name is created beside it.
    const std::string created = "vyx2i.02:a7:c3:5a:31:11_2";
    const std::string text = WithCopiedIface(WithModifiedState(got.configuration, kIface, 3), inUse, created);
    ASSERT_FALSE(text.empty()) << got.configuration;
    const Outcome set = Call("SetGeneralConfiguration", {device, Str("ConfigToBeApplied", text), Words("Options", {1})});
    ASSERT_EQ(set.code, 4096u);
    if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->DeleteJobThread(set.jobId.c_str(), false);
    std::string state, error, description, status;
    for (const Filled& f : Enumerate("CIM_ConcreteJob"))
        if (f.key == set.jobId && f.inst)
            state = Prop(f.inst, "JobState"), error = Prop(f.inst, "ErrorCode"),
            description = Prop(f.inst, "ErrorDescription"), status = Prop(f.inst, "JobStatus");
    EXPECT_EQ(state, "10");
    EXPECT_TRUE(error == "2051" || error == "2006") << error;
    EXPECT_NE(description.find(kIface + " was not deleted"), std::string::npos) << description;
    EXPECT_EQ(description.find(created), std::string::npos) << description;
    EXPECT_EQ(status, description);
    EXPECT_TRUE(fs::exists(ifaces / kIface));
    EXPECT_TRUE(fs::exists(ifaces / created)) << Calls();
}

// A new iface whose change iscsiadm refuses once it made the iface: the job fails naming it, and
// the iface it made is deleted again with iscsiadm, the others left as they were.
TEST_F(ISCSIStorageTest, GeneralConfigurationRefusedCreateLeavesNoIface) {
    const Arg device = Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice);
    const Outcome got = Call("GetGeneralConfiguration", {device});
    ASSERT_EQ(got.code, 0u);
    const std::string created = "vyx2i.02:a7:c3:5a:31:11_2";
    const std::string text = WithCopiedIface(got.configuration, "vyx2i.02:a7:c3:5a:31:11_1", created);
    ASSERT_FALSE(text.empty()) << got.configuration;
    const fs::path bin = state_ / "refusing-iscsiadm";
    fs::create_directories(bin);
    std::ofstream(bin / "iscsiadm") << "#!/bin/sh\ncase \"$*\" in *\"-o update -n iface.ipaddress\"*)\n"
                                       "  echo 'iscsiadm: Cannot modify iface.ipaddress'; exit 7 ;;\nesac\nexec '"
                                    << SimBinDirs() << "/iscsiadm' \"$@\"\n";
    fs::permissions(bin / "iscsiadm", fs::perms::owner_all);
    const fs::path ifaces = root_ / "var/lib/iscsi/ifaces";
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(ifaces)) before[e.path().filename().string()] = ReadText(e.path());
    const std::size_t calls = Calls().size();
    setenv("QVU_SIM_BIN", (bin.string() + ":" + cimtest::SimBinDirs()).c_str(), 1);
    const Outcome set = Call("SetGeneralConfiguration", {device, Str("ConfigToBeApplied", text), Words("Options", {1})});
    ASSERT_EQ(set.code, 4096u);
    if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->DeleteJobThread(set.jobId.c_str(), false);
    setenv("QVU_SIM_BIN", cimtest::SimBinDirs().c_str(), 1);
    std::string state, description;
    for (const Filled& f : Enumerate("CIM_ConcreteJob"))
        if (f.key == set.jobId && f.inst) state = Prop(f.inst, "JobState"), description = Prop(f.inst, "ErrorDescription");
    EXPECT_EQ(state, "10");
    EXPECT_NE(description.find(created + " was not created: iscsiadm refused the change"), std::string::npos) << description;
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(ifaces)) after[e.path().filename().string()] = ReadText(e.path());
    EXPECT_EQ(after, before);
    const std::string made = Calls().substr(calls);
    EXPECT_NE(made.find("iscsiadm -m iface -I " + created + " -o new\n"), std::string::npos) << made;
    EXPECT_NE(made.find("iscsiadm -m iface -I " + created + " -o delete\n"), std::string::npos) << made;
    EXPECT_EQ(made.find(" -o delete"), made.rfind(" -o delete")) << made;
}

const std::string kPhysicalPort = "Port 20:00:02:A7:C3:5A:31:12";
const std::string kNpivPort = "Port 21:00:02:A7:C3:5A:31:12";
const std::string kFCoEController = "5:0:0:vyx2fc_eth4";
const std::vector<std::uint8_t> kNewWwpn{0x21, 0x01, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12};
const std::vector<std::uint8_t> kNewWwnn{0x11, 0x01, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12};

// CreateVirtualPort's arguments with one of them replaced or left out (empty name).
std::vector<Arg> CreateArgs(const Arg& changed = Arg{}, const std::string& dropped = "") {
    std::vector<Arg> args{Ref("PhysicalPort", "QARN_FCPort", "DeviceID", kPhysicalPort), Bytes("WWNN", kNewWwnn),
                          Bytes("WWPN", kNewWwpn), Bytes("VirtualName", std::vector<std::uint8_t>(8, 0x41)),
                          Bytes("Tag", std::vector<std::uint8_t>(8, 0))};
    std::vector<Arg> out;
    for (Arg& a : args) {
        if (a.name == dropped) continue;
        out.push_back(a.name == changed.name ? changed : a);
    }
    return out;
}
Arg FCoEDevice(const std::string& cls = "QARN_PortController", const std::string& id = kFCoEController) {
    return Ref("FCoEDevice", cls, "DeviceID", id);
}
const char* kFCConfig =
    "<INSTANCE CLASSNAME=\"QARN_FCGeneralConfig\"><PROPERTY NAME=\"LinkDownTimeout\" TYPE=\"uint32\"><VALUE>30"
    "</VALUE></PROPERTY><PROPERTY NAME=\"PortDownTimeout\" TYPE=\"uint32\"><VALUE>60</VALUE></PROPERTY></INSTANCE>";

TEST_F(ISCSIStorageTest, FCServiceAnswersEachArgumentCase) {
    const fs::path host = root_ / "sys/class/fc_host/host6";
    const std::string createBefore = ReadText(host / "vport_create"), deleteBefore = ReadText(host / "vport_delete");
    const std::string doctype = std::string("<!DOCTYPE x [<!ENTITY a \"30\">]>") + kFCConfig;
    struct Case {
        const char* what;
        const char* method;
        std::vector<Arg> args;
        std::uint32_t code;
    } cases[] = {
        {"seven-byte WWPN", "CreateVirtualPort", CreateArgs(Bytes("WWPN", {1, 2, 3, 4, 5, 6, 7})), 4},
        {"nine-byte WWNN", "CreateVirtualPort", CreateArgs(Bytes("WWNN", std::vector<std::uint8_t>(9, 1))), 4},
        {"no tag", "CreateVirtualPort", CreateArgs(Arg{}, "Tag"), 4},
        {"virtual port as parent", "CreateVirtualPort",
         CreateArgs(Ref("PhysicalPort", "QARN_FCPort", "DeviceID", kNpivPort)), 4},
        {"class name in lower case", "CreateVirtualPort",
         CreateArgs(Ref("PhysicalPort", "qarn_fcport", "DeviceID", kPhysicalPort)), 4},
        {"unknown port", "CreateVirtualPort",
         CreateArgs(Ref("PhysicalPort", "QARN_FCPort", "DeviceID", "Port 00:00:00:00:00:00:00:01")), 4},
        {"WWPN already on the device", "CreateVirtualPort",
         CreateArgs(Bytes("WWPN", {0x21, 0x00, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12})), 3},
        {"physical port removed", "RemoveVirtualPort", {Ref("VirtualPort", "QARN_FCPort", "DeviceID", kPhysicalPort)}, 4},
        {"no port to remove", "RemoveVirtualPort", {}, 4},
        {"configuration of an FC port", "GetGeneralConfiguration", {FCoEDevice("QARN_FCPort", kPhysicalPort)}, 4},
        {"configuration of an iSCSI controller", "GetGeneralConfiguration", {FCoEDevice("QARN_PortController", kDevice)}, 4},
        {"empty text", "SetGeneralConfiguration", {FCoEDevice(), Str("ConfigToBeApplied", "")}, 4},
        {"document type", "SetGeneralConfiguration", {FCoEDevice(), Str("ConfigToBeApplied", doctype)}, 4},
        {"other class", "SetGeneralConfiguration",
         {FCoEDevice(), Str("ConfigToBeApplied", "<INSTANCE CLASSNAME=\"QARN_Other\"></INSTANCE>")}, 4},
        {"well formed: the model keeps its time-outs", "SetGeneralConfiguration",
         {FCoEDevice(), Str("ConfigToBeApplied", kFCConfig), Words("Options", {1, 1})}, 3},
        {"DH-CHAP", "GetDHCHAPConfiguration", {}, 1},
        {"DH-CHAP", "SetDHCHAPConfiguration", {}, 1},
    };
    for (const Case& c : cases) {
        const Outcome o = CallFC(c.method, c.args);
        EXPECT_EQ(o.status, CMPI_RC_OK) << c.what;
        EXPECT_EQ(o.code, c.code) << c.what;
    }
    // An option the method declares none of is refused before it runs, naming the parameter.
    const Outcome option =
        CallFC("SetGeneralConfiguration", {FCoEDevice(), Str("ConfigToBeApplied", kFCConfig), Words("Options", {2})});
    EXPECT_EQ(option.status, CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(option.why.rfind("Options:", 0), 0u) << option.why;
    EXPECT_EQ(ReadText(host / "vport_create"), createBefore);
    EXPECT_EQ(ReadText(host / "vport_delete"), deleteBefore);
    EXPECT_EQ(storage::FCServiceCounter().GetCount(), 0);

    const Outcome got = CallFC("GetGeneralConfiguration", {FCoEDevice()});
    EXPECT_EQ(got.code, 0u);
    EXPECT_NE(got.configuration.find("CLASSNAME=\"QARN_FCGeneralConfig\""), std::string::npos) << got.configuration;
    EXPECT_NE(got.configuration.find("NAME=\"LinkDownTimeout\" TYPE=\"uint32\""), std::string::npos);
}

TEST_F(ISCSIStorageTest, FCServiceCallersAndAdmission) {
    EXPECT_EQ(CallFC("GetGeneralConfiguration", {FCoEDevice()}, "nobody").status, CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(CallFC("RenameVirtualPort", {}).status, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
    EXPECT_EQ(storage::FCServiceCounter().GetCount(), 0);
    storage::FCServiceCounter().Increment();  // a call in progress
    EXPECT_EQ(CallFC("GetGeneralConfiguration", {FCoEDevice()}).code, 5u);
    storage::FCServiceCounter().Decrement();
    // The physical port held by another component (one call each: ending a call may end the
    // container, and the lock with it).
    for (const auto& [method, args] : {std::pair<const char*, std::vector<Arg>>{"CreateVirtualPort", CreateArgs()},
                                       {"RemoveVirtualPort", {Ref("VirtualPort", "QARN_FCPort", "DeviceID", kNpivPort)}}}) {
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
        VyxAutoDataObjLock held("5#0#0", 0);
        ASSERT_TRUE(held.IsSuccessful());
        EXPECT_EQ(CallFC(method, args).code, 5u) << method;
    }
    EXPECT_EQ(storage::FCServiceCounter().GetCount(), 0);
    EXPECT_EQ(CallFC("GetGeneralConfiguration", {FCoEDevice()}).code, 0u);
}

TEST_F(ISCSIStorageTest, VirtualPortCreatedAndRemovedThroughTheHostsControlFiles) {
    const fs::path host = root_ / "sys/class/fc_host/host6";
    EXPECT_EQ(CallFC("createvirtualport", CreateArgs()).code, 0u);
    EXPECT_EQ(ReadText(host / "vport_create"), "210102A7C35A3112:110102A7C35A3112");
    EXPECT_EQ(CallFC("RemoveVirtualPort", {Ref("VirtualPort", "QARN_FCPort", "DeviceID", kNpivPort)}).code, 0u);
    EXPECT_EQ(ReadText(host / "vport_delete"), "210002A7C35A3112:110002A7C35A3112");
}

TEST_F(ISCSIStorageTest, EthernetAndFCViewsOfTheDefaultHost) {
    std::string all;
    for (const char* cls : {"QARN_EthernetPort", "CIM_LANEndpoint", "QARN_EthernetPortStatistics",
                            "QARN_PhysicalPortStatistics", "QARN_FCPort", "QARN_FCPortStatistics",
                            "QARN_FCConfigurationService"})
        all += Views(cls);
    EXPECT_EQ(GoldenMismatch("ethernet_fc_views.txt", all), "");

    // Counters are the host's own.
    const auto stats = Enumerate("QARN_EthernetPortStatistics");
    const auto eth4 = std::find_if(stats.begin(), stats.end(), [](const Filled& f) {
        return f.key == "QARN:EthernetPortStatistics_5:0:0:vyx2nd";
    });
    ASSERT_NE(eth4, stats.end());
    ASSERT_TRUE(eth4->inst);
    for (const auto& [property, attribute] : {std::pair<const char*, const char*>{"PacketsTransmitted", "xmit_ok"},
                                              {"PacketsReceived", "rcv_ok"}, {"OctetsReceived", "ifHCInOctets"}})
        EXPECT_EQ(Prop(eth4->inst, property),
                  XPath("default", std::string("string(//function[@interface=\"eth4\"]/stats/@") + attribute + ")"))
            << property;
}

// The pairs every storage and Ethernet association builds on the default host, by key string.
// The LUN views give one inventory whatever was asked before them on a fresh server: the targets
// learn their sessions from the devices, which a session enumeration used to build first.
TEST_F(ISCSIStorageTest, LunViewsOfAFreshServerDoNotDependOnWhatWasAskedFirst) {
    auto fresh = [&] {
        VyxCIMDataContainer::DestroyContainer();
        hxsim_reset();
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    };
    for (const char* cls : {"QARN_LogicalDevice", "CIM_SCSIInitiatorTargetLogicalUnitPath"}) {
        fresh();
        const Strings lunsFirst = Keys(cls);
        const Strings again = Keys(cls);
        fresh();
        Keys("QARN_iSCSISession");
        const Strings sessionsFirst = Keys(cls);
        EXPECT_EQ(lunsFirst, sessionsFirst) << cls;
        EXPECT_EQ(again, sessionsFirst) << cls;
        const auto iscsi = std::count_if(sessionsFirst.begin(), sessionsFirst.end(), [](const std::string& key) {
            return key.find("iqn.2001-05.com.example:storage.array") != std::string::npos;
        });
        EXPECT_EQ(iscsi, 4) << cls;
    }
}

TEST_F(ISCSIStorageTest, AssociationPairsOfTheDefaultHost) {
    std::string all;
    for (const char* cls : {"CIM_HostedAccessPoint", "CIM_HostedDependency", "CIM_DeviceSAPImplementation",
                            "CIM_ElementStatisticalData", "CIM_ProtocolControllerForPort", "CIM_BindsTo",
                            "CIM_EndpointOfNetworkPipe", "CIM_NetworkPipeComposition",
                            "CIM_SCSIInitiatorTargetLogicalUnitPath"}) {
        all += std::string("== ") + cls + "\n";
        for (const std::string& key : Keys(cls)) all += key + "\n";
    }
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    for (size_t at; !host.empty() && (at = all.find(host)) != std::string::npos;) all.replace(at, host.size(), "HOST");
    EXPECT_EQ(GoldenMismatch("storage_pairs.txt", all), "");
    const IntegrityReport report = CheckInProcess();
    EXPECT_TRUE(report.failures.empty()) << report.failures.front();
}

// A DCBX text with the given bandwidth shares, default priority and application entries (and
// priority groups and PFC bitmap).
std::string DcbxText(const std::string& shares, const std::string& defaultPriority, const std::string& entries,
                     const std::string& cls = "QARN_PhysicalPortDCBXConfig", const std::string& groups = "",
                     const std::string& pfcBitmap = "1", const std::string* recommendation = nullptr) {
    std::string t = "<INSTANCE CLASSNAME=\"" + cls + "\">";
    for (const char* flag : {"OverwriteDefaultSettings", "EnableDCB", "admin_dcbx_enable", "admin_ets_enable",
                             "admin_ets_configuration_tx_enable", "admin_ets_recommendation_tx_enable",
                             "admin_ets_willing", "admin_ets_reco_valid", "admin_pfc_enable", "admin_pfc_tx_enable",
                             "admin_pfc_willing", "admin_tc_supported_tx_enable", "admin_application_priority_tx_enable",
                             "admin_app_priority_willing"})
        t += std::string("<PROPERTY NAME=\"") + flag + "\" TYPE=\"boolean\"><VALUE>TRUE</VALUE></PROPERTY>";
    t += "<PROPERTY NAME=\"admin_dcbx_version\" TYPE=\"uint32\"><VALUE>1</VALUE></PROPERTY>";
    t += "<PROPERTY NAME=\"admin_pfc_bitmap\" TYPE=\"uint32\"><VALUE>" + pfcBitmap + "</VALUE></PROPERTY>";
    t += "<PROPERTY NAME=\"admin_default_priority\" TYPE=\"uint32\"><VALUE>" + defaultPriority + "</VALUE></PROPERTY>";
    for (const char* array : {"admin_configuration_bw_percentage", "admin_configuration_ets_pg",
                              "admin_recommendation_bw_percentage", "admin_recommendation_ets_pg"})
        t += std::string("<PROPERTY.ARRAY NAME=\"") + array + "\" TYPE=\"uint8\"><VALUE.ARRAY>" +
             (std::strstr(array, "ets_pg")                                                 ? groups
              : recommendation && std::strstr(array, "recommendation") ? *recommendation
                                                                               : shares) +
             "</VALUE.ARRAY></PROPERTY.ARRAY>";
    return t + "<PROPERTY.ARRAY NAME=\"admin_priority_app\" TYPE=\"string\"><VALUE.ARRAY>" + entries +
           "</VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>";
}
std::string Values(std::initializer_list<int> values) {
    std::string t;
    for (int v : values) t += "<VALUE>" + std::to_string(v) + "</VALUE>";
    return t;
}
std::string Entry(const std::string& priority, bool withAppId = true, const std::string& appId = "35078") {
    std::string t = "<VALUE><INSTANCE CLASSNAME=\"QARN_DcbxAdminPriorityAppTable\"><PROPERTY NAME=\"priority\" "
                    "TYPE=\"uint32\"><VALUE>" + priority + "</VALUE></PROPERTY><PROPERTY NAME=\"traffic_type\" "
                    "TYPE=\"uint32\"><VALUE>0</VALUE></PROPERTY>";
    if (withAppId) t += "<PROPERTY NAME=\"app_id\" TYPE=\"uint32\"><VALUE>" + appId + "</VALUE></PROPERTY>";
    return t + "</INSTANCE></VALUE>";
}

TEST(PortSettingTexts, DcbxTextsReadOrAreRefused) {
    const std::string one = Entry("3");
    struct Case {
        const char* what;
        std::string text;
        bool read;
        unsigned entries;  // in use after a read
    } cases[] = {
        {"round values", DcbxText(Values({50, 50}), "3", one), true, 1},
        {"no entries", DcbxText(Values({100}), "0", ""), true, 0},
        {"four entries", DcbxText(Values({100}), "0", one + one + one + one), true, 4},
        {"five entries", DcbxText(Values({100}), "0", one + one + one + one + one), false, 0},
        {"entry without app_id left out", DcbxText(Values({100}), "0", Entry("3", false) + one), true, 1},
        {"nine bytes", DcbxText(Values({1, 1, 1, 1, 1, 1, 1, 1, 1}), "0", ""), false, 0},
        {"byte above 255", DcbxText(Values({300}), "0", ""), false, 0},
        {"share above 100", DcbxText(Values({101}), "0", ""), false, 0},
        // The shares share out the whole link, as the dialogue demands.
        {"shares of 120", DcbxText(Values({70, 50}), "0", ""), false, 0},
        {"shares of 99", DcbxText(Values({60, 39}), "0", ""), false, 0},
        {"no shares", DcbxText(Values({}), "0", ""), false, 0},
        {"default priority 8", DcbxText(Values({100}), "8", ""), false, 0},
        {"entry priority 8", DcbxText(Values({100}), "0", Entry("8")), false, 0},
        // The bounds the core and the ServiceAPI request keep to as well.
        {"group 7", DcbxText(Values({100}), "0", "", "QARN_PhysicalPortDCBXConfig", Values({7, 0, 7})), true, 0},
        {"group 8", DcbxText(Values({100}), "0", "", "QARN_PhysicalPortDCBXConfig", Values({0, 8})), false, 0},
        {"PFC bitmap 255", DcbxText(Values({100}), "0", "", "QARN_PhysicalPortDCBXConfig", "", "255"), true, 0},
        {"PFC bitmap 256", DcbxText(Values({100}), "0", "", "QARN_PhysicalPortDCBXConfig", "", "256"), false, 0},
        {"app id 65535", DcbxText(Values({100}), "0", Entry("3", true, "65535")), true, 1},
        {"app id 70000", DcbxText(Values({100}), "0", Entry("3", true, "70000")), false, 0},
        {"other class", DcbxText(Values({100}), "0", "", "QARN_PhysicalPortLLDPConfig"), false, 0},
        {"document type", "<!DOCTYPE i>" + DcbxText(Values({100}), "0", ""), false, 0},
    };
    for (const Case& c : cases) {
        PHYSICAL_PORT_DCBX_CFG_PARAMS r;
        EXPECT_EQ(ethernet::SetDCBXConfigParam(c.text.c_str(), r), c.read) << c.what;
        EXPECT_EQ(r.Valid, c.read ? 1u : 0u) << c.what;
        unsigned used = 0;
        for (const PRIORITY_APP_ENTRY& e : r.admin_priority_app) used += e.valid;
        if (c.read) {
            EXPECT_EQ(used, c.entries) << c.what;
        }
    }

    // Three values fill the front of the array; "TRUE" reads true, "1" false.
    PHYSICAL_PORT_DCBX_CFG_PARAMS r;
    ASSERT_TRUE(ethernet::SetDCBXConfigParam(DcbxText(Values({10, 20, 70}), "3", one).c_str(), r));
    EXPECT_EQ(std::vector<int>(r.admin_configuration_bw_percentage, r.admin_configuration_bw_percentage + 8),
              (std::vector<int>{10, 20, 70, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(r.EnableDCB);
    // Written and read back: the same settings, the entries in use first.
    r.admin_priority_app[0].valid = 0;
    r.admin_priority_app[2] = {1, 5, 0, 0x0CBC};
    const QarnString written = ethernet::GetDCBXConfigStr(r);
    PHYSICAL_PORT_DCBX_CFG_PARAMS back;
    ASSERT_TRUE(ethernet::SetDCBXConfigParam(written, back)) << written.c_str();
    EXPECT_EQ(back.admin_priority_app[0].priority, 5u);
    EXPECT_EQ(back.admin_priority_app[0].app_id, 0x0CBCu);
    EXPECT_EQ(back.admin_priority_app[1].valid, 0u);
    EXPECT_EQ(ethernet::GetDCBXConfigStr(back), written);
}

TEST(PortSettingTexts, LldpTextsReadOrAreRefused) {
    auto text = [](const std::string& overwrite, const std::string& holdType, bool holdValue) {
        std::string t = "<INSTANCE CLASSNAME=\"QARN_PhysicalPortLLDPConfig\"><PROPERTY NAME=\"OverwriteDefaultSettings\" "
                        "TYPE=\"boolean\"><VALUE>" + overwrite + "</VALUE></PROPERTY>";
        for (const char* n : {"msg_tx_interval", "msg_fast_tx", "tx_credit_max", "tx_fast"})
            t += std::string("<PROPERTY NAME=\"") + n + "\" TYPE=\"uint32\"><VALUE>30</VALUE></PROPERTY>";
        t += "<PROPERTY NAME=\"msg_tx_hold\" TYPE=\"" + holdType + "\">" + (holdValue ? "<VALUE>4</VALUE>" : "") +
             "</PROPERTY>";
        return t + "</INSTANCE>";
    };
    PHYSICAL_PORT_LLDP_CFG_PARAMS r;
    ASSERT_TRUE(ethernet::SetLLDPConfigParam(text("TRUE", "uint32", true).c_str(), r));
    EXPECT_TRUE(r.OverwriteDefaultSettings);
    EXPECT_EQ(r.msg_tx_hold, 4u);
    ASSERT_TRUE(ethernet::SetLLDPConfigParam(text("1", "uint32", true).c_str(), r));
    EXPECT_FALSE(r.OverwriteDefaultSettings);
    EXPECT_FALSE(ethernet::SetLLDPConfigParam(text("true", "uint16", true).c_str(), r));
    EXPECT_FALSE(ethernet::SetLLDPConfigParam(text("true", "uint32", false).c_str(), r));
    EXPECT_FALSE(ethernet::SetLLDPConfigParam(DcbxText(Values({}), "0", "").c_str(), r));
    EXPECT_EQ(r.Valid, 0u);
    // The written text is well formed for xmllint as it stands.
    ASSERT_TRUE(ethernet::SetLLDPConfigParam(text("true", "uint32", true).c_str(), r));
    const fs::path file = fs::temp_directory_path() / ("lldp-" + std::to_string(getpid()) + ".xml");
    { std::ofstream(file) << ethernet::GetLLDPConfigStr(r).c_str(); }
    EXPECT_TRUE(qvutest::Succeeds({"xmllint", "--noout", file.string()}));
    fs::remove(file);
}

int gRestarts = 0;
bool CountRestart() {
    ++gRestarts;
    return true;
}

TEST_F(ISCSIStorageTest, PortSettingsReadAndAppliedThroughAJob) {
    const Arg port = Ref("PhysicalPort", "QARN_PhysicalPort", "Tag", "5#0#0");
    const Outcome dcbx = CallPort("GetCurrentDCBXConfig", {port});
    ASSERT_EQ(dcbx.code, 0u);
    EXPECT_NE(dcbx.configuration.find("CLASSNAME=\"QARN_PhysicalPortDCBXConfig\""), std::string::npos);
    EXPECT_EQ(CallPort("GetCurrentLLDPConfig", {port}).code, 0u);
    EXPECT_EQ(CallPort("GetDCBXConfig", {port}).code, 3u);  // the adapter keeps no stored settings
    const Arg text = Str("ConfigToBeApplied", dcbx.configuration);
    struct Case {
        const char* what;
        const char* method;
        std::vector<Arg> args;
        std::uint32_t code;
    } cases[] = {
        {"class name in lower case", "GetCurrentDCBXConfig", {Ref("PhysicalPort", "qarn_physicalport", "Tag", "5#0#0")}, 4},
        {"unknown port", "GetCurrentLLDPConfig", {Ref("PhysicalPort", "QARN_PhysicalPort", "Tag", "9#9#9")}, 4},
        {"empty text", "SetDCBXConfig", {port, Str("ConfigToBeApplied", "")}, 4},
        {"LLDP text for DCBX", "SetLLDPConfig", {port, text}, 4},
        {"document type", "SetDCBXConfig", {port, Str("ConfigToBeApplied", "<!DOCTYPE d>" + dcbx.configuration)}, 4},
        {"1 Gbit/s adapter", "GetCurrentDCBXConfig", {Ref("PhysicalPort", "QARN_PhysicalPort", "Tag", "2#0#0")}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(CallPort(c.method, c.args).code, c.code) << c.what;
    // An option the method declares none of is refused before it runs, naming the parameter.
    const Outcome option = CallPort("SetDCBXConfig", {port, text, Words("Options", {1, 3})});
    EXPECT_EQ(option.status, CMPI_RC_ERR_INVALID_PARAMETER);
    EXPECT_EQ(option.why.rfind("Options:", 0), 0u) << option.why;
    EXPECT_EQ(CallPort("GetCurrentDCBXConfig", {port}, "nobody").status, CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(CallPort("ResetDCBX", {port}).status, CMPI_RC_ERR_METHOD_NOT_AVAILABLE);
    EXPECT_EQ(ethernet::PortConfigCounter().GetCount(), 0);

    host_reboot::SetRebootForTest(CountRestart);
    gRestarts = 0;
    const Outcome set = CallPort("SetDCBXConfig", {port, text, Words("Options", {1, 2, 1})});
    ASSERT_EQ(set.code, 4096u);
    if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->DeleteJobThread(set.jobId.c_str(), false);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ethernet::PortConfigCounter().GetCount() != 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    EXPECT_EQ(ethernet::PortConfigCounter().GetCount(), 0);
    std::string state, error, description, status;
    for (const Filled& f : Enumerate("CIM_ConcreteJob"))
        if (f.key == set.jobId && f.inst)
            state = Prop(f.inst, "JobState"), error = Prop(f.inst, "ErrorCode"),
            description = Prop(f.inst, "ErrorDescription"), status = Prop(f.inst, "JobStatus");
    EXPECT_EQ(state, "10");  // the adapter's setter refuses stored settings, and says so
    EXPECT_EQ(error, "2");
    const std::string reason =
        "The adapter keeps no stored DCBX settings for port 5#0#0: they cannot be changed, only the current ones read.";
    EXPECT_EQ(description, reason);
    EXPECT_EQ(status, reason);
    EXPECT_EQ(gRestarts, 0);
    host_reboot::SetRebootForTest(nullptr);
}

int gSetterAnswer = 0;
int gSetterCalls = 0;
int AnswerSetter(bool) {
    ++gSetterCalls;
    return gSetterAnswer;
}

// The DCBX table every road storing the tables runs, through the port job: a value beyond the
// tables' bounds is refused by the method with no job and nothing sent to the adapter; one within
// them reaches the adapter's setter.
TEST_F(ISCSIStorageTest, PortJobHoldsTheDcbxTablesToTheirBounds) {
    const Arg port = Ref("PhysicalPort", "QARN_PhysicalPort", "Tag", "5#0#0");
    ethernet::SetPortSetterForTest(AnswerSetter);
    gSetterAnswer = 0;
    const auto shares = [](const std::array<std::uint32_t, 8>& values) {
        std::string t;
        for (std::uint32_t v : values) t += "<VALUE>" + std::to_string(v) + "</VALUE>";
        return t;
    };
    const auto entry = [](const dcbcases::App& a) {
        return Entry(std::to_string(a.priority), true, std::to_string(a.app_id));
    };
    for (const dcbcases::Case& c : dcbcases::Cases()) {
        if (!c.ExpressedByCim()) continue;  // a used entry of the CIM job is one it names
        SCOPED_TRACE(c.what);
        gSetterCalls = 0;
        const std::string recommendation = shares(c.recommendation);
        const std::string text = DcbxText(shares(c.shares), "0", entry(dcbcases::kFcoeApp) + (c.app.valid ? entry(c.app) : ""),
                                          "QARN_PhysicalPortDCBXConfig", "", "1", &recommendation);
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
        const Outcome set = CallPort("SetDCBXConfig", {port, Str("ConfigToBeApplied", text)});
        // A share, priority or id past its own bound is refused before the method runs, as the
        // class declares the bound (the embedded field named); the tables' other rules (the
        // shares' sum, an entry's flag) are the method's.
        const auto past = [](const std::array<std::uint32_t, 8>& v, std::uint32_t highest) {
            return std::any_of(v.begin(), v.end(), [&](std::uint32_t x) { return x > highest; });
        };
        const bool pastDeclared = past(c.shares, dcblimits::kHighestPercentage) ||
                                  past(c.recommendation, dcblimits::kHighestPercentage) ||
                                  (c.app.valid == 1 && (c.app.priority > dcblimits::kHighestPriority ||
                                                        c.app.app_id > dcblimits::kHighestAppId));
        if (pastDeclared) {
            EXPECT_EQ(set.status, CMPI_RC_ERR_INVALID_PARAMETER);
            const std::string named = c.refusedFor;  // "admin_priority_app priority": the entry's field is "priority"
            EXPECT_NE(set.why.find(named.substr(named.rfind(' ') + 1)), std::string::npos) << set.why;
        } else {
            EXPECT_EQ(set.code, c.refusedFor ? 4u : 4096u);
        }
        // The setter's calls are counted once the worker has ended (a worker below the calls'
        // priority on a loaded machine may take longer than any bound).
        if (!c.refusedFor)
            if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false))
                container->DeleteJobThread(set.jobId.c_str(), false);
        EXPECT_EQ(ethernet::PortConfigCounter().GetCount(), 0);
        EXPECT_EQ(gSetterCalls, c.refusedFor ? 0 : 1);
    }
    ethernet::SetPortSetterForTest(nullptr);
}

// How the port job ends for each answer of the adapter's setter: a restart only when the adapter
// asks for one and the caller allows it, and nothing reaches the adapter while another holds the port.
TEST_F(ISCSIStorageTest, PortJobEndsAsTheAdapterAnswers) {
    const std::vector<Arg> current = CurrentDcbxOfFirstPort();
    ASSERT_FALSE(HasFailure());
    host_reboot::SetRebootForTest(CountRestart);
    ethernet::SetPortSetterForTest(AnswerSetter);
    struct Case {
        const char* what;
        int answer;
        std::vector<std::uint8_t> options;
        bool portHeld;
        const char* state;
        const char* error;
        int restarts, setterCalls;
        const char* description;
    } cases[] = {
        {"applied", 0, {}, false, "7", "0", 0, 1, "No error."},
        {"restart asked", 23, {}, false, "7", "0", 1, 1, "No error."},
        {"restart asked, caller says no restart", 23, {1}, false, "7", "0", 0, 1, "No error."},
        {"refused by the adapter", 2, {2}, false, "10", "2", 0, 1,
         "The adapter keeps no stored DCBX settings for port 5#0#0: they cannot be changed, only the current ones read."},
        {"failed in the adapter", 1, {}, false, "10", "1", 0, 1, "Operation Failed."},
        {"a code without a text", 31, {}, false, "10", "31", 0, 1,
         "The adapter refused the DCBX settings for port 5#0#0 (code 31)."},
        {"port held by another job", 0, {}, true, "10", "9", 0, 0, "Device is busy."},
    };
    for (const Case& c : cases) {
        gSetterAnswer = c.answer;
        gSetterCalls = gRestarts = 0;
        std::vector<Arg> args = current;
        if (!c.options.empty()) args.push_back(Words("Options", c.options));
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
        std::unique_ptr<VyxAutoDataObjLock> held;
        if (c.portHeld) held = std::make_unique<VyxAutoDataObjLock>("5#0#0", 0);
        const Outcome set = CallPort("SetDCBXConfig", args);
        ASSERT_EQ(set.code, 4096u) << c.what;
        // The restart comes after the job's end is on disk and its admission is let go: wait for
        // the worker itself to end.
        if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false))
            container->DeleteJobThread(set.jobId.c_str(), false);
        EXPECT_EQ(ethernet::PortConfigCounter().GetCount(), 0) << c.what;
        held.reset();
        std::string state, error, description;
        for (const Filled& f : Enumerate("CIM_ConcreteJob"))
            if (f.key == set.jobId && f.inst)
                state = Prop(f.inst, "JobState"), error = Prop(f.inst, "ErrorCode"), description = Prop(f.inst, "ErrorDescription");
        EXPECT_EQ(state, c.state) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(description, c.description) << c.what;
        EXPECT_EQ(gRestarts, c.restarts) << c.what;
        EXPECT_EQ(gSetterCalls, c.setterCalls) << c.what;
    }
    ethernet::SetPortSetterForTest(nullptr);
    host_reboot::SetRebootForTest(nullptr);
}

// A port job shows its end only once it has let the port and the service go: a client that saw it
// end may read or change the port, or call the service, at once, and is never told either is busy.
TEST_F(ISCSIStorageTest, APortJobThatShowsItsEndHasLetThePortAndTheServiceGo) {
    const std::vector<Arg> current = CurrentDcbxOfFirstPort();
    ASSERT_FALSE(HasFailure());
    ethernet::SetPortSetterForTest(AnswerSetter);
    gSetterAnswer = 0;
    int heldAfterEnd = 0, admittedAfterEnd = 0;
    for (int round = 0; round < 50; ++round) {
        VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(true);
        ASSERT_NE(container, nullptr);
        const Outcome set = CallPort("SetDCBXConfig", current);
        ASSERT_EQ(set.code, 4096u);
        VyxCIMClassInstances* jobs = container->GetInstanceProvider("CIM_ConcreteJob");
        ASSERT_NE(jobs, nullptr);
        InstanceRef held(jobs->GetInstance(set.jobId.c_str()));
        auto* job = dynamic_cast<VyxCIMConcreteJob*>(held.get());
        ASSERT_NE(job, nullptr);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const auto ended = [&] {
            const JobState state = job->GetJobState();
            return state == JS_Completed || state == JS_Terminated || state == JS_Exception;
        };
        while (!ended() && std::chrono::steady_clock::now() < limit) {
        }
        ASSERT_EQ(job->GetJobState(), JS_Completed);
        if (ethernet::PortConfigCounter().GetCount() != 0) ++admittedAfterEnd;
        if (!VyxAutoDataObjLock("5#0#0", 0).IsSuccessful()) ++heldAfterEnd;
        while (ethernet::PortConfigCounter().GetCount() != 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        container->DeleteJobThread(set.jobId.c_str(), false);
    }
    EXPECT_EQ(heldAfterEnd, 0) << "rounds in which the port was still held after the job showed its end";
    EXPECT_EQ(admittedAfterEnd, 0) << "rounds in which the service still counted the job after it showed its end";
    ethernet::SetPortSetterForTest(nullptr);
}

// Every long job writes its job's file (and flushes it) with its model hold let go: a rebuild asked
// for while the worker is held inside the write that shows it running, under the job's lock, runs
// at once, and the end is dated, and written, with the gate let go too.
TEST_F(ISCSIStorageTest, ARebuildBesideALongJobDoesNotWaitForItsFileWrites) {
    const std::vector<LongJob> cases = LongJobsOfTheFirstPort();
    ASSERT_FALSE(HasFailure());
    // The engine and the port's setter answer success.
    ethernet::SetPortSetterForTest(AnswerSetter);
    gSetterAnswer = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxsim_script_answer("FwUpg", 0, 1, 0);
        VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(true);
        ASSERT_NE(container, nullptr);
        heldjobwrite::HeldWrite held;
        const Outcome started = CallService(c.service, c.method, c.args, "root");
        ASSERT_EQ(started.code, 4096u);
        ASSERT_TRUE(held.WaitHeld(std::chrono::seconds(120))) << "the worker never wrote its job as running";
        container->setRefreshPending();
        auto rebuild = std::async(std::launch::async, [] { VyxCIMDataContainer::GetContainer(true); });
        // Bounded only for the fault: a rebuild that waits for the write waits until it is let go.
        const bool ran = rebuild.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        EXPECT_TRUE(ran) << "the rebuild waits for the job's file write";
        EXPECT_FALSE(ran && container->GetImp()->refreshPending()) << "the rebuild was put off";
        EXPECT_FALSE(held.GateHeldInWrite()) << "the job was written under the model gate";
        held.Release();
        rebuild.wait();
        container->DeleteJobThread(started.jobId.c_str(), false);  // joins the worker
        VyxCIMClassInstances* jobs = container->GetInstanceProvider("CIM_ConcreteJob");
        InstanceRef job(jobs ? jobs->GetInstance(started.jobId.c_str()) : nullptr);
        ASSERT_TRUE(job);
        EXPECT_EQ(static_cast<VyxCIMConcreteJob*>(job.get())->GetJobState(), JS_Completed);
        const std::vector<bool> stamps = held.GateAtRunningStamps();
        ASSERT_FALSE(stamps.empty());
        EXPECT_FALSE(stamps.back()) << "the job's end was dated and written under the model gate";
    }
    ethernet::SetPortSetterForTest(nullptr);
}

// Every long job works below the calls' priority: the starting call's own writes of the job and its
// links (with the disk full they fail, each failure told from the thread that wrote, and the call
// starts nothing), and the job's worker, whose priority is read where it dates the writes of its
// job running and ended. The call's own thread keeps its priority.
TEST_F(ISCSIStorageTest, ALongJobAndItsCallsJobWritesRunBelowTheCalls) {
    const std::vector<LongJob> cases = LongJobsOfTheFirstPort();
    ASSERT_FALSE(HasFailure());
    const int callNice = cimtest::ThisThreadsNice();
    ASSERT_LT(callNice, below_calls::kNice);  // else a call's priority and a job's cannot be told apart
    ethernet::SetPortSetterForTest(AnswerSetter);
    gSetterAnswer = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hxsim_script_answer("FwUpg", 0, 1, 0);
        std::vector<int> callWrites;
        {
            cimtest::FailedWriteNices failed;
            qvutest::FileSizeLimit full;
            EXPECT_NE(CallService(c.service, c.method, c.args, "root").code, 4096u);
            callWrites = failed.Seen();
        }
        EXPECT_EQ(cimtest::ThisThreadsNice(), callNice);
        ASSERT_FALSE(callWrites.empty()) << "the call tried no write of its job";
        for (int nice : callWrites) EXPECT_GE(nice, below_calls::kNice) << "the call wrote its job at its own priority";

        VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(true);
        ASSERT_NE(container, nullptr);
        std::vector<int> workerNices;
        {
            heldjobwrite::HeldWrite held;
            const Outcome started = CallService(c.service, c.method, c.args, "root");
            ASSERT_EQ(started.code, 4096u);
            held.Release();
            container->DeleteJobThread(started.jobId.c_str(), false);  // joins the worker
            workerNices = held.NiceAtRunningStamps();
        }
        EXPECT_EQ(cimtest::ThisThreadsNice(), callNice);
        ASSERT_FALSE(workerNices.empty()) << "the worker never dated its job running";
        for (int nice : workerNices) EXPECT_GE(nice, below_calls::kNice) << "the worker ran at the calls' priority";
    }
    ethernet::SetPortSetterForTest(nullptr);
}

}  // namespace storage_test

namespace storage_test {

// A long job's end has the model read again no further than what the job changed, and the next
// call shows the change from the model it then holds: a port's DCBX settings and a driver's
// parameters (which the model asks the adapter for at every use) with the model kept, a boot code
// image with that adapter's firmware records read again in place; none of them has open-iscsi's
// sessions or records read (no iscsiadm). A change to open-iscsi's records (an iSCSI
// configuration's ifaces) still has the model read again whole.
TEST_F(ISCSIStorageTest, AJobsEndHasTheModelReadAgainNoFurtherThanWhatItChanged) {
    const fs::path log = root_ / "var/log/hxsim/iscsiadm.calls";
    size_t seen = 0;
    const auto newCalls = [&] {
        const std::string all = fs::exists(log) ? ReadText(log) : "";
        std::string fresh = all.substr(std::min(seen, all.size()));
        seen = all.size();
        return fresh;
    };
    const auto build = [] {
        VyxHostRef host = VyxCIMDataContainer::GetContainer(false)->GetHost();
        return host ? host.get()->HoldAdapters() : nullptr;
    };
    const auto current = [](const std::shared_ptr<const void>& held) {
        VyxHostRef host = VyxCIMDataContainer::GetContainer(false)->GetHost();
        return host && host.get()->IsCurrentAdapters(held);
    };
    const auto property = [&](const char* cls, const std::string& key, const char* name) {
        for (const Filled& f : Enumerate(cls))
            if (f.key == key && f.inst) return Prop(f.inst, name);
        return std::string("<none>");
    };
    const Arg port = Ref("PhysicalPort", "QARN_PhysicalPort", "Tag", "5#0#0");
    const auto dcbx = [&] { return CallPort("GetCurrentDCBXConfig", {port}).configuration; };
    const std::string dcbxBefore = dcbx();
    const std::string l2 = "QARN_DriverParameterSettings_5:0:0:vyx2nd";
    const auto jumbo = [&] {
        const std::string all = property("QARN_DriverParameterSettings", l2, "DriverSettings");
        const size_t at = all.find("InstanceID=JumboPacket;");
        return at == std::string::npos ? all : all.substr(all.rfind('{', at), all.find('}', at) - all.rfind('{', at) + 1);
    };
    // The firmware records of the 10 Gbit/s adapter asked of the library.
    const auto firmwareReads = [] {
        unsigned n = 0;
        for (std::uint32_t i = 0; i < hxsim_log_count(); ++i) {
            char call[64] = "";
            std::uint32_t handle = 0, result = 0;
            if (hxsim_log_entry(i, call, sizeof call, &handle, &result) == 0 && std::string(call) == "HxapiGetQ293FwInfo") ++n;
        }
        return n;
    };
    const std::string bootCode = "Network Controller Boot Code Firmware 5:0:0:vyx2nd";
    const fs::path image = state_ / "fw.bin";
    std::ofstream(image, std::ios::binary) << std::string(10, 'x');
    const Arg device = Ref("iSCSIDevice", "QARN_PortController", "DeviceID", kDevice);
    const std::string general = Call("GetGeneralConfiguration", {device}).configuration;
    Enumerate("CIM_SoftwareIdentity");  // the firmware records read once
    ASSERT_FALSE(HasFailure());
    const struct {
        const char* what;
        std::function<Outcome()> job;
        const char* state;           // the job's end
        std::function<bool()> shown;  // the change, read at the next call
        bool wholeModel;              // read again whole, open-iscsi's records with it
    } rows[] = {
        // The adapter keeps no stored DCBX settings here: the job fails, having changed nothing.
        {"a port's DCBX settings",
         [&] { return CallPort("SetDCBXConfig", {port, Str("ConfigToBeApplied", dcbxBefore), Words("Options", {1})}); },
         "10", [&] { return dcbx() == dcbxBefore; }, false},
        {"a driver's parameters",
         [&] {
             return CallService(kDriverService, "ModifyDriverSettings",
                                {Ref("Driver", "CIM_SoftwareIdentity", "InstanceID", "Network Controller Driver vyx2nd 5:0:0:vyx2nd"),
                                 Str("Settings",
                                     "<INSTANCE CLASSNAME=\"QARN_DriverParameterSettings\"><PROPERTY.ARRAY NAME=\"DriverSettings\" "
                                     "TYPE=\"string\"><VALUE.ARRAY><VALUE><INSTANCE CLASSNAME=\"QARN_DriverSettingInt\"><PROPERTY "
                                     "NAME=\"InstanceID\" TYPE=\"string\"><VALUE>JumboPacket</VALUE></PROPERTY><PROPERTY "
                                     "NAME=\"CurrentValue\" TYPE=\"uint32\"><VALUE>4000</VALUE></PROPERTY></INSTANCE></VALUE>"
                                     "</VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>"),
                                 Words("Options", {1})},
                                "root");
         },
         "7", [&] { return jumbo().find("CurrenValue=4000;") != std::string::npos; }, false},
        // The engine answers success; the identity's version is the one the adapter answers when
        // asked again (the new version showing is SoftwareBootCodeEndToEnd's, on a real image).
        {"a boot code image",
         [&] {
             hxsim_script_answer("FwUpg", 0, 1, 0);
             hxsim_log_clear();
             return CallService(kInstallService, "InstallFromURI",
                                {Ref("Target", "CIM_SoftwareIdentity", "InstanceID", bootCode),
                                 Str("URI", "file://" + image.string()), Words("InstallOptions", {5})},
                                "root");
         },
         "7",
         [&] {
             hxsim_log_clear();
             return property("CIM_SoftwareIdentity", bootCode, "VersionString") != "<none>" && firmwareReads() > 0;
         },
         false},
        // The engine refuses the NIC before writing anything (it updates none of this family).
        {"a boot code image the engine refuses",
         [&] {
             return CallService(kInstallService, "InstallFromURI",
                                {Ref("Target", "CIM_SoftwareIdentity", "InstanceID", bootCode),
                                 Str("URI", "file://" + image.string()), Words("InstallOptions", {5})},
                                "root");
         },
         "10", [] { return true; }, false},
        // A rebuild while the engine writes makes a build whose firmware records were read before
        // the image was written: they are read again too.
        {"a boot code image beside a rebuild",
         [&] {
             hxsim_script_answer("FwUpg", 0, 1, 0);
             hxsim_script_delay("FwUpg", 0, 1, HXSIM_HOLD);
             const Outcome started = CallService(kInstallService, "InstallFromURI",
                                                 {Ref("Target", "CIM_SoftwareIdentity", "InstanceID", bootCode),
                                                  Str("URI", "file://" + image.string()), Words("InstallOptions", {5})},
                                                 "root");
             EXPECT_EQ(hxsim_wait_delayed(1, 120000), 1u) << "the engine never ran";
             VyxCIMDataContainer::GetContainer(false)->setRefreshPending();
             VyxCIMDataContainer::GetContainer(true);
             Enumerate("CIM_SoftwareIdentity");
             hxsim_release_delays();
             return started;
         },
         "7",
         [&] {
             hxsim_log_clear();
             return property("CIM_SoftwareIdentity", bootCode, "VersionString") != "<none>" && firmwareReads() > 0;
         },
         false},
        {"an iSCSI configuration",
         [&] {
             return Call("SetGeneralConfiguration", {device, Str("ConfigToBeApplied", general), Words("Options", {1})});
         },
         "7", [] { return true; }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.wholeModel && row.state[0] == '7') {
            ASSERT_FALSE(row.shown()) << "shown before the job";
        }
        VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(true);
        ASSERT_NE(container, nullptr);
        const Outcome started = row.job();
        ASSERT_EQ(started.code, 4096u);
        const std::shared_ptr<const void> held = build();
        newCalls();
        container->DeleteJobThread(started.jobId.c_str(), false);  // joins the worker
        EXPECT_EQ(property("CIM_ConcreteJob", started.jobId, "JobState"), row.state)
            << property("CIM_ConcreteJob", started.jobId, "JobStatus");
        // The next call: its entry runs what the job's end asked for, then reads.
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
        EXPECT_TRUE(row.shown()) << "the change is not shown at the next call";
        const std::string calls = newCalls();
        if (row.wholeModel) {
            EXPECT_FALSE(current(held)) << "the model was not read again";
        } else {
            EXPECT_EQ(calls, "") << "open-iscsi was asked again";
            EXPECT_TRUE(current(held)) << "the whole model was read again";
        }
    }
}

}  // namespace storage_test
