// The request layer's iSCSI records: golden documents, round trips of the records read back,
// reader particulars and xmllint over every writer's document.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "provider/serviceapi/structs/iscsi_record_nodes.h"
#include "provider/serviceapi/structs/record_table.h"
#include "provider/serviceapi/xml/tests/run_tool.h"
#include "provider/serviceapi/structs/tests/struct_golden.h"
#include "provider/serviceapi/structs/tests/struct_test_support.h"

namespace qvu::structs::test {
namespace iscsi_records_test {
namespace {

// Sample records for portals, sessions and LUNs are written, parsed and either read back or
// inspected as a tree. Portal, Session and Lun build the data, and Session uses Portal for both of
// its ends. Handmade documents cover input the writers would not produce, such as bad numbers and
// absent elements. Readers fill the record they are given and return a status, so several tests
// set a field first to tell a kept value from one that was read.
XML_ISCSI_PORTAL Portal(uint32_t ip, uint16_t port) {
    XML_ISCSI_PORTAL p;
    p.Version = 1;
    p.IsIpV4 = true;
    p.IpV4Address = ip;
    // Set although the portal is IPv4, so the 16-byte comparison in the login round trip shows
    // that this address is carried regardless of the flag.
    p.IpV6Address[15] = 1;
    p.PortNumber = port;
    return p;
}

XML_ISCSI_SESSION_INFO Session() {
    XML_ISCSI_SESSION_INFO s;
    s.Version = 1;
    // The first number does not fit in 32 bits. The connection below has the same one and differs
    // in its second, 8 against 7, so a mix-up of the two identifiers would change the golden text.
    s.SessionId = {0x400001370000ull, 7};
    s.TargetName = "iqn.2026-01.test:disk1";
    s.SessionConnected = true;
    // Taken from the lowest byte up, the number reads 192, 168, 1, 10, which matches
    // InitiatorAddress below. The target's 0x14 in the top byte likewise gives the 20 of
    // TargetAddress.
    s.InitiatorPortal = Portal(0x0A01A8C0u, 0);
    s.TargetPortal = Portal(0x1401A8C0u, 3260);
    s.InitialR2T = true;
    s.MaxOutstandingR2T = 1;
    s.MaxUnsolicitedFirstDataBurstLength = 65536;
    s.ErrorRecoveryLevel = 2;
    s.Connection.ConnectionId = {0x400001370000ull, 8};
    s.Connection.InitiatorAddress = "192.168.1.10";
    s.Connection.TargetAddress = "192.168.1.20";
    s.Connection.InitiatorSocket = 51000;
    s.Connection.TargetSocket = 3260;
    s.Connection.AuthType = 1;
    return s;
}

XML_LUN_R_INFO Lun(size_t volumes) {
    XML_LUN_R_INFO l;
    l.version = 1;
    l.SCSIUnitNumber = 3;
    // A negative type makes the golden file show that the sign is written.
    l.DeviceType = -1;
    l.Capacity = 1ull << 40;
    l.VendorID = "VNDR";
    l.ProductID = "DISK";
    l.ProductRevision = "1.0";
    l.DeviceName = "/dev/sdb";
    l.valid = 1;
    // Names count from 1, mount paths and drive numbers from 0, so volume 0 is /dev/sdb1 on
    // /mnt/v0 with drive 0.
    for (size_t i = 0; i < volumes; ++i) {
        XML_VOLUME_R_INFO v;
        v.VolumeName = ("/dev/sdb" + std::to_string(i + 1)).c_str();
        v.MountPaths = ("/mnt/v" + std::to_string(i)).c_str();
        v.PhysicalDrive = static_cast<uint32_t>(i);
        l.Volumes.push_back(v);
    }
    return l;
}

TEST(IscsiRecords, GoldenSessionAndLun) {
    ExpectGolden("iscsi_session.xml", Written(AddHxSessionInfoNode, Session()));
    ExpectGolden("iscsi_lun.xml", Written(AddHxLunInfoNode, Lun(2)));
}

TEST(IscsiRecords, ShapesOfNestedElements) {
    Doc session = Parse(Written(AddHxSessionInfoNode, Session()));
    xmlNode* s = GetChild(RootOf(session), "IScsiSessionInfo_OUTPUT");
    ASSERT_NE(nullptr, s);
    // Each end of the session is a wrapper element with a complete portal record inside, so the
    // wrapper's name is what tells the two apart.
    EXPECT_NE(nullptr, GetChild(GetChild(s, "InitiatorPortal"), "Portal_OUTPUT"));
    EXPECT_NE(nullptr, GetChild(GetChild(s, "TargetPortal"), "Portal_OUTPUT"));
    // The connection record has to close the session, with its identifier as first element. The
    // null check must come before last is dereferenced.
    xmlNode* last = xmlLastElementChild(s);
    ASSERT_NE(nullptr, last);
    EXPECT_STREQ("IScsiConnectionInfo_OUTPUT", reinterpret_cast<const char*>(last->name));
    EXPECT_STREQ("IScsiConnectionId", reinterpret_cast<const char*>(xmlFirstElementChild(last)->name));

    XML_ISCSI_TARGET_PORTAL tp;
    tp.Portal = Portal(1, 2);
    Doc target = Parse(Written(AddHxTargetPortalNode, tp));
    // The target portal's own element and the portal nested in it have the same name, so a lookup
    // has to go down two levels.
    EXPECT_NE(nullptr, GetChild(GetChild(RootOf(target), "Portal_OUTPUT"), "Portal_OUTPUT"));

    EXPECT_NE(std::string::npos, Written(AddHxLunInfoNode, Lun(0)).find("<VOLUMES/>"));
}

// A LUN read without a program names it last; one read with every program has no such element
// (the golden above).
TEST(IscsiRecords, ALunReadWithoutAProgramNamesItLast) {
    XML_LUN_R_INFO lun = Lun(0);
    // With no volumes, the empty list stands directly before the program's name, and one search
    // covers both elements and the closing tag.
    lun.MissingProgram = "sg_readcap";
    EXPECT_NE(std::string::npos, Written(AddHxLunInfoNode, lun)
                                     .find("<VOLUMES/><MissingProgram>sg_readcap</MissingProgram></IScsiLunInfo_OUTPUT>"));
}

TEST(IscsiRecords, RecordsReadBackWhatWasWritten) {
    XML_ISCSI_UNIQUE_SESSION_ID id{UINT64_MAX, 42};
    // The flag picks the element name for writer and reader alike. Reading with the opposite flag
    // must find nothing, which proves that the two kinds of identifier use different names.
    for (bool session : {true, false}) {
        Doc doc = Parse(WriteDocument([&](xmlTextWriter* w) { return AddHxSessionConnectionIDNode(w, &id, session); }));
        XML_ISCSI_UNIQUE_SESSION_ID back;
        EXPECT_EQ(0, ReadHxSessionConnectionIDNode(RootOf(doc), &back, session));
        EXPECT_EQ(UINT64_MAX, back.AdapterUnique);
        EXPECT_EQ(42u, back.AdapterSpecific);
        EXPECT_EQ(kElementMissing, ReadHxSessionConnectionIDNode(RootOf(doc), &back, !session));
    }
    XML_PERSISTENT_ISCSI_LOGIN_INFO login;
    // It differs from the nested portal's version 1, so reading the wrong one would show.
    login.Version = 3;
    // The markup characters must come back unchanged from the written document.
    login.Initiator = "iqn.2026-01.test:host <&>";
    login.Portal = Portal(0x0100007Fu, 3260);
    Doc doc = Parse(Written(AddHxTargetPersistentLoginNode, login));
    XML_PERSISTENT_ISCSI_LOGIN_INFO back;
    ASSERT_EQ(0, ReadHxTargetPersistentLoginNode(RootOf(doc), &back));
    EXPECT_EQ(3u, back.Version);
    EXPECT_EQ(login.Initiator, back.Initiator);
    EXPECT_EQ(0, std::memcmp(&login.Portal.IpV6Address, &back.Portal.IpV6Address, 16));
    EXPECT_TRUE(back.Portal.IsIpV4);
    EXPECT_EQ(0x0100007Fu, back.Portal.IpV4Address);
    EXPECT_EQ(3260, back.Portal.PortNumber);
}

TEST(IscsiRecords, ReaderParticulars) {
    struct FlagRow {
        const char* text;
        bool flag;
    };
    // A number above zero sets the flag, while zero, a negative number and text that is no number
    // clear it.
    for (FlagRow r : {FlagRow{"0", false}, FlagRow{"-1", false}, FlagRow{"2", true}, FlagRow{"x", false}}) {
        SCOPED_TRACE(r.text);
        Doc doc = Parse(std::string("<R><Portal_OUTPUT><IsIpV4>") + r.text +
                        "</IsIpV4><PortNumber>3260</PortNumber></Portal_OUTPUT></R>");
        XML_ISCSI_PORTAL p;
        // Starting from the opposite value forces the reader to assign the flag in all four rows.
        p.IsIpV4 = !r.flag;
        EXPECT_EQ(0, ReadHxPortalNode(RootOf(doc), &p));
        EXPECT_EQ(r.flag, p.IsIpV4);
        EXPECT_EQ(3260, p.PortNumber);
    }
    // A port its 16 bits cannot hold is refused, never wrapped into another port.
    for (const char* port : {"70000", "65536", "-1", "x"}) {
        SCOPED_TRACE(port);
        Doc doc = Parse(std::string("<R><Portal_OUTPUT><IsIpV4>1</IsIpV4><PortNumber>") + port +
                        "</PortNumber></Portal_OUTPUT></R>");
        XML_ISCSI_PORTAL p;
        EXPECT_EQ(2042, ReadHxPortalNode(RootOf(doc), &p));
    }

    Doc noPortal = Parse("<R><PersistentLogin_OUTPUT><Version>2</Version><Initiator>aXFu</Initiator>"
                         "</PersistentLogin_OUTPUT></R>");
    XML_PERSISTENT_ISCSI_LOGIN_INFO login;
    // A login without a portal element still reads successfully, and the portal already in the
    // record stays, as the 99 shows.
    login.Portal.PortNumber = 99;
    EXPECT_EQ(0, ReadHxTargetPersistentLoginNode(RootOf(noPortal), &login));
    EXPECT_EQ("iqn", login.Initiator);
    EXPECT_EQ(99, login.Portal.PortNumber);

    Doc options = Parse("<R><LoginOption_OUTPUT><MPIO>1</MPIO><AuthType>-2</AuthType>"
                        "<Username>dXNlcgBqdW5r</Username><Password></Password>"
                        "<Username_in>*</Username_in></LoginOption_OUTPUT></R>");
    XML_ISCSI_LOGIN_OPTIONS o;
    // Two old texts separate two outcomes: the empty element leaves "kept" alone, while the
    // undecodable one replaces "old" with an empty string.
    o.Password = "kept";
    o.Username_in = "old";
    EXPECT_EQ(0, ReadHxLoginOptionsNode(RootOf(options), &o));
    EXPECT_TRUE(o.MPIO);
    EXPECT_EQ(-2, o.AuthType);
    EXPECT_EQ("user", o.Username);  // decoded up to the first zero byte
    EXPECT_EQ("kept", o.Password);  // an empty element leaves the text
    EXPECT_EQ("", o.Username_in);   // nothing decodes before the bad character
    // That document holds a login record, not an option record, so the lookup fails at the outer
    // element.
    EXPECT_EQ(kElementMissing, ReadHxLoginOptionsNode(RootOf(noPortal), &o));
}

TEST(IscsiRecords, XmllintAcceptsEveryWriter) {
    XML_ISCSI_TARGET_INFO target;
    // Angle brackets here and the ampersand in the iface name below would make the documents
    // malformed if they were written raw.
    target.TargetId = "t<1>";
    target.TargetIQNName = "iqn.x";
    XML_ISCSI_IFACE_INFO iface;
    iface.iFaceFile = "iface&0";
    iface.vlanId = "100";
    XML_ISCSI_NEGOTIATION_INFO negotiation;
    negotiation.MaxConnections = 1;
    // Left at its defaults, so a portal that was never filled has to give a well-formed document
    // too.
    XML_ISCSI_TARGET_PORTAL tp;
    const std::string documents[] = {
        Written(AddHxSessionInfoNode, Session()),  Written(AddHxLunInfoNode, Lun(3)),
        Written(AddHxTargetInfoNode, target),      Written(AddHxIfaceFileNode, iface),
        Written(AddHxNegotiationSettingsNode, negotiation), Written(AddHxTargetPortalNode, tp),
        Written(AddHxConnectionInfoNode, Session().Connection),
    };
    EXPECT_TRUE(serviceapi::test::XmllintAccepts({std::begin(documents), std::end(documents)}));
}

}  // namespace
}  // namespace iscsi_records_test
}  // namespace qvu::structs::test
