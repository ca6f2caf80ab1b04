// What one reading call reads of open-iscsi, through the classes' entry points as the CIM server
// calls them: one reading of the sessions, the rescan and the discovery portals serves every count
// and fill of the call, whatever the number of sessions and targets, and the next call reads
// again; and an add of a static target reads no other target's records.
#include <cmpift.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hxapi_sim.h"
#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/cim/host_source_stamp.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/storage/storage_view.h"
#include "provider/cim/tests/cim_test_env.h"
#include "provider/core/data_container.h"
#include "provider/core/support/QarnCallReading.h"
#include "provider/model/storage/storage_tool.h"

extern "C" {
CMPIInstanceMI* QARN_iSCSISessionProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* CIM_iSCSIConnectionProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* QARN_iSCSIInitiatorProtocolEndpointProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*,
                                                                              CMPIStatus*);
CMPIInstanceMI* CIM_iSCSISessionStatisticsProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* QARN_LogicalDeviceProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* CIM_SCSIInitiatorTargetLogicalUnitPathProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*,
                                                                                 CMPIStatus*);
CMPIMethodMI* QARN_iSCSIConfigurationServiceProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*,
                                                                     CMPIStatus*);
}

namespace reading_call_test {

using namespace cimtest;
namespace fs = std::filesystem;
using Factory = CMPIInstanceMI* (*)(const CMPIBroker*, const CMPIContext*, CMPIStatus*);

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ReadingCallTest : public CimTest {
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
        if (service_) service_->ft->cleanup(service_, nullptr, false);
        CimTest::TearDown();
    }

    // The iscsiadm calls logged since the last look, one a line.
    std::string NewCalls() {
        const fs::path log = root_ / "var/log/hxsim/iscsiadm.calls";
        const std::string all = fs::exists(log) ? ReadAll(log) : "";
        std::string fresh = all.substr(std::min(seen_, all.size()));
        seen_ = all.size();
        return fresh;
    }
    static int Lines(const std::string& calls, const std::string& line) {
        std::istringstream in(calls);
        int n = 0;
        for (std::string l; std::getline(in, l);) n += l == line;
        return n;
    }

    // One enumeration through the class's entry point, every instance filled, the class built
    // again from the model first (as after any change of the host): the instances it gave, each
    // shown to `each` while the answer holds it.
    size_t Enumerate(Factory factory, const char* cls, const std::function<void(const CMPIInstance*)>& each = {}) {
        const CMPIBroker* b = cmpibroker::Broker();
        CMPIInstanceMI* mi = factory(b, nullptr, nullptr);
        VyxCIMDataContainer::GetContainer(false)->InvalidateInstanceProvider(cls);
        cmpibroker::ResultSink sink;
        CMPIObjectPath* op = b->eft->newObjectPath(b, "root/zezudevar", cls, nullptr);
        mi->ft->enumerateInstances(mi, cmpibroker::NewCallContext("root", "root/zezudevar"), sink.cmpi(), op, nullptr);
        size_t n = 0;
        for (const auto& item : sink.items()) {
            if (item.data().type != CMPI_instance) continue;
            ++n;
            if (each) each(item.data().value.inst);
        }
        return n;
    }
    static std::uint64_t Property(const CMPIInstance* inst, const char* name) {
        const CMPIData d = inst->ft->getProperty(inst, name, nullptr);
        return d.state & CMPI_nullValue ? ~0ull : d.value.uint64;
    }
    static std::string Text(const CMPIInstance* inst, const char* name) {
        const CMPIData d = inst->ft->getProperty(inst, name, nullptr);
        if (d.state & CMPI_nullValue) return {};
        if (d.type == CMPI_chars && d.value.chars) return d.value.chars;
        if (d.type != CMPI_string || !d.value.string) return {};
        return d.value.string->ft->getCharPtr(d.value.string, nullptr);
    }

    // A method of the iSCSI configuration service as the CIM server calls it, with these text
    // arguments (and Socket 3260 for an add): its answer.
    long long ServiceMethod(const char* method, const std::vector<std::pair<const char*, std::string>>& texts) {
        const CMPIBroker* b = cmpibroker::Broker();
        // Held from the first call to the end of the case: the provider's last cleanup would end
        // the model, and with it the change the next call is to meet.
        if (!service_) service_ = QARN_iSCSIConfigurationServiceProvider_Create_MethodMI(b, nullptr, nullptr);
        CMPIMethodMI* mi = service_;
        VyxCIMClassInstances* services = Collection("QARN_iSCSIConfigurationService");
        if (!services || services->GetCount() == 0) return -1;
        InstanceRef service(services->GetInstance(std::uint16_t{0}));
        CMPIObjectPath* op = nullptr;
        if (!service || service->GetObjectPath("root/zezudevar", op).rc != CMPI_RC_OK || !op) return -1;
        CMPIArgs* in = NewArgs();
        for (const auto& [key, text] : texts) {
            CMPIValue v{};
            v.string = b->eft->newString(b, text.c_str(), nullptr);
            in->ft->addArg(in, key, &v, CMPI_string);
        }
        if (std::string(method) == "AddStaticTarget") {
            CMPIValue socket{};
            socket.uint32 = 3260;
            in->ft->addArg(in, "Socket", &socket, CMPI_uint32);
        }
        cmpibroker::ResultSink sink;
        CMPIArgs* out = NewArgs();
        mi->ft->invokeMethod(mi, cmpibroker::NewCallContext("root", "root/zezudevar"), sink.cmpi(), op, method, in, out);
        for (const auto& item : sink.items())
            if (item.data().type == CMPI_uint32) return item.data().value.uint32;
        return -1;
    }
    long long AddStaticTarget(const std::string& name) {
        return ServiceMethod("AddStaticTarget", {{"TargetName", name}, {"TargetAlias", "a"}, {"Address", "192.168.50.21"}});
    }
    long long RemoveStaticTarget(const std::string& name) {
        return ServiceMethod("RemoveStaticTarget", {{"TargetName", name}});
    }

    fs::path root_;
    size_t seen_ = 0;
    CMPIMethodMI* service_ = nullptr;
};

// Each session view lists the sessions once per enumeration (it listed them once per session
// and twice for the statistics, and ran a statistics listing per session), each LUN view rescans
// once (it rescanned once per target), and a session that ends between two calls is gone at the
// second.
TEST_F(ReadingCallTest, AnEnumerationReadsTheSessionsOnceAndTheNextCallReadsThemAgain) {
    struct Row {
        const char* cls;
        Factory factory;
        int rescans;
    };
    const Row rows[] = {
        {"QARN_iSCSISession", QARN_iSCSISessionProvider_Create_InstanceMI, 0},
        {"CIM_iSCSIConnection", CIM_iSCSIConnectionProvider_Create_InstanceMI, 0},
        {"QARN_iSCSIInitiatorProtocolEndpoint", QARN_iSCSIInitiatorProtocolEndpointProvider_Create_InstanceMI, 0},
        {"CIM_iSCSISessionStatistics", CIM_iSCSISessionStatisticsProvider_Create_InstanceMI, 0},
        {"QARN_LogicalDevice", QARN_LogicalDeviceProvider_Create_InstanceMI, 1},
        {"CIM_SCSIInitiatorTargetLogicalUnitPath", CIM_SCSIInitiatorTargetLogicalUnitPathProvider_Create_InstanceMI, 1},
    };
    std::vector<size_t> instances;
    for (const Row& row : rows) Enumerate(row.factory, row.cls);  // the model built
    // The statistics read once for all sessions are each session's own.
    std::map<std::string, std::uint64_t> alone, together;
    for (const Filled& f : CimTest::Enumerate("CIM_iSCSISessionStatistics"))
        if (f.inst) alone[f.key] = Property(f.inst, "BytesTransmitted");
    Enumerate(CIM_iSCSISessionStatisticsProvider_Create_InstanceMI, "CIM_iSCSISessionStatistics",
              [&](const CMPIInstance* inst) { together[Text(inst, "ElementName")] = Property(inst, "BytesTransmitted"); });
    EXPECT_EQ(together, alone);
    EXPECT_EQ(alone.size(), 2u);
    for (const Row& row : rows) {
        NewCalls();
        instances.push_back(Enumerate(row.factory, row.cls));
        const std::string calls = NewCalls();
        EXPECT_EQ(Lines(calls, "iscsiadm -m session"), 1) << row.cls << ":\n" << calls;
        EXPECT_EQ(Lines(calls, "iscsiadm -m session --rescan"), row.rescans) << row.cls << ":\n" << calls;
        EXPECT_EQ(calls.find(" -r "), std::string::npos) << row.cls << ": no session is asked alone\n" << calls;
    }
    ASSERT_GE(instances[0], 2u) << "the default host logs in to two targets at least";
    ASSERT_TRUE(hxmodel::RunTool({"iscsiadm", "-m", "session", "-r", "1", "-u"}).started);
    for (size_t r = 0; r < 4; ++r)
        EXPECT_EQ(Enumerate(rows[r].factory, rows[r].cls), instances[r] - 1) << rows[r].cls;
}

// One reading call reads the discovery portals once for all its counts and fetches; a portal
// removed by hand meanwhile shows at the next call.
TEST_F(ReadingCallTest, TheDiscoveryPortalsAreReadOncePerCall) {
    VyxHostRef host = VyxCIMDataContainer::GetContainer(false)->GetHost();
    unsigned before = 0, during = 0, after = 0;
    const fs::path sendTargets = root_ / "var/lib/iscsi/send_targets";
    {
        qarn_call_reading::Scope call;
        storage::ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) { before += device.GetDiscoveryPortalCount(true); });
        ASSERT_GT(before, 0u) << "the default host has send-targets portals";
        fs::remove_all(sendTargets);
        storage::ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) { during += device.GetDiscoveryPortalCount(true); });
    }
    storage::ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) { after += device.GetDiscoveryPortalCount(true); });
    EXPECT_EQ(during, before);
    EXPECT_EQ(after, 0u);
}

// An add after the records changed looks the new name up without reading the node database
// (it listed every record and walked every target's portal folders); a name or a LUN id of a
// target there is still refused with 3.
TEST_F(ReadingCallTest, AnAddLooksUpItsNameWithoutReadingTheOtherRecords) {
    const std::vector<std::string> luns = Keys("QARN_LogicalDevice");
    std::string lunId;
    for (const std::string& id : luns)
        if (id.rfind("iqn.", 0) == 0) lunId = id;
    ASSERT_FALSE(lunId.empty()) << "the default host shows an iSCSI LUN";
    const std::string target = lunId.substr(0, lunId.rfind('_'));
    for (const std::string& name : {std::string("iqn.2001-05.com.example:added.0"), std::string("iqn.2001-05.com.example:added.1")}) {
        VyxCIMDataContainer::GetContainer(false)->setRefreshPending();
        NewCalls();
        EXPECT_EQ(AddStaticTarget(name), 0) << name;
        const std::string calls = NewCalls();
        EXPECT_EQ(calls.find("-m node -o show"), std::string::npos) << calls;
        EXPECT_EQ(calls.find("-m node -T"), std::string::npos) << calls;
    }
    for (const std::string& known : {target, lunId, std::string("iqn.2001-05.com.example:added.0")}) {
        VyxCIMDataContainer::GetContainer(false)->setRefreshPending();
        EXPECT_EQ(AddStaticTarget(known), 3) << known;
    }
}

// A removal and a refused add after the records changed read only the records of the target they
// name (they listed every record and walked every target's folders), and answer as before: a
// static target is removed once, then unknown; a target, a LUN id or a target with a session is
// refused. The list they read one target into is still read whole at its next use.
TEST_F(ReadingCallTest, ARemovalAndARefusedAddReadOnlyTheirTargetsRecords) {
    const std::vector<std::string> listed = Keys("QARN_iSCSITargetProtocolEndpoint");
    ASSERT_GE(listed.size(), 3u);
    std::string lunId;
    for (const std::string& id : Keys("QARN_LogicalDevice"))
        if (id.rfind("iqn.", 0) == 0) lunId = id;
    ASSERT_FALSE(lunId.empty()) << "the default host shows an iSCSI LUN";
    const std::string loggedIn = lunId.substr(0, lunId.rfind('_'));
    const std::string added = "iqn.2001-05.com.example:added.0";
    ASSERT_EQ(AddStaticTarget(added), 0);
    struct Row {
        const char* what;
        std::function<long long()> call;
        long long answer;
        std::string name;  // the target whose records it may read; empty: it may read every record
    };
    const Row rows[] = {
        {"refused add of a static target", [&] { return AddStaticTarget(added); }, 3, added},
        {"refused add of a logged-in target", [&] { return AddStaticTarget(loggedIn); }, 3, loggedIn},
        // A LUN is known once the devices told their targets of their sessions, which reads them all.
        {"refused add of a LUN id", [&] { return AddStaticTarget(lunId); }, 3, ""},
        {"removal of a logged-in target", [&] { return RemoveStaticTarget(loggedIn); }, 3, loggedIn},
        {"removal of a static target", [&] { return RemoveStaticTarget(added); }, 0, added},
        {"removal of a removed target", [&] { return RemoveStaticTarget(added); }, 3, added},
    };
    for (const Row& row : rows) {
        VyxCIMDataContainer::GetContainer(false)->setRefreshPending();
        NewCalls();
        EXPECT_EQ(row.call(), row.answer) << row.what;
        const std::string calls = NewCalls();
        std::istringstream lines(calls);
        for (std::string line; std::getline(lines, line) && !row.name.empty();) {
            EXPECT_EQ(line.find("-m node -o show"), std::string::npos) << row.what << ":\n" << calls;
            if (line.find("-m node -T ") != std::string::npos) {
                EXPECT_NE(line.find("-T " + row.name), std::string::npos) << row.what << ": " << line;
            }
        }
        // The next listing reads every target again: none is lost to the one read alone.
        const std::vector<std::string> now = Keys("QARN_iSCSITargetProtocolEndpoint");
        for (const std::string& key : listed)
            EXPECT_NE(std::find(now.begin(), now.end(), key), now.end()) << row.what << ": " << key;
    }
}

// A static target added or removed through CIM shows at the next listing without the model being
// read again: the listing after the write runs no program and the build of the adapter tree it
// answers from is the one before the write (a rebuild beside running self tests waits for their
// work on the model). What another process changes in the node records still has the model read
// again at the next call, beside a change of the provider's own too.
TEST_F(ReadingCallTest, AStaticTargetsAddAndRemovalShowWithoutReadingTheModelAgain) {
    const auto build = [] {
        VyxHostRef host = inventory::Host();
        return host ? host.get()->HoldAdapters() : nullptr;
    };
    const auto current = [](const std::shared_ptr<const void>& held) {
        VyxHostRef host = inventory::Host();
        return host && host.get()->IsCurrentAdapters(held);
    };
    const auto listed = [&](const std::string& name) {
        const std::vector<std::string> keys = Keys("QARN_iSCSITargetProtocolEndpoint");
        return std::find(keys.begin(), keys.end(), name + "t") != keys.end();
    };
    const std::string name = "iqn.2001-05.com.example:added.0";
    ASSERT_FALSE(listed(name));
    const std::shared_ptr<const void> before = build();
    for (const bool add : {true, false}) {
        ASSERT_EQ(add ? AddStaticTarget(name) : RemoveStaticTarget(name), 0) << (add ? "add" : "removal");
        NewCalls();
        EXPECT_EQ(listed(name), add) << (add ? "the added target is not listed" : "the removed target is listed");
        EXPECT_EQ(NewCalls(), "") << (add ? "the listing after the add" : "the listing after the removal");
        EXPECT_TRUE(current(before)) << "the model was read again after the " << (add ? "add" : "removal");
    }

    const fs::path nodes = fs::exists(root_ / "etc/iscsi/nodes") ? root_ / "etc/iscsi/nodes" : root_ / "var/lib/iscsi/nodes";
    fs::path other;
    for (const auto& entry : fs::directory_iterator(nodes))
        if (entry.is_directory()) other = entry.path();
    ASSERT_FALSE(other.empty()) << "no node folder under " << nodes;
    const struct {
        const char* what;
        bool besideIt;  // another target's folder changed while the own change lasted
    } rows[] = {{"the own change alone", false}, {"the own change beside another process's", true}};
    for (const auto& row : rows) {
        Keys("QARN_iSCSITargetProtocolEndpoint");
        const std::shared_ptr<const void> held = build();
        {
            host_source_stamp::OwnTargetChange change("iqn.2001-05.com.example:own");
            fs::create_directories(nodes / "iqn.2001-05.com.example:own");
            std::ofstream(nodes / "iqn.2001-05.com.example:own" / "record") << "node.name = own\n";
            if (row.besideIt) std::ofstream(other / "written-by-another-process") << "x\n";
            EXPECT_EQ(change.End(), !row.besideIt) << row.what;
        }
        Keys("QARN_iSCSITargetProtocolEndpoint");
        EXPECT_EQ(current(held), !row.besideIt) << row.what;
        fs::remove_all(nodes / "iqn.2001-05.com.example:own");
        fs::remove(other / "written-by-another-process");
    }
}

}  // namespace reading_call_test
