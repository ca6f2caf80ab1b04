// The request layer's FCoE records: golden documents of the device and LUN records, every record
// read back as written, the LUN reader's volume list, and xmllint over every writer's document.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "provider/serviceapi/structs/fcoe_record_nodes.h"
#include "provider/serviceapi/structs/record_table.h"
#include "provider/serviceapi/xml/tests/run_tool.h"
#include "provider/serviceapi/structs/tests/struct_test_support.h"

namespace qvu::structs::test {
namespace {

// These tests push filled records through their writers and readers and compare what comes out.
// Device() and Lun() build the sample data, Written turns a record into text, Parse and RootOf
// give a reader the tree, and the reader fills a second record in place and returns a status.
// Fields in that second record are often set beforehand, because a value that stays, changes or
// disappears shows what the reader touched. Stored golden files fix the exact text, while the
// round trips check values near the limits of their types.
XML_FCOE_R_INFO Device() {
    XML_FCOE_R_INFO d;
    d.Id = d.InstanceId = "5:0:0:vyx2fc_eth4";
    d.Description = "FCoE offload <port 1>";
    d.DriverVersion = "2.3.10";
    d.DriverName = "vyx2fc";
    d.DriverLoaded = true;
    d.MACAddress = "02:A7:C3:5A:31:12";
    // The last six bytes repeat the MAC address above, 02 A7 C3 5A 31 12, behind the prefix 20 00.
    const uint8_t wwpn[8] = {0x20, 0, 2, 0xA7, 0xC3, 0x5A, 0x31, 0x12};
    std::memcpy(d.Wwpn, wwpn, 8);  // the node name stays all zero: its eight elements still appear
    d.MTU = 2500;
    d.FCFSelectionMethod = 1;
    d.FriendlyName = "vyx2fc v2.3.10 over eth4";
    d.VLANID = 1002;
    d.valid = 1;
    return d;
}

XML_LUN_R_INFO Lun(size_t volumes) {
    XML_LUN_R_INFO l;
    l.SCSIUnitNumber = 2;
    l.DeviceType = 0;
    // The value needs 41 bits. Cut to 32 bits it would read back as 0, which the round trip below
    // would catch.
    l.Capacity = 1ull << 40;
    l.VendorID = "ARDENT";
    l.ProductID = "StorArray 5100";
    l.ProductRevision = "0512";
    l.DeviceName = "/dev/sdc";
    l.valid = 1;
    // Volume i is named from i + 1, mounted from i and numbered i + 2. For i = 2 that gives
    // /dev/sdc3, /mnt/f2 and 4, the values the round trip test expects, and the three offsets keep
    // a swapped field from passing.
    for (size_t i = 0; i < volumes; ++i)
        l.Volumes.push_back({("/dev/sdc" + std::to_string(i + 1)).c_str(), ("/mnt/f" + std::to_string(i)).c_str(),
                             static_cast<uint32_t>(i + 2)});
    return l;
}

TEST(FCoERecords, GoldenDeviceAndLun) {
    EXPECT_EQ(GoldenText("fcoe_device.xml", Written(AddFCoEInfoNode, Device())), Written(AddFCoEInfoNode, Device()));
    EXPECT_EQ(GoldenText("fcoe_lun.xml", Written(AddFCoELunNode, Lun(2))), Written(AddFCoELunNode, Lun(2)));
    // The empty list must still be written as an element, since the reader refuses a LUN without
    // "VOLUMES". The match runs to the closing tag, so it also shows that nothing is written after
    // the list when MissingProgram is empty.
    EXPECT_NE(Written(AddFCoELunNode, Lun(0)).find("<valid>1</valid><VOLUMES/></XML_LUN_R_INFO_OUTPUT>"),
              std::string::npos);
    // A LUN read without a program names it last, and reads back so.
    XML_LUN_R_INFO unread = Lun(0);
    unread.MissingProgram = "sg_inq";
    const std::string named = Written(AddFCoELunNode, unread);
    EXPECT_NE(named.find("<VOLUMES/><MissingProgram>sg_inq</MissingProgram></XML_LUN_R_INFO_OUTPUT>"), std::string::npos);
    Doc doc = Parse(named);
    XML_LUN_R_INFO back;
    // ASSERT ends the test here on failure, so the record is not examined after a failed read.
    ASSERT_EQ(0, ReadFCoELunNode(RootOf(doc), &back));
    EXPECT_EQ("sg_inq", back.MissingProgram);
}

TEST(FCoERecords, RecordsReadBackWhatWasWritten) {
    const XML_FCOE_R_INFO device = Device();
    XML_FCOE_R_INFO d;
    Doc doc = Parse(Written(AddFCoEInfoNode, device));
    ASSERT_EQ(0, ReadFCoEInfoNode(RootOf(doc), &d));
    EXPECT_EQ(device.FriendlyName, d.FriendlyName);
    EXPECT_EQ(device.Description, d.Description);
    EXPECT_EQ(0, std::memcmp(device.Wwpn, d.Wwpn, 8));
    EXPECT_TRUE(d.DriverLoaded);
    EXPECT_EQ(1002u, d.VLANID);

    XML_FCOE_HBA_STATISTICS stats;
    stats.Id = "dev";
    // The largest 64-bit value, which a signed or 32-bit conversion on either side would change.
    stats.RxFCoEFrames = UINT64_MAX;
    stats.FCoEDropedFrames = 5;
    // This is 4294967297, and a cut to 32 bits would leave 1.
    stats.LinkFailures = (1ull << 32) + 1;
    XML_FCOE_HBA_STATISTICS s;
    doc = Parse(Written(AddFCoEDeviceStatsNode, stats));
    ASSERT_EQ(0, ReadFCoEDeviceStatsNode(RootOf(doc), &s));
    EXPECT_EQ(UINT64_MAX, s.RxFCoEFrames);
    EXPECT_EQ(5u, s.FCoEDropedFrames);
    EXPECT_EQ((1ull << 32) + 1, s.LinkFailures);

    XML_VNPORT_R_INFO port;
    port.Id = "Port 21:00:02:A7:C3:5A:31:12";
    // The highest byte value at index 15, and a value at index 5 of the MAC below, expose a loop
    // that stops before the end of its array.
    port.NPIVTag[15] = 255;
    port.FCFMacAddress[5] = 7;
    port.FabricVLAN = 1002;
    port.Speed = 10000;
    XML_VNPORT_R_INFO p;
    doc = Parse(Written(AddVNPortInfoNode, port));
    ASSERT_EQ(0, ReadVNPortInfoNode(RootOf(doc), &p));
    EXPECT_EQ(port.Id, p.Id);
    EXPECT_EQ(255, p.NPIVTag[15]);
    EXPECT_EQ(7, p.FCFMacAddress[5]);
    EXPECT_EQ(1002, p.FabricVLAN);
    EXPECT_EQ(10000u, p.Speed);

    XML_FCOE_TARGET_R_INFO target;
    target.Id = "Target host6_50:2A:7D:20:3B:A0:12:34_4294967295_0";
    target.WWPN[0] = 0x50;
    // UINT32_MAX is 4294967295, the same number that stands in the Id above. It has to come back
    // unsigned and whole.
    target.SCSIBusNumber = UINT32_MAX;
    const std::string written = Written(AddFCoETargetNode, target);
    // Both finds return offsets, so the smaller one shows that the last WWPN element precedes the
    // first WWNN element. Comparing values after a round trip would not reveal a changed order.
    EXPECT_LT(written.find("<WWPN_7>"), written.find("<WWNN_0>"));
    XML_FCOE_TARGET_R_INFO t;
    doc = Parse(written);
    ASSERT_EQ(0, ReadFCoETargetNode(RootOf(doc), &t));
    EXPECT_EQ(target.Id, t.Id);
    EXPECT_EQ(0x50, t.WWPN[0]);
    EXPECT_EQ(UINT32_MAX, t.SCSIBusNumber);

    const XML_LUN_R_INFO lun = Lun(3);
    // Starting with one volume separates the two outcomes: replacing the list gives 3 entries,
    // appending would give 4.
    XML_LUN_R_INFO l = Lun(1);
    doc = Parse(Written(AddFCoELunNode, lun));
    ASSERT_EQ(0, ReadFCoELunNode(RootOf(doc), &l));
    ASSERT_EQ(3u, l.Volumes.size());  // the earlier list replaced, not extended
    EXPECT_EQ("/dev/sdc3", l.Volumes[2].VolumeName);
    EXPECT_EQ("/mnt/f2", l.Volumes[2].MountPaths);
    EXPECT_EQ(4u, l.Volumes[2].PhysicalDrive);
    EXPECT_EQ(1ull << 40, l.Capacity);
}

// Missing records and a LUN without "VOLUMES" answer 2025, the LUN's other fields read by then;
// the volume walk ends at the first element of another name.
TEST(FCoERecords, ReaderParticulars) {
    // The root exists but holds no record element, which is the case each reader has to report.
    Doc empty = Parse("<R/>");
    XML_FCOE_R_INFO d;
    XML_FCOE_HBA_STATISTICS s;
    XML_VNPORT_R_INFO p;
    XML_FCOE_TARGET_R_INFO t;
    XML_LUN_R_INFO l;
    EXPECT_EQ(kElementMissing, ReadFCoEInfoNode(RootOf(empty), &d));
    EXPECT_EQ(kElementMissing, ReadFCoEDeviceStatsNode(RootOf(empty), &s));
    EXPECT_EQ(kElementMissing, ReadVNPortInfoNode(RootOf(empty), &p));
    EXPECT_EQ(kElementMissing, ReadFCoETargetNode(RootOf(empty), &t));
    EXPECT_EQ(kElementMissing, ReadFCoELunNode(RootOf(empty), &l));

    Doc noVolumes = Parse("<R><XML_LUN_R_INFO_OUTPUT><SCSIUnitNumber>9</SCSIUnitNumber><DeviceName>/dev/x</DeviceName>"
                          "</XML_LUN_R_INFO_OUTPUT></R>");
    // The record starts with unit 2, /dev/sdc and two volumes. After the failed read the unit and
    // the device name are new but both volumes remain, so the old list is not cleared before
    // "VOLUMES" has been found.
    l = Lun(2);
    EXPECT_EQ(kElementMissing, ReadFCoELunNode(RootOf(noVolumes), &l));
    EXPECT_EQ(9u, l.SCSIUnitNumber);
    EXPECT_EQ("/dev/x", l.DeviceName);
    EXPECT_EQ(2u, l.Volumes.size());

    // "Other" before the first VOLUME_INFO is skipped, and the line break between a and b does not
    // end the walk. "Stop" does, so c is not read. The record still holds two volumes from the
    // case above, so the count of 2 alone would prove nothing and the name b is checked as well.
    Doc mixed = Parse("<R><XML_LUN_R_INFO_OUTPUT><VOLUMES><Other/><VOLUME_INFO><VolumeName>a</VolumeName></VOLUME_INFO>\n"
                      "<VOLUME_INFO><VolumeName>b</VolumeName></VOLUME_INFO><Stop/><VOLUME_INFO><VolumeName>c</VolumeName>"
                      "</VOLUME_INFO></VOLUMES></XML_LUN_R_INFO_OUTPUT></R>");
    ASSERT_EQ(0, ReadFCoELunNode(RootOf(mixed), &l));
    ASSERT_EQ(2u, l.Volumes.size());
    EXPECT_EQ("b", l.Volumes[1].VolumeName);

    Doc loaded = Parse("<R><XML_FCOE_R_INFO_OUTPUT><DriverLoaded>0</DriverLoaded><FriendlyName>bmFtZQBqdW5r</FriendlyName>"
                       "<Wwpn_3>257</Wwpn_3><MTU>x</MTU></XML_FCOE_R_INFO_OUTPUT></R>");
    // The flag starts true and MTU starts at 1500, so a false flag must come from the document and
    // an unchanged MTU shows that "x" was ignored.
    d.DriverLoaded = true;
    d.MTU = 1500;
    ASSERT_EQ(0, ReadFCoEInfoNode(RootOf(loaded), &d));
    EXPECT_FALSE(d.DriverLoaded);
    EXPECT_EQ("name", d.FriendlyName);  // decoded up to the first zero byte
    // A byte element keeps the low eight bits of its number: 257 is 256 + 1, which leaves 1.
    EXPECT_EQ(1, d.Wwpn[3]);
    EXPECT_EQ(1500u, d.MTU);  // no number keeps the value
}

TEST(FCoERecords, XmllintAcceptsEveryWriter) {
    XML_FCOE_HBA_STATISTICS stats;
    XML_VNPORT_R_INFO port;
    XML_FCOE_TARGET_R_INFO target;
    // Markup characters in a text field would break the document if they were written raw.
    target.Id = "Target <&>";
    const std::string documents[] = {Written(AddFCoEInfoNode, Device()), Written(AddFCoELunNode, Lun(3)),
                                     Written(AddFCoEDeviceStatsNode, stats), Written(AddVNPortInfoNode, port),
                                     Written(AddFCoETargetNode, target)};
    // The statistics and port records keep their defaults, so the check also covers documents of
    // records nobody filled.
    EXPECT_TRUE(serviceapi::test::XmllintAccepts({std::begin(documents), std::end(documents)}));
}

}  // namespace
}  // namespace qvu::structs::test
