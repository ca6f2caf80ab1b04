// The device classes in-process on the simulated hosts: which objects each class admits, in
// which key order, and the values they read from the model.
#include "cim_test_env.h"
#include "cmpi_util.h"
#include "inventory_model.h"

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
}  // namespace
