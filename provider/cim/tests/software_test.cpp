// The software classes in-process on a fresh copy of a simulated host: identities, installation
// jobs through the second-generation stand-in and the first-generation engine, URIs, driver
// parameters and the associations, with the reboot and the thread start replaced.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>

#include "provider/cim/tests/cim_test_env.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/cim/host_reboot.h"
#include "hxapi_sim.h"
#include "provider/cim/software/driver_settings.h"
#include "provider/cim/software/dump_owner.h"
#include "provider/cim/software/image_uri.h"
#include "provider/cim/tests/integrity_harness.h"
#include "provider/cim/inventory/mgmt_records.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/cim/storage/service_calls.h"
#include "provider/cim/software/software_jobs.h"
#include "provider/cim/software/software_model.h"

// Both provider entry points are called directly by Invoke. The function pointer is also the key
// under which the created provider is kept, so each service needs exactly one factory here.
extern "C" CMPIMethodMI* CIM_SoftwareInstallationServiceProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*,
                                                                                 CMPIStatus*);
extern "C" CMPIMethodMI* QARN_DriverParamCfgServiceProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*,
                                                                            CMPIStatus*);
extern char** environ;

namespace software {
// These counters are what the services consult to allow one job at a time. The tests raise them by
// hand to imitate a running job, and read them afterwards to see that a finished, failed or
// vanished job has given its place back.
QarnCounter& InstallCounter();
QarnCounter& DriverCfgJobCounter();
}  // namespace software

namespace software_test {

using namespace cimtest;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr const char* kNs = "root/zezudevar";
// The id of the function that most tests aim at. It is also the tail of the settings key, as in
// QARN_DriverParameterSettings_5:0:0:vyx2nd, and the way to the port whose lock a job needs.
const std::string kL2 = "5:0:0:vyx2nd";

// The reboot is replaced by a plain function that can carry no state of its own, so its count and
// its answer live in globals. SetUp resets both, and a test that loops over cases resets the count
// itself.
int gReboots = 0;
bool gRebootWorks = true;
// The count rises even when the answer is false, so gReboots tells how often a restart was asked
// for, not how often one succeeded.
bool CountReboot() {
    ++gReboots;
    return gRebootWorks;
}

// The defaults are values that a call must overwrite. A code still at 0xFFFFFFFF means that the
// method delivered no return value, which is how a request refused before the method ran shows
// itself. An empty jobId means that no Job reference came back.
struct Outcome {
    CMPIrc status = CMPI_RC_ERR_FAILED;
    std::uint32_t code = 0xFFFFFFFF;
    std::string jobId;
};

class SoftwareTest : public CimTest {
protected:
    // The base class goes first because Serve places the host below state_. The reboot is replaced
    // before any test body runs, so no installation can restart the machine the tests run on.
    void SetUp() override {
        CimTest::SetUp();
        Serve("default");
        host_reboot::SetRebootForTest(CountReboot);
        gReboots = 0;
        gRebootWorks = true;
    }
    // The providers are cleaned up while the base environment still stands, and the map is emptied
    // so that no pointer to a cleaned-up provider remains. The hooks belong to the process and not
    // to this object, so a hook left set would reach the next test.
    void TearDown() override {
        for (auto& [factory, mi] : methods_) mi->ft->cleanup(mi, nullptr, false);
        methods_.clear();
        host_reboot::SetRebootForTest(nullptr);
        storage::SetJobThreadStarterForTest(nullptr);
        inventory::SetMgmtRecordsForTest(nullptr, nullptr);
        CimTest::TearDown();
        unsetenv("QVU_FWUPDATE_DIR");
    }
    // A fresh root of the host, so that jobs and work files stay in this test's directory.
    void Serve(const std::string& host) {
        // The old model goes before the environment is changed, and the new one is requested last.
        // Asked for any earlier, it would be built from the previous host's root and description.
        VyxCIMDataContainer::DestroyContainer();
        root_ = state_ / ("root-" + host);
        // The description is read from the source tree, while the root is a generated copy below
        // state_. Tests may therefore write into the root without changing the simulated host for
        // others.
        const std::string xml = std::string(QVU_SOURCE_DIR) + "/sim/hosts/" + host + "/host.xml";
        ASSERT_EQ(GenerateRoot(host, root_), 0);
        setenv("QVU_SYSROOT", root_.c_str(), 1);
        setenv("QVU_SIM_HOST", xml.c_str(), 1);
        // WorkDir looks for the work files below root_, so a directory set through this variable
        // must not outlive the change of host.
        unsetenv("QVU_FWUPDATE_DIR");
        hxsim_reset();
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    }
    fs::path WorkDir() const { return root_ / "var/lib/qvu/fwupdate"; }
    // A missing directory counts as no files, since a refused installation may never create it.
    // The order of the names is whatever the directory yields, so compare the list only for
    // emptiness or after sorting.
    Strings WorkFiles() const {
        Strings names;
        if (fs::exists(WorkDir()))
            for (const auto& e : fs::directory_iterator(WorkDir())) names.push_back(e.path().filename().string());
        return names;
    }
    // Empty text stands for an engine that was not run, because a log that does not exist reads
    // the same as an empty one. The log lies in state_ beside the roots and not inside them, so a
    // test that needs to see one run alone removes it first.
    std::string StandInLog() const {
        const fs::path log = state_ / "fwupg.log";
        return fs::exists(log) ? ReadText(log) : "";
    }

    // The path starts with a single string key, which is enough for an identity. Invoke adds the
    // three further keys that name a service.
    static CMPIObjectPath* Path(const char* cls, const char* key, const std::string& value) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIObjectPath* p = b->eft->newObjectPath(b, kNs, cls, nullptr);
        p->ft->addKey(p, key, CharsValue(value.c_str()), CMPI_chars);
        return p;
    }
    // An empty vector gives an array of length zero, which is not the same request as leaving the
    // argument out. The driver service answers the two differently, so callers choose between them
    // on purpose.
    static CMPIArray* Words(std::vector<std::uint16_t> v) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIArray* a = b->eft->newArray(b, static_cast<CMPICount>(v.size()), CMPI_uint16, nullptr);
        for (size_t i = 0; i < v.size(); ++i) {
            CMPIValue e{};
            e.uint16 = v[i];
            a->ft->setElementAt(a, static_cast<CMPICount>(i), &e, CMPI_uint16);
        }
        return a;
    }
    static CMPIArray* Texts(const Strings& v) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIArray* a = b->eft->newArray(b, static_cast<CMPICount>(v.size()), CMPI_string, nullptr);
        for (size_t i = 0; i < v.size(); ++i) {
            CMPIValue e{};
            // A string element has to be a CMPI string object made by the broker, unlike the
            // numbers in Words, which sit in the value itself.
            e.string = b->eft->newString(b, v[i].c_str(), nullptr);
            a->ft->setElementAt(a, static_cast<CMPICount>(i), &e, CMPI_string);
        }
        return a;
    }

    using MethodFactory = CMPIMethodMI* (*)(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
    // Calls a method of a service and joins the job's worker when one started.
    Outcome Invoke(MethodFactory factory, const char* cls, const char* name, const char* method, CMPIArgs* in,
                   const std::string& user = "root") {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIArgs* out = b->eft->newArgs(b, nullptr);
        // A service is addressed by four keys: its own name and class, and the class and name of
        // the system that hosts it. The system name is taken from the provider's own helper so
        // that it agrees with the host the test runs on.
        CMPIObjectPath* path = Path(cls, "Name", name);
        path->ft->addKey(path, "CreationClassName", CharsValue(cls), CMPI_chars);
        const QarnStringT<char> host = VyxCmpiProviderUtil::CSName();
        path->ft->addKey(path, "SystemCreationClassName", CharsValue("CIM_ComputerSystem"), CMPI_chars);
        path->ft->addKey(path, "SystemName", CharsValue(host.c_str()), CMPI_chars);
        // The reference points into the map, so the first call for a factory inserts a null entry
        // and the next line fills it in place. Later calls of the same test find the provider
        // loaded.
        CMPIMethodMI*& mi = methods_[factory];
        if (!mi) mi = factory(b, nullptr, nullptr);
        cmpibroker::ResultSink sink;
        Outcome o;
        // The user travels in the call context, so the access check of the service itself is
        // exercised. Its refusal arrives in the status and not in the return value.
        o.status = mi->ft->invokeMethod(mi, cmpibroker::NewCallContext(user, kNs), sink.cmpi(), path, method, in, out).rc;
        // The method's return value comes through the result sink and not through the status. With
        // nothing delivered, the loop leaves the code at its default.
        for (const auto& item : sink.items())
            if (item.data().type == CMPI_uint32) o.code = item.data().value.uint32;
        // The Job argument is absent when no job was started or its worker could not start, so
        // both the type and the reference are checked before the key is read.
        const CMPIData job = out->ft->getArg(out, "Job", nullptr);
        if (job.type == CMPI_ref && job.value.ref) {
            // A key may come back as plain characters or as a string object, depending on how the
            // path was built, and both forms are read.
            const CMPIData key = job.value.ref->ft->getKey(job.value.ref, "InstanceID", nullptr);
            if (key.type == CMPI_chars && key.value.chars) o.jobId = key.value.chars;
            else if (key.type == CMPI_string) o.jobId = CmpiText(key.value.string);
        }
        // Joining the worker here is what lets a test read the job's final state right after the
        // call. Without it JobEnd could catch the job while it is still running.
        if (!o.jobId.empty())
            if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->DeleteJobThread(o.jobId.c_str(), false);
        return o;
    }

    // Options and values are matched by position: with the options 5 and 0x8001 and the values ""
    // and "IPv6", the word belongs to 0x8001, and the empty text only fills the place of 5. A null
    // values pointer leaves the argument out, while a pointer to an empty list sends an array
    // without elements.
    Outcome Install(const std::string& identity, const std::string& uri, std::vector<std::uint16_t> options,
                    const Strings* values = nullptr, const std::string& user = "root") {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIArgs* in = b->eft->newArgs(b, nullptr);
        CMPIValue v{};
        v.ref = Path("CIM_SoftwareIdentity", "InstanceID", identity);
        in->ft->addArg(in, "Target", &v, CMPI_ref);
        v.string = b->eft->newString(b, uri.c_str(), nullptr);
        in->ft->addArg(in, "URI", &v, CMPI_string);
        v.array = Words(std::move(options));
        in->ft->addArg(in, "InstallOptions", &v, CMPI_uint16A);
        if (values) {
            v.array = Texts(*values);
            in->ft->addArg(in, "InstallOptionsValues", &v, CMPI_stringA);
        }
        return Invoke(CIM_SoftwareInstallationServiceProvider_Create_MethodMI, "CIM_SoftwareInstallationService",
                      "SoftwareInstallationService", "InstallFromURI", in, user);
    }

    // The settings go in as the text of an embedded instance, so the parsing of that text is part
    // of what is tested. Null options leave the argument out, which the method answers with 4,
    // while an empty list is accepted.
    Outcome Modify(const std::string& identity, const std::string& settings, const std::vector<std::uint16_t>* options,
                   const std::string& user = "root") {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIArgs* in = b->eft->newArgs(b, nullptr);
        CMPIValue v{};
        v.ref = Path("CIM_SoftwareIdentity", "InstanceID", identity);
        in->ft->addArg(in, "Driver", &v, CMPI_ref);
        v.string = b->eft->newString(b, settings.c_str(), nullptr);
        in->ft->addArg(in, "Settings", &v, CMPI_string);
        if (options) {
            v.array = Words(*options);
            in->ft->addArg(in, "Options", &v, CMPI_uint16A);
        }
        return Invoke(QARN_DriverParamCfgServiceProvider_Create_MethodMI, "QARN_DriverParamCfgService",
                      "DriverParamCfgService", "ModifyDriverSettings", in, user);
    }

    // Every call enumerates the jobs again, so the value is the present one and not a copy from an
    // earlier look. A job that is gone gives a text that no property would hold, which the test of
    // vanished jobs relies on.
    std::string JobProp(const std::string& job, const char* name) {
        for (const Filled& f : Enumerate("CIM_ConcreteJob"))
            if (f.key == job && f.inst) return Prop(f.inst, name);
        return "<no job>";
    }
    // "state/error/status" of a job.
    std::string JobEnd(const std::string& job) {
        // A state of 7 is a job that carried its work out and 10 one that ended failed. So
        // "10/15/NIC is not supported." is a failed job with error 15 and that status text, and
        // "7/0/" is a success with nothing to say.
        return JobProp(job, "JobState") + "/" + JobProp(job, "ErrorCode") + "/" + JobProp(job, "JobStatus");
    }
    // Tests know only a part of an identity's key, such as the firmware's name and the function.
    // The first key that contains the part wins, so the part has to be specific enough for one
    // identity. No match gives an empty text, which callers should reject before they use it as a
    // key.
    std::string KeyWith(const char* cls, const std::string& part) {
        for (const std::string& k : Keys(cls))
            if (k.find(part) != std::string::npos) return k;
        return "";
    }
    fs::path Image(const std::string& name, size_t size, char fill = 'x') {
        const fs::path p = state_ / name;
        std::ofstream(p, std::ios::binary) << std::string(size, fill);
        return p;
    }
    // The embedded settings text with one integer setting.
    static std::string IntSettings(const std::string& name, const std::string& value, const char* type = "uint32",
                                   const std::string& cls = "QARN_DriverSettingInt") {
        // Name and value are inserted as they are, without escaping, so they must be fit for XML.
        // The value is text and not a number so that bad ones such as "4000x" can be sent. The
        // type and class can be set apart from each other to build a setting whose parts disagree.
        return "<INSTANCE CLASSNAME=\"QARN_DriverParameterSettings\"><PROPERTY.ARRAY NAME=\"DriverSettings\" "
               "TYPE=\"string\"><VALUE.ARRAY><VALUE><INSTANCE CLASSNAME=\"" + cls + "\"><PROPERTY "
               "NAME=\"InstanceID\" TYPE=\"string\"><VALUE>" +
               name + "</VALUE></PROPERTY><PROPERTY NAME=\"CurrentValue\" TYPE=\"" + type + "\"><VALUE>" + value +
               "</VALUE></PROPERTY></INSTANCE></VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>";
    }
    std::string Views(const char* cls) {
        std::string text = std::string("== ") + cls + "\n" + Dump(Enumerate(cls));
        const std::string host = VyxCmpiProviderUtil::CSName().c_str();
        // The machine's name is replaced so that the stored expected text fits wherever the tests
        // run. The check for an empty name is needed because an empty text is found at every
        // position, and the loop would never end.
        for (size_t at; !host.empty() && (at = text.find(host)) != std::string::npos;) text.replace(at, host.size(), "HOST");
        return text;
    }

    // The id of the port that carries the 10 Gbit/s adapter's first L2 device.
    static std::string PortOfL2() {
        // Jobs on a function lock its port, so a test that wants to be in the way has to hold the
        // port's id and not the function's.
        software::Chain chain;
        return software::FindFunction(kL2.c_str(), chain) ? chain.port->GetId() : "";
    }

    // Changes with each Serve, so paths below it must be asked for again after a change of host.
    fs::path root_;
    // Each service's method provider, loaded once per test as a CIM server keeps it loaded: an
    // unload per call would rebuild the host's whole model for the next request.
    std::map<MethodFactory, CMPIMethodMI*> methods_;
};

// The settings of ModifyDriverSettings, each setting's instance given as markup or as the escaped
// text in which GetInstance sends the settings and in which clients write any string.
TEST(SoftwareNames, DriverSettingsAsMarkupOrAsEscapedText) {
    const std::string jumbo = "<INSTANCE CLASSNAME=\"QARN_DriverSettingInt\"><PROPERTY NAME=\"InstanceID\" TYPE=\"string\">"
                              "<VALUE>JumboPacket</VALUE></PROPERTY><PROPERTY NAME=\"CurrentValue\" TYPE=\"uint32\">"
                              "<VALUE>4000</VALUE></PROPERTY></INSTANCE>";
    // The value carries entities of its own. Sent as escaped text it is escaped twice, &lt;
    // becoming &amp;lt;, so the expected a<b&c comes out only when the embedding and the inner
    // instance are each decoded once.
    const std::string address = "<INSTANCE CLASSNAME=\"QARN_DriverSettingString\"><PROPERTY NAME=\"InstanceID\" "
                                "TYPE=\"string\"><VALUE>NetworkAddress</VALUE></PROPERTY><PROPERTY NAME=\"CurrentValue\" "
                                "TYPE=\"string\"><VALUE>a&lt;b&amp;c</VALUE></PROPERTY></INSTANCE>";
    auto escaped = [](const std::string& text) {
        std::string out;
        // Each character is translated once and appended, so the ampersands that the translation
        // itself writes are not escaped again, as they could be with one replacement pass after
        // another.
        for (char ch : text) out += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : ch == '&' ? "&amp;" : ch == '"' ? "&quot;" : std::string(1, ch);
        return out;
    };
    auto settings = [](const std::string& first, const std::string& second) {
        return "<INSTANCE CLASSNAME=\"QARN_DriverParameterSettings\"><PROPERTY.ARRAY NAME=\"DriverSettings\" "
               "TYPE=\"string\"><VALUE.ARRAY><VALUE>" + first + "</VALUE><VALUE>" + second +
               "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>";
    };
    // The two refused cases keep a valid first setting, so they show that a single unreadable
    // entry fails the whole list instead of being passed over.
    struct Case {
        const char* what;
        std::string text;
        bool read;
    } const cases[] = {
        {"markup", settings(jumbo, address), true},
        {"escaped text", settings(escaped(jumbo), escaped(address)), true},
        {"one of each", settings(jumbo, escaped(address)), true},
        {"escaped text of no setting", settings(jumbo, escaped("<INSTANCE CLASSNAME=\"Other\"/>")), false},
        {"escaped text that is no instance", settings(jumbo, "JumboPacket"), false},
    };
    for (const Case& c : cases) {
        std::vector<ADVANCED_PARAM_INFO> read;
        ASSERT_EQ(software::ReadDriverSettings(QarnStringT<char>(c.text.c_str()), read), c.read) << c.what;
        // For a refused text only the answer is checked. What the list holds by then is not part
        // of the test.
        if (!c.read) continue;
        ASSERT_EQ(read.size(), 2u) << c.what;
        EXPECT_EQ(read[0].Name, "JumboPacket") << c.what;
        // The setting's class decides the kind and the field that holds the value: the integer
        // class gives kind 0 with the number in Value, and the string class further down gives
        // kind 2 with the characters in Text.
        EXPECT_EQ(read[0].Kind, 0u) << c.what;
        EXPECT_EQ(read[0].Value, 4000u) << c.what;
        EXPECT_EQ(read[1].Name, "NetworkAddress") << c.what;
        EXPECT_EQ(read[1].Kind, 2u) << c.what;
        EXPECT_EQ(read[1].Text, "a<b&c") << c.what;
    }
}

TEST(SoftwareNames, ChipNumbersAndOemClassifications) {
    // Digits are read after the capital prefix up to the first other character, and leading zeros
    // are dropped, so "KSX0057" gives "57" and "KSX123 B0" gives "123". The output starts as
    // "keep" to prove that a refused text leaves the caller's value untouched.
    struct Case {
        const char* text;
        bool ok;
        const char* out;
    } const cases[] = {{"KSX123 B0", true, "123"}, {"KSX0057", true, "57"}, {"N/A", false, "keep"},
                       {"KSXabc", false, "keep"},  {"ksx12", false, "keep"},  {"KSX", false, "keep"}};
    for (const Case& c : cases) {
        QarnStringT<char> out("keep");
        EXPECT_EQ(software::ParseChipNumber(QarnStringT<char>(c.text), out), c.ok) << c.text;
        EXPECT_STREQ(out.c_str(), c.out) << c.text;
    }
    // The version text decides between the three codes. "7.1 ipv4_ipv6" also contains "ipv6", so a
    // look for the shorter word alone would give 0x8108 here in place of 0x8109.
    EXPECT_EQ(software::GetMaroviaFwClassification(3, QarnStringT<char>("7.1 ipv4_ipv6")), 0x8109);
    EXPECT_EQ(software::GetMaroviaFwClassification(3, QarnStringT<char>("7.1 ipv6")), 0x8108);
    EXPECT_EQ(software::GetMaroviaFwClassification(3, QarnStringT<char>("7.1")), 0x8107);
    EXPECT_EQ(software::GetMaroviaFwClassification(1, QarnStringT<char>("1")), 0);   // boot code 2
    EXPECT_EQ(software::GetMaroviaFwClassification(14, QarnStringT<char>("1")), 0);  // FCode
    EXPECT_EQ(software::GetMaroviaFwClassification(22, QarnStringT<char>("1")), 0);
    EXPECT_STREQ(software::GetMaroviaFwName(22), "");

    VyxCIMSoftwareIdentity id("i", "d", {2}, "1.0");
    id.AddElement("a", "QARN_NetworkController");
    id.AddElement("a", "QARN_PortController");  // the same id: refused whatever its class
    id.AddElement("b", "QARN_PortController");
    std::vector<QarnStringT<char>> ids, classes;
    id.GetElements(ids, classes);
    // Three additions leave two elements, and the first keeps the class it was first added with.
    // The size is asserted because the lines below index both lists.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_STREQ(classes[0].c_str(), "QARN_NetworkController");
    EXPECT_STREQ(ids[1].c_str(), "b");
}

TEST(SoftwareUris, FileAndTftpForms) {
    // The scheme and the name localhost are matched without regard to case, and the only hosts
    // accepted are that name and an empty one. Percent escapes are decoded, but one that is cut
    // short, holds no hex digits or stands for a zero byte refuses the URI. A zero byte would end
    // the path early wherever it is used as a C string.
    struct FileCase {
        const char* uri;
        const char* path;  // null: refused
    } const files[] = {
        {"file:///tmp/img.bin", "/tmp/img.bin"},         {"file://localhost/tmp/img.bin", "/tmp/img.bin"},
        {"File:///tmp/img.bin", "/tmp/img.bin"},         {"file://LOCALHOST/tmp/img.bin", "/tmp/img.bin"},
        {"file:///tmp/a%20b.bin", "/tmp/a b.bin"},       {"file://otherhost/tmp/img.bin", nullptr},
        {"file:///tmp/a%00b", nullptr},                  {"file:///tmp/a%2", nullptr},
        {"file:///tmp/a%zz", nullptr},                   {"file://localhost", nullptr},
        {"tftp:///tmp/img.bin", nullptr},
    };
    for (const FileCase& c : files) {
        std::string path;
        EXPECT_EQ(software::ParseFileUri(c.uri, path), c.path != nullptr) << c.uri;
        if (c.path) {
            EXPECT_EQ(path, c.path) << c.uri;
        }
    }
    // Without a port the standard 69 applies, and a given one must be a number from 1 to 65535.
    // The host has to be a numeric address. A mode suffix is cut off only at the very end of the
    // path: "x;mode=octet" names x, while in "a;mode=b/c" a slash follows, so the whole text stays
    // the file's name.
    struct TftpCase {
        const char* uri;
        const char* host;  // null: refused
        int port;
        const char* remote;
    } const tftp[] = {
        {"tftp://10.0.0.5/fw/boot.bin", "10.0.0.5", 69, "fw/boot.bin"},
        {"tftp://10.0.0.5:6969/boot.bin;mode=octet", "10.0.0.5", 6969, "boot.bin"},
        {"TFTP://10.0.0.5/boot.bin", "10.0.0.5", 69, "boot.bin"},
        {"tftp://127.0.0.1/x;mode=octet", "127.0.0.1", 69, "x"},
        {"tftp://127.0.0.1/a;mode=b/c", "127.0.0.1", 69, "a;mode=b/c"},
        {"tftp://127.0.0.1/my%20fw.bin", "127.0.0.1", 69, "my fw.bin"},
        {"tftp://127.0.0.1/mode=x", "127.0.0.1", 69, "mode=x"},
        {"tftp://10.0.0.5", nullptr, 0, nullptr},
        {"tftp://server.example/boot.bin", nullptr, 0, nullptr},
        {"tftp://10.0.0.5:0/boot.bin", nullptr, 0, nullptr},
        {"tftp://10.0.0.5:65536/boot.bin", nullptr, 0, nullptr},
        {"tftp://10.0.0.5:x/boot.bin", nullptr, 0, nullptr},
        {"tftp://10.0.0.5/", nullptr, 0, nullptr},
        {"tftp://10.0.0.5/a%0Ab", nullptr, 0, nullptr},
        {"tftp://10.0.0.5/a%00b", nullptr, 0, nullptr},
    };
    for (const TftpCase& c : tftp) {
        software::TftpSource s;
        EXPECT_EQ(software::ParseTftpUri(c.uri, s), c.host != nullptr) << c.uri;
        if (!c.host) continue;
        EXPECT_EQ(s.host, c.host) << c.uri;
        EXPECT_EQ(s.port, c.port) << c.uri;
        EXPECT_EQ(s.remote, c.remote) << c.uri;
    }
    software::TftpSource s;
    // A TFTP read request is two bytes of opcode, the name, a zero, the mode and a zero. With the
    // mode octet, 500 characters make 2 + 500 + 1 + 5 + 1 = 509 bytes, which fits into 512, while
    // the 505 of the next line make 514.
    EXPECT_TRUE(software::ParseTftpUri("tftp://127.0.0.1/" + std::string(500, 'n'), s));
    EXPECT_FALSE(software::ParseTftpUri("tftp://127.0.0.1/" + std::string(505, 'n'), s));  // request over 512 bytes
}

TEST_F(SoftwareTest, IdentitiesOfTheDefaultAndInventoryHosts) {
    // The default host's views have to be taken before Serve replaces the model. Both hosts go
    // into one text, which is compared with a single stored file.
    std::string all = Views("CIM_SoftwareIdentity") + Views("CIM_SoftwareInstallationServiceCapabilities");
    Serve("inventory");
    all += Views("CIM_SoftwareIdentity");
    EXPECT_EQ(GoldenMismatch("software_identities.txt", all), "");
}

TEST_F(SoftwareTest, InstallOptionsDecideTheEngineOption) {
    const std::string bootCode = KeyWith("CIM_SoftwareIdentity", "Boot Code Firmware 5:0:0:vyx2nd");
    const std::string iscsi = KeyWith("CIM_SoftwareIdentity", "ISCSI Firmware 5:0:0:vyx2nd");
    ASSERT_FALSE(bootCode.empty());
    const std::string image = Image("fw.bin", 1000).string();
    const std::string uri = "file://" + image;
    // The empty first entries stand in the place of option 5, which takes no value. In the list
    // called bad the first entry is meant for the extra option, because its case lists 0x8000
    // first.
    const Strings v6{"", "IPv6"}, pIpv4{"", "-P", "ipv4"}, bad{"-x", "ipv4"}, none{};
    // The restore word as the extra option writes a file back whole, through any firmware identity.
    const Strings restore{"RestoreNVRAM"}, restoreSecond{"", "restorenvram"};
    // Option 5 is needed for any installation, option 3 turns force on and option 7 asks for the
    // restart. An iSCSI image also needs its IP kind, through 0x8001. The last row puts the
    // restore word in the place of option 5 and not of 0x8000, so it is not taken as the extra
    // option and an ordinary boot code update runs.
    struct Case {
        const std::string* target;
        std::vector<std::uint16_t> options;
        const Strings* values;
        std::uint32_t code;
        const char* option;  // the stand-in's first word
        const char* force;
    } const cases[] = {
        {&bootCode, {5}, nullptr, 4096, "-bc", "force=0"},
        {&bootCode, {3, 5, 7}, nullptr, 4096, "-bc", "force=1"},
        {&bootCode, {2, 3, 7}, nullptr, 2, nullptr, nullptr},
        // An option the method declares none of: refused before the method runs (no return value).
        {&bootCode, {5, 4}, nullptr, 0xFFFFFFFF, nullptr, nullptr},
        {&bootCode, {5, 0x8000}, nullptr, 2, nullptr, nullptr},
        {&bootCode, {5, 0x8000}, &none, 2, nullptr, nullptr},
        {&iscsi, {5, 0x8001}, &v6, 4096, "-ib_ipv6", "force=0"},
        {&iscsi, {5, 0x8000, 0x8001}, &pIpv4, 4096, "-ib -P", "force=0"},
        {&iscsi, {0x8000, 5, 0x8001}, &bad, 2, nullptr, nullptr},
        {&iscsi, {5}, nullptr, 2, nullptr, nullptr},
        {&bootCode, {5, 0x8000}, &restore, 4096, "restorenvram", "force=0"},
        {&iscsi, {5, 0x8000}, &restoreSecond, 4096, "restorenvram", "force=0"},
        {&bootCode, {5, 0x8001}, &restore, 4096, "-bc", "force=0"},
    };
    for (const Case& c : cases) {
        // Each case is compared with the beginning of the log, so the lines of the case before
        // must be gone.
        std::remove((state_ / "fwupg.log").c_str());
        // Only the cases that reach the engine get an answer prepared. An answer prepared for a
        // refused case would stay behind for a later one to consume.
        if (c.option) hxsim_script_answer("FwUpg", 0, 1, 0);  // the engine reached carries the update out
        const Outcome o = Install(*c.target, uri, c.options, c.values);
        ASSERT_EQ(o.code, c.code) << *c.target << " " << c.options.size();
        const std::string log = StandInLog();
        // A refusal has to come before any effect: the engine has not run and no job reference was
        // handed out.
        if (!c.option) {
            EXPECT_EQ(log, "");
            EXPECT_TRUE(o.jobId.empty());
            continue;
        }
        // Searching backwards from position 0 is a test for a prefix. What follows the size is
        // left unchecked.
        EXPECT_EQ(log.rfind(std::string(c.option) + " noreset=0 " + c.force + " " + image + " 1000 ", 0), 0u) << log;
        EXPECT_EQ(JobProp(o.jobId, "JobState"), "7");
    }
    // With option 7 the host restarted once per successful update: the second case.
    EXPECT_EQ(gReboots, 1);
    // Targets that name no installable image, and no target at all.
    for (const std::string& t : {KeyWith("CIM_SoftwareIdentity", "Network Controller Driver"),
                                 std::string("Talvenor CMPI Provider"), std::string("no such identity")}) {
        EXPECT_EQ(Install(t, uri, {5}).code, 2u) << t;
        // The restore word opens no further targets: what refuses an ordinary image refuses this
        // as well.
        EXPECT_EQ(Install(t, uri, {5, 0x8000}, &restore).code, 2u) << t;
    }
    EXPECT_EQ(Install(bootCode, "http://x/fw.bin", {5}).code, 2u);
    EXPECT_EQ(Install(bootCode, "file:///dev/null", {5}).code, 2u);  // no regular file
    // Not an administrator: refused before anything else.
    EXPECT_EQ(Install(bootCode, uri, {5}, nullptr, "nobody").status, CMPI_RC_ERR_ACCESS_DENIED);
    // One installation at a time.
    software::InstallCounter().Increment();
    // A second installation is turned away by the return value and gets no job. The counter has to
    // be lowered again by hand, since no job exists here that would do it.
    EXPECT_EQ(Install(bootCode, uri, {5}).code, 2u);
    software::InstallCounter().Decrement();
    // After successes and refusals alike, nothing may remain in the work directory, as a dump left
    // there would hold up later installations.
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
}

TEST_F(SoftwareTest, EngineAnswersEndTheJob) {
    const std::string bootCode = KeyWith("CIM_SoftwareIdentity", "Boot Code Firmware 5:0:0:vyx2nd");
    const std::string uri = "file://" + Image("fw.bin", 10).string();
    constexpr long kUnscripted = -1;  // the stand-in answers by itself: no engine, no update
    // The number the engine gives decides the job's end. 0 and 95 are successes, and 95 also asks
    // for a restart: without option 7 the job says so, with it one restart happens and the text is
    // gone. A failure never restarts the host, even with option 7. A number without a text of its
    // own, such as 200, is quoted in a general one.
    struct Case {
        long engine;
        std::vector<std::uint16_t> options;
        const char* end;
        int reboots;
    } const cases[] = {
        {kUnscripted, {5}, "10/15/NIC is not supported.", 0},
        {kUnscripted, {5, 7}, "10/15/NIC is not supported.", 0},
        {0, {5}, "7/0/", 0},
        {95, {5}, "7/0/Reboot is required to complete update.", 0},
        {95, {5, 7}, "7/0/", 1},
        {63, {5, 7}, "10/15/File does not exist.", 0},
        {18, {5}, "10/15/NVRAM update failed.", 0},
        {103, {5}, "10/15/Image file CRC error.", 0},
        {200, {5, 7}, "10/15/Firmware update failed with code 200.", 0},
    };
    for (const Case& c : cases) {
        gReboots = 0;
        if (c.engine != kUnscripted) hxsim_script_answer("FwUpg", 0, 1, static_cast<std::uint32_t>(c.engine));
        const Outcome o = Install(bootCode, uri, c.options);
        ASSERT_EQ(o.code, 4096u);
        EXPECT_EQ(JobEnd(o.jobId), c.end) << c.engine;
        // Failed jobs stand at 100 as well, so the percentage tells that a job is over and not
        // that it succeeded.
        EXPECT_EQ(JobProp(o.jobId, "PercentComplete"), "100");
        EXPECT_EQ(gReboots, c.reboots) << c.engine;
    }
    // A restart that does not happen leaves the job saying so.
    gRebootWorks = false;
    hxsim_script_answer("FwUpg", 0, 1, 0);
    const Outcome o = Install(bootCode, uri, {5, 7});
    // The engine answered 0 here, not 95, so the text comes from the failed restart alone. The
    // update itself still counts as done.
    EXPECT_EQ(JobEnd(o.jobId), "7/0/Reboot is required to complete update.");
    // A missing file reaches the engine, which answers 63.
    const Outcome missing = Install(bootCode, "file://" + (state_ / "none.bin").string(), {5});
    EXPECT_EQ(JobEnd(missing.jobId), "10/15/File does not exist.");
}

TEST_F(SoftwareTest, RefusedJobsAndWorkerStart) {
    const std::string bootCode = KeyWith("CIM_SoftwareIdentity", "Boot Code Firmware 5:0:0:vyx2nd");
    const std::string uri = "file://" + Image("fw.bin", 10).string();
    {
        // Another holder of the port's lock: the job is refused at once as busy.
        VyxAutoDataObjLock held(PortOfL2().c_str(), 0);
        // If the test did not get the lock, the job would run normally and the expectation below
        // would fail for the wrong reason. The surrounding braces release the lock before the next
        // part.
        ASSERT_TRUE(held.IsSuccessful());
        const Outcome o = Install(bootCode, uri, {5});
        EXPECT_EQ(JobEnd(o.jobId), "10/9/UpgradeFW on 5:0:0:vyx2nd [cannot be started because device is busy.]");
    }
    // A worker that cannot start: no job reference, the job ends failed.
    storage::SetJobThreadStarterForTest([](const char*, void* (*)(void*), void*) { return false; });
    // No reference comes back when the worker cannot start, so the job left behind has to be
    // recognised by the growth of the list and by its status text.
    const size_t before = Keys("CIM_ConcreteJob").size();
    EXPECT_EQ(Install(bootCode, uri, {5}).code, 2u);
    storage::SetJobThreadStarterForTest(nullptr);
    const Strings jobs = Keys("CIM_ConcreteJob");
    ASSERT_EQ(jobs.size(), before + 1);
    bool seen = false;
    // The failed job is sought by its text because its place in the enumeration is not known. The
    // flag makes the test fail when no job matches, which the checks inside the loop could not do.
    for (const std::string& j : jobs)
        if (JobProp(j, "JobStatus") == "Failed to create thread for FW Upgrade.") {
            seen = true;
            EXPECT_EQ(JobProp(j, "JobState"), "10");
            EXPECT_EQ(JobProp(j, "ErrorCode"), "1");
        }
    EXPECT_TRUE(seen);
    // A failed start must give the place back, or every later installation would be refused as a
    // second one.
    EXPECT_EQ(software::InstallCounter().GetCount(), 0u);
    // A VPD-V0 update that fails says so, whatever the engine's code.
    Serve("inventory");
    // The keys found before belong to the previous host, so the identity is looked up again after
    // each change of host.
    const std::string v0 = KeyWith("CIM_SoftwareIdentity", "VPD-V0 Firmware");
    ASSERT_FALSE(v0.empty());
    // The same 18 ends a boot code job with "NVRAM update failed." in the test of the engine's
    // answers. Here the kind of image decides the text.
    hxsim_script_answer("FwUpg", 0, 1, 18);
    const Outcome o = Install(v0, "file://" + Image("v0.txt", 10).string(), {5});
    ASSERT_EQ(o.code, 4096u);
    EXPECT_EQ(JobEnd(o.jobId), "10/15/Failed to write to VPD-V0");
    // A function whose driver is not loaded: refused before the engine is asked.
    Serve("diag");
    // The log outlives the change of host, and the empty log expected at the end would otherwise
    // show the update just made.
    std::remove((state_ / "fwupg.log").c_str());
    const std::string unloaded = KeyWith("CIM_SoftwareIdentity", "Boot Code Firmware 2:0:1:");
    ASSERT_FALSE(unloaded.empty());
    const Outcome off = Install(unloaded, "file://" + Image("bc.bin", 10).string(), {5});
    ASSERT_EQ(off.code, 4096u);
    // The function's id is the last word of the identity's key, so the text after the last space
    // is what the message names.
    EXPECT_EQ(JobEnd(off.jobId), "10/8/UpgradeFW on " + unloaded.substr(unloaded.rfind(' ') + 1) +
                                     " [cannot be started because driver is not loaded.]");
    EXPECT_EQ(StandInLog(), "");
}

// The one dump file: a dump whose record says an earlier update never restored it refuses every
// installation, of any NIC, and keeps its bytes. A record of an older release names its NIC by its
// function alone, and the texts say that it is restored only with the NIC at that function. A dump
// without a record (the record removed, or a released dump copied back) is kept as well: no
// installation removes a dump it did not take.
TEST_F(SoftwareTest, AnUnrestoredDumpRefusesInstallationsAndStays) {
    const std::string bootCode = KeyWith("CIM_SoftwareIdentity", "Boot Code Firmware 5:0:0:vyx2nd");
    const std::string uri = "file://" + Image("fw.bin", 10).string();
    fs::create_directories(WorkDir());
    fs::permissions(WorkDir(), fs::perms::owner_all);
    const fs::path dump = WorkDir() / "nvram_dump.bin", owner = WorkDir() / "nvram_dump.bin.owner";
    // The provider's start is over (its restore ran over the first model of the process), so the
    // record below is one that an installation of this process left.
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    std::ofstream(dump) << "the NVRAM of 2:0:0 as it was";
    // The two pieces of the refusal that tell the operator how to release the hold are shared by
    // both wordings, with a record and without one.
    const std::string release = "moving the dump out of " + WorkDir().string() +
                                ", to keep it elsewhere, releases the hold, and installing the moved file onto a "
                                "firmware identity of ";
    const std::string writeBack =
        " with InstallOptions 5 and 32768 (the extra option) and the value restorenvram writes it back.]";
    // One answer is prepared for the whole test. The refusals must leave it unused, and the
    // installation at the end consumes it. Had a refused one reached the engine, that last one
    // would find no answer and fail.
    hxsim_script_answer("FwUpg", 0, 1, 0);
    // The first function has a NIC on this host and the second has none, which adds a clause to
    // the message. The job on trial aims at neither, which shows that the dump holds up updates of
    // every NIC.
    for (const char* element : {"2:0:0:vyx1nd", "7:0:0:vyx1nd"}) {
        SCOPED_TRACE(element);
        // The record is rewritten for each function. It has neither a MAC address nor a serial
        // number, and that is what marks it as one of an older release.
        std::ofstream(owner) << "element=" << element << "\njob=QARN:ConcreteJob_SoftwareInstallationService_1\n";
        const Outcome o = Install(bootCode, uri, {5});
        ASSERT_EQ(o.code, 4096u);
        EXPECT_EQ(JobEnd(o.jobId), "10/9/UpgradeFW on 5:0:0:vyx2nd [cannot be started because the NVRAM dump of an "
                                   "earlier update of the function " + std::string(element) + " in " + dump.string() +
                                       " has not been restored" +
                                       (element[0] == '7' ? ", and no NIC sits at 7:0:0:vyx1nd" : "") +
                                       ". The provider restores it only when it starts with that NIC at " + element +
                                       ": its record, of an older release, names the NIC by that function alone, so "
                                       "the NIC is not found in another slot; " + release + "that NIC" + writeBack);
    }
    EXPECT_EQ(StandInLog(), "");
    // The bytes are compared and not just the file's presence, because a refused job that took a
    // dump of its own would overwrite what may be the only good copy.
    EXPECT_EQ(ReadText(dump), "the NVRAM of 2:0:0 as it was");
    EXPECT_TRUE(fs::exists(owner));

    // Without its record the dump still refuses updates, only with another text, since its NIC can
    // no longer be named.
    fs::remove(owner);
    Outcome o = Install(bootCode, uri, {5});
    ASSERT_EQ(o.code, 4096u);
    EXPECT_EQ(JobEnd(o.jobId), "10/9/UpgradeFW on 5:0:0:vyx2nd [cannot be started because the NVRAM dump in " +
                                   dump.string() +
                                   " has no record of its owner, so the NIC it was taken from is not known; it may be "
                                   "that NIC's only good NVRAM copy and is kept. Until it is moved, no update runs: " +
                                   release + "its NIC" + writeBack);
    EXPECT_EQ(StandInLog(), "");
    EXPECT_EQ(ReadText(dump), "the NVRAM of 2:0:0 as it was");

    fs::remove(dump);
    // With the dump gone the same request succeeds and leaves no files behind, so the hold came
    // from the dump alone, and a successful update clears away its own.
    o = Install(bootCode, uri, {5});
    ASSERT_EQ(o.code, 4096u);
    EXPECT_EQ(JobProp(o.jobId, "JobState"), "7");
    EXPECT_NE(StandInLog(), "");
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size();
}

// The NIC of a held dump is found by its function's permanent MAC address wherever it sits, or,
// with that function gone from the host, by the MAC address of another of its functions; by the
// adapter's serial number only when the record names no MAC address; by its function only for a
// record of an older release, which names neither. A MAC address or serial number of no NIC here
// finds nothing, whatever function the record names. The restore's route starts at the function
// found when it is the one the record names.
TEST_F(SoftwareTest, AHeldDumpsNicIsFoundByWhatAMoveLeavesIt) {
    // A row gives the record and then the expected answers. In the first the record names 7:0:0
    // but its MAC address sits at 2:0:1, and the address wins. In the second only the other
    // address is known, so the NIC is found but `at` stays empty. In the fifth the serial number
    // would fit, yet an unknown MAC address keeps it from being used.
    const struct {
        const char* mac;
        const char* others;
        const char* serial;
        const char* element;
        const char* found;
        const char* at;
        const char* through;  // the first of the NIC's functions whose driver is loaded, `at` first
    } cases[] = {
        {"02A7C3101602", "", "KS1A2B3C4D", "7:0:0:vyx1nd", "2:0:1:vyx1nd", "2:0:1:vyx1nd", "2:0:1:vyx1nd"},
        {"02A7C3109901", "02A7C3101602", "KS1A2B3C4D", "2:0:0:vyx1nd", "2:0:1:vyx1nd", "", "2:0:0:vyx1nd"},
        {"", "", "KS1A2B3C4D", "7:0:0:vyx1nd", "2:0:0:vyx1nd", "2:0:0:vyx1nd", "2:0:0:vyx1nd"},
        {"", "", "", "2:0:1:vyx1nd", "2:0:1:vyx1nd", "2:0:1:vyx1nd", "2:0:1:vyx1nd"},
        {"02A7C3101701", "02A7C3101702", "KS1A2B3C4D", "2:0:0:vyx1nd", "", "", ""},
        {"", "", "KS9Z8Y7X6W", "2:0:0:vyx1nd", "", "", ""},
    };
    for (const auto& c : cases) {
        software::DumpOwner owner;
        owner.mac = c.mac, owner.otherMacs = c.others, owner.serial = c.serial, owner.elementId = c.element;
        software::Chain chain;
        const bool found = software::FindOwnerNic(owner, chain);
        // The chain is read only after a successful search, since a failed one gives no function
        // to ask.
        EXPECT_EQ(found ? std::string(chain.function->GetId()) : "", c.found) << c.mac << " " << c.serial;
        // The route gets a chain of its own, so it cannot succeed on what the search above has
        // already filled in.
        software::Chain routed;
        const software::OwnerRoute route = software::RouteToOwnerNic(owner, routed);
        EXPECT_EQ(route.found, found) << c.mac;
        EXPECT_EQ(route.at, c.at) << c.mac;
        EXPECT_EQ(route.through, c.through) << c.mac;
    }
    // The record an installation writes names the NIC's other function by its MAC address too.
    software::Chain chain;
    ASSERT_TRUE(software::FindFunction("2:0:0:vyx1nd", chain));
    FUNCTION_R_INFO info;
    ASSERT_EQ(chain.function->GetFunctionInfo(info), 0);
    const software::DumpOwner owner = software::OwnerOf(chain, info, "2:0:0:vyx1nd", "job");
    // The record made at the NIC's first function carries that function's address, then its
    // neighbour's, then the serial number. The neighbour's is what still finds the NIC when the
    // first function is gone.
    EXPECT_EQ(owner.mac + " " + owner.otherMacs + " " + owner.serial, "02A7C3101601 02A7C3101602 KS1A2B3C4D");
}

// A worker started for a job that is gone by the time it runs: held back by the starter, the job
// deleted, then run by hand.
struct HeldWorker {
    // The thread starter is passed as a plain function and can capture nothing, so what it
    // receives is kept in a global until the test runs the worker itself.
    std::string job;
    void* (*worker)(void*) = nullptr;
    void* request = nullptr;
} gHeld;

TEST_F(SoftwareTest, WorkerOfAVanishedJobTouchesNothing) {
    const std::string bootCode = KeyWith("CIM_SoftwareIdentity", "Boot Code Firmware 5:0:0:vyx2nd");
    const std::string driver = KeyWith("CIM_SoftwareIdentity", "Network Controller Driver vyx2nd " + kL2);
    const std::string uri = "file://" + Image("fw.bin", 10).string();
    const std::vector<std::uint16_t> none{};
    // Answering true makes the service believe that the worker runs, so it returns 4096 and a job
    // reference. The job then stays where it is until the test acts.
    storage::SetJobThreadStarterForTest([](const char* id, void* (*worker)(void*), void* request) {
        gHeld = {id, worker, request};
        return true;
    });
    // Both kinds of job go through the same steps, because each has its own worker and its own
    // counter to give back.
    const std::function<Outcome()> calls[] = {
        [&] { return Install(bootCode, uri, {5}); },
        [&] { return Modify(driver, IntSettings("JumboPacket", "4000"), &none); },
    };
    for (const auto& call : calls) {
        // Cleared for each call, so that a starter that was not asked cannot pass unnoticed on the
        // values of the previous round.
        gHeld = {};
        const Outcome o = call();
        ASSERT_EQ(o.code, 4096u);
        ASSERT_EQ(gHeld.job, o.jobId);
        // The order is the point of the test: the job is deleted after its worker was accepted and
        // before the worker looks for it.
        ASSERT_TRUE(Collection("CIM_ConcreteJob")->DeleteInstance(o.jobId.c_str()));
        // The worker runs on the test's own thread, so when the call returns everything it would
        // do has been done, and the checks below need no waiting.
        gHeld.worker(gHeld.request);
        EXPECT_EQ(JobProp(o.jobId, "JobState"), "<no job>");
    }
    // Neither engine nor driver was reached, both counters are free and the port lock is free.
    EXPECT_EQ(StandInLog(), "");
    for (const Filled& f : Enumerate("QARN_DriverParameterSettings"))
        if (f.key == "QARN_DriverParameterSettings_" + kL2) {
            // The call asked for 4000, so an unchanged 9000 shows that the worker stopped before
            // it wrote to the driver.
            EXPECT_NE(Prop(f.inst, "DriverSettings").find("CurrenValue=9000"), std::string::npos);
        }
    EXPECT_EQ(software::InstallCounter().GetCount(), 0u);
    EXPECT_EQ(software::DriverCfgJobCounter().GetCount(), 0u);
    // Taking the lock without waiting is the proof that the worker either never took it or gave it
    // back.
    VyxAutoDataObjLock lock(PortOfL2().c_str(), 0);
    EXPECT_TRUE(lock.IsSuccessful());
}

TEST_F(SoftwareTest, DriverParametersReadAndWrittenThroughJobs) {
    // The list ends with a null entry, as a CMPI property filter must. The filtered text is
    // appended to the full views, so the stored file shows both.
    const char* props[] = {"InstanceID", "DriverSettings", nullptr};
    std::string text = Views("QARN_DriverParameterSettings") + Views("QARN_DriverParamCfgService");
    for (const Filled& f : Enumerate("QARN_DriverParameterSettings", props))
        if (f.key == "QARN_DriverParameterSettings_" + kL2) text += "filtered: " + Prop(f.inst, "DriverSettings") + "\n";
    EXPECT_EQ(GoldenMismatch("software_driver_settings.txt", text), "");

    const std::string driver = KeyWith("CIM_SoftwareIdentity", "Network Controller Driver vyx2nd " + kL2);
    ASSERT_FALSE(driver.empty());
    // Cuts the one setting out of the text of all of them: from the brace before its InstanceID up
    // to the closing brace after it. The checks then cannot be met by another setting with the
    // same number. When the setting is not there the whole text comes back, which makes a failure
    // readable.
    auto jumbo = [&] {
        for (const Filled& f : Enumerate("QARN_DriverParameterSettings"))
            if (f.key == "QARN_DriverParameterSettings_" + kL2) {
                const std::string all = Prop(f.inst, "DriverSettings");
                const size_t at = all.find("InstanceID=JumboPacket;");
                if (at == std::string::npos) return all;
                const size_t open = all.rfind('{', at);
                return all.substr(open, all.find('}', at) - open);
            }
        return std::string("<none>");
    };
    const std::vector<std::uint16_t> none{}, noReboot{1}, keep{2}, bad{3};
    EXPECT_NE(jumbo().find("CurrenValue=9000"), std::string::npos) << jumbo();
    // Values the device refuses (off the step, out of range, of another kind, no such entry, too
    // long): the job ends 22 and nothing is written.
    const std::string kv1Driver = KeyWith("CIM_SoftwareIdentity", "Network Controller Driver vyx1nd 2:0:0:");
    const std::string enumClass = "QARN_DriverSettingEnum";
    // The first four rows each break one rule for JumboPacket, 9600 by its step, 10000 and 1000 by
    // the range and the enum class by the kind. The fifth names an entry that SpeedDuplex does not
    // have, and the sixth gives an address of 14 digits where 12 are allowed.
    const struct {
        const std::string* identity;
        std::string settings;
    } refused[] = {
        {&driver, IntSettings("JumboPacket", "9600")},
        {&driver, IntSettings("JumboPacket", "10000")},
        {&driver, IntSettings("JumboPacket", "1000")},
        {&driver, IntSettings("JumboPacket", "9000", "uint32", enumClass)},
        {&driver, IntSettings("SpeedDuplex", "7", "uint32", enumClass)},
        {&kv1Driver, IntSettings("NetworkAddress", "02A7C31016FE00", "string", "QARN_DriverSettingString")},
    };
    Outcome o;
    for (const auto& r : refused) {
        o = Modify(*r.identity, r.settings, &none);
        // The method itself accepts such a value and answers 4096, because only the worker
        // compares it with what the device allows. The refusal is therefore found in the job.
        ASSERT_EQ(o.code, 4096u) << r.settings;
        EXPECT_EQ(JobProp(o.jobId, "JobState") + "/" + JobProp(o.jobId, "ErrorCode"), "10/22") << r.settings;
    }
    EXPECT_NE(jumbo().find("CurrenValue=9000"), std::string::npos);
    // The value is read back through the settings class, so this shows that it was written and is
    // visible, and not just that the job ended well.
    o = Modify(driver, IntSettings("JumboPacket", "4000"), &keep);
    EXPECT_EQ(JobEnd(o.jobId), "7/0/");
    EXPECT_NE(jumbo().find("CurrenValue=4000"), std::string::npos) << jumbo();
    // A device that needs a reboot: with option 1 none happens, without it one does.
    hxsim_script_answer("HxapiEnableDevice", 0, 1, 201);
    // The device asks for a restart, and option 1 keeps it from happening. The job still ends as a
    // success with an empty text.
    o = Modify(driver, IntSettings("JumboPacket", "5000"), &noReboot);
    EXPECT_EQ(JobEnd(o.jobId), "7/0/");
    EXPECT_EQ(gReboots, 0);
    // A prepared answer serves one call only, so it is given again for the request without option
    // 1.
    hxsim_script_answer("HxapiEnableDevice", 0, 1, 201);
    o = Modify(driver, IntSettings("JumboPacket", "5500"), &none);
    EXPECT_EQ(JobEnd(o.jobId), "7/0/");
    EXPECT_EQ(gReboots, 1);
    // Any answer that is neither success nor the wish for a restart fails the job, with an error
    // of its own and not the 22 of a refused value.
    hxsim_script_answer("HxapiEnableDevice", 0, 1, 5);
    o = Modify(driver, IntSettings("JumboPacket", "6000"), &none);
    EXPECT_EQ(JobProp(o.jobId, "JobState") + "/" + JobProp(o.jobId, "ErrorCode"), "10/24");
    {
        VyxAutoDataObjLock held(PortOfL2().c_str(), 0);
        o = Modify(driver, IntSettings("JumboPacket", "4000"), &none);
        EXPECT_EQ(JobEnd(o.jobId), "10/9/device " + kL2 + " is busy.");
    }
    // The method's own answers.
    constexpr std::uint32_t kRefusedByName = 0xFFFFFFFF;
    // Two layers refuse requests here. What the class declarations rule out is stopped before the
    // method runs and shows as a CMPI status without a return value, while the rest gets the
    // method's own code. 4294967296 is one more than a uint32 can hold, and -1 fails even when
    // marked sint32, because the class and not the markup decides the type.
    struct Case {
        std::string identity;
        std::string settings;
        const std::vector<std::uint16_t>* options;
        std::uint32_t code;
    } const cases[] = {
        {driver, IntSettings("JumboPacket", "4000"), nullptr, 4},
        // An option the method declares none of: refused by name before the method runs.
        {driver, IntSettings("JumboPacket", "4000"), &bad, kRefusedByName},
        // A value no uint32 holds, inside the embedded setting: refused by name before the method
        // runs (CIM error 4, no return value).
        {driver, IntSettings("JumboPacket", "4000x"), &none, kRefusedByName},
        {driver, IntSettings("JumboPacket", "-1"), &none, kRefusedByName},
        {driver, IntSettings("JumboPacket", "4294967296"), &none, kRefusedByName},
        {driver, IntSettings("JumboPacket", "-1", "sint32"), &none, kRefusedByName},
        {driver, IntSettings("", "4000"), &none, 5},
        {driver, "<INSTANCE CLASSNAME=\"Other\"/>", &none, 5},
        {driver, "not xml", &none, 5},
        {"no such identity", IntSettings("JumboPacket", "4000"), &none, 5},
    };
    for (const Case& c : cases) {
        const Outcome got = Modify(c.identity, c.settings, c.options);
        EXPECT_EQ(got.code, c.code) << c.settings;
        // The missing return value alone could have other causes, so the status is checked as well
        // for these cases.
        if (c.code == kRefusedByName) {
            EXPECT_EQ(got.status, CMPI_RC_ERR_INVALID_PARAMETER) << c.settings;
        }
    }
    // The embedded setting's value read as its class declares it: a text that is a uint32 is one.
    o = Modify(driver, IntSettings("JumboPacket", "4000", "string"), &none);
    EXPECT_EQ(o.code, 4096u);
    EXPECT_EQ(JobEnd(o.jobId), "7/0/");
    // More than 255 settings.
    std::string many = "<INSTANCE CLASSNAME=\"QARN_DriverParameterSettings\"><PROPERTY.ARRAY NAME=\"DriverSettings\" "
                       "TYPE=\"string\"><VALUE.ARRAY>";
    // One more than the limit of 255. Each entry is well formed by itself, so the number of them
    // is the one reason for the refusal.
    for (int i = 0; i < 256; ++i)
        many += "<VALUE><INSTANCE CLASSNAME=\"QARN_DriverSettingString\"><PROPERTY NAME=\"InstanceID\" "
                "TYPE=\"string\"><VALUE>n</VALUE></PROPERTY><PROPERTY NAME=\"CurrentValue\" "
                "TYPE=\"string\"><VALUE>v</VALUE></PROPERTY></INSTANCE></VALUE>";
    many += "</VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>";
    EXPECT_EQ(Modify(driver, many, &none).code, 5u);
    // Busy: 4099 before any argument is looked at; not an administrator: CMPI 2.
    software::DriverCfgJobCounter().Increment();
    // The arguments are wrong in every respect, and still the busy answer comes, which proves that
    // the counter is looked at first.
    EXPECT_EQ(Modify("no such identity", "", nullptr).code, 4099u);
    software::DriverCfgJobCounter().Decrement();
    EXPECT_EQ(Modify(driver, IntSettings("JumboPacket", "4000"), &none, "nobody").status, CMPI_RC_ERR_ACCESS_DENIED);
    // The refused, failed and successful calls of this test must all have left the counter at
    // zero.
    EXPECT_EQ(software::DriverCfgJobCounter().GetCount(), 0u);
}

// A controller double for the association tests: DASH with accounts 1, 2 and 5.
class DashRecords : public inventory::MgmtRecords {
public:
    bool isDASH() override { return true; }
    // Gives the smallest id above the one passed in, so a walk that starts at 0 sees 1, 2 and 5
    // and then gets 0 as the end. The gap after 2 catches a reader that simply counts upwards.
    std::uint64_t get_next_account(std::uint64_t handle) override {
        for (std::uint64_t id : {1, 2, 5})
            if (id > handle) return id;
        return 0;
    }
    // The handle of an account is its id here, and it is returned as the answer. It has to fit
    // into eight bits, which the three ids do.
    std::uint32_t get_account_record(inventory::MgmtAccount& out, std::uint64_t handle) override {
        out.accountId = static_cast<std::uint8_t>(handle);
        out.flags = 1;
        return static_cast<std::uint32_t>(handle);
    }
    // Returning 0 at once ends the walk over the roles, so the double has accounts but no roles.
    std::uint32_t get_next_role(std::uint32_t) override { return 0; }
    std::uint32_t get_role_record(std::uint32_t) override { return 0; }
    bool get_role_privileges(std::uint32_t, std::uint8_t*) override { return false; }
    bool get_next_omdata_record(inventory::MgmtOpaqueData&, std::uint16_t&) override { return false; }
};

TEST_F(SoftwareTest, AssociationsPairEveryEnd) {
    const size_t tests = Keys("CIM_DiagnosticTest").size();
    // The default host's controller is looked at through the double: none, then DASH.
    const size_t identities = Keys("CIM_SoftwareIdentity").size();
    EXPECT_EQ(Keys("CIM_InstalledSoftwareIdentity").size(), identities);
    size_t elements = 0;
    for (const std::string& k : Keys("CIM_SoftwareIdentity")) {
        // The holder keeps the identity alive while the plain pointer from the cast is used, so
        // the pointer must not leave the loop's body.
        InstanceRef held(software::GetIdentity(k.c_str()));
        auto* id = dynamic_cast<VyxCIMSoftwareIdentity*>(held.get());
        ASSERT_NE(id, nullptr);
        // Each element of an identity makes one association, so the sum over all identities is the
        // number expected below.
        elements += id->mvElements.size();
    }
    EXPECT_EQ(Keys("CIM_ElementSoftwareIdentity").size(), elements);
    EXPECT_EQ(Keys("CIM_SettingsDefineState").size(), Keys("QARN_DriverParameterSettings").size());

    DashRecords dash;
    inventory::SetMgmtRecordsForTest("9#9#0#9", &dash);
    // These three classes depend on the controller and were built without the double, so they are
    // marked to be built again. Without that the counts would still be those of the old
    // controller.
    for (const char* cls : {"CIM_HostedService", "CIM_ElementCapabilities", "CIM_ElementSettingData"})
        Collection(cls)->SetPendingEnum();
    // Two associations for each diagnostic test and ten for services: five that any host has, two
    // that come with a controller and three that come with DASH. The test over the simulated hosts
    // uses the same parts, written in another order.
    EXPECT_EQ(Keys("CIM_HostedService").size(), 2 * tests + 2 + 3 + 5);
    Strings accounts;
    // The key is cut at the first closing bracket, which leaves the account's end of the pair and
    // drops the capabilities.
    for (const std::string& k : Keys("CIM_ElementCapabilities"))
        if (k.find("CIM_Account User:") != std::string::npos) accounts.push_back(k.substr(0, k.find(']')));
    EXPECT_EQ(accounts, (Strings{"ManagedElement[CIM_Account User:1", "ManagedElement[CIM_Account User:2",
                                 "ManagedElement[CIM_Account User:5"}));
    EXPECT_EQ(Keys("CIM_ElementCapabilities").size(), tests + 1 + 3 + 3 + 2);
    // The management device held elsewhere: these classes show nothing at all.
    {
        VyxAutoDataObjLock held("9#9#0#9", 0);
        ASSERT_TRUE(held.IsSuccessful());
        // With the device held, the provider would wait and try again. The empty hook makes those
        // pauses take no time, and it is removed again once the lock's part is done.
        QarnSetSleepHook([](unsigned) {});
        for (const char* cls : {"CIM_HostedService", "CIM_ElementCapabilities", "CIM_ElementSettingData"}) {
            Collection(cls)->SetPendingEnum();
            EXPECT_TRUE(Keys(cls).empty()) << cls;
        }
        QarnSetSleepHook(nullptr);
    }
    // The double is a local of this test, so it must be withdrawn before the model is checked as a
    // whole and before it goes out of scope.
    inventory::SetMgmtRecordsForTest(nullptr, nullptr);
    // Every end of every association resolves, the software classes' among them.
    const IntegrityReport report = CheckInProcess();
    // The first failure is read only when the expectation fails, so an empty list is never asked
    // for its front.
    EXPECT_TRUE(report.failures.empty()) << report.failures.front();
}

// The same associations over each kind of controller as the simulated hosts have them, read
// through the model: none, ASF, and the default host's DASH controller with its stored accounts.
TEST_F(SoftwareTest, AssociationsFollowTheHostsController) {
    // Each row is a real simulated host, and the two flags say which parts of the sums below apply
    // to it. An ASF controller counts as a controller without the DASH services and accounts.
    struct Case {
        const char* host;
        bool controller, dash;
        size_t oobSettings;
    } const cases[] = {{"inventory", false, false, 0}, {"asf", true, false, 2}, {"default", true, true, 10}};
    auto count = [&](const char* cls, const std::string& part) {
        const Strings keys = Keys(cls);
        return static_cast<size_t>(std::count_if(keys.begin(), keys.end(), [&](const std::string& k) {
            return k.find(part) != std::string::npos;
        }));
    };
    for (const Case& c : cases) {
        Serve(c.host);
        // Counted anew for each host, because the number of diagnostic tests depends on the
        // devices it has.
        const size_t tests = Keys("CIM_DiagnosticTest").size();
        Strings accounts, pairs;
        // The expected ends are built from the account class itself, so the comparison covers both
        // the set and the order of the pairs.
        for (const std::string& k : Keys("CIM_Account")) accounts.push_back("ManagedElement[CIM_Account " + k);
        for (const std::string& k : Keys("CIM_ElementCapabilities"))
            if (k.find("CIM_Account ") != std::string::npos) pairs.push_back(k.substr(0, k.find(']')));
        EXPECT_EQ(pairs, c.dash ? accounts : Strings{}) << c.host;
        // Without this check a DASH host that had lost its accounts would pass, since two empty
        // lists are equal.
        EXPECT_EQ(c.dash, !accounts.empty()) << c.host;
        EXPECT_EQ(Keys("CIM_HostedService").size(), 2 * tests + 5 + (c.controller ? 2 : 0) + (c.dash ? 3 : 0))
            << c.host;
        // With DASH there are three more capabilities, and one pair for each stored account is
        // added on top.
        EXPECT_EQ(Keys("CIM_ElementCapabilities").size(),
                  tests + 2 + (c.controller ? 1 : 0) + (c.dash ? 3 + accounts.size() : 0))
            << c.host;
        EXPECT_EQ(count("CIM_ElementSettingData", "ManagedElement[QARN_OOBManagementService"), c.oobSettings) << c.host;
    }
}

// The classes that the far ends of a software association answer, seen from one source object
// and asked for as a base class; a table of rows whose ends register different base lists.
TEST_F(SoftwareTest, AssociationEndsAnswerToTheirBaseClasses) {
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    // Puts the question to every pair of the association, and each answers for itself: a pair that
    // does not hold the source, or whose far end does not answer to the class asked for, gives no
    // path. The result is the list of far classes in the order of the pairs.
    auto farClasses = [&](const char* assoc, const char* sourceClass, const std::string& sourceKey,
                          const char* resultClass) {
        InstanceRef source(Collection(sourceClass)->GetInstance(sourceKey.c_str()));
        // A wrong key in a row gives a telling text and not an empty list, which a row that
        // expects no ends would take for a success.
        if (!source) return Strings{"<no source " + sourceKey + ">"};
        CMPIObjectPath* path = nullptr;
        source->GetObjectPath(kNs, path);
        Strings out;
        VyxCIMClassInstances* pairs = Collection(assoc);
        for (std::uint16_t i = 0; i < pairs->GetCount(); ++i) {
            InstanceRef pair(pairs->GetInstance(i));
            CMPIObjectPath* far = nullptr;
            auto* a = dynamic_cast<VyxCIMAssociation*>(pair.get());
            // A good status alone is not enough, because a pair that has nothing to say also
            // returns OK and leaves the path null.
            if (a && a->AssociatorNames(nullptr, path, assoc, resultClass, nullptr, nullptr, far).rc == CMPI_RC_OK &&
                far)
                out.push_back(CmpiText(far->ft->getClassName(far, nullptr)));
        }
        return out;
    };
    const std::string accounts = "AccountManagementService";
    // The rows come in contrasts. The account capabilities answer to
    // CIM_EnabledLogicalElementCapabilities, while those of the boot service answer to
    // CIM_Capabilities but not to that class, so the fourth row expects nothing. The source is
    // given from either side of an association, since each end keeps its own list of bases.
    struct Row {
        const char* assoc;
        const char* sourceClass;
        std::string sourceKey;
        const char* resultClass;
        Strings ends;
    } const rows[] = {
        {"CIM_ElementCapabilities", "CIM_AccountManagementService", accounts, "CIM_EnabledLogicalElementCapabilities",
         {"CIM_AccountManagementCapabilities"}},
        {"CIM_ElementCapabilities", "CIM_AccountManagementCapabilities", "AccountManagementCapabilities",
         "CIM_SecurityService", {"CIM_AccountManagementService"}},
        {"CIM_ElementCapabilities", "CIM_BootService", "BootService", "CIM_Capabilities",
         {"CIM_BootServiceCapabilities"}},
        {"CIM_ElementCapabilities", "CIM_BootService", "BootService", "CIM_EnabledLogicalElementCapabilities", {}},
        {"CIM_HostedService", "CIM_ComputerSystem", host, "CIM_iSCSIConfigurationService",
         {"QARN_iSCSIConfigurationService"}},
        {"CIM_HostedService", "CIM_AccountManagementService", accounts, "CIM_System", {"CIM_ComputerSystem"}},
        {"CIM_HostedService", "CIM_SoftwareInstallationService", "SoftwareInstallationService", "CIM_System",
         {"CIM_ComputerSystem"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(farClasses(r.assoc, r.sourceClass, r.sourceKey, r.resultClass), r.ends)
            << r.assoc << " from " << r.sourceKey << " to " << r.resultClass;
    // Every identity is installed on the host; the identities' end answers to no base class.
    EXPECT_EQ(farClasses("CIM_InstalledSoftwareIdentity", "CIM_ComputerSystem", host, "CIM_SoftwareIdentity").size(),
              Keys("CIM_SoftwareIdentity").size());
    // An empty answer is the expected one: the question by the exact class just above finds every
    // identity, so it is the base class that finds none.
    EXPECT_TRUE(farClasses("CIM_InstalledSoftwareIdentity", "CIM_ComputerSystem", host, "CIM_ManagedElement").empty());
}

}  // namespace software_test
