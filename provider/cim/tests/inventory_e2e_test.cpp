// The inventory through the real cimserver, asked by the real wbemcli, on the default host: the
// server runs in a private host-name namespace named after host.xml, so transcripts are stable.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <regex>
#include <set>

#include <gtest/gtest-spi.h>

#include "platform/cimclient/cim_client.h"
#include "provider/cim/tests/cim_test_env.h"
#include "platform/cimxml/cim_value_text.h"
#include "src/common/testing/cim_server.h"
#include "provider/cim/tests/e2e_process.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"
#include "hxapi_sim.h"
#include "provider/cim/tests/integrity_harness.h"
#include "tests/support/cim_xml_post.h"

namespace {

using namespace cimtest;
namespace fs = std::filesystem;

const std::string kBuild = QVU_BINARY_DIR;
const std::string kSource = QVU_SOURCE_DIR;
const std::string kNs = "root/zezudevar";

// One server, its folder and its port are static and shared by the tests of this suite, so what a
// test changes on the simulated host is there for the tests that run after it. SetUpTestSuite
// fills populated_ from a model built in this process and then starts the server; the tests reach
// it through wbemcli, through raw CIM-XML posts or through cimclient on the socket in dir_. A test
// that restarts the server must store the new pid and port in server_ and port_, because later
// tests and TearDownTestSuite use them.
class InventoryEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = MakeServerDir("/tmp/qvu-cim-e2e-XXXXXX", {"root", "viewer"});
        ASSERT_FALSE(dir_.empty());
        // Runs before the server starts: the model built in this process is destroyed again by the
        // time it returns, so two models do not work on the same generated root at once.
        FindPopulatedClasses();
        const std::string host = XPath("default", "string(/host/system/@hostname)");
        ASSERT_EQ(host, "qvu-sim-01");  // the name the transcripts show
        server_ = StartCimServer(dir_, host, port_);
        ASSERT_FALSE(port_.empty()) << ReadText(dir_ + "/server.out");
    }
    // The classes whose collections hold instances on the default host, asked in-process.
    static void FindPopulatedClasses() {
        // These name the simulated host the model is built from, so they are set before
        // GetContainer(true).
        setenv("QVU_SYSROOT", (dir_ + "/root").c_str(), 1);
        setenv("QVU_SIM_BIN", SimBinDirs().c_str(), 1);
        setenv("QVU_SIM_HOST", (kSource + "/sim/hosts/default/host.xml").c_str(), 1);
        hxsim_set_state_dir((dir_ + "/hxsim").c_str());
        hxsim_reset();
        cmpibroker::CallScope scope;
        VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());
        VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(true);
        for (const auto& [cls, isAssociation] : ProviderClasses()) {
            VyxCIMClassInstances* c = container ? container->GetInstanceProvider(cls.c_str()) : nullptr;
            // A class without a collection is left out like an empty one. If the container could
            // not be built, populated_ stays empty, and the lower bounds at the end of
            // EveryPathAndReferenceRoundTrips then fail instead of the test passing over nothing.
            if (c && c->GetCount() > 0) populated_.emplace_back(cls, isAssociation);
        }
        VyxCIMDataContainer::DestroyContainer();
        VyxCmpiProviderUtil::PopBroker();
        unsetenv("QVU_SYSROOT");
        unsetenv("QVU_SIM_BIN");
    }
    // Runs count jobs, eight at a time; the answers in job order.
    static std::vector<Outcome> Parallel(size_t count, const std::function<Outcome(size_t)>& job) {
        // Sized before the threads start, so each thread writes its own elements without a lock
        // and the vector does not move under them.
        std::vector<Outcome> out(count);
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < 8; ++t)
            pool.emplace_back([&] {
                // The atomic counter hands each index to exactly one thread, and a thread ends at
                // its first index past the end: with count 3 the counter stops at 11, three jobs
                // and eight refusals. A job must not throw, since an exception leaving a thread's
                // function ends the whole process; callers catch cim::Error inside the job.
                for (size_t i; (i = next++) < count;) out[i] = job(i);
            });
        for (std::thread& t : pool) t.join();
        return out;
    }

    static void TearDownTestSuite() {
        StopCimServer(server_);
        fs::remove_all(dir_);
    }
    // A failed test shows what the server logged meanwhile.
    void SetUp() override {
        std::error_code e;
        // The log's length now marks where this test's part begins. On an error file_size answers
        // the largest value, not zero, hence the reset below.
        logFrom_ = fs::file_size(dir_ + "/server.out", e);
        if (e) logFrom_ = 0;
    }
    void TearDown() override {
        if (!HasFailure()) return;
        const std::string log = ReadText(dir_ + "/server.out");
        // When the log has not grown since SetUp, or is shorter now, all of it is printed; substr
        // would throw for an offset past the end.
        std::cerr << "--- the server's log during this test:\n" << (logFrom_ < log.size() ? log.substr(logFrom_) : log);
    }
    size_t logFrom_ = 0;

    // wbemcli against the server; the server's address in the output reads "HOST".
    static Outcome Wbemcli(const std::string& op, const std::string& object, std::vector<std::string> extra = {},
                       const std::string& user = "root", const std::string& properties = "") {
        // The order is that of wbemcli's command line: operation, options, object URL, then the
        // property or method arguments. Each word is passed as its own argument with no shell
        // between, so quotes in object paths and values reach wbemcli as written.
        std::vector<std::string> args{"/usr/bin/wbemcli", op};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("http://" + user + ":pw@localhost:" + port_ + "/" + object);
        if (!properties.empty()) args.push_back(properties);
        Outcome r = Exec(args, {"PATH=/usr/bin:/bin"});
        const std::string address = "localhost:" + port_;
        // The port is known only once the server runs, so it would differ between transcripts. The
        // loop ends because "HOST" does not contain the text it replaces.
        for (size_t at; (at = r.out.find(address)) != std::string::npos;) r.out.replace(at, address.size(), "HOST");
        return r;
    }
    // wbemcli runs in order, each as "$ wbemcli OP EXTRA OBJECT", "[exit code]" and its output.
    struct WbemStep {
        std::string op, object;
        std::vector<std::string> extra;
    };
    // N is taken from the array passed, so a list of steps needs no count beside it. The exit code
    // is part of the text: a step that prints the same but ends differently still breaks the
    // comparison.
    template <size_t N>
    static std::string Transcript(const WbemStep (&steps)[N]) {
        std::string transcript;
        for (const WbemStep& s : steps) {
            const Outcome r = Wbemcli(s.op, s.object, s.extra);
            transcript += "$ wbemcli " + s.op;
            for (const std::string& e : s.extra) transcript += " " + e;
            transcript += " " + s.object + "\n[" + std::to_string(r.rc) + "]\n" + r.out;
        }
        return transcript;
    }
    // Blank lines are dropped, so the size of the result is the number of entries wbemcli printed.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

    // Static because gtest makes a new fixture object for each test, while the server has to
    // outlive them.
    static std::string dir_, port_;
    static pid_t server_;
    static std::vector<std::pair<std::string, bool>> populated_;
};

std::string InventoryEndToEnd::dir_, InventoryEndToEnd::port_;
pid_t InventoryEndToEnd::server_ = -1;
std::vector<std::pair<std::string, bool>> InventoryEndToEnd::populated_;

// Each kind of read is taken once or more: instances (ei, gi), names (ein), associated instances
// and names (ai, ain) and reference names (rin). Object paths are spelled with the host name that
// SetUpTestSuite checks against host.xml, so another host name would break every path here and not
// just the output.
TEST_F(InventoryEndToEnd, TranscriptsOnTheDefaultHost) {
    const std::string host = kNs + ":CIM_ComputerSystem.CreationClassName=\"CIM_ComputerSystem\",Name=\"qvu-sim-01\"";
    const std::string adapter = kNs + ":QARN_PhysicalAdapter.CreationClassName=\"QARN_PhysicalAdapter\",Tag=\"5#0\"";
    const WbemStep steps[] = {
        {"ei", kNs + ":CIM_ComputerSystem", {}},
        {"ei", kNs + ":QARN_PhysicalAdapter", {}},
        {"ei", kNs + ":QARN_PhysicalPort", {}},
        {"ei", kNs + ":CIM_Product", {}},
        {"ei", kNs + ":QARN_NetworkController", {}},
        {"ei", kNs + ":QARN_PortController", {}},
        {"ein", kNs + ":CIM_Controller", {}},
        {"gi", adapter, {}},
        {"ain", host, {"-ac", "CIM_SystemDevice", "-arc", "CIM_Controller"}},
        {"ain", adapter, {"-ac", "CIM_Container"}},
        {"rin", adapter, {"-arc", "CIM_Realizes"}},
        {"ai", adapter, {"-ac", "CIM_ProductPhysicalComponent"}},
        {"ein", "root/PG_InterOp:QARN_RegisteredProfile", {}},
        {"ain", "root/PG_InterOp:QARN_RegisteredProfile.InstanceID=\"QARN:ProfileRegistration:v1.0.0c\"",
         {"-ac", "QARN_ReferencedProfile"}},
        {"gi", kNs + ":QARN_PhysicalAdapter.CreationClassName=\"QARN_PhysicalAdapter\",Tag=\"9#9\"", {}},
    };
    const std::string transcript = Transcript(steps);
    EXPECT_EQ(GoldenMismatch("default.wbemcli", transcript), "");
}

// A program that never ends fails its test in time, with what it wrote, where its threads and
// the server's stand, and the server's log, instead of running into ctest's time-out.
TEST_F(InventoryEndToEnd, AHungProgramIsKilledAndShownWithTheServer) {
    // Exec reports a hang with ADD_FAILURE, which would fail this test too. The reporter catches
    // failures of this thread while it is in scope and keeps them for inspection; it is gone
    // before the first EXPECT, so those count as usual.
    testing::TestPartResultArray failures;
    Outcome r;
    const auto start = std::chrono::steady_clock::now();
    {
        testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // "exec" makes the shell become the sleep, so the process that hangs is the child itself
        // and no grandchild is left holding the output pipe. The echo before it gives the report
        // some output to show.
        r = Exec({"/bin/sh", "-c", "echo started; exec sleep 600"}, {"PATH=/usr/bin:/bin"}, "", std::chrono::milliseconds(300));
    }
    // The bound is far above the 300 ms limit, to allow for collecting threads and logs, and half
    // the 600 s sleep, so passing it means the program was killed and not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(300));
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.out, "started\n");
    // One failure and no more: the report carries the program and the server together. The parts
    // are searched for one by one because the running time and the thread stacks between them
    // vary.
    ASSERT_EQ(failures.size(), 1);
    const std::string report = failures.GetTestPartResult(0).message();
    for (const std::string& part : {std::string("/bin/sh -c echo started; exec sleep 600\nstill running after "),
                                    std::string("--- its output:\nstarted\n--- its threads:\n"),
                                    "--- cimserver " + std::to_string(server_) + ", log " + dir_ + "/server.out:\n",
                                    std::string("cimserver: serving on ")})
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    // The stacks in the report are checked only where gdb is installed.
    if (fs::exists("/usr/bin/gdb")) {
        EXPECT_NE(report.find("in main ("), std::string::npos) << report;
    }
}

// The Ethernet and FC classes and their services as a CIM client sees them.
TEST_F(InventoryEndToEnd, EthernetAndFCTranscripts) {
    // Begins with a comma because it is appended to the class's own keys; the same two keys close
    // the path of every device and service below.
    const std::string sys = ",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"qvu-sim-01\"";
    const std::string ethernet = kNs + ":QARN_EthernetPort.CreationClassName=\"QARN_EthernetPort\",DeviceID=\"5:0:0:vyx2nd\"" + sys;
    const std::string fcPort =
        kNs + ":QARN_FCPort.CreationClassName=\"QARN_FCPort\",DeviceID=\"Port 20:00:02:A7:C3:5A:31:12\"" + sys;
    const std::string service =
        kNs + ":QARN_FCConfigurationService.CreationClassName=\"QARN_FCConfigurationService\",Name=\"FCoEConfigurationService\"" + sys;
    const std::string controller =
        "FCoEDevice=QARN_PortController.CreationClassName=\"QARN_PortController\",DeviceID=\"5:0:0:vyx2fc_eth4\"" + sys;
    const std::string parent =
        "PhysicalPort=QARN_FCPort.CreationClassName=\"QARN_FCPort\",DeviceID=\"Port 20:00:02:A7:C3:5A:31:12\"" + sys;
    // Unlike WbemStep it carries a method call with its arguments, which goes into the transcript
    // after the object.
    struct Step {
        std::string op, object;
        std::vector<std::string> extra;
        std::string call;
    } steps[] = {
        {"ei", kNs + ":QARN_EthernetPort", {}, ""},
        {"ein", kNs + ":CIM_LANEndpoint", {}, ""},
        {"ei", kNs + ":QARN_FCPort", {}, ""},
        {"gi", kNs + ":QARN_FCPortStatistics.InstanceID=\"QARN:FCPortStatistics_Port 20:00:02:A7:C3:5A:31:12\"", {}, ""},
        {"ain", ethernet, {"-ac", "CIM_DeviceSAPImplementation", "-arc", "CIM_ServiceAccessPoint"}, ""},
        {"ain", ethernet, {"-ac", "CIM_ElementStatisticalData", "-arc", "CIM_StatisticalData"}, ""},
        {"rin", fcPort, {"-arc", "CIM_HostedDependency"}, ""},
        {"ain", fcPort, {"-ac", "CIM_DeviceSAPImplementation"}, ""},
        {"cm", service, {}, "GetGeneralConfiguration." + controller},
        {"cm", service, {}, "CreateVirtualPort." + parent + ",WWNN=17,1,2,167,195,90,49,18,WWPN=33,1,2,167,195,90,49"  // seven bytes: refused
                                ",VirtualName=65,65,65,65,65,65,65,65,Tag=0,0,0,0,0,0,0,0"},
    };
    std::string transcript;
    // The call is passed in the place Wbemcli has for property arguments, which is also where
    // wbemcli expects Method.Param=value for "cm". It is empty for the other operations, and
    // Wbemcli then adds no argument.
    for (const Step& s : steps) {
        const Outcome r = Wbemcli(s.op, s.object, s.extra, "root", s.call);
        transcript += "$ wbemcli " + s.op;
        for (const std::string& e : s.extra) transcript += " " + e;
        transcript += " " + s.object + (s.call.empty() ? "" : " " + s.call) + "\n[" + std::to_string(r.rc) + "]\n" + r.out;
    }
    EXPECT_EQ(GoldenMismatch("ethernet_fc.wbemcli", transcript), "");
    // A refused caller is told why.
    const Outcome refused = Wbemcli("cm", service, {}, "viewer", "GetGeneralConfiguration." + controller);
    EXPECT_NE(refused.out.find("CIM_ERR_ACCESS_DENIED: access denied: user \"viewer\" is neither root nor a member of group root"),
              std::string::npos) << refused.out;
}

TEST_F(InventoryEndToEnd, ChangesAreRefusedByClassAndCaller) {
    // The path names slot 7#7, and the same request is sent by both users, so the caller is the
    // only difference between the first two cases. The viewer hears of the missing right and root
    // of the failure itself, which shows that the right is checked first.
    const std::string adapter = kNs + ":QARN_PhysicalAdapter.CreationClassName=\"QARN_PhysicalAdapter\",Tag=\"7#7\"";
    const std::string system = kNs + ":CIM_ComputerSystem.CreationClassName=\"CIM_ComputerSystem\",Name=\"x\"";
    struct Case {
        const char* user;
        std::string object;
        const char* error;
    } cases[] = {
        {"viewer", adapter, "CIM_ERR_ACCESS_DENIED: access denied: user \"viewer\" is neither root nor a member of group root"},
        {"root", adapter, "CIM_ERR_FAILED"},
        {"viewer", system, "CIM_ERR_NOT_SUPPORTED"},  // the host system refuses everyone alike
    };
    for (const Case& c : cases) {
        // wbemcli's text is searched and not its exit code, since the three refusals differ only
        // in the CIM status named there.
        const Outcome r = Wbemcli("ci", c.object, {}, c.user, "ElementName=\"x\"");
        EXPECT_NE(r.out.find(c.error), std::string::npos) << c.user << " " << c.object << ": " << r.out;
    }
    EXPECT_EQ(Wbemcli("ein", kNs + ":QARN_PhysicalPort", {}, "viewer").rc, 0);  // reading needs no rights
}

// Whether an instance is still to be built: a device class by its DeviceID, any other by its class.
bool Pending(const std::string& cls, const std::string& path) {
    std::smatch id;
    const bool device = std::regex_search(path, id, std::regex(R"re(DeviceID="([^"]*)")re", std::regex::icase));
    return PendingArea(cls, device ? id[1].str() : path);
}

// A path as one text, keys sorted by name and references spelled out, so that two paths compare
// equal whatever order their keys came in; a namespace left out is the given one.
std::string PathText(const cim::ObjectPath& path, const std::string& defaultNs) {
    // CIM key names are case-insensitive, so names are lowered before sorting; values and the
    // class name keep their case. The result reads like
    // root/zezudevar:QARN_PhysicalAdapter.creationclassname="QARN_PhysicalAdapter",tag="5#0".
    std::vector<std::pair<std::string, std::string>> keys;
    for (const cim::KeyBinding& k : path.keys) {
        std::string name = k.name;
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // at(0) throws for a key binding without a value, so a malformed path stops the comparison
        // instead of comparing equal to another.
        const cim::Scalar& s = k.value.elements.at(0);
        // A key that is itself a reference is spelled by the same function, so the keys inside it
        // are sorted as well; braces keep it apart from a quoted string. This recursion is what
        // makes association paths comparable.
        keys.emplace_back(name, s.type == cim::Type::Reference ? "{" + PathText(*s.ref, defaultNs) + "}"
                                                               : "\"" + cimxml::ScalarText(s) + "\"");
    }
    std::sort(keys.begin(), keys.end());
    std::string text = (path.nameSpace.empty() ? defaultNs : path.nameSpace) + ":" + path.className;
    for (size_t i = 0; i < keys.size(); ++i) text += (i ? "," : ".") + keys[i].first + "=" + keys[i].second;
    return text;
}

// A path's shape: its text with every run of letters, digits and underscores as one "w". Paths of
// one shape differ only in names and plain words, which take the same way through wbemcli and the
// server's HTTP front.
std::string PathShape(const std::string& pathText) {
    // For example root/zezudevar:C.name="5#0" becomes w/w:w.w="w#w": punctuation, blanks and
    // quotes stay, because those are what has to be escaped or parsed on the way. The expression
    // is static so that it is built once.
    static const std::regex word("[A-Za-z0-9_]+");
    return std::regex_replace(pathText, word, "w");
}

// Every object path answers GetInstance with the same keys; every reference of every association
// answers GetInstance and is a path its end class lists. The classes are those whose collections
// hold instances on this host. Every instance is read through one connection per worker (a process
// per request was most of the test's time); the real wbemcli lists and reads one instance of each
// class whose first path has a shape no other listed class had (a wbemcli start per class checked
// the same path forms many times over).
TEST_F(InventoryEndToEnd, EveryPathAndReferenceRoundTrips) {
    // Registered profiles are asked for in the interop namespace, every other class in the
    // provider's.
    auto nameSpace = [](const std::string& cls) { return cls == "QARN_RegisteredProfile" ? "root/PG_InterOp" : kNs; };
    std::vector<std::string> classes;
    for (const auto& [cls, isAssociation] : populated_) classes.push_back(cls);

    // Connections are reused: a worker takes an idle one (or opens one) for each call and gives it
    // back; a failed call answers its CIM status.
    struct Named {
        std::vector<cim::ObjectPath> paths;
        int rc = 0;
    };
    std::mutex idleLock;
    std::vector<std::unique_ptr<cimclient::Client>> idle;
    // The lock covers just the taking and the giving back, so calls run side by side. When the
    // call throws, the client is not given back but closed by its unique_ptr, and the next call
    // opens a new one; an exchange that broke off is thus not followed by another on the same
    // connection. Calls that run at once use separate clients, so there are no more of them than
    // workers.
    auto withClient = [&](const std::function<void(cimclient::Client&)>& call) {
        std::unique_ptr<cimclient::Client> client;
        {
            std::lock_guard<std::mutex> hold(idleLock);
            if (!idle.empty()) {
                client = std::move(idle.back());
                idle.pop_back();
            }
        }
        if (!client) {
            client = std::make_unique<cimclient::Client>();
            client->ConnectLocal(dir_ + "/cim.socket");
        }
        call(*client);
        std::lock_guard<std::mutex> hold(idleLock);
        idle.push_back(std::move(client));
    };
    std::vector<Named> names(classes.size());
    // The status is caught here and stored by index, for two reasons: an exception must not leave
    // a pool thread, and the assertion below can then name the class from the main thread.
    Parallel(classes.size(), [&](size_t i) {
        try {
            withClient([&](cimclient::Client& c) { names[i].paths = c.EnumerateInstanceNames(nameSpace(classes[i]), classes[i]); });
        } catch (const cim::Error& e) {
            names[i].rc = e.code();
        }
        return Outcome{};
    });
    std::map<std::string, std::set<std::string>> byClass;  // class -> PathText of its instances
    std::vector<std::pair<std::string, cim::ObjectPath>> all;
    // From here on byClass answers "does this class list this path" and `all` holds the work list.
    // The insert's result keeps a path that a class lists twice from being read twice.
    for (size_t i = 0; i < classes.size(); ++i) {
        ASSERT_EQ(names[i].rc, 0) << classes[i];
        for (const cim::ObjectPath& p : names[i].paths)
            if (byClass[classes[i]].insert(PathText(p, nameSpace(classes[i]))).second) all.emplace_back(classes[i], p);
    }

    // The classes wbemcli asks: one per shape of a first path, a class whose fill is complete
    // before one still to be built.
    std::vector<size_t> sampled;
    // A class is sampled when the shape of its first path is new. Example: two classes whose first
    // paths both read w/w:w.w="w:w" are covered by the earlier one, and a key with a dot or a
    // blank in it makes another shape. Running finished classes first means a class still to be
    // built represents a shape only if no finished one has it.
    std::set<std::string> shapes;
    for (const bool pendingToo : {false, true})
        for (size_t i = 0; i < classes.size(); ++i) {
            if (names[i].paths.empty()) continue;
            // Only the first path counts; a class with a second, differently shaped path does not
            // get a second sample.
            const std::string first = PathText(names[i].paths.front(), nameSpace(classes[i]));
            if (Pending(classes[i], first) != pendingToo) continue;
            if (shapes.insert(PathShape(first)).second) sampled.push_back(i);
        }
    // wbemcli lists the sampled classes again, independently of the client, so the counts compared
    // below come from two different readers.
    const std::vector<Outcome> enumerations = Parallel(sampled.size(), [&](size_t k) {
        const std::string& cls = classes[sampled[k]];
        return Wbemcli("ein", nameSpace(cls) + ":" + cls);
    });
    std::map<std::string, std::vector<std::string>> listed;  // class -> paths "ns:Class.keys" as wbemcli shows them
    for (size_t k = 0; k < sampled.size(); ++k) {
        // rfind with position 0 is a prefix test. Lines without the "HOST/" prefix, such as error
        // text, are not paths; the five characters are cut so that the rest can be passed to
        // Wbemcli as an object.
        const std::string& cls = classes[sampled[k]];
        for (const std::string& line : Lines(enumerations[k].out))
            if (line.rfind("HOST/", 0) == 0) listed[cls].push_back(line.substr(5));
        EXPECT_EQ(names[sampled[k]].paths.size(), listed[cls].size()) << cls << ": wbemcli lists another set";
    }

    std::vector<std::string> got(all.size());  // "" when the instance carries the path's keys, else what went wrong
    // One int and one string per path, each written by the one worker that has its index. Status
    // and text are kept apart because a wrong key is a failure with status 0.
    std::vector<int> codes(all.size(), 0);
    Parallel(all.size(), [&](size_t i) {
        const cim::ObjectPath& path = all[i].second;
        try {
            cim::Instance inst;
            // The path is sent to the namespace it carries itself, as the enumeration returned it.
            withClient([&](cimclient::Client& c) { inst = c.GetInstance(path.nameSpace, path); });
            // GetInstance must answer with a property for each key of the path, holding one value
            // equal to the key's. References are compared through PathText, because the server may
            // give their keys in another order; other values are compared as text, so the numeric
            // type chosen for a key does not matter.
            for (const cim::KeyBinding& k : path.keys) {
                const cim::Property* p = inst.FindProperty(k.name);
                const cim::Scalar& want = k.value.elements.at(0);
                const bool same = p && !p->value.isNull && p->value.elements.size() == 1 &&
                                  (want.type == cim::Type::Reference
                                       ? p->value.elements[0].ref &&
                                             PathText(*p->value.elements[0].ref, path.nameSpace) == PathText(*want.ref, path.nameSpace)
                                       : cimxml::ScalarText(p->value.elements[0]) == cimxml::ScalarText(want));
                if (!same) got[i] += "key " + k.name + " changed on the way; ";
            }
        } catch (const cim::Error& e) {
            codes[i] = e.code();
            got[i] = e.what();
        }
        return Outcome{};
    });
    // Indexed by path text so that the reference check at the end can look up an end's answer
    // without asking the server again.
    std::map<std::string, int> answered;  // PathText -> status of its GetInstance
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& [cls, path] = all[i];
        // The path's own namespace is the default here, so references inside it that leave theirs
        // out are spelled as in byClass.
        const std::string text = PathText(path, path.nameSpace);
        answered[text] = codes[i];
        if (codes[i] != 0 && Pending(cls, text)) continue;  // named, but its fill is still to be built
        EXPECT_EQ(got[i], "") << text;
    }
    // wbemcli reads the first instance it listed of every sampled class and shows the path it
    // asked for.
    const std::vector<Outcome> samples = Parallel(sampled.size(), [&](size_t k) {
        const std::vector<std::string>& paths = listed[classes[sampled[k]]];
        // A class for which wbemcli listed nothing gets a placeholder outcome; the loop below
        // passes over it, since the comparison of counts has already judged that case.
        return paths.empty() ? Outcome{0, ""} : Wbemcli("gi", paths.front());
    });
    for (size_t k = 0; k < sampled.size(); ++k) {
        const std::string& cls = classes[sampled[k]];
        if (listed[cls].empty()) continue;
        const std::string& path = listed[cls].front();
        if (samples[k].rc != 0 && Pending(cls, path)) continue;
        EXPECT_EQ(samples[k].rc, 0) << path << ": " << samples[k].out;
        // "gi" prints the path, a blank and then the properties. The blank in the text searched
        // for makes sure that the path ends there and is not just the beginning of a longer one.
        EXPECT_EQ(samples[k].out.rfind("HOST/" + path + " ", 0), 0u) << "keys changed on the way: " << samples[k].out;
    }

    size_t references = 0;
    for (const auto& [cls, path] : all) {
        for (const cim::KeyBinding& k : path.keys) {
            const cim::Scalar& s = k.value.elements.at(0);
            if (s.type != cim::Type::Reference) continue;
            // A reference's text is built as the end class's own listing was, so finding it in
            // byClass means that the association names an instance its class really lists, key for
            // key.
            const std::string target = PathText(*s.ref, path.nameSpace);
            const std::string& endClass = s.ref->className;
            ++references;
            // operator[] gives an empty set for a class that was not enumerated, and the check
            // then fails with the target named, so an end in an unpopulated class is reported and
            // not passed over.
            EXPECT_TRUE(byClass[endClass].count(target)) << cls << ": " << target << " not listed by its class";
            // count comes first because operator[] alone would add the target with status 0. A
            // target that is not listed has been reported by the line above.
            if (answered.count(target) && answered[target] != 0 && !Pending(endClass, target))
                ADD_FAILURE() << cls << ": " << target << " does not answer GetInstance";
        }
    }
    // Lower bounds, so that the loops above cannot pass by having had nothing to look at.
    EXPECT_GT(all.size(), 50u);
    EXPECT_GT(references, 40u);
}

}  // namespace

// ---- boot configuration through the server ----

using qvutest::PostCimXml;

std::string InstanceName(const std::string& cls, const std::string& id) {
    // The id is put in unescaped, so it must hold none of XML's special characters; the ids used
    // here are made of letters, digits, blanks, colons and underscores.
    return "<INSTANCENAME CLASSNAME=\"" + cls + "\"><KEYBINDING NAME=\"InstanceID\"><KEYVALUE VALUETYPE=\"string\">" + id +
           "</KEYVALUE></KEYBINDING></INSTANCENAME>";
}
// CIM-XML writes a namespace as one element per step, so root/zezudevar takes two.
const std::string kLocalNs = "<LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/><NAMESPACE NAME=\"zezudevar\"/></LOCALNAMESPACEPATH>";

// Bytes of a stored boot block, and python3's zlib verdict on its check word.
std::vector<unsigned char> StoredBlock(const std::string& file) {
    // A file that cannot be opened gives an empty vector and no error, so a caller checks the size
    // before it indexes into the block.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
bool ZlibCheckWordMatches(const std::string& file) {
    // The last four bytes hold the CRC-32 of everything before them, least significant byte first.
    // sys.exit takes the comparison's result: unequal is True and exits with 1, equal is False and
    // exits with 0. Using python's zlib keeps the check independent of the code under test.
    return Exec({"/usr/bin/python3", "-c",
                 "import sys, zlib; b = open(sys.argv[1], 'rb').read(); "
                 "sys.exit(zlib.crc32(b[:-4]) != int.from_bytes(b[-4:], 'little'))",
                 file},
                {})
               .rc == 0;
}

const std::string kFcoe = "5:0:0:vyx2fc_eth4";

std::string ModifyByClient(const std::string& dir, const std::string& cls, const std::string& id, const std::string& properties) {
    // The answer is the whole HTTP response. A CIM error travels inside a 200 response, so callers
    // that expect success look for "200 OK" and also for the absence of "ERROR". The object in the
    // header is percent-encoded: %2F is the slash of the namespace.
    return PostCimXml(dir + "/cim.socket", "ModifyInstance", "root%2Fzezudevar",
                      "<IMETHODCALL NAME=\"ModifyInstance\">" + kLocalNs +
                          "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" + InstanceName(cls, id) +
                          "<INSTANCE CLASSNAME=\"" + cls + "\">" + properties +
                          "</INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE></IMETHODCALL>");
}

std::string ChangeBootOrderByClient(const std::string& dir, const std::string& config, const std::vector<std::string>& sources) {
    // The references go out in the order of `sources`, and that order is the request: the first
    // becomes the first boot target.
    std::string refs;
    for (const std::string& s : sources)
        refs += "<VALUE.REFERENCE>" + InstanceName("QARN_FCoEBootSourceSetting", s) + "</VALUE.REFERENCE>";
    // The configuration is named twice, percent-encoded for the header (%3A ":", %3D "=", %22 a
    // quote) and as an instance path in the body. Both are built from the same id, so they agree.
    return PostCimXml(dir + "/cim.socket", "ChangeBootOrder",
                      "root%2Fzezudevar%3ACIM_BootConfigSetting.InstanceID%3D%22" + config + "%22",
                      "<METHODCALL NAME=\"ChangeBootOrder\"><LOCALINSTANCEPATH>" + kLocalNs +
                          InstanceName("CIM_BootConfigSetting", config) +
                          "</LOCALINSTANCEPATH><PARAMVALUE NAME=\"Source\" PARAMTYPE=\"reference\"><VALUE.REFARRAY>" + refs +
                          "</VALUE.REFARRAY></PARAMVALUE></METHODCALL>");
}

std::string FcoeSource(unsigned t) { return "FCOEBootSourceSetting:" + kFcoe + "_" + std::to_string(t); }
std::string FcoeSourcePath(unsigned t) { return kNs + ":QARN_FCoEBootSourceSetting.InstanceID=\"" + FcoeSource(t) + "\""; }

TEST_F(InventoryEndToEnd, BootOrderAndSettingsThroughTheServer) {
    // The file behind the simulated adapter's FCoE boot block, read directly so that what was
    // written is judged without the provider's own reading.
    const std::string fcoeBlock = dir_ + "/root/var/lib/hxsim/images/kv2-10g.fcoe.0";
    const std::string config = "BootConfigSetting:" + kFcoe;
    const std::string data = kNs + ":QARN_FCoEBootSettingData.InstanceID=\"FCOEBootSettingData:" + kFcoe + "\"";
    std::string transcript;
    // Like Transcript, but one step at a time, because the changes made by the raw client have to
    // fall between the reads.
    auto step = [&](const std::string& op, const std::string& object, std::vector<std::string> extra = {}) {
        const Outcome r = Wbemcli(op, object, extra);
        transcript += "$ wbemcli " + op;
        for (const std::string& e : extra) transcript += " " + e;
        transcript += " " + object + "\n[" + std::to_string(r.rc) + "]\n" + r.out;
    };
    step("ei", kNs + ":CIM_BootConfigSetting");
    step("gi", data);
    step("ain", kNs + ":CIM_BootConfigSetting.InstanceID=\"" + config + "\"", {"-ac", "QARN_LogicalIdentity", "-arc", "CIM_BootSourceSetting"});

    // The example order: targets 5 and 2 first and enabled, the others after them disabled.
    const std::string answer = ChangeBootOrderByClient(dir_, config, {FcoeSource(5), FcoeSource(2)});
    EXPECT_NE(answer.find("<RETURNVALUE PARAMTYPE=\"uint32\"><VALUE>0</VALUE>"), std::string::npos) << answer;
    step("gi", FcoeSourcePath(0));
    step("gi", FcoeSourcePath(1));
    step("gi", FcoeSourcePath(2));
    const auto b = StoredBlock(fcoeBlock);
    // An ASSERT, because the words below index up to byte 803 and a missing file would give an
    // empty vector.
    ASSERT_EQ(b.size(), 1024u);
    EXPECT_TRUE(ZlibCheckWordMatches(fcoeBlock));
    // Entry words, big-endian: flag word of entry 0 enabled naming 50:2A:7D:20:3B:A0:56:05.
    auto word = [&](size_t at) { return static_cast<unsigned>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; };
    // The low half of an entry's first word is its flag, and 1 is enabled. The eight bytes of the
    // port name follow from the high half on, the first byte lowest: 0x2A50 from this word and
    // 0x207D from the next make 0x207D2A50, which is 50:2A:7D:20.
    EXPECT_EQ(word(768) & 0xFFFF, 1u);
    EXPECT_EQ(word(768) >> 16 | (word(772) & 0xFFFFu) << 16, 0x207D2A50u);
    // The name's last two bytes, 56:05, in the same byte order.
    EXPECT_EQ(word(776) & 0xFFFF, 0x0556u);
    EXPECT_EQ(word(800) & 0xFFFF, 0u);  // the first target, now third and disabled

    // A modify of the general settings keeps the order and the secondary device; the secrets go in.
    const std::string modified = ModifyByClient(dir_, "QARN_FCoEBootSettingData", "FCOEBootSettingData:" + kFcoe,
                                        "<PROPERTY NAME=\"FIPVLAN\" TYPE=\"uint16\"><VALUE>2047</VALUE></PROPERTY>"
                                        "<PROPERTY NAME=\"FIPPriority\" TYPE=\"uint8\"><VALUE>7</VALUE></PROPERTY>"
                                        "<PROPERTY NAME=\"ChapSecret\" TYPE=\"string\"><VALUE>e2e-new-secret</VALUE></PROPERTY>");
    EXPECT_NE(modified.find("200 OK"), std::string::npos) << modified;
    EXPECT_EQ(modified.find("ERROR"), std::string::npos) << modified;
    const auto after = StoredBlock(fcoeBlock);
    EXPECT_TRUE(ZlibCheckWordMatches(fcoeBlock));
    // FIPVLAN takes the low 11 bits and FIPPriority the three above bit 12: 2047 is 0x07FF and 7
    // << 13 is 0xE000, together 0xE7FF.
    const unsigned vlanWord = static_cast<unsigned>(after[512]) << 24 | after[513] << 16 | after[514] << 8 | after[515];
    EXPECT_EQ(vlanWord & 0xFFFF, 0xE7FFu);
    // Everything from the first target entry up to the check word must be as it was. The last four
    // bytes are left out, since the check word covers the changed settings and differs.
    EXPECT_EQ(std::vector<unsigned char>(after.begin() + 768, after.begin() + 1020),
              std::vector<unsigned char>(b.begin() + 768, b.begin() + 1020));
    step("gi", data);
    // The transcript includes a read of the settings made after the new secret was stored, so this
    // shows that reading them back does not give it out; the server's verbose log is held to the
    // same.
    EXPECT_EQ(transcript.find("e2e-new-secret"), std::string::npos);
    EXPECT_EQ(transcript.find("sim-fcoe"), std::string::npos);
    EXPECT_EQ(ReadText(dir_ + "/server.out").find("e2e-new-secret"), std::string::npos);
    EXPECT_EQ(GoldenMismatch("default.boot.wbemcli", transcript), "");

    // A value the block cannot hold, or beyond the range the boot code takes, is refused with the
    // property and its bound named, through the raw client and wbemcli alike; nothing is written.
    const auto property = [](const char* name, const char* type, const std::string& value) {
        return "<PROPERTY NAME=\"" + std::string(name) + "\" TYPE=\"" + type + "\"><VALUE>" + value + "</VALUE></PROPERTY>";
    };
    // Two sorts of refusal are mixed: a number outside the setting's range, such as 2048 where
    // 2047 is the highest, and a string longer than its class declares, such as 20 bytes for 16.
    // All are sent as the declared type, so it is the value that is refused and not its type.
    const struct {
        std::string property;
        const char* why;
    } unfit[] = {{property("FIPVLAN", "uint16", "2048"), "FIPVLAN: give a whole number from 0 to 2047, not 2048"},
                 {property("ChapSecret", "string", std::string(20, 's')), "ChapSecret: the property is a string, of at most 16 bytes; the value given (20 bytes) is outside it"},
                 {property("SymbolicPortName", "string", std::string(200, 'n')), "SymbolicPortName: the property is a string, of at most 128 bytes; the value given (200 bytes) is outside it"},
                 {property("LUNBusyRetryCount", "uint8", "200"), "LUNBusyRetryCount: give a whole number from 0 to 60, not 200"},
                 {property("FabricDiscoveryTimeout", "uint8", "50"), "FabricDiscoveryTimeout: give a whole number from 0 to 8, not 50"}};
    for (const auto& u : unfit) {
        const std::string refused = ModifyByClient(dir_, "QARN_FCoEBootSettingData", "FCOEBootSettingData:" + kFcoe, u.property);
        EXPECT_NE(refused.find("CODE=\"4\""), std::string::npos) << refused;
        EXPECT_NE(refused.find(u.why), std::string::npos) << refused;
        // Compared with the block as the successful modify left it, so a partial write of any
        // refused case would show here.
        EXPECT_EQ(StoredBlock(fcoeBlock), after);
    }
    // One byte over the limit of 128, this time typed by wbemcli.
    const Outcome tooLong = Wbemcli("mi", data, {}, "root", "ChapID=" + std::string(129, 'c'));
    EXPECT_NE(tooLong.rc, 0);
    EXPECT_NE(tooLong.out.find("ChapID: the property is a string, of at most 128 bytes; the value given (129 bytes) is outside it"), std::string::npos)
        << tooLong.out;
    EXPECT_EQ(StoredBlock(fcoeBlock), after);
    // A caller without rights gets access denied.
    const Outcome viewer = Wbemcli("mi", data, {}, "viewer", "LinkUpDelay=9");
    EXPECT_NE(viewer.out.find("CIM_ERR_ACCESS_DENIED"), std::string::npos) << viewer.out;
    EXPECT_EQ(StoredBlock(fcoeBlock), after);
}

// The boot setting data through the server, whatever CIM type a client gives a property: a raw
// CIM-XML client sending another type than the class declares, an untyped value the server types
// from the class, wbemcli typing from GetClass. A value that fits the declared type is stored as
// given (the stored block and GetInstance show it); one that does not, and a world wide name of
// another length, is refused with the property named and nothing written.
TEST_F(InventoryEndToEnd, BootSettingsOfAnotherTypeThroughTheServer) {
    const std::string fcoeBlock = dir_ + "/root/var/lib/hxsim/images/kv2-10g.fcoe.0";
    const std::string data = kNs + ":QARN_FCoEBootSettingData.InstanceID=\"FCOEBootSettingData:" + kFcoe + "\"";
    // A byte of the stored block by its offset in the block (the words are kept big-endian).
    const auto byteAt = [&](size_t at) { return static_cast<unsigned>(StoredBlock(fcoeBlock)[(at & ~size_t{3}) + 3 - (at & 3)]); };
    const auto wwnnStored = [&]() {
        std::string out;
        // The name lies at offsets 514 to 521 and so spans three words; byteAt undoes the word
        // order for each byte, which gives the name in the order a client sends it.
        for (size_t i = 0; i < 8; ++i) out += (i ? "," : "") + std::to_string(byteAt(514 + i));
        return out;
    };
    const auto scalar = [](const char* name, const char* type, const std::string& value) {
        // A null type leaves the TYPE attribute out altogether, which is the untyped value the
        // server has to type from the class.
        const std::string typed = type ? std::string(" TYPE=\"") + type + "\"" : std::string();
        return "<PROPERTY NAME=\"" + std::string(name) + "\"" + typed + "><VALUE>" + value + "</VALUE></PROPERTY>";
    };
    // Element values count up from `first`: 8 from 250 gives 250 to 257, whose last two do not fit
    // a byte, while 8 from 16 gives 16 to 23, which fit although they are sent as uint16. A count
    // of 0 sends an empty array.
    const auto array = [](const char* name, const char* type, size_t count, unsigned first) {
        std::string values;
        for (size_t i = 0; i < count; ++i) values += "<VALUE>" + std::to_string(first + i) + "</VALUE>";
        return "<PROPERTY.ARRAY NAME=\"" + std::string(name) + "\" TYPE=\"" + type + "\"><VALUE.ARRAY>" + values +
               "</VALUE.ARRAY></PROPERTY.ARRAY>";
    };
    // A row with a code is a refusal and needs `why`; a row without one is stored and may have
    // `read` and `shown`. The limits are taken from both sides: 255 is stored and 256 refused for
    // LinkUpDelay. The FIPVLAN row masks with 0x7FF because the priority shares those two bytes.
    // ChapID has no `read`, so its value is checked after the loop through GetInstance.
    const struct {
        std::string property;
        const char* code;                    // null: stored
        const char* why;                     // in the error's description
        std::function<std::string()> read;   // of the stored block, after a stored value
        const char* shown;                   // what the stored block and GetInstance show then
    } cases[] = {
        {scalar("LinkUpDelay", "uint16", "7"), nullptr, nullptr, [&] { return std::to_string(byteAt(8)); }, "7"},
        {scalar("LinkUpDelay", "uint16", "300"), "4", "LinkUpDelay: the property is a uint8 (0 to 255), the value given (uint16) does not fit it", nullptr, nullptr},
        {scalar("LinkUpDelay", "sint32", "-1"), "4", "LinkUpDelay: the property is a uint8 (0 to 255), the value given (sint32) does not fit it", nullptr, nullptr},
        {scalar("LinkUpDelay", nullptr, "8"), nullptr, nullptr, [&] { return std::to_string(byteAt(8)); }, "8"},
        {scalar("LinkUpDelay", "string", "9"), nullptr, nullptr, [&] { return std::to_string(byteAt(8)); }, "9"},
        {scalar("LinkUpDelay", "string", "seven"), "4", "LinkUpDelay: value &quot;seven&quot; is not a valid uint8", nullptr, nullptr},
        {scalar("LinkUpDelay", "uint8", "0"), nullptr, nullptr, [&] { return std::to_string(byteAt(8)); }, "0"},
        {scalar("LinkUpDelay", "uint64", "255"), nullptr, nullptr, [&] { return std::to_string(byteAt(8)); }, "255"},
        {scalar("LinkUpDelay", "uint64", "256"), "4", "LinkUpDelay: the property is a uint8 (0 to 255), the value given (uint64) does not fit it", nullptr, nullptr},
        {scalar("FIPVLAN", "uint32", "2047"), nullptr, nullptr, [&] { return std::to_string((byteAt(513) << 8 | byteAt(512)) & 0x7FF); }, "2047"},
        {scalar("FIPVLAN", "uint32", "70000"), "4", "FIPVLAN: the property is a uint16 (0 to 65535), the value given (uint32) does not fit it", nullptr, nullptr},
        {scalar("HBAMode", "uint8", "1"), "4", "HBAMode: the property is a boolean, the value given (uint8) does not fit it", nullptr, nullptr},
        {scalar("ChapID", "uint32", "12345"), nullptr, nullptr, nullptr, nullptr},
        {array("WWNN", "uint8", 3, 1), "4", "WWNN: a world wide name holds 8 bytes, the value has 3", nullptr, nullptr},
        {array("WWNN", "uint8", 9, 1), "4", "WWNN: a world wide name holds 8 bytes, the value has 9", nullptr, nullptr},
        {array("WWNN", "uint8", 0, 1), "4", "WWNN: a world wide name holds 8 bytes, the value has 0", nullptr, nullptr},
        {array("WWPN", "uint8", 7, 1), "4", "WWPN: a world wide name holds 8 bytes, the value has 7", nullptr, nullptr},
        {array("WWNN", "uint16", 8, 250), "4", "WWNN: the property is a uint8 array (elements 0 to 255), the value given (uint16 array) does not fit it", nullptr, nullptr},
        {array("WWNN", "uint16", 8, 16), nullptr, nullptr, wwnnStored, "16,17,18,19,20,21,22,23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        // Read anew for each case, because stored cases change the block that the next refusal is
        // compared with.
        const auto before = StoredBlock(fcoeBlock);
        const std::string answer =
            ModifyByClient(dir_, "QARN_FCoEBootSettingData", "FCOEBootSettingData:" + kFcoe, c.property);
        if (c.code) {
            EXPECT_NE(answer.find(std::string("CODE=\"") + c.code + "\""), std::string::npos) << answer;
            EXPECT_NE(answer.find(c.why), std::string::npos) << answer;
            EXPECT_EQ(StoredBlock(fcoeBlock), before);
            continue;
        }
        EXPECT_EQ(answer.find("ERROR"), std::string::npos) << answer;
        // Each accepted value changes the block, so the check word must have been written again
        // with it.
        EXPECT_TRUE(ZlibCheckWordMatches(fcoeBlock));
        if (c.read) {
            EXPECT_EQ(c.read(), c.shown);
            // The name is the text between the first two quotes, as NAME is the first attribute in
            // what both `scalar` and `array` build.
            const size_t from = c.property.find('"') + 1;
            const std::string name = c.property.substr(from, c.property.find('"', from) - from);
            // The commas on both sides make the match whole: "7" does not pass for "75", nor a
            // property whose name merely ends alike.
            EXPECT_NE(Wbemcli("gi", data).out.find("," + name + "=" + c.shown + ","), std::string::npos);
        }
    }
    // The number sent as uint32 is kept as the string of its digits, since the class declares
    // ChapID a string.
    EXPECT_NE(Wbemcli("gi", data).out.find("ChapID=\"12345\""), std::string::npos);

    // A target's port name, the same through the target's own class.
    const std::string source = FcoeSource(3);
    // Taken after the cases above have changed the block, so that the refused port name is
    // compared with its present state.
    const auto targets = StoredBlock(fcoeBlock);
    const std::string shortName = ModifyByClient(dir_, "QARN_FCoEBootSourceSetting", source, array("WWPN", "uint8", 3, 1));
    EXPECT_NE(shortName.find("WWPN: a world wide name holds 8 bytes, the value has 3"), std::string::npos) << shortName;
    EXPECT_EQ(StoredBlock(fcoeBlock), targets);
    // The same class does accept a fitting value of another type, so the refusal before it was
    // about the length of the name and not about the class.
    const std::string lun = ModifyByClient(dir_, "QARN_FCoEBootSourceSetting", source, scalar("LUN", "uint32", "77"));
    EXPECT_EQ(lun.find("ERROR"), std::string::npos) << lun;
    EXPECT_NE(Wbemcli("gi", FcoeSourcePath(3)).out.find("LUN=77"), std::string::npos);

    // wbemcli types each value from the class: a value the property holds is stored, a world wide
    // name of another length is refused by name.
    const Outcome delay = Wbemcli("mi", data, {}, "root", "LinkUpDelay=6");
    EXPECT_EQ(delay.rc, 0) << delay.out;
    EXPECT_EQ(byteAt(8), 6u);
    // Taken after the accepted modify; the three refusals that follow must leave exactly this.
    const auto kept = StoredBlock(fcoeBlock);
    const Outcome wwnn = Wbemcli("mi", data, {}, "root", "WWNN=1,2,3");
    EXPECT_NE(wwnn.rc, 0);
    EXPECT_NE(wwnn.out.find("WWNN: a world wide name holds 8 bytes, the value has 3"), std::string::npos) << wwnn.out;
    // Only the property's name is asked for in the text and no status, so the test does not fix
    // who refuses the value, wbemcli or the server, nor in which words.
    const Outcome tooLarge = Wbemcli("mi", data, {}, "root", "LinkUpDelay=256");
    EXPECT_NE(tooLarge.rc, 0);
    EXPECT_NE(tooLarge.out.find("LinkUpDelay"), std::string::npos) << "[" << tooLarge.rc << "] " << tooLarge.out;
    // A value that does not read as the declared type at all is the same fault, told alike.
    const Outcome notANumber = Wbemcli("mi", data, {}, "root", "LinkUpDelay=abc");
    EXPECT_NE(notANumber.rc, 0);
    EXPECT_NE(notANumber.out.find("CIM_ERR_INVALID_PARAMETER"), std::string::npos) << notANumber.out;
    EXPECT_NE(notANumber.out.find("LinkUpDelay"), std::string::npos) << notANumber.out;
    EXPECT_EQ(StoredBlock(fcoeBlock), kept);
}

// One fault, one code on every boot class: a value outside its setting's domain is refused with
// CIM error 4 and the setting and its bound in the description, whether the class is of the iSCSI
// or the FCoE block, and the block keeps every byte.
TEST_F(InventoryEndToEnd, EveryBootClassRefusesAValueOutsideItsDomainWithOneCode) {
    // Two functions with a block each; the cases point at these strings, so that each compares the
    // file its own class writes to.
    const std::string iscsiBlock = dir_ + "/root/var/lib/hxsim/images/kv2-10g.iscsi.1";
    const std::string fcoeBlock = dir_ + "/root/var/lib/hxsim/images/kv2-10g.fcoe.0";
    const std::string iscsiData = "ISCSIBootSettingData:5:0:1:vyx2i_eth5";
    const std::string iscsiSource = "ISCSIBootSourceSetting:5:0:1:vyx2i_eth5_0";
    const std::string fcoeData = "FCOEBootSettingData:" + kFcoe;
    // The same rule is told for the initiator's secret and for a target's; the latter puts "Target
    // 1 " before the property, counting from 1 although the source's id ends in 0.
    const std::string secret = "give 12 to 16 characters, or none for no secret; the value has 2";
    // Values sit just outside their domain where it is a range: 100 for 0 to 99, 61 for 0 to 60.
    // The secret is tried too short on the iSCSI side (2 for at least 12) and too long on the FCoE
    // side (17 for at most 16), where the declared width refuses it. The device ids name no
    // function of the host.
    const struct {
        const char* cls;
        std::string id;
        const std::string* block;
        const char* property;
        const char* type;
        const char* value;
        std::string why;
    } cases[] = {
        {"QARN_iSCSIBootSettingData", iscsiData, &iscsiBlock, "LinkUpDelay", "uint8", "100",
         "LinkUpDelay: give a whole number from 0 to 99, not 100"},
        {"QARN_iSCSIBootSettingData", iscsiData, &iscsiBlock, "LUNBusyRetryCount", "uint8", "61",
         "LUNBusyRetryCount: give a whole number from 0 to 60, not 61"},
        {"QARN_FCoEBootSettingData", fcoeData, &fcoeBlock, "LUNBusyRetryCount", "uint8", "61",
         "LUNBusyRetryCount: give a whole number from 0 to 60, not 61"},
        {"QARN_iSCSIBootSettingData", iscsiData, &iscsiBlock, "IPMode", "uint16", "7",
         "IPMode: the property is a uint16, one of 0, 1, 2; the value given (7) is outside it"},
        {"QARN_iSCSIBootSettingData", iscsiData, &iscsiBlock, "ChapSecret", "string", "ab", "ChapSecret: " + secret},
        {"QARN_iSCSIBootSourceSetting", iscsiSource, &iscsiBlock, "ChapSecret", "string", "ab",
         "Target 1 ChapSecret: " + secret},
        {"QARN_FCoEBootSettingData", fcoeData, &fcoeBlock, "ChapSecret", "string", "abcdefghijklmnopq",
         "ChapSecret: the property is a string, of at most 16 bytes; the value given (17 bytes) is outside it"},
        {"QARN_iSCSIBootSettingData", iscsiData, &iscsiBlock, "SecondaryDevice", "string", "9:9:9:none",
         "SecondaryDevice: give the device id of an iSCSI function on another port of this host (any adapter), or "
         "none; no iSCSI function of this host has the device id given"},
        {"QARN_FCoEBootSettingData", fcoeData, &fcoeBlock, "SecondaryDevice", "string", "9:9:9:none",
         "SecondaryDevice: give the device id of an FCoE function on another port of this host (any adapter), or "
         "none; no FCoE function of this host has the device id given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.property);
        const auto before = StoredBlock(*c.block);
        const std::string answer =
            ModifyByClient(dir_, c.cls, c.id,
                           "<PROPERTY NAME=\"" + std::string(c.property) + "\" TYPE=\"" + c.type + "\"><VALUE>" +
                               c.value + "</VALUE></PROPERTY>");
        // The closing quote is part of the text searched for, so the description must be the
        // reason and nothing more.
        EXPECT_NE(answer.find("<ERROR CODE=\"4\" DESCRIPTION=\"" + c.why + "\""), std::string::npos) << answer;
        EXPECT_EQ(StoredBlock(*c.block), before);
    }
}

// An iSCSI boot setting its block cannot hold is refused through the server with the property
// and its limit in the error's description, by a raw CIM-XML client and by wbemcli alike, and
// the block keeps every byte.
TEST_F(InventoryEndToEnd, IscsiBootSettingsTheBlockCannotHoldSayWhich) {
    // Read directly, as the answer alone would not show a write made before the refusal.
    const std::string block = dir_ + "/root/var/lib/hxsim/images/kv2-10g.iscsi.1";
    const std::string id = "ISCSIBootSettingData:5:0:1:vyx2i_eth5";
    const std::string data = kNs + ":QARN_iSCSIBootSettingData.InstanceID=\"" + id + "\"";
    const auto before = StoredBlock(block);
    const struct {
        const char* property;
        size_t length, longest;
    } cases[] = {{"InitiatorName", 214, 128}, {"ChapID", 200, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        // The prefix is 24 characters long, so the padding brings the value to exactly c.length:
        // 24 + 190 = 214 for InitiatorName.
        const std::string value = "iqn.2026-12.com.example:" + std::string(c.length - 24, 'x');
        // Held to the MaxLen its class declares, the width the block keeps, before the block is read.
        const std::string why = std::string(c.property) + ": the property is a string, of at most " +
                                std::to_string(c.longest) + " bytes; the value given (" + std::to_string(c.length) +
                                " bytes) is outside it";
        const std::string raw = ModifyByClient(dir_, "QARN_iSCSIBootSettingData", id,
                                               "<PROPERTY NAME=\"" + std::string(c.property) +
                                                   "\" TYPE=\"string\"><VALUE>" + value + "</VALUE></PROPERTY>");
        // The raw client's answer must show code and reason side by side; wbemcli prints them its
        // own way, so just the reason is looked for there.
        EXPECT_NE(raw.find("CODE=\"4\" DESCRIPTION=\"" + why + "\""), std::string::npos) << raw;
        const Outcome wbem = Wbemcli("mi", data, {}, "root", std::string(c.property) + "=\"" + value + "\"");
        EXPECT_NE(wbem.rc, 0);
        EXPECT_NE(wbem.out.find(why), std::string::npos) << wbem.out;
        EXPECT_EQ(StoredBlock(block), before);
    }
}

// The port services as a client drives them: an NPIV port made through the physical port's
// control file shows as an FC port and goes again, and a DCBX change runs as a job whose end
// state `gi` shows.
TEST_F(InventoryEndToEnd, PortServicesChangeTheHost) {
    const std::string sys = ",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"qvu-sim-01\"";
    const std::string service =
        kNs + ":QARN_FCConfigurationService.CreationClassName=\"QARN_FCConfigurationService\",Name=\"FCoEConfigurationService\"" + sys;
    const std::string parent =
        "PhysicalPort=QARN_FCPort.CreationClassName=\"QARN_FCPort\",DeviceID=\"Port 20:00:02:A7:C3:5A:31:12\"" + sys;
    // Names are passed as decimal bytes: 33,1,2,167,195,90,49,18 is 21:01:02:A7:C3:5A:31:12, the
    // name under which the port is looked for below. WWPN has its full eight bytes here, and that
    // name identifies the port.
    const std::string create = "CreateVirtualPort." + parent +
                               ",WWNN=17,1,2,167,195,90,49,18,WWPN=33,1,2,167,195,90,49,18"
                               ",VirtualName=65,65,65,65,65,65,65,65,Tag=0,0,0,0,0,0,0,0";
    const std::string npiv = "Port 21:01:02:A7:C3:5A:31:12";
    const std::string npivPath = kNs + ":QARN_FCPort.CreationClassName=\"QARN_FCPort\",DeviceID=\"" + npiv + "\"" + sys;
    // Asks the server anew each time, so it shows whether the port appears and goes without a
    // restart of the server.
    auto listed = [&] { return Wbemcli("ein", kNs + ":QARN_FCPort").out.find(npiv) != std::string::npos; };

    EXPECT_NE(Wbemcli("cm", service, {}, "root", create).out.find("CreateVirtualPort: 0"), std::string::npos);
    EXPECT_TRUE(listed());
    const Outcome port = Wbemcli("gi", npivPath);
    EXPECT_NE(port.out.find(",IsVirtualPort=TRUE,"), std::string::npos) << port.out;
    // The parent's name in decimal: 32,0,2,... is the 20:00:02:... of the physical port passed to
    // the call.
    EXPECT_NE(port.out.find(",ParentWWPN=32,0,2,167,195,90,49,18,"), std::string::npos) << port.out;
    // The very same request again: the port exists now, so the method answers 3 and makes no
    // second one.
    EXPECT_NE(Wbemcli("cm", service, {}, "root", create).out.find("CreateVirtualPort: 3"), std::string::npos);  // same WWPN
    EXPECT_NE(Wbemcli("cm", service, {}, "viewer", create).out.find("CIM_ERR_ACCESS_DENIED"), std::string::npos);
    const std::string remove = "RemoveVirtualPort.VirtualPort=QARN_FCPort.CreationClassName=\"QARN_FCPort\",DeviceID=\"" + npiv + "\"" + sys;
    // Also cleans up: the port is gone before the tests that follow list the FC ports.
    EXPECT_NE(Wbemcli("cm", service, {}, "root", remove).out.find("RemoveVirtualPort: 0"), std::string::npos);
    EXPECT_FALSE(listed());
    // The simulated kernel's own count, read from its file, so the removal is confirmed without
    // relying on the provider's listing.
    EXPECT_EQ(ReadText(dir_ + "/root/sys/class/fc_host/host6/npiv_vports_inuse"), "1\n");

    // DCBX: the current settings sent back as the new ones; the adapter keeps no stored settings,
    // so the job ends in state 10 with error 2, and no restart.
    const std::string portService = "QARN_PhysicalPortConfigurationService";
    std::string servicePath = "<INSTANCENAME CLASSNAME=\"" + portService + "\">";
    // The first pair is spelled out with its types so that the list's element type can be deduced;
    // the others convert to it.
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"CreationClassName", portService},
                                     {"Name", "PhysicalPortConfigurationService"},
                                     {"SystemCreationClassName", "CIM_ComputerSystem"},
                                     {"SystemName", "qvu-sim-01"}})
        servicePath += std::string("<KEYBINDING NAME=\"") + key + "\"><KEYVALUE VALUETYPE=\"string\">" + value +
                       "</KEYVALUE></KEYBINDING>";
    servicePath += "</INSTANCENAME>";
    const std::string portRef =
        "<PARAMVALUE NAME=\"PhysicalPort\" PARAMTYPE=\"reference\"><VALUE.REFERENCE><INSTANCENAME CLASSNAME=\"QARN_PhysicalPort\">"
        "<KEYBINDING NAME=\"CreationClassName\"><KEYVALUE VALUETYPE=\"string\">QARN_PhysicalPort</KEYVALUE></KEYBINDING>"
        "<KEYBINDING NAME=\"Tag\"><KEYVALUE VALUETYPE=\"string\">5#0#0</KEYVALUE></KEYBINDING></INSTANCENAME>"
        "</VALUE.REFERENCE></PARAMVALUE>";
    // The header names just the service's class, while the body carries the full path with its
    // four keys.
    auto call = [&](const std::string& method, const std::string& params) {
        return PostCimXml(dir_ + "/cim.socket", method, "root%2Fzezudevar%3A" + portService,
                          "<METHODCALL NAME=\"" + method + "\"><LOCALINSTANCEPATH>" + kLocalNs + servicePath +
                              "</LOCALINSTANCEPATH>" + params + "</METHODCALL>");
    };
    const std::string current = call("GetCurrentDCBXConfig", portRef);
    // Found by search, not std::regex: its executor recurses once per character of `[^<]*`, and
    // the configuration (an escaped document) is long enough to overflow the stack.
    const size_t param = current.find("<PARAMVALUE NAME=\"CurrentConfiguration\"");
    // Each search starts where the last one ended, and npos is passed on, so an answer without the
    // parameter ends in the assertion below. `open` is the ">" closing the parameter's tag;
    // "><VALUE>" is 8 characters, so the text begins at open + 8.
    const size_t open = param == std::string::npos ? param : current.find('>', param);
    const size_t end = open == std::string::npos ? open : current.find('<', open + 8);
    // The two comparisons make sure that the value follows the tag at once and ends with its own
    // closing tag; a null or an array in its place would be shown and not cut wrongly.
    ASSERT_TRUE(end != std::string::npos && current.compare(open, 8, "><VALUE>") == 0 &&
                current.compare(end, 8, "</VALUE>") == 0)
        << current;
    // Kept escaped as it came: it goes back into a request below, where it needs the very same
    // escaping.
    const std::string configuration = current.substr(open + 8, end - open - 8);
    const std::string set = call("SetDCBXConfig", portRef + "<PARAMVALUE NAME=\"ConfigToBeApplied\" PARAMTYPE=\"string\"><VALUE>" +
                                                      configuration + "</VALUE></PARAMVALUE>");
    std::smatch m;
    // 4096 is the CIM convention for a method that has started a job; the job's path comes back as
    // an output parameter.
    EXPECT_NE(set.find("<RETURNVALUE PARAMTYPE=\"uint32\"><VALUE>4096</VALUE>"), std::string::npos) << set;
    // Stops the test if no job is named, as there is nothing to wait for then. m is used again in
    // the loop, so the id is copied into `job` first.
    ASSERT_TRUE(std::regex_search(set, m, std::regex("NAME=\"InstanceID\"><KEYVALUE[^>]*>([^<]*)<"))) << set;
    const std::string job = kNs + ":CIM_ConcreteJob.InstanceID=\"" + m[1].str() + "\"";
    std::string state, last;
    // Waits until the job has ended: 7 is completed and 10 is ended with an exception. There is no
    // sleep, because starting wbemcli paces the loop, and 500 rounds bound it. `last` keeps the
    // final answer for the message.
    for (int i = 0; i < 500 && state != "7" && state != "10"; ++i) {
        last = Wbemcli("gi", job).out;
        if (std::regex_search(last, m, std::regex(",JobState=([0-9]+),"))) state = m[1].str();
    }
    EXPECT_EQ(state, "10") << job << "\n" << last;
    EXPECT_NE(Wbemcli("gi", job).out.find(",ErrorCode=2,"), std::string::npos);
    // The simulated init writes this file when it is called, so its absence means that no restart
    // was asked for.
    EXPECT_FALSE(fs::exists(dir_ + "/root/var/log/hxsim/init.calls"));
}

namespace {

// The controller's accounts through the server: listed, created with a password, taken offline
// and back, tied to their identities, a directory SID written, deleted; only root changes them,
// and the password is in no file the server or the simulated library wrote.
TEST_F(InventoryEndToEnd, AccountsThroughTheServer) {
    // The same two keys end the path of each account; `account` fills in the number.
    const std::string system = "SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"qvu-sim-01\"";
    auto account = [&](int n) {
        return kNs + ":CIM_Account.CreationClassName=\"CIM_Account\",Name=\"User:" + std::to_string(n) + "\"," + system;
    };
    // The host starts with three accounts, and this test ends with three again.
    // AccountsKeptAcrossARestart leaves two more behind and so has to run later when both share
    // one server.
    EXPECT_EQ(Lines(Wbemcli("ein", kNs + ":CIM_Account").out).size(), 3u);
    const std::string secret = "e2e-Secret-1";
    // The password is passed in the form OctetText gives, not as plain characters.
    const std::string octets = OctetText(secret);
    const std::string given = "UserID=\"eve\",UserPassword=" + octets + ",OrganizationName=\"Ops\"";
    EXPECT_NE(Wbemcli("ci", account(0), {}, "viewer", given).out.find("CIM_ERR_ACCESS_DENIED"), std::string::npos);
    // Name is a key and must be given, but the service picks the account's number itself: User:0
    // is sent and User:4 comes back, the next after the three present.
    const Outcome created = Wbemcli("ci", account(0), {}, "root", given);
    ASSERT_EQ(created.rc, 0) << created.out;
    EXPECT_NE(created.out.find("Name=\"User:4\""), std::string::npos) << created.out;

    EXPECT_NE(Wbemcli("cm", account(4), {}, "root", "RequestStateChange.RequestedState=6").out.find("RequestStateChange: 0"),
              std::string::npos);
    // One read checks three things: the state just requested, a property given at creation, and
    // that the password is not among those shown.
    const std::string shown = Wbemcli("gi", account(4)).out;
    EXPECT_NE(shown.find("EnabledState=6"), std::string::npos) << shown;
    EXPECT_NE(shown.find("OrganizationName=\"Ops\""), std::string::npos) << shown;
    EXPECT_EQ(shown.find("UserPassword"), std::string::npos) << shown;
    EXPECT_NE(Wbemcli("cm", account(4), {}, "viewer", "RequestStateChange.RequestedState=2").out.find("CIM_ERR_ACCESS_DENIED"),
              std::string::npos);

    // The association leads from account 2 to the identity with the same number.
    const Outcome identity = Wbemcli("ain", account(2), {"-ac", "CIM_AssignedIdentity"});
    EXPECT_NE(identity.out.find("CIM_Identity.InstanceID=\"Identity:2\""), std::string::npos) << identity.out;

    const std::string directory = kNs + ":QARN_ADIdentity.InstanceID=\"AD Identity:3\"";
    EXPECT_EQ(Wbemcli("mi", directory, {}, "root", "SecurityIdentifier=\"S-1-5-21-1000\"").rc, 0);
    EXPECT_NE(Wbemcli("gi", directory).out.find("SecurityIdentifier=\"S-1-5-21-1000\""), std::string::npos);
    // An identifier the role record cannot hold whole is refused by name; the stored one stays.
    for (const char* wrong : {"S-1-5-21-abc", "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
        // One identifier has letters where a number belongs; the other has sixteen
        // sub-authorities, one more than the fifteen a Windows SID may have. After each, the value
        // stored before must still be shown.
        const Outcome refused = Wbemcli("mi", directory, {}, "root", std::string("SecurityIdentifier=\"") + wrong + "\"");
        EXPECT_NE(refused.rc, 0) << wrong;
        EXPECT_NE(refused.out.find("SecurityIdentifier: give S-"), std::string::npos) << wrong << ": " << refused.out;
        EXPECT_NE(Wbemcli("gi", directory).out.find("SecurityIdentifier=\"S-1-5-21-1000\""), std::string::npos) << wrong;
    }

    // The deletion is part of the test and also gives the number 4 back, which later tests expect
    // to be handed out next.
    EXPECT_EQ(Wbemcli("di", account(4)).rc, 0);
    EXPECT_EQ(Lines(Wbemcli("ein", kNs + ":CIM_Account").out).size(), 3u);
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
        // Reads each regular file below the folder, the server's log and the stored images among
        // them; the simulated /sys is left out.
        if (!e.is_regular_file() || e.path().string().find("/root/sys/") != std::string::npos) continue;
        EXPECT_EQ(ReadText(e.path()).find(secret), std::string::npos) << e.path();
    }
}

}  // namespace

namespace {

// The management firmware disabled and enabled again, and the trap target pointed elsewhere.
TEST_F(InventoryEndToEnd, ManagementServiceAndTrapTargetThroughTheServer) {
    const std::string system = "SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"qvu-sim-01\"";
    const std::string service =
        kNs + ":QARN_OOBManagementService.CreationClassName=\"QARN_OOBManagementService\",Name=\"OOBManagementService\"," + system;
    // 3 is disabled and 2 enabled. The order matters to the tests after this one, which find the
    // firmware enabled again.
    for (const char* state : {"3", "2"}) {
        const Outcome r = Wbemcli("cm", service, {}, "root", std::string("RequestStateChange.RequestedState=") + state);
        EXPECT_NE(r.out.find("RequestStateChange: 0"), std::string::npos) << r.out;
        EXPECT_NE(Wbemcli("gi", service).out.find(std::string("EnabledState=") + state), std::string::npos) << state;
    }
    // Asks for the state the firmware is not in, so a request let through would really change it.
    EXPECT_NE(Wbemcli("cm", service, {}, "viewer", "RequestStateChange.RequestedState=3").out.find("CIM_ERR_ACCESS_DENIED"),
              std::string::npos);

    const std::string target = kNs + ":CIM_SNMPTrapTarget.CreationClassName=\"CIM_SNMPTrapTarget\",Name=\"SNMP Trap Target\"," + system;
    // wbemcli sends only properties that an instance shows, so the write-only community is set in
    // the in-process tests.
    const Outcome changed = Wbemcli("mi", target, {}, "root", "AccessInfo=\"192.0.2.1\"");
    EXPECT_EQ(changed.rc, 0) << changed.out;
    const std::string shown = Wbemcli("gi", target).out;
    // InfoFormat 3 is the CIM schema's value for an IPv4 address, so address and format are
    // checked as one piece of text.
    EXPECT_NE(shown.find("AccessInfo=\"192.0.2.1\",InfoFormat=3"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("CommunityString"), std::string::npos) << shown;
    // Another address than the one just stored, so the request would be a real change.
    EXPECT_NE(Wbemcli("mi", target, {}, "viewer", "AccessInfo=\"192.0.2.2\"").out.find("CIM_ERR_ACCESS_DENIED"),
              std::string::npos);
}

}  // namespace

namespace {

std::string KeyedName(const std::string& cls, const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string name = "<INSTANCENAME CLASSNAME=\"" + cls + "\">";
    // Keys are written in the order given, all as strings and unescaped, so the values must hold
    // no special XML characters.
    for (const auto& [k, v] : keys)
        name += "<KEYBINDING NAME=\"" + k + "\"><KEYVALUE VALUETYPE=\"string\">" + v + "</KEYVALUE></KEYBINDING>";
    return name + "</INSTANCENAME>";
}

std::string Uint8Array(const std::string& bytes) {
    std::string text = "<VALUE.ARRAY>";
    // The loop variable is unsigned so that a byte above 127 is written as 128 to 255 and not as a
    // negative number.
    for (unsigned char c : bytes) text += "<VALUE>" + std::to_string(c) + "</VALUE>";
    return text + "</VALUE.ARRAY>";
}

// A method of a host service (class `cls`, Name `name`) through the CIM-XML client.
std::string ServiceMethod(const std::string& dir, const std::string& cls, const std::string& name,
                          const std::string& method, const std::string& params) {
    // The four keys that name a service on this host; SystemName is the host's simulated name, as
    // in the wbemcli paths.
    const std::string service = KeyedName(cls, {{"CreationClassName", cls},
                                                {"Name", name},
                                                {"SystemCreationClassName", "CIM_ComputerSystem"},
                                                {"SystemName", "qvu-sim-01"}});
    // The header carries class and Name only, percent-encoded, while the body holds the complete
    // path.
    return PostCimXml(dir + "/cim.socket", method, "root%2Fzezudevar%3A" + cls + ".Name%3D%22" + name + "%22",
                      "<METHODCALL NAME=\"" + method + "\"><LOCALINSTANCEPATH>" + kLocalNs + service +
                          "</LOCALINSTANCEPATH>" + params + "</METHODCALL>");
}
std::string OmdMethod(const std::string& dir, const std::string& method, const std::string& params) {
    return ServiceMethod(dir, "CIM_OpaqueManagementDataService", "OpaqueManagementDataService", method, params);
}
std::string RoleMethod(const std::string& dir, const std::string& method, const std::string& params) {
    return ServiceMethod(dir, "CIM_RoleBasedAuthorizationService", "RoleBasedAuthorizationService", method, params);
}

// The firmware's settings through wbemcli and the CIM-XML client: a modify keeps what it does not
// carry, certificates come back as bytes, the private key never.
TEST_F(InventoryEndToEnd, OobSettingsThroughTheServer) {
    const std::string http = kNs + ":QARN_OOBManagementHTTPSetting.InstanceID=\"QARN:OOBManagementHTTPSetting\"";
    // The realm is read before the change and again after it: a modify that carries just Port must
    // not reset it.
    const std::string before = Wbemcli("gi", http).out;
    EXPECT_NE(before.find("Realm=\"Talvenor Management Service\""), std::string::npos) << before;
    const Outcome changed = Wbemcli("mi", http, {}, "root", "Port=8080");
    EXPECT_EQ(changed.rc, 0) << changed.out;
    const std::string after = Wbemcli("gi", http).out;
    EXPECT_NE(after.find("Port=8080"), std::string::npos) << after;
    EXPECT_NE(after.find("Realm=\"Talvenor Management Service\""), std::string::npos) << after;
    EXPECT_NE(Wbemcli("mi", http, {}, "viewer", "Port=8081").out.find("CIM_ERR_ACCESS_DENIED"), std::string::npos);

    // A text that occurs nowhere else, so finding it in a file could only come from this request.
    const std::string key = "e2e-Key-Secret-1";
    const std::string modified = ModifyByClient(
        dir_, "QARN_OOBManagementHTTPSSetting", "QARN:OOBManagementHTTPSSetting",
        "<PROPERTY.ARRAY NAME=\"TrustedCACertificate\" TYPE=\"uint8\">" + Uint8Array("\x01\x02\x03") +
            "</PROPERTY.ARRAY><PROPERTY.ARRAY NAME=\"ServerPrivateKey\" TYPE=\"uint8\">" + Uint8Array(key) +
            "</PROPERTY.ARRAY>");
    // Both are needed: the first shows that the server answered, the second that the answer holds
    // no CIM error.
    EXPECT_NE(modified.find("200 OK"), std::string::npos) << modified;
    EXPECT_EQ(modified.find("ERROR"), std::string::npos) << modified;
    const std::string https =
        Wbemcli("gi", kNs + ":QARN_OOBManagementHTTPSSetting.InstanceID=\"QARN:OOBManagementHTTPSSetting\"").out;
    // The certificate was sent as the bytes 1, 2, 3 and is shown as such, in the same request that
    // carried the key; so the missing key below is withheld and not a sign of a modify that did
    // nothing.
    EXPECT_NE(https.find("TrustedCACertificate=1,2,3"), std::string::npos) << https;
    EXPECT_EQ(https.find("ServerPrivateKey"), std::string::npos) << https;
    // The key must not be found in plain form in any regular file outside the simulated /sys, the
    // stored configuration area included.
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
        if (!e.is_regular_file() || e.path().string().find("/root/sys/") != std::string::npos) continue;
        EXPECT_EQ(ReadText(e.path()).find(key), std::string::npos) << e.path();
    }
}

// The passwords the default host's management store holds, as its settings file gives them.
std::vector<std::string> StoredPasswords() {
    std::vector<std::string> passwords;
    std::istringstream in(ReadText(kSource + "/sim/hosts/default/images/kv1.mgmtcfg.set"));
    for (std::string line; std::getline(in, line);) {
        // A line beginning with "#" is a comment and is passed over. "password=" is 9 characters
        // long, so a line such as "x.password=abc" gives "abc"; the value runs to the end of the
        // line.
        const size_t eq = line.find("password=");
        if (line.rfind('#', 0) != 0 && eq != std::string::npos) passwords.push_back(line.substr(eq + 9));
    }
    return passwords;
}

// Every value of an instance as text; byte arrays also as their bytes, so a secret handed out as
// uint8[] is found as well.
std::string InstanceText(const cim::Instance& inst) {
    std::string text = inst.className + "\n";
    for (const cim::Property& p : inst.properties) {
        // Bytes are gathered beside the numbers: "pw" as uint8[] would be printed as "112,119,",
        // in which a search for the password finds nothing.
        std::string bytes;
        text += p.name + "=";
        for (const cim::Scalar& e : p.value.elements) {
            text += cimxml::ScalarText(e) + ",";
            if (e.type == cim::Type::Uint8) bytes += static_cast<char>(e.u);
        }
        text += " " + bytes + "\n";
    }
    return text;
}

// The stored 802.1X and directory passwords never leave the server: not in any instance of any
// class (the firmware's settings also asked for the secret properties by name, and by query),
// not in the provider's log, not in any file the server wrote, also after both settings were
// changed without a password (the stored one is kept, enciphered).
TEST_F(InventoryEndToEnd, StoredPasswordsNeverLeaveTheServer) {
    const std::vector<std::string> passwords = StoredPasswords();
    // An empty list would let the loops at the end pass without a single search, so the number is
    // fixed here.
    ASSERT_EQ(passwords.size(), 2u);
    // The modify carries a user name and no password, so the server has to take the stored
    // password up and write it back, which is a moment when it could slip into a log or a file.
    const std::string dot1x = ModifyByClient(dir_, "QARN_OOBManagement8021xSetting", "QARN:OOBManagement8021xSetting",
                                             "<PROPERTY NAME=\"UserName\" TYPE=\"string\"><VALUE>e2e-user</VALUE></PROPERTY>");
    EXPECT_NE(dot1x.find("200 OK"), std::string::npos) << dot1x;
    EXPECT_EQ(dot1x.find("ERROR"), std::string::npos) << dot1x;
    const std::string ad = ModifyByClient(dir_, "QARN_OOBManagementADSetting", "QARN:OOBManagementADSetting",
                                          "<PROPERTY NAME=\"Enabled\" TYPE=\"boolean\"><VALUE>true</VALUE></PROPERTY>");
    EXPECT_NE(ad.find("200 OK"), std::string::npos) << ad;
    EXPECT_EQ(ad.find("ERROR"), std::string::npos) << ad;

    cimclient::Client client;
    client.ConnectLocal(dir_ + "/cim.socket");
    // Everything the server hands out is gathered in one text and searched once at the end.
    std::string shown;
    // The classes come from populated_, which was filled before the server started; each is read
    // in the namespace it lives in.
    for (const auto& [cls, isAssociation] : populated_) {
        const std::string ns = cls == "QARN_RegisteredProfile" ? "root/PG_InterOp" : kNs;
        for (const cim::Instance& inst : client.EnumerateInstances(ns, cls)) shown += InstanceText(inst);
    }
    const std::vector<std::string> secretNames{"Password", "UserName", "Enabled"};
    for (const char* cls : {"QARN_OOBManagement8021xSetting", "QARN_OOBManagementADSetting"}) {
        // Naming the property outright must not bring it out either; nor must a query that selects
        // nothing but the password.
        const std::vector<cim::Instance> named = client.EnumerateInstances(kNs, cls, true, secretNames);
        ASSERT_EQ(named.size(), 1u) << cls;
        shown += InstanceText(named[0]);
        for (const cim::Instance& inst : client.ExecQuery(kNs, "WQL", std::string("SELECT Password FROM ") + cls))
            shown += InstanceText(inst);
    }
    // Shows that the gathered text is real: the new user name and the client settings are in it,
    // so a missing password does not come from an empty answer.
    EXPECT_NE(shown.find("UserName=e2e-user"), std::string::npos);  // the change went through
    EXPECT_NE(shown.find("QARN_OOBManagementHTTPSClientSetting"), std::string::npos);

    // Listed after all requests have been answered, so whatever they made the server write is
    // among the files.
    std::vector<fs::path> written;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
        if (e.is_regular_file() && e.path().string().find("/root/sys/") == std::string::npos) written.push_back(e.path());
    // The log must be among the files; without it the search below would leave out the likeliest
    // place.
    ASSERT_TRUE(std::find(written.begin(), written.end(), fs::path(dir_ + "/server.out")) != written.end());
    for (const std::string& password : passwords) {
        EXPECT_EQ(shown.find(password), std::string::npos) << password;
        for (const fs::path& file : written) EXPECT_EQ(ReadText(file).find(password), std::string::npos) << file;
    }
}

// Opaque data created for an identity, 200 bytes written in one call and read back in two; python3
// finds the bytes in the controller's stored data area.
TEST_F(InventoryEndToEnd, OpaqueDataThroughTheServer) {
    // The owner of the new data is given as a reference to an identity that exists on the host.
    const std::string identity = "<VALUE.REFERENCE>" + InstanceName("CIM_Identity", "Identity:1") + "</VALUE.REFERENCE>";
    const std::string created = OmdMethod(
        dir_, "Create",
        "<PARAMVALUE NAME=\"Owner\" PARAMTYPE=\"reference\">" + identity +
            "</PARAMVALUE><PARAMVALUE NAME=\"DataFormat\" PARAMTYPE=\"string\"><VALUE>bin</VALUE></PARAMVALUE>"
            "<PARAMVALUE NAME=\"ElementName\" PARAMTYPE=\"string\"><VALUE>e2e</VALUE></PARAMVALUE>"
            "<PARAMVALUE NAME=\"MaxSize\" PARAMTYPE=\"uint64\"><VALUE>256</VALUE></PARAMVALUE>");
    std::smatch id;
    // The server chooses the number, so it is taken from the answer; without it there is no block
    // to write to, hence the ASSERT.
    ASSERT_TRUE(std::regex_search(created, id, std::regex(R"(OMD:[0-9]+)"))) << created;
    EXPECT_NE(created.find("<RETURNVALUE PARAMTYPE=\"uint32\"><VALUE>0</VALUE>"), std::string::npos) << created;
    const std::string block =
        "<VALUE.REFERENCE>" +
        KeyedName("CIM_OpaqueManagementData", {{"CreationClassName", "CIM_OpaqueManagementData"},
                                               {"DeviceID", id.str()},
                                               {"SystemCreationClassName", "CIM_ComputerSystem"},
                                               {"SystemName", "qvu-sim-01"}}) +
        "</VALUE.REFERENCE>";
    std::string bytes;
    // Runs through the 64 values 0x30 to 0x6F and begins again, so a read from a wrong offset
    // shows other bytes unless it is off by a multiple of 64.
    for (int i = 0; i < 200; ++i) bytes += static_cast<char>(0x30 + i % 64);
    const std::string wrote = OmdMethod(
        dir_, "Write",
        "<PARAMVALUE NAME=\"OpaqueManagementData\" PARAMTYPE=\"reference\">" + block +
            "</PARAMVALUE><PARAMVALUE NAME=\"Length\" PARAMTYPE=\"uint64\"><VALUE>200</VALUE></PARAMVALUE>"
            "<PARAMVALUE NAME=\"Offset\" PARAMTYPE=\"uint64\"><VALUE>0</VALUE></PARAMVALUE>"
            "<PARAMVALUE NAME=\"Truncate\" PARAMTYPE=\"boolean\"><VALUE>false</VALUE></PARAMVALUE>"
            "<PARAMVALUE NAME=\"Data\" PARAMTYPE=\"uint8\">" + Uint8Array(bytes) + "</PARAMVALUE>");
    EXPECT_NE(wrote.find("<RETURNVALUE PARAMTYPE=\"uint32\"><VALUE>0</VALUE>"), std::string::npos) << wrote;
    // Both reads ask for 128 bytes. The second begins at 128 and gets 72, because 200 were written
    // although 256 are reserved.
    for (const auto& [offset, count] : {std::pair<int, int>{0, 128}, {128, 72}}) {
        const std::string read = OmdMethod(
            dir_, "Read",
            "<PARAMVALUE NAME=\"OpaqueManagementData\" PARAMTYPE=\"reference\">" + block +
                "</PARAMVALUE><PARAMVALUE NAME=\"Offset\" PARAMTYPE=\"uint64\"><VALUE>" + std::to_string(offset) +
                "</VALUE></PARAMVALUE><PARAMVALUE NAME=\"Length\" PARAMTYPE=\"uint64\"><VALUE>128</VALUE></PARAMVALUE>");
        // Uint8Array includes the array's opening and closing tags, so the count is checked too: a
        // byte too many or too few does not match.
        EXPECT_NE(read.find(Uint8Array(bytes.substr(offset, count))), std::string::npos) << read;
    }
    // The bytes are built again in python by the same formula and looked for in the stored image.
    // sys.exit gets True, which is 1, when they are missing.
    const Outcome found = Exec({"/usr/bin/python3", "-c",
                                "import sys; want = bytes(0x30 + i % 64 for i in range(200)); "
                                "sys.exit(want not in open(sys.argv[1], 'rb').read())",
                                dir_ + "/root/var/lib/hxsim/images/kv1.mgmtdata"},
                               {});
    EXPECT_EQ(found.rc, 0) << found.out;
}

// Roles through the server: listed with their privilege texts, one role's privileges rewritten and
// shown for its directory identity, an account's roles replaced; python3 then checks every stored
// record of the configuration area against its CRC with zlib.
TEST_F(InventoryEndToEnd, RolesThroughTheServer) {
    // A return value of 0 as the answer spells it; each method below is held to it.
    const std::string ok = "<RETURNVALUE PARAMTYPE=\"uint32\"><VALUE>0</VALUE>";
    const std::string roles = RoleMethod(dir_, "ShowRoles", "");
    EXPECT_NE(roles.find(ok), std::string::npos) << roles;
    for (const char* role : {"Role:1", "Role:2", "Role:3", "Role:4"}) EXPECT_NE(roles.find(role), std::string::npos) << role;
    // An instance embedded in a string, so its markup is escaped once. The two arrays belong
    // together by position: activity 5 (read) goes with the first qualifier and 7 (execute) with
    // the second.
    const std::string privilege =
        "&lt;INSTANCE CLASSNAME=\"CIM_Privilege\"&gt;"
        "&lt;PROPERTY NAME=\"PrivilegeGranted\" TYPE=\"boolean\"&gt;&lt;VALUE&gt;true&lt;/VALUE&gt;&lt;/PROPERTY&gt;"
        "&lt;PROPERTY.ARRAY NAME=\"Activities\" TYPE=\"uint16\"&gt;&lt;VALUE.ARRAY&gt;&lt;VALUE&gt;5&lt;/VALUE&gt;"
        "&lt;VALUE&gt;7&lt;/VALUE&gt;&lt;/VALUE.ARRAY&gt;&lt;/PROPERTY.ARRAY&gt;"
        "&lt;PROPERTY.ARRAY NAME=\"ActivityQualifiers\" TYPE=\"string\"&gt;&lt;VALUE.ARRAY&gt;&lt;VALUE&gt;Record Log"
        "&lt;/VALUE&gt;&lt;VALUE&gt;Record Log&lt;/VALUE&gt;&lt;/VALUE.ARRAY&gt;&lt;/PROPERTY.ARRAY&gt;&lt;/INSTANCE&gt;";
    const std::string role3 = "<VALUE.REFERENCE>" +
                              KeyedName("CIM_Role", {{"CreationClassName", "CIM_Role"}, {"Name", "Role:3"}}) +
                              "</VALUE.REFERENCE>";
    const std::string modified = RoleMethod(
        dir_, "ModifyRole",
        "<PARAMVALUE NAME=\"Role\" PARAMTYPE=\"reference\">" + role3 +
            "</PARAMVALUE><PARAMVALUE NAME=\"Privileges\" PARAMTYPE=\"string\"><VALUE.ARRAY><VALUE>" + privilege +
            "</VALUE></VALUE.ARRAY></PARAMVALUE>");
    EXPECT_NE(modified.find(ok), std::string::npos) << modified;
    // Role 3 is looked at through directory identity 3: the privileges just given to the role must
    // show up there without having been set on the identity.
    const std::string access = RoleMethod(
        dir_, "ShowAccess",
        "<PARAMVALUE NAME=\"Subject\" PARAMTYPE=\"reference\"><VALUE.REFERENCE>" +
            InstanceName("QARN_ADIdentity", "AD Identity:3") + "</VALUE.REFERENCE></PARAMVALUE>");
    EXPECT_NE(access.find(ok), std::string::npos) << access;
    // The answer is escaped too, so the pattern looks for &quot; and &gt;. The quote right after
    // "Activities" keeps "ActivityQualifiers" from matching, and the lazy groups stop at the first
    // end of an array.
    std::smatch activities;
    ASSERT_TRUE(std::regex_search(access, activities, std::regex("NAME=&quot;Activities&quot;.*?VALUE.ARRAY&gt;(.*?)&lt;/VALUE.ARRAY")))
        << access;
    EXPECT_EQ(activities[1].str(), "&lt;VALUE&gt;5&lt;/VALUE&gt;&lt;VALUE&gt;7&lt;/VALUE&gt;");
    // The list given replaces the roles that identity 3 had, so the role meant to remain has to be
    // in it.
    const std::string assigned = RoleMethod(
        dir_, "AssignRoles",
        "<PARAMVALUE NAME=\"Identity\" PARAMTYPE=\"reference\"><VALUE.REFERENCE>" + InstanceName("CIM_Identity", "Identity:3") +
            "</VALUE.REFERENCE></PARAMVALUE><PARAMVALUE NAME=\"Roles\" PARAMTYPE=\"reference\"><VALUE.REFARRAY>" + role3 +
            "</VALUE.REFARRAY></PARAMVALUE>");
    EXPECT_NE(assigned.find(ok), std::string::npos) << assigned;
    // Each record is a 16-byte header followed by the space allotted to it, which may exceed the
    // length used; the next header is 16 + alloc further on, and the CRC covers only the used
    // bytes. Type 255 ends the walk, type 0 is stepped over, and records with flag 2 are not
    // checked. sys.exit with a text prints it and exits with 1.
    const Outcome crcs = Exec({"/usr/bin/python3", "-c",
                               "import sys, struct, zlib\n"
                               "b = open(sys.argv[1], 'rb').read(); off = checked = 0\n"
                               "while off + 16 <= len(b):\n"
                               "    kind, flags, _, alloc, length, crc = struct.unpack_from('<BBHIII', b, off)\n"
                               "    if kind == 255: break\n"
                               "    if kind != 0 and not flags & 2:\n"
                               "        if zlib.crc32(b[off + 16:off + 16 + length]) != crc: sys.exit('crc at %d' % off)\n"
                               "        checked += 1\n"
                               "    off += 16 + alloc\n"
                               "print(checked)",
                               dir_ + "/root/var/lib/hxsim/images/kv1.mgmtcfg"},
                              {});
    EXPECT_EQ(crcs.rc, 0) << crcs.out;
    // The script prints how many records it checked; the lower bound catches a walk that ended at
    // once and so found nothing wrong.
    EXPECT_GE(std::atoi(crcs.out.c_str()), 30) << crcs.out;
}

}  // namespace

namespace {

std::string Escaped(const std::string& xml) {
    std::string out;
    // Goes through the source once and writes to another string, so the "&" of an entity it has
    // written is not escaped a second time.
    for (char c : xml) out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

std::string AccountKeys(const std::string& name) {
    // The full path of an account for the raw client, the counterpart of the quoted form wbemcli
    // is given.
    return KeyedName("CIM_Account", {{"CreationClassName", "CIM_Account"},
                                     {"Name", name},
                                     {"SystemCreationClassName", "CIM_ComputerSystem"},
                                     {"SystemName", "qvu-sim-01"}});
}

// python3 walks the stored configuration area (16-byte headers up to the erased type 255) and
// checks each record's CRC-32 with zlib; it prints how many records it checked.
Outcome CheckStoredCrcs(const std::string& file) {
    // With 32 bytes allotted to the record at 0, the next header is at 48. The asserts also hold
    // the walk itself to its bounds: space comes in multiples of 16, no record uses more than it
    // has, and none reaches past the file. A failed assert ends python with 1 and names the
    // offset. Records with flag 2 are exempt from the CRC.
    return Exec({"/usr/bin/python3", "-c",
                 "import struct, sys, zlib\n"
                 "b = open(sys.argv[1], 'rb').read(); at = 0; n = 0\n"
                 "while at + 16 <= len(b) and b[at] != 255:\n"
                 "    kind, flags, alloc, used, crc = struct.unpack_from('<BBxxIII', b, at)\n"
                 "    assert alloc % 16 == 0 and used <= alloc and at + 16 + alloc <= len(b), at\n"
                 "    data = b[at + 16:at + 16 + used]\n"
                 "    assert flags & 2 or crc == (zlib.crc32(data) if used else 0), (at, kind)\n"
                 "    at += 16 + alloc; n += 1\n"
                 "print(n)\n",
                 file},
                {});
}

// Accounts made through the CIM-XML client (the template embedded, a password split over array
// elements, a property list) keep their state when the server restarts; afterwards a member of
// the group root may change them, nobody else, and a refusal leaves the stored area byte for
// byte; every stored record's CRC holds.
TEST_F(InventoryEndToEnd, AccountsKeptAcrossARestart) {
    // The raw client talks to the server over this socket. The path stays the same across the
    // restart, while the HTTP port does not.
    const std::string socket = dir_ + "/cim.socket";
    const std::string service = KeyedName("CIM_AccountManagementService",
                                          {{"CreationClassName", "CIM_AccountManagementService"},
                                           {"Name", "AccountManagementService"},
                                           {"SystemCreationClassName", "CIM_ComputerSystem"},
                                           {"SystemName", "qvu-sim-01"}});
    const std::string system =
        KeyedName("CIM_ComputerSystem", {{"CreationClassName", "CIM_ComputerSystem"}, {"Name", "qvu-sim-01"}});
    // This password and the second one below are distinct texts, so a hit in the final search
    // tells which way of creating an account let it out.
    const std::string secret = "restart-Secret-1";
    // An account as an instance inside a string parameter; it is built as plain XML here and
    // escaped when it is put into the call.
    const std::string templ = "<INSTANCE CLASSNAME=\"CIM_Account\"><PROPERTY NAME=\"UserID\" TYPE=\"string\"><VALUE>kim"
                              "</VALUE></PROPERTY><PROPERTY.ARRAY NAME=\"UserPassword\" TYPE=\"string\"><VALUE.ARRAY><VALUE>" +
                              OctetText(secret) + "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>";
    const std::string made = PostCimXml(
        socket, "CreateAccount", "root%2Fzezudevar%3ACIM_AccountManagementService",
        "<METHODCALL NAME=\"CreateAccount\"><LOCALINSTANCEPATH>" + kLocalNs + service +
            "</LOCALINSTANCEPATH><PARAMVALUE NAME=\"System\" PARAMTYPE=\"reference\"><VALUE.REFERENCE>" + system +
            "</VALUE.REFERENCE></PARAMVALUE><PARAMVALUE NAME=\"AccountTemplate\" PARAMTYPE=\"string\" "
            "EmbeddedObject=\"instance\"><VALUE>" + Escaped(templ) + "</VALUE></PARAMVALUE></METHODCALL>");
    EXPECT_NE(made.find("<RETURNVALUE PARAMTYPE=\"uint32\"><VALUE>0</VALUE>"), std::string::npos) << made;
    // The method answers with references to both the account and its identity. They carry the same
    // number, 4 being the first free one, so accounts made by an earlier test must have been
    // deleted.
    EXPECT_NE(made.find("<KEYVALUE VALUETYPE=\"string\">User:4</KEYVALUE>"), std::string::npos) << made;
    EXPECT_NE(made.find("<KEYVALUE VALUETYPE=\"string\">Identity:4</KEYVALUE>"), std::string::npos) << made;

    // CreateInstance with the password split inside its length field, then a modify whose
    // property list leaves the user name alone.
    const std::string password = OctetText("restart-Secret-2");
    // No keys are sent at all: CreateInstance takes a bare instance, and the service gives it the
    // next number, 5.
    const std::string created = PostCimXml(
        socket, "CreateInstance", "root%2Fzezudevar",
        "<IMETHODCALL NAME=\"CreateInstance\">" + kLocalNs +
            "<IPARAMVALUE NAME=\"NewInstance\"><INSTANCE CLASSNAME=\"CIM_Account\"><PROPERTY NAME=\"UserID\" TYPE=\"string\">"
            "<VALUE>lee</VALUE></PROPERTY><PROPERTY.ARRAY NAME=\"UserPassword\" TYPE=\"string\"><VALUE.ARRAY><VALUE>" +
            password.substr(0, 5) + "</VALUE><VALUE>" + password.substr(5) +
            "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE></IPARAMVALUE></IMETHODCALL>");
    EXPECT_NE(created.find("<KEYVALUE VALUETYPE=\"string\">User:5</KEYVALUE>"), std::string::npos) << created;
    // The instance carries another UserID on purpose. The property list names only
    // OrganizationName, so the name must be left as it is; that is seen after the restart, where
    // the account still reads "lee".
    const std::string modified = PostCimXml(
        socket, "ModifyInstance", "root%2Fzezudevar",
        "<IMETHODCALL NAME=\"ModifyInstance\">" + kLocalNs + "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" +
            AccountKeys("User:5") +
            "<INSTANCE CLASSNAME=\"CIM_Account\"><PROPERTY NAME=\"UserID\" TYPE=\"string\"><VALUE>ignored</VALUE></PROPERTY>"
            "<PROPERTY.ARRAY NAME=\"OrganizationName\" TYPE=\"string\"><VALUE.ARRAY><VALUE>Ops</VALUE>"
            "</VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE>"
            "<IPARAMVALUE NAME=\"PropertyList\"><VALUE.ARRAY><VALUE>OrganizationName</VALUE></VALUE.ARRAY></IPARAMVALUE>"
            "</IMETHODCALL>");
    EXPECT_NE(modified.find("200 OK"), std::string::npos) << modified;
    EXPECT_EQ(modified.find("ERROR"), std::string::npos) << modified;

    const std::string sys = "SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"qvu-sim-01\"";
    auto account = [&](int n) {
        return kNs + ":CIM_Account.CreationClassName=\"CIM_Account\",Name=\"User:" + std::to_string(n) + "\"," + sys;
    };
    // Taken offline so that the state to be kept differs from the enabled one, and a server that
    // merely fell back to a default would be noticed.
    EXPECT_NE(Wbemcli("cm", account(4), {}, "root", "RequestStateChange.RequestedState=6").out.find("RequestStateChange: 0"),
              std::string::npos);

    // The server restarts; the users it knows now include a member of the group root.
    for (const char* user : {"opsadmin", "nobody", "Administrator"})
        ASSERT_EQ(qvutest::SetPassword(dir_ + "/passwd", user, "pw"), "");
    // opsadmin is in the group root with id 0, and nobody is only in another group. Administrator
    // is in neither, so a well-known name alone gains nothing. The file is written before the new
    // server starts, so it is there from the first request on.
    std::ofstream(dir_ + "/root/etc/group") << "wheel:x:10:nobody\nroot:x:0:opsadmin\n";
    StopCimServer(server_);
    // Stored in the suite's own variables, since Wbemcli builds its URL from port_ and the end of
    // the suite stops server_.
    server_ = StartCimServer(dir_, "qvu-sim-01", port_);
    ASSERT_FALSE(port_.empty()) << ReadText(dir_ + "/server.out");

    const std::string kim = Wbemcli("gi", account(4)).out;
    EXPECT_NE(kim.find("UserID=\"kim\""), std::string::npos) << kim;
    EXPECT_NE(kim.find("EnabledState=6"), std::string::npos) << kim;
    const std::string lee = Wbemcli("gi", account(5)).out;
    EXPECT_NE(lee.find("UserID=\"lee\""), std::string::npos) << lee;
    EXPECT_NE(lee.find("OrganizationName=\"Ops\""), std::string::npos) << lee;
    // The three accounts of the host and the two made here; both stay for the tests that follow.
    EXPECT_EQ(Lines(Wbemcli("ein", kNs + ":CIM_Account").out).size(), 5u);

    const std::string stored = dir_ + "/root/var/lib/hxsim/images/kv1.mgmtcfg";
    // Must not be empty, because two unreadable files would compare equal and the refusals would
    // seem to have left the area alone.
    const std::string before = ReadText(stored);
    ASSERT_FALSE(before.empty());
    for (const char* user : {"nobody", "Administrator", "viewer"}) {
        SCOPED_TRACE(user);
        // Each user tries a state change, a modify and a deletion, all of which root could do, and
        // the area is compared byte for byte after the three.
        EXPECT_NE(Wbemcli("cm", account(4), {}, user, "RequestStateChange.RequestedState=2").out.find("CIM_ERR_ACCESS_DENIED"),
                  std::string::npos);
        EXPECT_NE(Wbemcli("mi", account(5), {}, user, "UserID=\"mal\"").out.find("CIM_ERR_ACCESS_DENIED"), std::string::npos);
        EXPECT_NE(Wbemcli("di", account(5), {}, user).out.find("CIM_ERR_ACCESS_DENIED"), std::string::npos);
        EXPECT_EQ(ReadText(stored), before);
    }
    // The same request that the others were refused works for the member of the group root.
    EXPECT_NE(Wbemcli("cm", account(4), {}, "opsadmin", "RequestStateChange.RequestedState=2").out.find("RequestStateChange: 0"),
              std::string::npos);
    EXPECT_NE(Wbemcli("gi", account(4)).out.find("EnabledState=2"), std::string::npos);
    // An allowed change alters this file, which gives the equality checked in the loop its
    // meaning: this is where changes go.
    EXPECT_NE(ReadText(stored), before);

    const Outcome crcs = CheckStoredCrcs(stored);
    EXPECT_EQ(crcs.rc, 0) << crcs.out;
    // The number of records printed by the script; more than 5 shows that the walk went past the
    // first few.
    EXPECT_GT(std::atoi(crcs.out.c_str()), 5) << crcs.out;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
        if (!e.is_regular_file() || e.path().string().find("/root/sys/") != std::string::npos) continue;
        // Neither password may be in any file, whether it came embedded in a template or split
        // over two elements.
        for (const std::string& s : {secret, std::string("restart-Secret-2")})
            EXPECT_EQ(ReadText(e.path()).find(s), std::string::npos) << e.path();
    }
}

// The alert service's port and trap target, the service dependencies and the role edges as a
// CIM client sees them.
TEST_F(InventoryEndToEnd, AlertAndRoleEdgeTranscripts) {
    // Appended to each path after the class's own keys, except for the host and the role, whose
    // paths do not have these two.
    const std::string sys = ",SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"qvu-sim-01\"";
    const std::string alert = kNs + ":CIM_OOBAlertService.CreationClassName=\"CIM_OOBAlertService\",Name=\"QARN:OOBAlertService\"" + sys;
    const std::string trap = kNs + ":CIM_SNMPTrapTarget.CreationClassName=\"CIM_SNMPTrapTarget\",Name=\"SNMP Trap Target\"" + sys;
    const std::string omd = kNs +
        ":CIM_OpaqueManagementDataService.CreationClassName=\"CIM_OpaqueManagementDataService\",Name=\"OpaqueManagementDataService\"" + sys;
    const std::string host = kNs + ":CIM_ComputerSystem.CreationClassName=\"CIM_ComputerSystem\",Name=\"qvu-sim-01\"";
    const std::string role = kNs + ":CIM_Role.CreationClassName=\"CIM_Role\",Name=\"Role:2\"";
    // The same links are followed from both ends: from the alert service to its port and trap
    // target, and from the trap target back to a service. The role edges are taken both from one
    // role and as the full list.
    const WbemStep steps[] = {
        {"ein", kNs + ":CIM_OOBAlertServiceOnNetworkPort", {}},
        {"ain", alert, {"-ac", "CIM_OOBAlertServiceOnNetworkPort", "-arc", "CIM_NetworkPort"}},
        {"ain", alert, {"-ac", "CIM_RemoteAccessAvailableToElement", "-arc", "CIM_SNMPTrapTarget"}},
        {"ain", trap, {"-arc", "CIM_Service"}},
        {"ri", omd, {"-arc", "CIM_ServiceServiceDependency"}},
        {"ain", host, {"-ac", "CIM_OwningCollectionElement", "-arc", "CIM_Collection"}},
        {"ain", role, {"-ac", "CIM_RoleLimitedToTarget"}},
        {"ein", kNs + ":CIM_RoleLimitedToTarget", {}},
    };
    const std::string transcript = Transcript(steps);
    EXPECT_EQ(GoldenMismatch("accounts_edges.wbemcli", transcript), "");
}

// PET alerting started and stopped through the server on the default (DASH) host and on an
// ASF-only host; nobody else may switch it, and a refusal changes nothing.
TEST_F(InventoryEndToEnd, AlertingStartsAndStopsOnBothHosts) {
    const std::string alert = kNs + ":CIM_OOBAlertService.CreationClassName=\"CIM_OOBAlertService\",Name=\"QARN:OOBAlertService\","
                              "SystemCreationClassName=\"CIM_ComputerSystem\",SystemName=\"qvu-sim-01\"";
    // Takes the port as an argument because Wbemcli is bound to the suite's server, while the
    // second round talks to another one.
    auto cycle = [&](const std::string& port) {
        SCOPED_TRACE(port);
        auto call = [&](const char* method, const char* user) {
            std::vector<std::string> args{"/usr/bin/wbemcli", "cm", "http://" + std::string(user) + ":pw@localhost:" + port + "/" + alert,
                                          method};
            return Exec(args, {"PATH=/usr/bin:/bin"}).out;
        };
        auto started = [&] {
            // Gives the whole text of the instance and not a yes or no, so that it can serve as
            // the failure message as well.
            return Exec({"/usr/bin/wbemcli", "gi", "http://root:pw@localhost:" + port + "/" + alert}, {"PATH=/usr/bin:/bin"}).out;
        };
        EXPECT_NE(call("StartService", "root").find("StartService: 0"), std::string::npos);
        EXPECT_NE(started().find("Started=TRUE"), std::string::npos) << started();
        // Tried while alerting runs: the viewer asks for the opposite state, so the TRUE read next
        // shows that the refusal changed nothing.
        EXPECT_NE(call("StopService", "viewer").find("CIM_ERR_ACCESS_DENIED"), std::string::npos);
        EXPECT_NE(started().find("Started=TRUE"), std::string::npos);
        // Ends stopped, whatever the state was before, and the closing FALSE differs from the TRUE
        // above, so both values are seen to follow the calls.
        EXPECT_NE(call("StopService", "root").find("StopService: 0"), std::string::npos);
        EXPECT_NE(started().find("Started=FALSE"), std::string::npos) << started();
    };
    cycle(port_);

    // A folder and a server of its own, so the suite's host is not touched by the second round.
    const std::string asfDir = MakeServerDir("/tmp/qvu-cim-asf-XXXXXX", {"root", "viewer"});
    ASSERT_FALSE(asfDir.empty());
    std::string asfPort;
    // Given the same host name because the path in `alert` contains it; each server has its own
    // host-name namespace, so the two do not clash.
    const pid_t asf = StartCimServer(asfDir, "qvu-sim-01", asfPort, std::string(QVU_SOURCE_DIR) + "/sim/hosts/asf/host.xml");
    // EXPECT and not ASSERT: the second server must be stopped and its folder removed below even
    // when it did not come up.
    EXPECT_FALSE(asfPort.empty()) << ReadText(asfDir + "/server.out");
    if (!asfPort.empty()) {
        cycle(asfPort);
        // The ASF host's controller keeps no accounts: it is the other kind indeed.
        const Outcome accounts =
            Exec({"/usr/bin/wbemcli", "ein", "http://root:pw@localhost:" + asfPort + "/" + kNs + ":CIM_Account"}, {"PATH=/usr/bin:/bin"});
        EXPECT_EQ(accounts.rc, 0) << accounts.out;
        // An empty list with exit code 0: the class is known to this host too, it just has no
        // instances.
        EXPECT_TRUE(Lines(accounts.out).empty()) << accounts.out;
    }
    StopCimServer(asf);
    fs::remove_all(asfDir);
}

// What a standard client meets first: every declared class enumerates in the provider's namespace
// (a class without instances of its own as empty), the interop namespace holds the profile classes
// alone, a path names an instance by exactly its keys, and an unknown class is not found.
TEST_F(InventoryEndToEnd, EveryDeclaredClassAnswersInItsNamespace) {
    const std::string interop = "root/PG_InterOp";
    std::vector<std::string> declared;
    std::map<std::string, std::string> superclasses;
    // The class definitions lie in this folder as one XML file per class, and the file's name
    // without its ending is taken as the class name.
    for (const auto& f : fs::directory_iterator(kBuild + "/lib/libVyxCmpiProvider.cim")) {
        if (f.path().extension() != ".xml") continue;
        declared.push_back(f.path().stem().string());
        std::smatch super;
        const std::string text = ReadText(f.path().string());
        // Only classes that name a superclass get an entry; a root of the hierarchy has none to
        // look up.
        if (std::regex_search(text, super, std::regex("SUPERCLASS=\"([^\"]+)\""))) superclasses[declared.back()] = super[1];
    }
    // Keeps the loops over `declared` from passing on an empty or misplaced folder.
    ASSERT_GT(declared.size(), 100u);
    // A client walks the hierarchy up from any class.
    for (const auto& [cls, super] : superclasses)
        EXPECT_NE(std::find(declared.begin(), declared.end(), super), declared.end()) << cls << " names " << super;
    cimclient::Client client;
    client.ConnectLocal(dir_ + "/cim.socket");
    // Turns a call into its CIM status, with 0 for success, so that expected errors can be
    // compared like values. Errors of other kinds are not caught and fail the test.
    auto code = [](const std::function<void()>& call) {
        try {
            call();
            return 0;
        } catch (const cim::Error& e) {
            return e.code();
        }
    };
    for (const std::string& cls : declared)
        EXPECT_EQ(code([&] { client.EnumerateInstances(kNs, cls); }), 0) << cls;
    // These classes are declared but have no instances of their own, so they answer with an empty
    // list and not with an error.
    for (const char* embedded : {"QARN_DcbxAdminPriorityAppTable", "QARN_FCGeneralConfig", "QARN_DriverSettingEnum"})
        EXPECT_TRUE(client.EnumerateInstanceNames(kNs, embedded).empty()) << embedded;

    // The class exists in the provider's namespace but not in this one, and gets the same status
    // as a class that exists nowhere.
    EXPECT_EQ(code([&] { client.EnumerateInstanceNames(interop, "QARN_EthernetPort"); }), cim::kErrInvalidClass);
    EXPECT_EQ(code([&] { client.EnumerateInstanceNames(kNs, "QARN_NoSuchClass"); }), cim::kErrInvalidClass);
    // The same profiles seen two ways: by the base class in the interop namespace and by their own
    // class in the provider's.
    EXPECT_EQ(client.EnumerateInstanceNames(interop, "CIM_RegisteredProfile").size(),
              client.EnumerateInstanceNames(kNs, "QARN_RegisteredProfile").size());
    const Outcome classes = Wbemcli("ecn", interop);
    // Compared as a whole list, so a class too many, one missing or another order fails.
    EXPECT_EQ(Lines(classes.out),
              (std::vector<std::string>{"HOST/root/PG_InterOp:CIM_ElementConformsToProfile",
                                        "HOST/root/PG_InterOp:CIM_ManagedElement",
                                        "HOST/root/PG_InterOp:CIM_ReferencedProfile",
                                        "HOST/root/PG_InterOp:CIM_RegisteredProfile",
                                        "HOST/root/PG_InterOp:QARN_ElementConformsToProfile",
                                        "HOST/root/PG_InterOp:QARN_ReferencedProfile",
                                        "HOST/root/PG_InterOp:QARN_RegisteredProfile"}))
        << classes.out;

    const std::vector<cim::ObjectPath> ports = client.EnumerateInstanceNames(kNs, "QARN_EthernetPort");
    // Stops here when the list is empty, because ports[0] is used from now on.
    ASSERT_FALSE(ports.empty());
    EXPECT_EQ(code([&] { client.GetInstance(kNs, ports[0]); }), 0);
    // An unknown key must not be ignored: the path names another instance than the one with
    // exactly the right keys.
    cim::ObjectPath extra = ports[0];
    extra.keys.push_back({"NoSuchKey", cim::Value::FromString("x")});
    EXPECT_EQ(code([&] { client.GetInstance(kNs, extra); }), cim::kErrNotFound);
    // With a key missing the server must not settle for the instance that happens to match the
    // rest.
    cim::ObjectPath fewer = ports[0];
    fewer.keys.pop_back();
    EXPECT_EQ(code([&] { client.GetInstance(kNs, fewer); }), cim::kErrNotFound);

    // Reading an unknown class itself answers "not found", whereas enumerating its instances above
    // answered "invalid class"; both are fixed here because clients tell them apart.
    struct {
        const char* op;
        std::string object;
        const char* answer;
    } refusals[] = {
        {"gc", kNs + ":QARN_NoSuchClass", "CIM_ERR_NOT_FOUND"},
        {"gc", interop + ":QARN_EthernetPort", "CIM_ERR_NOT_FOUND"},
        {"gi", kNs + ":QARN_PhysicalAdapter.CreationClassName=\"QARN_PhysicalAdapter\",Tag=\"5#0\",NoSuchKey=\"x\"",
         "CIM_ERR_NOT_FOUND"},
    };
    for (const auto& r : refusals) {
        const Outcome o = Wbemcli(r.op, r.object);
        EXPECT_NE(o.out.find(r.answer), std::string::npos) << r.op << " " << r.object << ": " << o.out;
    }
}

// The profile lookup of a standard client: the registered profiles of the interop namespace, the
// one wanted chosen by organization and name, then its central instances through the conformance
// association; through our client and through wbemcli.
TEST_F(InventoryEndToEnd, AStandardClientFindsTheProviderThroughItsProfiles) {
    // Only this namespace and standard class names are used to find the profile, as by a client
    // that knows nothing of the provider.
    const std::string interop = "root/PG_InterOp";
    cimclient::Client client;
    client.ConnectLocal(dir_ + "/cim.socket");
    // A property that is missing or null reads as an empty text, so a profile without one is
    // simply not chosen.
    auto text = [](const cim::Instance& i, const char* name) {
        const cim::Property* p = i.FindProperty(name);
        return p && !p->value.isNull ? cimxml::ScalarText(p->value.elements.at(0)) : std::string();
    };
    std::vector<cim::ObjectPath> profiles;
    // RegisteredOrganization 2 is the CIM value for DMTF. Together with the name it must single
    // out one profile, which the assertion below requires.
    for (const cim::Instance& i : client.EnumerateInstances(interop, "CIM_RegisteredProfile"))
        if (text(i, "RegisteredOrganization") == "2" && text(i, "RegisteredName") == "Ethernet Port") profiles.push_back(i.path);
    ASSERT_EQ(profiles.size(), 1u);
    // The path must carry its namespace, since a client passes it on as it got it.
    EXPECT_EQ(profiles[0].nameSpace, interop);
    std::set<std::string> central;
    // The result role asks for the ends in the role ManagedElement. Result class and role are left
    // empty, so any class of element is accepted; the comparison of sets then shows that they are
    // exactly the Ethernet ports.
    for (const cim::Instance& i :
         client.Associators(interop, profiles[0], "CIM_ElementConformsToProfile", "", "", "ManagedElement"))
        central.insert(PathText(i.path, "?"));
    std::set<std::string> ports;
    // "?" stands in for a namespace left out, so a path that lacks one does not equal a path that
    // has it, and the central instances must name the provider's namespace just as the ports' own
    // listing does.
    for (const cim::ObjectPath& p : client.EnumerateInstanceNames(kNs, "QARN_EthernetPort")) ports.insert(PathText(p, "?"));
    // Two empty sets would be equal, so at least one port is required first.
    EXPECT_FALSE(ports.empty());
    EXPECT_EQ(central, ports);

    // A client reads the properties it filters by from the class it asks for.
    const Outcome declared = Wbemcli("gc", interop + ":CIM_RegisteredProfile");
    for (const char* property : {"RegisteredOrganization=", "RegisteredName=", "RegisteredVersion="})
        EXPECT_NE(declared.out.find(property), std::string::npos) << property << " in " << declared.out;
    const Outcome listed = Wbemcli("ei", interop + ":CIM_RegisteredProfile");
    // "ei" prints the path, a blank and the properties on one line. The path is what lies between
    // the "HOST/" in front and the first blank, so this relies on an id without blanks.
    std::string profile;
    for (const std::string& line : Lines(listed.out))
        if (line.find("RegisteredOrganization=2") != std::string::npos &&
            line.find("RegisteredName=\"Ethernet Port\"") != std::string::npos)
            profile = line.substr(std::string("HOST/").size(), line.find(' ') - std::string("HOST/").size());
    ASSERT_FALSE(profile.empty()) << listed.out;
    const Outcome found = Wbemcli("ain", profile, {"-ac", "CIM_ElementConformsToProfile", "-arr", "ManagedElement"});
    EXPECT_EQ(found.rc, 0) << found.out;
    // wbemcli must find as many ports as the client did; that each is one is checked line by line
    // below.
    EXPECT_EQ(Lines(found.out).size(), ports.size()) << found.out;
    for (const std::string& line : Lines(found.out)) {
        EXPECT_NE(line.find("/root/zezudevar:QARN_EthernetPort."), std::string::npos) << line;
        // Cutting after the first slash takes "HOST/" away and leaves the namespace and path,
        // which then has to work as the object of another request, although it points from the
        // interop namespace into the provider's.
        const Outcome port = Wbemcli("gi", line.substr(line.find('/') + 1));
        EXPECT_NE(port.out.find("PermanentAddress="), std::string::npos) << port.out;
    }
}

}  // namespace
