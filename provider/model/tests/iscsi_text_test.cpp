/*
 * Checks how iscsiadm output and iSCSI attribute texts are turned into sessions, keys, error codes
 * and validated names. The inputs are literals built in each test, so no iscsiadm run or iSCSI
 * hardware is needed. Parsers hand their results back through output arguments and report success
 * in the return value, so the tests check both, including what is left in the output after a
 * failure. Tables of cases put accepted and rejected texts side by side, and the input text is
 * printed with most failures to identify the row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider/model/parsers/iscsi_text.h"

namespace {

using hxmodel::IscsiSessionLine;

TEST(SessionListTest, OffloadSessionsIPv6WithoutBracketsOtherTransportsSkipped) {
    // Five non-empty lines give three sessions: the tcp line is passed over without counting as an
    // error, as is the blank line. The other lines vary in a carriage return at the end, an
    // upper-case transport and a missing "(non-flash)" suffix, none of which may change the
    // result.
    const std::string text =
        "tcp: [4] 10.0.0.9:3260,1 iqn.2001-05.com.example:other (non-flash)\n"
        "vyx2i: [1] 192.168.50.10:3260,1 iqn.2001-05.com.example:storage.array1 (non-flash)\r\n"
        "\n"
        "VYX2I: [2] [fd00:50::10]:3261,1 iqn.2001-05.com.example:storage.array2 (non-flash)\n"
        "vyx2i: [12] 192.168.50.11:3260,2 iqn.2001-05.com.example:storage.secure\n";
    std::vector<IscsiSessionLine> s;
    // Zero means that no line failed to parse; skipped transports do not raise it.
    ASSERT_EQ(hxmodel::ParseSessionList(text, s), 0);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].SessionId, 1u);
    EXPECT_EQ(s[0].Address, "192.168.50.10");
    EXPECT_EQ(s[1].Address, "fd00:50::10");  // brackets dropped, the session after it kept
    EXPECT_EQ(s[1].Port, 3261);
    EXPECT_EQ(s[1].TargetName, "iqn.2001-05.com.example:storage.array2");
    EXPECT_EQ(s[2].SessionId, 12u);
    // With no suffix after it, the target name runs to the end of the line.
    EXPECT_EQ(s[2].TargetName, "iqn.2001-05.com.example:storage.secure");
}

TEST(SessionListTest, ParseErrorsKeepTheEntriesBefore) {
    // Each text breaks one part of the line: no opening bracket, no target name, no port, no group
    // number after the port, a session id that is not a number, and port 99999, which is above the
    // 16-bit limit of 65535.
    for (const char* bad : {"vyx2i: 1] 10.0.0.1:3260,1 iqn.x", "vyx2i: [1] 10.0.0.1:3260,1", "vyx2i: [1] 10.0.0.1,1 iqn.x",
                            "vyx2i: [1] 10.0.0.1:3260 iqn.x", "vyx2i: [x] 10.0.0.1:3260,1 iqn.x",
                            "vyx2i: [1] 10.0.0.1:99999,1 iqn.x"}) {
        std::vector<IscsiSessionLine> s;
        const std::string text = std::string("vyx2i: [3] 10.0.0.2:3260,1 iqn.ok\n") + bad + "\n";
        // The good line comes first, so a result of 1 together with one stored session shows that
        // the failure does not discard what was already parsed.
        EXPECT_EQ(hxmodel::ParseSessionList(text, s), 1) << bad;
        ASSERT_EQ(s.size(), 1u) << bad;
        EXPECT_EQ(s[0].SessionId, 3u);
    }
}

TEST(IscsiadmResultTest, FailureNothingFoundAndIfaceCodes) {
    EXPECT_FALSE(hxmodel::IsIscsiadmFailure(0, "New iSCSI node [...] added\n"));
    // Exit status 0 is not enough for success: output that begins with the tool's own prefix, in
    // either case, is a failure too. A non-zero status fails even with empty output.
    EXPECT_TRUE(hxmodel::IsIscsiadmFailure(0, "ISCSIADM: Could not log into all portals\n"));
    EXPECT_TRUE(hxmodel::IsIscsiadmFailure(24, ""));
    // The prefix appears here in the middle of a line, so it does not count.
    EXPECT_FALSE(hxmodel::IsIscsiadmFailure(0, "Logging in... iscsiadm: later text\n"));
    EXPECT_TRUE(hxmodel::IsIscsiadmNothingFound(21, "iscsiadm: No active sessions.\n"));
    EXPECT_TRUE(hxmodel::IsIscsiadmNothingFound(21, "iscsiadm: No records found\n"));
    // Both the status and the text must match: the right text with status 0 is refused, and so is
    // status 21 with a different message.
    EXPECT_FALSE(hxmodel::IsIscsiadmNothingFound(0, "iscsiadm: No records found\n"));
    EXPECT_FALSE(hxmodel::IsIscsiadmNothingFound(21, "iscsiadm: No portals found\n"));

    struct Case {
        const char* output;
        bool flag;
        int status;
        unsigned code;
    };
    // The third and fourth rows have the same text and status, so the flag alone moves the code
    // from 62 to 61. The fifth and sixth reach 61 through "session exists" in either case, with
    // different statuses. The last matches no session text and gets the general code 1.
    const Case cases[] = {
        {"iscsiadm: Could not update iface x. A session is using it.", false, 1, 61},
        {"iscsiadm: Could not delete iface x but a session is using it. Logout session", false, 1, 61},
        {"iscsiadm: Updating iface while iscsi sessions are using it. You must logout", true, 1, 61},
        {"iscsiadm: Updating iface while iscsi sessions are using it. You must logout", false, 1, 62},
        {"iscsiadm: Could not delete iface x: session exists", false, 15, 61},
        {"iscsiadm: Session exists", false, 1, 61},
        {"iscsiadm: Could not read iface x", false, 21, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(hxmodel::ClassifyIscsiAdmError(c.output, c.flag, c.status), c.code) << c.output;
}

TEST(IscsiadmResultTest, KeysAreFoundInTheWholeOutput) {
    // A key past the first 512 bytes of a record listing is still found.
    std::string record(600, '#');
    record += "\nnode.session.auth.authmethod = None\niface.hwaddress = 02:a7:c3:5a:31:11 # hw\n";
    std::string value;
    // The key is matched without regard to case, and the returned line keeps its newline and
    // trailing comment; removing those is left to the value functions.
    const std::string line = hxmodel::FilterLines(record, "IFACE.HWADDRESS");
    ASSERT_EQ(line, "iface.hwaddress = 02:a7:c3:5a:31:11 # hw\n");
    ASSERT_TRUE(hxmodel::ValueAfterLast(line, '=', value));
    EXPECT_EQ(value, "02:a7:c3:5a:31:11");
    // An IPv6 value contains the marker itself, so the first colon has to be used: splitting at
    // the last one would leave "1]" instead of "[fd00::1]".
    ASSERT_TRUE(hxmodel::ValueAfterFirst("\t\tIface IPaddress: [fd00::1]\n", ':', value));
    EXPECT_EQ(value, "[fd00::1]");
    EXPECT_FALSE(hxmodel::ValueAfterLast("no marker here", '=', value));
}

// A listing of every node record: each target's transports from all its records, its discovery
// from the last record that names one; records that never end or name no target count for none.
TEST(NodeRecordListingTest, KeysOfEachTargetFromAllItsRecords) {
    const std::string listing =
        "# BEGIN RECORD 2.1.8\nnode.name = iqn.a\niface.transport_name = tcp\nnode.discovery_type = static\n"
        "# END RECORD\n"
        "# BEGIN RECORD 2.1.8\nnode.name = iqn.b\niface.transport_name = vyx2i\n"
        "node.discovery_type = send_targets\n# END RECORD\n"
        "# BEGIN RECORD 2.1.8\nnode.name = iqn.a\niface.transport_name = vyx2i\n"
        "node.discovery_type = send_targets\n# END RECORD\n"
        "# BEGIN RECORD 2.1.8\nnode.name = iqn.a\niface.transport_name = be2iscsi\n# END RECORD\n"
        "# BEGIN RECORD 2.1.8\niface.transport_name = vyx2i\nnode.discovery_type = static\n# END RECORD\n"
        "# BEGIN RECORD 2.1.8\nnode.name = iqn.c\niface.transport_name = vyx2i\n";
    const auto keys = hxmodel::ParseNodeRecordKeys(listing);
    // Six records begin, but only two keys result: three records merge into iqn.a, one gives
    // iqn.b, and the nameless and unended ones add nothing.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys.at("iqn.a").transports,
              "iface.transport_name = tcp\niface.transport_name = vyx2i\niface.transport_name = be2iscsi\n");
    // The first record says static and the second replaces it with send_targets; the third has no
    // discovery line and so leaves that value alone.
    EXPECT_EQ(keys.at("iqn.a").discovery, "send_targets");
    EXPECT_EQ(keys.at("iqn.b").transports, "iface.transport_name = vyx2i\n");
    EXPECT_EQ(keys.at("iqn.b").discovery, "send_targets");
    EXPECT_TRUE(hxmodel::ParseNodeRecordKeys("").empty());
}

TEST(IscsiNamesTest, NamesCheckedBeforeCommandsAndPaths) {
    struct Case {
        const char* text;
        bool iface, target;
    };
    // The interface check accepts dots and colons but refuses a slash and the bare "." and "..",
    // which would act as path steps. The target check also wants an iqn, eui or naa form, so
    // "target.example" passes only as an interface name. A newline is refused because the rest
    // would read as a separate setting line.
    const Case cases[] = {
        {"vyx2i.02:a7:c3:5a:31:11", true, false},
        {"iface0", true, false},
        {".", false, false},
        {"..", false, false},
        {"a/b", false, false},
        {"", false, false},
        {"iqn.2001-05.com.example:storage.array1", true, true},
        {"eui.02004567A425678D", true, true},
        {"naa.52004567BA64678D", true, true},
        {"iqn.2001-05.com.example:../../etc", false, false},
        {"iqn.a b", false, false},
        {"iqn.a\nnode.startup = automatic", false, false},
        {"target.example", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hxmodel::IsValidIfaceName(c.text), c.iface) << c.text;
        EXPECT_EQ(hxmodel::IsValidTargetName(c.text), c.target) << c.text;
    }
    EXPECT_TRUE(hxmodel::IsValidInterfaceName("eth4"));
    EXPECT_FALSE(hxmodel::IsValidInterfaceName("eth4/../x"));
    EXPECT_TRUE(hxmodel::IsSingleLineValue("secret with spaces"));
    // The length 3 keeps the embedded zero byte in the string; without it the text would end at
    // "a" and be a valid single line.
    for (const std::string& bad : {std::string("a\rb"), std::string("a\nb"), std::string("a\0b", 3)})
        EXPECT_FALSE(hxmodel::IsSingleLineValue(bad));
}

// An IPv4 mask's one bits run unbroken from the left; IPv6 texts and no mask are left to the
// address checks.
TEST(IscsiNamesTest, SubnetMasksWithContiguousOnesOnly) {
    const struct {
        const char* text;
        bool usable;
    } cases[] = {
        {"255.255.255.0", true}, {"255.255.240.0", true}, {"0.0.0.0", true},       {"255.255.255.255", true},
        {"128.0.0.0", true},     {"", true},              {"ffff:ffff::", true},   {"255.0.255.0", false},
        {"255.255.255.1", false}, {"0.255.255.255", false}, {"254.255.255.0", false}, {"255.255.0.128", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hxmodel::IsUsableSubnetMask(c.text), c.usable) << c.text;
}

TEST(IscsiNamesTest, PortalsParsedAsAddressAndPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* address;
        uint16_t port;
    };
    // IPv6 needs brackets and IPv4 must not have them, as otherwise the colon before the port
    // would be ambiguous. Ports run from 1 to 65535, so 0 and 65536 fail, and host names are not
    // accepted.
    const Case cases[] = {
        {"192.168.50.10:3260", true, "192.168.50.10", 3260}, {"[fd00:50::10]:3260", true, "fd00:50::10", 3260},
        {"fd00:50::10:3260", false, "", 0},                    {"192.168.50.10", false, "", 0},
        {"192.168.50.10:0", false, "", 0},                     {"192.168.50.10:65536", false, "", 0},
        {"host.example:3260", false, "", 0},                   {"[192.168.50.10]:3260", false, "", 0},
        {"[fd00::1]3260", false, "", 0},                       {"192.168.50.10:32a", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string address = "unchanged";
        uint16_t port = 7;
        EXPECT_EQ(hxmodel::ParsePortalText(c.text, address, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address, c.address);
            EXPECT_EQ(port, c.port);
            // Formatting must restore the exact input, including the brackets that parsing removed
            // from an IPv6 address.
            EXPECT_EQ(hxmodel::FormatPortal(address, port), c.text);
        } else {
            // A failed parse must not touch the caller's address.
            EXPECT_EQ(address, "unchanged");
        }
    }
}

TEST(SessionAttributesTest, ChapPresenceAndDigests) {
    for (const char* empty : {"(null)", "(NULL)", "<NULL>", "<null>"}) EXPECT_FALSE(hxmodel::IsChapValuePresent(empty));
    EXPECT_TRUE(hxmodel::IsChapValuePresent("qvu-initiator"));
    // Only the bracketed forms stand for an unset value; a bare "null" could be a real user name.
    EXPECT_TRUE(hxmodel::IsChapValuePresent("null"));
    struct Case {
        bool user, secret, userIn, secretIn;
        uint32_t method;
    };
    // Any outgoing or partial credentials give 1, and 2 needs all four values: an incoming user
    // without its secret stays at 1.
    const Case cases[] = {{false, false, false, false, 0}, {true, false, false, false, 1}, {true, true, false, false, 1},
                          {true, true, true, true, 2},     {false, true, false, false, 1}, {true, true, true, false, 1}};
    for (const Case& c : cases) EXPECT_EQ(hxmodel::ChapMethod(c.user, c.secret, c.userIn, c.secretIn), c.method);
    EXPECT_EQ(hxmodel::DigestFlag("0"), 0);
    // Anything here other than "0" sets the flag, even "None" and an empty text.
    for (const char* on : {"1", "CRC32C", "None", ""}) EXPECT_EQ(hxmodel::DigestFlag(on), 1) << on;
}

}  // namespace
