// The inventory through the real cimserver, asked by the real wbemcli, on the default host: the
// server runs in a private host-name namespace named after host.xml, so transcripts are stable.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>
#include <regex>
#include <set>

#include "cim_test_env.h"
#include "e2e_process.h"
#include "cmpi_util.h"
#include "data_container.h"
#include "hxapi_sim.h"
#include "integrity_harness.h"

namespace {

using namespace cimtest;
namespace fs = std::filesystem;

const std::string kBuild = QVU_BINARY_DIR;
const std::string kSource = QVU_SOURCE_DIR;
const std::string kNs = "root/zezudevar";

class InventoryEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/qvu-cim-e2e-XXXXXX";
        dir_ = mkdtemp(tmpl);
        chmod(dir_.c_str(), 0711);
        // Device nodes do not copy; the inventory classes read none of them.
        fs::create_directories(dir_ + "/root");
        for (const auto& e : fs::directory_iterator(kBuild + "/sim/hosts/default/root"))
            if (e.path().filename() != "dev")
                fs::copy(e.path(), dir_ + "/root/" + e.path().filename().string(),
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        for (const char* user : {"root", "viewer"})
            ASSERT_EQ(Exec({kBuild + "/bin/cimserver", "--passwd-file", dir_ + "/passwd", "--set-password", user}, {},
                           "pw\n")
                          .rc,
                      0);
        FindPopulatedClasses();
        const std::string out = dir_ + "/server.out";
        const std::string host = XPath("default", "string(/host/system/@hostname)");
        ASSERT_EQ(host, "qvu-sim-01");  // the name the transcripts show
        server_ = fork();
        if (server_ == 0) {
            int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            if (unshare(CLONE_NEWUTS) != 0 || sethostname(host.data(), host.size()) != 0) _exit(126);
            std::vector<std::string> args{kBuild + "/bin/cimserver", "--foreground", "--socket", dir_ + "/cim.socket",
                                          "--http-port", "0", "--passwd-file", dir_ + "/passwd", "--provider",
                                          kBuild + "/lib/libVyxCmpiProvider.so"};
            std::vector<std::string> env{"PATH=" + kSource + "/sim/bin:/usr/bin:/bin", "QVU_SYSROOT=" + dir_ + "/root",
                                         "QVU_SIM_HOST=" + kSource + "/sim/hosts/default/host.xml", "TZ=UTC"};
            ExecOrExit(args, env);
        }
        for (int i = 0; i < 600 && port_.empty(); ++i) {
            const std::string text = fs::exists(out) ? ReadText(out) : "";
            const size_t at = text.find("127.0.0.1:");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                port_ = text.substr(at + 10, text.find('\n', at) - at - 10);
            else
                usleep(20000);
        }
        ASSERT_FALSE(port_.empty()) << ReadText(out);
    }
    // The classes whose collections hold instances on the default host, asked in-process.
    static void FindPopulatedClasses() {
        setenv("QVU_SYSROOT", (dir_ + "/root").c_str(), 1);
        setenv("QVU_SIM_HOST", (kSource + "/sim/hosts/default/host.xml").c_str(), 1);
        hxsim_set_state_dir((dir_ + "/hxsim").c_str());
        hxsim_reset();
        cmpibroker::CallScope scope;
        VyxCmpiProviderUtil::PushBroker(cmpibroker::Broker());
        VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(true);
        for (const auto& [cls, isAssociation] : ProviderClasses()) {
            VyxCIMClassInstances* c = container ? container->GetInstanceProvider(cls.c_str()) : nullptr;
            if (c && c->GetCount() > 0) populated_.emplace_back(cls, isAssociation);
        }
        VyxCIMDataContainer::DestroyContainer();
        VyxCmpiProviderUtil::PopBroker();
        unsetenv("QVU_SYSROOT");
    }
    // Runs count jobs, eight at a time; the answers in job order.
    static std::vector<Outcome> Parallel(size_t count, const std::function<Outcome(size_t)>& job) {
        std::vector<Outcome> out(count);
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < 8; ++t)
            pool.emplace_back([&] {
                for (size_t i; (i = next++) < count;) out[i] = job(i);
            });
        for (std::thread& t : pool) t.join();
        return out;
    }

    static void TearDownTestSuite() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    // wbemcli against the server; the server's address in the output reads "HOST".
    static Outcome Wbemcli(const std::string& op, const std::string& object, std::vector<std::string> extra = {},
                       const std::string& user = "root", const std::string& properties = "") {
        std::vector<std::string> args{"/usr/bin/wbemcli", op};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("http://" + user + ":pw@localhost:" + port_ + "/" + object);
        if (!properties.empty()) args.push_back(properties);
        Outcome r = Exec(args, {"PATH=/usr/bin:/bin"});
        const std::string address = "localhost:" + port_;
        for (size_t at; (at = r.out.find(address)) != std::string::npos;) r.out.replace(at, address.size(), "HOST");
        return r;
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

    static std::string dir_, port_;
    static pid_t server_;
    static std::vector<std::pair<std::string, bool>> populated_;
};

std::string InventoryEndToEnd::dir_, InventoryEndToEnd::port_;
pid_t InventoryEndToEnd::server_ = -1;
std::vector<std::pair<std::string, bool>> InventoryEndToEnd::populated_;

TEST_F(InventoryEndToEnd, TranscriptsOnTheDefaultHost) {
    const std::string host = kNs + ":CIM_ComputerSystem.CreationClassName=\"CIM_ComputerSystem\",Name=\"qvu-sim-01\"";
    const std::string adapter = kNs + ":QARN_PhysicalAdapter.CreationClassName=\"QARN_PhysicalAdapter\",Tag=\"5#0\"";
    struct Step {
        std::string op, object;
        std::vector<std::string> extra;
    } steps[] = {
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
    std::string transcript;
    for (const Step& s : steps) {
        const Outcome r = Wbemcli(s.op, s.object, s.extra);
        transcript += "$ wbemcli " + s.op;
        for (const std::string& e : s.extra) transcript += " " + e;
        transcript += " " + s.object + "\n[" + std::to_string(r.rc) + "]\n" + r.out;
    }
    EXPECT_EQ(GoldenMismatch("default.wbemcli", transcript), "");
}

TEST_F(InventoryEndToEnd, ChangesAreRefusedByClassAndCaller) {
    const std::string adapter = kNs + ":QARN_PhysicalAdapter.CreationClassName=\"QARN_PhysicalAdapter\",Tag=\"7#7\"";
    const std::string system = kNs + ":CIM_ComputerSystem.CreationClassName=\"CIM_ComputerSystem\",Name=\"x\"";
    struct Case {
        const char* user;
        std::string object;
        const char* error;
    } cases[] = {
        {"viewer", adapter, "CIM_ERR_ACCESS_DENIED"},
        {"root", adapter, "CIM_ERR_FAILED"},
        {"viewer", system, "CIM_ERR_NOT_SUPPORTED"},  // the host system refuses everyone alike
    };
    for (const Case& c : cases) {
        const Outcome r = Wbemcli("ci", c.object, {}, c.user, "ElementName=\"x\"");
        EXPECT_NE(r.out.find(c.error), std::string::npos) << c.user << " " << c.object << ": " << r.out;
    }
    EXPECT_EQ(Wbemcli("ein", kNs + ":QARN_PhysicalPort", {}, "viewer").rc, 0);  // reading needs no rights
}

// Whether an instance of a device class is still to be built, by its DeviceID.
bool Pending(const std::string& cls, const std::string& path) {
    std::smatch id;
    return std::regex_search(path, id, std::regex(R"re(DeviceID="([^"]*)")re")) && PendingArea(cls, id[1].str());
}

// Every object path answers GetInstance with the same keys; every reference of every association
// answers GetInstance and is a path its end class lists. The classes are those whose collections
// hold instances on this host; wbemcli calls run eight at a time.
TEST_F(InventoryEndToEnd, EveryPathAndReferenceRoundTrips) {
    auto nameSpace = [](const std::string& cls) { return cls == "QARN_RegisteredProfile" ? "root/PG_InterOp" : kNs; };
    std::vector<std::string> classes;
    for (const auto& [cls, isAssociation] : populated_) classes.push_back(cls);
    const std::vector<Outcome> enumerations =
        Parallel(classes.size(), [&](size_t i) { return Wbemcli("ein", nameSpace(classes[i]) + ":" + classes[i]); });
    std::map<std::string, std::set<std::string>> listed;  // class -> paths "ns:Class.keys"
    std::vector<std::pair<std::string, std::string>> all;  // (class, path)
    for (size_t i = 0; i < classes.size(); ++i)
        for (const std::string& line : Lines(enumerations[i].out))
            if (line.rfind("HOST/", 0) == 0 && listed[classes[i]].insert(line.substr(5)).second)
                all.emplace_back(classes[i], line.substr(5));
    const std::vector<Outcome> got = Parallel(all.size(), [&](size_t i) { return Wbemcli("gi", all[i].second); });
    std::map<std::string, int> answered;  // path -> rc of its GetInstance
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& [cls, path] = all[i];
        answered[path] = got[i].rc;
        if (got[i].rc != 0 && Pending(cls, path)) continue;  // named, but its fill is still to be built
        EXPECT_EQ(got[i].rc, 0) << path << ": " << got[i].out;
        EXPECT_EQ(got[i].out.rfind("HOST/" + path + " ", 0), 0u) << "keys changed on the way: " << got[i].out;
    }
    // References read "Role=ns:Class.k="v",..." inside an association's path.
    static const std::regex ref(R"(=((root/[A-Za-z_]+):([A-Za-z_]+)\.(?:[A-Za-z]+="(?:[^"\\]|\\.)*",?)+))");
    size_t references = 0;
    for (const auto& [cls, isAssociation] : populated_) {
        if (!isAssociation) continue;
        for (const std::string& path : listed[cls]) {
            for (std::sregex_iterator it(path.begin(), path.end(), ref), end; it != end; ++it) {
                std::string target = (*it)[1].str();
                if (target.back() == ',') target.pop_back();
                const std::string endClass = (*it)[3].str();
                ++references;
                EXPECT_TRUE(listed[endClass].count(target)) << cls << ": " << target << " not listed by its class";
                if (answered.count(target) && answered[target] != 0 && !Pending(endClass, target))
                    ADD_FAILURE() << cls << ": " << target << " does not answer GetInstance";
            }
        }
    }
    EXPECT_GT(all.size(), 50u);
    EXPECT_GT(references, 40u);
}

}  // namespace
