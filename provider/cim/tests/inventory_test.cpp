// The device classes in-process on the simulated hosts: which objects each class admits, in
// which key order, and the values they read from the model.
#include "provider/core/support/QarnSleep.h"
#include "provider/cim/tests/cim_test_env.h"
#include "provider/cim/tests/integrity_harness.h"
#include "provider/core/cmpi_util.h"
#include "provider/cim/inventory/inventory_model.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace {

using namespace cimtest;
using Strings = std::vector<std::string>;

class InventoryTest : public CimTest {
protected:
    // The filled instance with this key string (the test fails when there is none).
    CMPIInstance* Instance(const char* cls, const std::string& key, const char** props = nullptr) {
        for (const Filled& f : Enumerate(cls, props))
            if (f.key == key) return f.inst;
        ADD_FAILURE() << cls << " has no instance " << key;
        return nullptr;
    }
};

TEST_F(InventoryTest, HostSystemIsTheOneInstanceNamedAfterTheHost) {
    const std::string host = VyxCmpiProviderUtil::CSName().c_str();
    EXPECT_EQ(Keys("CIM_ComputerSystem"), Strings{host});
    CMPIInstance* all = Instance("CIM_ComputerSystem", host);
    ASSERT_TRUE(all);
    EXPECT_EQ(Prop(all, "ElementName"), host);
    EXPECT_EQ(Prop(all, "OperationalStatus"), "[2]");
    const char* roles[] = {"Roles", nullptr};
    CMPIInstance* only = Instance("CIM_ComputerSystem", host, roles);
    ASSERT_TRUE(only);
    EXPECT_EQ(PropNames(only), (Strings{"CreationClassName", "Name", "Roles"}));
    EXPECT_EQ(Prop(only, "Roles"), "[\"\"]");  // one empty text
    // Nobody creates, changes or deletes the host, administrator or not.
    VyxCIMClassInstances* c = Collection("CIM_ComputerSystem");
    const CMPIContext* ctx = cmpibroker::NewCallContext("root", "root/zezudevar");
    EXPECT_EQ(c->CreateInstance(ctx, nullptr, nullptr, nullptr).rc, CMPI_RC_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c->DeleteInstance(ctx, nullptr, nullptr).rc, CMPI_RC_ERR_NOT_SUPPORTED);
}

TEST_F(InventoryTest, ReadOnlyClassesRefuseChangesAndCreateByCaller) {
    VyxCIMClassInstances* c = Collection("QARN_PhysicalAdapter");
    EXPECT_EQ(c->ModifyInstance(cmpibroker::NewCallContext("root", "root/zezudevar"), nullptr, nullptr, nullptr, nullptr).rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c->CreateInstance(cmpibroker::NewCallContext("nobody", "root/zezudevar"), nullptr, nullptr, nullptr).rc,
              CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_EQ(c->CreateInstance(cmpibroker::NewCallContext("root", "root/zezudevar"), nullptr, nullptr, nullptr).rc,
              CMPI_RC_ERR_FAILED);
}

TEST_F(InventoryTest, AdapterNamesFollowSerialNumberThenMac) {
    const QarnString sn("SN42"), mac("02:A7:C3:00:00:01"), element("QARN_PhysicalAdapter_5#0");
    struct Case {
        bool oem;
        const QarnString* serial;
        const QarnString* mac;
        const char* name;
    } cases[] = {
        {true, &sn, &mac, "Marovia Ethernet Adapter SN42"},
        {true, nullptr, &mac, "Marovia Ethernet Adapter MAC 02:A7:C3:00:00:01"},
        {true, nullptr, nullptr, "Marovia Ethernet Adapter "},  // the trailing blank stays
        {false, &sn, &mac, "Talvenor Corporation Ethernet Adapter SN42"},
        {false, nullptr, &mac, "Talvenor Corporation Ethernet Adapter MAC02:A7:C3:00:00:01"},
        {false, nullptr, nullptr, "Talvenor Corporation Ethernet Adapter QARN_PhysicalAdapter_5#0"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(inventory::AdapterName(c.oem, c.serial, c.mac, element).c_str(), c.name);
}
// Every instance of every device class, keys in byte order, with every value, on both hosts.
TEST_F(InventoryTest, DeviceClassesMatchTheirGoldenListings) {
    const char* classes[] = {"CIM_ComputerSystem", "QARN_PhysicalAdapter", "QARN_PhysicalPort", "CIM_Product",
                             "QARN_NetworkController", "QARN_PortController"};
    for (const char* host : {"default", "inventory"}) {
        UseHost(host);
        std::string text;
        for (const char* cls : classes) {
            const Strings keys = Keys(cls);
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << cls;
            text += "== " + std::string(cls) + "\n" + Dump(Enumerate(cls));
        }
        const std::string hostName = VyxCmpiProviderUtil::CSName().c_str();
        for (size_t at; (at = text.find(hostName)) != std::string::npos;) text.replace(at, hostName.size(), "<host>");
        EXPECT_EQ(GoldenMismatch(std::string(host) + ".inventory", text), "");
    }
}

// The Ethernet views of the inventory host: another maker's adapter, a link that is down, and one
// port shared by functions 0, 2, 4 and 6, whose hosting device is the port's first function.
TEST_F(InventoryTest, EthernetViewsOfTheInventoryHostMatchTheirGolden) {
    UseHost("inventory");
    std::string text;
    for (const char* cls : {"QARN_EthernetPort", "CIM_LANEndpoint", "QARN_EthernetPortStatistics",
                            "QARN_PhysicalPortStatistics", "CIM_HostedDependency", "CIM_DeviceSAPImplementation"})
        text += "== " + std::string(cls) + "\n" + Dump(Enumerate(cls));
    const std::string hostName = VyxCmpiProviderUtil::CSName().c_str();
    for (size_t at; (at = text.find(hostName)) != std::string::npos;) text.replace(at, hostName.size(), "<host>");
    EXPECT_EQ(GoldenMismatch("inventory.ethernet", text), "");
}

// The listing's values against host.xml, read with an independent XML reader.
TEST_F(InventoryTest, AdapterAndFunctionValuesComeFromTheHostDescription) {
    const std::string x = "string(/host/adapter[@id=\"kv2-10g\"]/";
    CMPIInstance* adapter = Instance("QARN_PhysicalAdapter", "5#0");
    ASSERT_TRUE(adapter);
    EXPECT_EQ(Prop(adapter, "SlotNumber"), XPath("default", x + "@slot)"));
    EXPECT_EQ(Prop(adapter, "Caption"), XPath("default", x + "@title)"));
    EXPECT_EQ(Prop(adapter, "NICType"), "4");  // NIC type 5 is the fourth family code
    CMPIInstance* function = Instance("QARN_NetworkController", "5:0:1:vyx2nd");
    ASSERT_TRUE(function);
    EXPECT_EQ(Prop(function, "SubsystemID"), std::to_string(std::stoul(XPath("default", x + "@subsystemId)"), nullptr, 16)));
    EXPECT_EQ(Prop(function, "SystemDeviceID"), std::to_string(std::stoul(XPath("default", x + "@deviceId)"), nullptr, 16)));
    EXPECT_EQ(Prop(function, "FunctionNumber"), XPath("default", x + "port[2]/function/@pci)"));
    CMPIInstance* l2 = Instance("QARN_PortController", "5:0:1:vyx2nd");
    ASSERT_TRUE(l2);
    EXPECT_EQ(Prop(l2, "MACAddress"), XPath("default", x + "port[2]/function/@mac)"));
    EXPECT_EQ(Prop(l2, "Mtu"), XPath("default", x + "port[2]/function/@mtu)"));

    UseHost("inventory");
    const std::string oem = "string(/host/adapter[@id=\"oem-sn\"]/";
    CMPIInstance* withSerial = Instance("QARN_PhysicalAdapter", "02B700040010");  // OEM: tagged by MAC
    ASSERT_TRUE(withSerial);
    EXPECT_EQ(Prop(withSerial, "SerialNumber"), "MVSN000417");
    EXPECT_EQ(Prop(withSerial, "Name"), "Marovia Ethernet Adapter MVSN000417");
    CMPIInstance* other = Instance("QARN_PhysicalAdapter", "16#0");
    ASSERT_TRUE(other);
    EXPECT_EQ(Prop(other, "NICType"), "0");
    EXPECT_EQ(Prop(other, "PCIESpeed"), "<absent>");
}

TEST_F(InventoryTest, TenGigabitPortsShowDcbxWithApplicationTables) {
    CMPIInstance* port = Instance("QARN_PhysicalPort", "5#0#0");
    ASSERT_TRUE(port);
    // 0x8906 on priority 3, which the operational tables hold as a bitmap (bit 3)
    const std::string fcoeEntry = "[{priority=8;traffic_type=0;app_id=35078;}]";
    EXPECT_EQ(Prop(port, "remote_priority_app_table"), fcoeEntry);
    EXPECT_EQ(Prop(port, "local_priority_app_table"), fcoeEntry);
    EXPECT_EQ(Prop(port, "RemotePortID"), "Te1/0/17");
    EXPECT_EQ(Prop(Instance("QARN_PhysicalPort", "2#0#0"), "local_tc_supported"), "<absent>");  // not 10 Gbit/s

    // The eight per-priority arrays stay whatever the property list; a table entry only has
    // the fields the list names.
    const char* linkOnly[] = {"LinkStatus", nullptr};
    CMPIInstance* narrow = Instance("QARN_PhysicalPort", "5#0#0", linkOnly);
    ASSERT_TRUE(narrow);
    EXPECT_EQ(PropNames(narrow),
              (Strings{"CreationClassName", "Tag", "LinkStatus", "remote_configuration_bw_precentage",
                       "remote_configuration_ets_pg", "remote_recommendation_bw_precentage",
                       "remote_recommendation_ets_pg", "local_configuration_bw_precentage",
                       "local_configuration_ets_pg"}));
    const char* tableNoPriority[] = {"remote_priority_app_table", "app_id", nullptr};
    EXPECT_EQ(Prop(Instance("QARN_PhysicalPort", "5#0#0", tableNoPriority), "remote_priority_app_table"),
              "[{app_id=35078;}]");
}

// Every instance of every class fills and names itself on every simulated host; what does not is pending.
TEST_F(InventoryTest, EveryInstanceResolvesOrIsPending) {
    QarnSetSleepHook([](unsigned) {});  // an FCoE device without an FC host retries its search
    std::vector<std::string> hosts;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QVU_SOURCE_DIR) + "/sim/hosts"))
        if (std::filesystem::exists(entry.path() / "host.xml")) hosts.push_back(entry.path().filename().string());
    std::sort(hosts.begin(), hosts.end());
    ASSERT_GE(hosts.size(), 5u);
    for (const std::string& host : hosts) {
        UseHost(host);
        const IntegrityReport report = CheckInProcess();
        EXPECT_TRUE(report.failures.empty()) << host << ": " << report.failures.front();
        for (const std::string& p : report.pending) std::cout << host << " pending: " << p << "\n";
    }
    QarnSetSleepHook(nullptr);
}

}  // namespace
