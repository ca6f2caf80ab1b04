// The FC transport texts the FCoE model interprets.
#include <gtest/gtest.h>

#include <cstring>

#include "provider/model/parsers/fcoe_text.h"

namespace {

TEST(FcoeTextTest, SymbolicNamesReduceToTheirInterface) {
    struct Case {
        const char* text;
        bool ok;
        const char* name;
    };
    const Case cases[] = {
        {"vyx2fc v2.3.10 over eth4", true, "eth4"},
        {"vyx2fc v2.3.10 over eth4.100", true, "eth4"},       // a VLAN interface names its parent
        {"vyx2fc v2.3.10 over p2p1-fcoe", true, "p2p1"},
        {"vyx2fc v2.3.10 over eth5#fabric A", true, "eth5"},  // the last '#' starts a comment
        {"vyx2fc v2.3.10 over eth5 \r", true, ""},            // a trailing blank leaves no last word
        {"eth4", false, ""},                                  // no space: the host is passed over
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string name = "unchanged";
        EXPECT_EQ(hxmodel::ReduceSymbolicName(c.text, name), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.text;
        }
    }
}

TEST(FcoeTextTest, FabricAddressesAndWwnTexts) {
    struct Mac {
        const char* portId;
        uint8_t mac[6];
    };
    const Mac macs[] = {{"0x010203", {0x0E, 0xFC, 0x00, 0x01, 0x02, 0x03}},
                        {"0x0a0b0c", {0x0E, 0xFC, 0x00, 0x0A, 0x0B, 0x0C}},
                        {"", {0x00, 0x00, 0x00, 0x0E, 0xFC, 0x00}}};  // unread: the FC-MAP alone
    for (const Mac& m : macs) {
        uint8_t mac[6];
        hxmodel::FpmaMacAddress(m.portId, mac);
        EXPECT_EQ(0, std::memcmp(mac, m.mac, 6)) << m.portId;
    }
    EXPECT_TRUE(hxmodel::IsFcfPortId("0xfffffc"));
    EXPECT_TRUE(hxmodel::IsFcfPortId("0xFFFFFC"));
    EXPECT_FALSE(hxmodel::IsFcfPortId("0xfffff"));  // a prefix is another address
    EXPECT_FALSE(hxmodel::IsFcfPortId(""));
    const uint8_t wwn[8] = {0x20, 0x00, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12};
    EXPECT_EQ(hxmodel::WwnText(wwn, nullptr), "200002A7C35A3112");
    EXPECT_EQ(hxmodel::WwnText(wwn, ":"), "20:00:02:A7:C3:5A:31:12");
}

}  // namespace
