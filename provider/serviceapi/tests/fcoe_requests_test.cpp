// The requests over the FCoE storage model on a fresh copy of the default host's files: the
// device, counters, VN ports, targets and LUNs of eth4's FCoE function, and the NPIV virtual
// ports made and removed through the FC host's control files under the port's lock.
#include <string>
#include <vector>

#include "provider/core/data_obj_lock.h"
#include "provider/serviceapi/tests/storage_request_fixture.h"

namespace fcoe_requests_test {

using namespace sapitest;

const char* const kFCoE = "5:0:0:vyx2fc_eth4";
const char* const kPhysical = "Port 20:00:02:A7:C3:5A:31:12";
const char* const kNpiv = "Port 21:00:02:A7:C3:5A:31:12";

// "<name>_0" to "<name>_<n-1>" of the first record in `doc`, each value in decimal.
std::vector<unsigned> Bytes(const std::string& doc, const std::string& name, unsigned n) {
    std::vector<unsigned> out;
    for (unsigned i = 0; i < n; ++i) {
        const std::string v = First(doc, name + "_" + std::to_string(i));
        out.push_back(v.empty() ? 999u : static_cast<unsigned>(std::stoul(v)));
    }
    return out;
}

std::string Wwn(const char* element, const std::vector<unsigned>& bytes, int skip = -1) {
    std::string out;
    for (unsigned i = 0; i < bytes.size(); ++i) {
        if (static_cast<int>(i) == skip) continue;
        const std::string name = std::string(element) + "_" + std::to_string(i);
        out += "<" + name + ">" + std::to_string(bytes[i]) + "</" + name + ">";
    }
    return out;
}

class FCoERequestsTest : public StorageRequestsTest {
protected:
    Outcome List(std::uint16_t number, const std::string& root, const std::string& more = "", const char* pnp = kFCoE) {
        return Call(number, Doc(root, PnpElement(pnp) + more).c_str());
    }
    std::string ControlFile(const char* name) { return ReadFile(root_ / "sys/class/fc_host/host6" / name); }
    // A function of the 1 Gbit/s adapter, which has iSCSI but no FCoE. (Any id on eth4's
    // function, its iSCSI device's included, finds that function's FCoE device.)
    std::string NoFCoE() {
        const Function& f = OfType(4);
        EXPECT_TRUE(f.fcoe.empty());
        return f.pnp;
    }
};

TEST_F(FCoERequestsTest, ReadersAnswerTheDefaultHostsFCoEFunction) {
    // 157: the device record with its names as single bytes and the friendly name in base64.
    const Outcome device = List(157, "GetFCoEDevice_INPUT");
    ASSERT_EQ(device.retVal, 0u) << device.response;
    EXPECT_EQ(Bytes(device.response, "Wwpn", 8), (std::vector<unsigned>{0x20, 0, 2, 0xA7, 0xC3, 0x5A, 0x31, 0x12}));
    EXPECT_EQ(Bytes(device.response, "Wwnn", 8), (std::vector<unsigned>{0x10, 0, 2, 0xA7, 0xC3, 0x5A, 0x31, 0x12}));
    EXPECT_EQ(First(device.response, "Id"), First(device.response, "InstanceId"));
    EXPECT_FALSE(First(device.response, "Id").empty());
    EXPECT_EQ(First(device.response, "FriendlyName"), Base64(Decode(First(device.response, "FriendlyName"))));
    EXPECT_EQ(Elements(device.response, "HBAInfoRead").size(), 0u);

    // 158: the device id and the thirty counters, read from the document's text.
    const Outcome stats = Call(158, Doc("GetFCoEDeviceStats_INPUT", PnpElement(kFCoE)).c_str());
    ASSERT_EQ(stats.retVal, 0u);
    EXPECT_EQ(First(stats.response, "Id"), First(device.response, "Id"));
    EXPECT_EQ(Count(stats.response, "</"), 2u + 1u + 30u) << stats.response;  // root, record, Id, counters
    EXPECT_NE(stats.response.find("<FCoEDropedFrames>"), std::string::npos);

    // 159: the physical N_Port, then its NPIV port, each in "VNPort".
    const Outcome ports = List(159, "GetVNPortsOnFCoEDevice_INPUT");
    ASSERT_EQ(ports.retVal, 0u);
    const auto vnPorts = Elements(ports.response, "VNPort");
    ASSERT_EQ(vnPorts.size(), 2u) << ports.response;
    EXPECT_EQ(First(vnPorts[0], "Id"), kPhysical);
    EXPECT_EQ(First(vnPorts[1], "Id"), kNpiv);
    EXPECT_EQ(Elements(ports.response, "PortType"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(Bytes(vnPorts[1], "ParentWwpn", 8), Bytes(device.response, "Wwpn", 8));
    EXPECT_EQ(Elements(vnPorts[0], "NPIVTag_15").size(), 1u);

    // 65 takes the VN-port id in base64: the physical port is online; the plain id is no id.
    const Outcome state = List(65, "GetVNPortState_INPUT", "<VNPortId>" + Base64(kPhysical) + "</VNPortId>");
    ASSERT_EQ(state.retVal, 0u);
    EXPECT_EQ(First(state.response, "PortState"), "1");
    EXPECT_EQ(List(65, "GetVNPortState_INPUT", std::string("<VNPortId>") + kPhysical + "</VNPortId>").retVal, 2006u);

    // 160 and 161 take the ids as they stand: the array behind the physical port and its LUNs.
    const std::string port = std::string("<VNPortId>") + kPhysical + "</VNPortId>";
    const Outcome targets = List(160, "GetFCoETargetsOnVNPort_INPUT", port);
    ASSERT_EQ(targets.retVal, 0u);
    const auto targetRecords = Elements(targets.response, "Target");
    ASSERT_EQ(targetRecords.size(), 1u) << targets.response;
    EXPECT_EQ(Bytes(targetRecords[0], "WWPN", 8), (std::vector<unsigned>{0x50, 0x2A, 0x7D, 0x20, 0x3B, 0xA0, 0x12, 0x34}));
    EXPECT_LT(targets.response.find("<WWPN_0>"), targets.response.find("<WWNN_0>"));
    const std::string targetId = First(targetRecords[0], "Id");
    EXPECT_EQ(targetId.rfind("Target host6_50:2A:7D:20:3B:A0:12:34_", 0), 0u) << targetId;
    EXPECT_EQ(List(160, "GetFCoETargetsOnVNPort_INPUT", "<VNPortId>" + Base64(kPhysical) + "</VNPortId>").retVal, 2006u);

    const Outcome luns = List(161, "GetFCoETargetLuns_INPUT", port + "<TargetId>" + targetId + "</TargetId>");
    ASSERT_EQ(luns.retVal, 0u);
    const auto lunRecords = Elements(luns.response, "Lun");
    ASSERT_EQ(lunRecords.size(), 2u) << luns.response;
    EXPECT_EQ(Elements(luns.response, "SCSIUnitNumber"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(Elements(luns.response, "VendorID"), (std::vector<std::string>{"ARDENT", "ARDENT"}));
    EXPECT_EQ(Count(luns.response, "<VOLUMES"), 2u);  // every LUN has one, empty or not
    EXPECT_EQ(Elements(luns.response, "Id").size(), 0u);
    // The NPIV port sees no target.
    const Outcome none = List(160, "GetFCoETargetsOnVNPort_INPUT", std::string("<VNPortId>") + kNpiv + "</VNPortId>");
    EXPECT_EQ(none.retVal, 0u);
    EXPECT_NE(none.response.find("<GetFCoETargetsOnVNPort_OUTPUT/>"), std::string::npos) << none.response;

    for (const Outcome* o : {&device, &stats, &ports, &state, &targets, &luns, &none}) ExpectWellFormed(o->response);
}

// Every refusal of the four readers and the two list requests, by document and by id.
TEST_F(FCoERequestsTest, ReadersRefuseWhatNamesNoFCoEDevice) {
    const std::string over(1024 - 4, 'A'), under(1023 - 3, 'A');  // base64 text of 1,024 and 1,023 bytes
    const std::string noFCoE = NoFCoE();
    const struct {
        std::uint16_t number;
        std::string document;
        std::uint32_t answer;
    } cases[] = {
        {157, Doc("GetFCoEDevice_INPUT", ""), 2006},                 // parses; no id to resolve
        {157, Doc("GetFCoEDevice_INPUT", PnpElement(noFCoE)), 2006},  // a function without FCoE
        {157, Doc("GetFCoEDevice_INPUTX", PnpElement(kFCoE)), 2042},
        {157, Doc("getfcoedevice_INPUT", PnpElement(kFCoE)), 2042},
        {157, "not XML", 2042},
        {158, Doc("GetFCoEDeviceStats_INPUT", ""), 2042},
        {158, Doc("GetFCoEDeviceStats_INPUT", "<PhyPnpId></PhyPnpId>"), 2042},
        {158, Doc("GetFCoEDeviceStats_INPUT", "<PhyPnpId>" + over + "AAAA</PhyPnpId>"), 2042},
        {158, Doc("GetFCoEDeviceStats_INPUT", "<PhyPnpId>" + under + "AAA</PhyPnpId>"), 2006},
        {158, "<GetFCoEDeviceStats_INPUT a=\"1\">" + PnpElement(kFCoE) + "</GetFCoEDeviceStats_INPUT>", 2042},
        {158, Doc("GetFCoEDeviceStats_INPUT", PnpElement(noFCoE)), 2006},
        {159, Doc("GetVNPortsOnFCoEDevice_INPUT", PnpElement(noFCoE)), 2006},
        {65, Doc("GetVNPortState_INPUT", PnpElement(kFCoE)), 2006},
        {65, Doc("GetVNPortState_INPUT", PnpElement(noFCoE) + "<VNPortId>" + Base64(kPhysical) + "</VNPortId>"), 2006},
        {160, Doc("GetFCoETargetsOnVNPort_INPUT", PnpElement(kFCoE) + "<VNPortId>Port 00:00:00:00:00:00:00:00</VNPortId>"), 2006},
        {161, Doc("GetFCoETargetLuns_INPUT", PnpElement(kFCoE) + std::string("<VNPortId>") + kPhysical + "</VNPortId>"), 2006},
        {161, Doc("GetFCoETargetLuns_INPUT", PnpElement(kFCoE) + std::string("<VNPortId>") + kPhysical +
                                                 "</VNPortId><TargetId>Target nothing</TargetId>"), 2006},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.substr(0, 200));
        EXPECT_EQ(Call(c.number, c.document.c_str()).retVal, c.answer) << c.number;
    }
}

TEST_F(FCoERequestsTest, VirtualPortsAreMadeAndRemovedUnderThePortLock) {
    const std::vector<unsigned> wwpn{0x21, 0x01, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12};
    const std::vector<unsigned> wwnn{0x11, 0x01, 0x02, 0x00, 0xC3, 0x5A, 0x31, 0x12};
    const std::vector<unsigned> taken{0x21, 0x00, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12};
    auto create = [&](const std::vector<unsigned>& port, const std::string& more) {
        return Doc("CreateVirtualPort_INPUT", "<PnpId>" + Base64(kFCoE) + "</PnpId>" + Wwn("NodeWWN", wwnn) +
                                                  Wwn("PortWWN", port) + more);
    };
    const std::string named = "<VirtualPortName>vport one</VirtualPortName><VirtualPortTag>tag</VirtualPortTag>";

    // A world wide name fills its 8 bytes, each a decimal number from 0 to 255: a byte beyond
    // one, of another form or missing is refused (never wrapped into another port's name), on
    // the create and the remove alike, with nothing written.
    const std::string node = Wwn("NodeWWN", wwnn), tail = Wwn("PortWWN", wwpn).substr(Wwn("PortWWN", {wwpn[0]}).size());
    for (const std::string first : {"257", "-1", "zz", "0x41", "", "1 2", "<x>1</x>", "0<x/>"}) {
        SCOPED_TRACE("PortWWN_0 \"" + first + "\"");
        const std::string port = first.empty() ? tail : "<PortWWN_0>" + first + "</PortWWN_0>" + tail;
        EXPECT_EQ(Call(101, Doc("CreateVirtualPort_INPUT", "<PnpId>" + Base64(kFCoE) + "</PnpId>" + node + port + named)
                                .c_str()).retVal, 2042u);
        EXPECT_EQ(Call(102, Doc("RemoveVirtualPort_INPUT", "<PnpId>" + Base64(kFCoE) + "</PnpId>" + port).c_str()).retVal,
                  2042u);
    }
    EXPECT_EQ(Call(101, create(wwpn, "<VirtualPortName><x>n</x></VirtualPortName><VirtualPortTag>t</VirtualPortTag>")
                            .c_str()).retVal, 2042u);
    EXPECT_EQ(ControlFile("vport_create") + ControlFile("vport_delete"), "");

    // Missing name or tag: refused before anything is looked up.
    EXPECT_EQ(Call(101, create(wwpn, "<VirtualPortName>x</VirtualPortName>").c_str()).retVal, 2025u);
    EXPECT_EQ(Call(101, create(wwpn, "<VirtualPortTag>x</VirtualPortTag>").c_str()).retVal, 2025u);

    // A port name the NPIV port has: 2054, nothing written, the mark still made when asked for.
    EXPECT_FALSE(RefreshMarked());
    EXPECT_EQ(Call(101, create(taken, named + "<Refresh>1</Refresh>").c_str()).retVal, 2054u);
    EXPECT_EQ(ControlFile("vport_create"), "");
    EXPECT_TRUE(RefreshMarked());

    // Created with the names as given; "Refresh" of -1 asks nothing.
    EXPECT_EQ(Call(101, create(wwpn, named + "<Refresh>-1</Refresh>").c_str()).retVal, 0u);
    EXPECT_EQ(ControlFile("vport_create"), "210102A7C35A3112:11010200C35A3112");
    EXPECT_FALSE(RefreshMarked());

    // 102: the NPIV port goes; a port name no VN port has is 2006, marked all the same.
    const auto remove = [&](const std::vector<unsigned>& port) {
        return Doc("RemoveVirtualPort_INPUT", "<PnpId>" + Base64(kFCoE) + "</PnpId>" + Wwn("PortWWN", port) +
                                                  "<Refresh>1</Refresh>");
    };
    EXPECT_EQ(Call(102, remove(taken).c_str()).retVal, 0u);
    EXPECT_EQ(ControlFile("vport_delete"), "210002A7C35A3112:110002A7C35A3112");
    EXPECT_TRUE(RefreshMarked());
    EXPECT_EQ(Call(102, remove({1, 2, 3, 4, 5, 6, 7, 8}).c_str()).retVal, 2006u);
    EXPECT_TRUE(RefreshMarked());

    // The port's lock or the whole-store lock held: one try, 2006, no control file written and
    // no mark.
    std::ofstream(root_ / "sys/class/fc_host/host6/vport_create", std::ios::trunc).close();
    std::ofstream(root_ / "sys/class/fc_host/host6/vport_delete", std::ios::trunc).close();
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        std::unique_ptr<VyxAutoDataObjLock> store;
        std::unique_ptr<HeldPortLock> port;
        if (whole)
            store = std::make_unique<VyxAutoDataObjLock>("", 0);
        else
            port = std::make_unique<HeldPortLock>(kFCoE);
        EXPECT_EQ(Call(101, create({0x21, 9, 9, 9, 9, 9, 9, 9}, named + "<Refresh>1</Refresh>").c_str()).retVal, 2006u);
        EXPECT_EQ(Call(102, remove(wwpn).c_str()).retVal, 2006u);
        EXPECT_EQ(ControlFile("vport_create") + ControlFile("vport_delete"), "");
    }
    EXPECT_FALSE(RefreshMarked());
    // A function without FCoE has no device to change.
    EXPECT_EQ(Call(102, Doc("RemoveVirtualPort_INPUT", "<PnpId>" + Base64(NoFCoE()) + "</PnpId>" + Wwn("PortWWN", wwpn))
                            .c_str()).retVal, 2006u);
}

}  // namespace fcoe_requests_test
