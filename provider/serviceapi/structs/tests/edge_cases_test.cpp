// Edge cases of the element form. Readers run on hand-written documents (records start filled
// with 0x5A bytes so that "kept" is visible); writers are checked for the text of one field.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "provider/serviceapi/structs/tests/struct_test_support.h"
#include "provider/serviceapi/structs/text_ref.h"

namespace qvu::structs::test {
namespace {

// Pins down what readers and writers do with odd input. RunCases parses a hand-written body, reads
// it into a record filled with a known byte, then compares the return code and chosen fields, so
// stored, defaulted and untouched values can be told apart. ExpectWritten goes the other way and
// looks for a piece of text in the written document. The records differ in strictness: some refuse
// a bad number with 2042, others store 0 or keep the old value, and an absent required element
// gives kElementMissing.
constexpr uint8_t kKept8 = 0x5A;
// The wider patterns repeat the same byte, so an untouched integer compares equal whatever its
// width or the machine's byte order.
constexpr uint16_t kKept16 = 0x5A5A;
constexpr uint32_t kKept32 = 0x5A5A5A5Au;
constexpr uint64_t kKept64 = 0x5A5A5A5A5A5A5A5Aull;

// One reader run. The check also runs when an error code is expected, because several cases assert
// which fields were stored before the reader gave up.
template <typename T>
struct Case {
    const char* what;
    std::string body;  // children of the parent node handed to the reader
    int rc;
    // Must hold a callable, since calling an empty std::function throws; a case with nothing to
    // check passes an empty lambda.
    std::function<void(const T&)> check;
};

// A document that fails to parse ends this helper through ASSERT_TRUE, which skips the remaining
// cases of the list but not the rest of the calling test.
template <typename T>
void RunCases(int (*read)(xmlNode*, T*), const std::vector<Case<T>>& cases) {
    for (const Case<T>& c : cases) {
        SCOPED_TRACE(c.what);
        // The body becomes the content of Root, so a record element counts as present when it is a
        // direct child of Root.
        Doc doc = Parse("<Root>" + c.body + "</Root>");
        ASSERT_TRUE(doc);
        T record;
        // Refilled for each case, so a value stored by one case can't pass for a result of the
        // next.
        std::memset(&record, kKept8, sizeof record);
        EXPECT_EQ(c.rc, read(RootOf(doc), &record));
        c.check(record);
    }
}

// Nothing is escaped: inner goes in as markup, which is what allows nested calls and raw comments.
// An empty inner gives an opening and a closing tag, so cases that need the self-closed form spell
// it out.
std::string El(const std::string& name, const std::string& inner) {
    return "<" + name + ">" + inner + "</" + name + ">";
}

// Shows that the same bad text has different outcomes by record. The partition readers refuse it
// with 2042 and leave the field alone, down to trailing letters as in "  12xyz". The unicast
// address reader stores 0 for it, and the LLDP reader decides by field. For a field given twice,
// just the return code is fixed, not the value left behind.
TEST(StructReader, NumberConversionsByKind) {
    // A partition's record is taken back by its setter: what its fields cannot hold is refused,
    // never cut, read as 0 or kept.
    RunCases<HX_PART_FUNC_CFG>(ReadHxPartFuncCfgNode, {
        {"8 bits refuse -1", El("HxapiPartFuncCfg_OUTPUT", El("flags", "-1")), 2042,
         [](const HX_PART_FUNC_CFG& r) { EXPECT_EQ(kKept8, r.flags); }},
        // A bandwidth share cut to its field's bits is another share: 300 is no 44, 70000 no 4464.
        {"the bandwidth shares refuse what their fields cannot hold", El("HxapiPartFuncCfg_OUTPUT",
            El("min_bw", "300")), 2042,
         [](const HX_PART_FUNC_CFG& r) { EXPECT_EQ(kKept8, r.min_bw); }},
        {"the largest share too", El("HxapiPartFuncCfg_OUTPUT", El("max_bw", "70000")), 2042,
         [](const HX_PART_FUNC_CFG& r) { EXPECT_EQ(kKept16, r.max_bw); }},
        {"no number", El("HxapiPartFuncCfg_OUTPUT", El("flags", "abc")), 2042,
         [](const HX_PART_FUNC_CFG& r) { EXPECT_EQ(kKept8, r.flags); }},
        {"no 64-bit number", El("HxapiPartFuncCfg_OUTPUT", El("net_mac_addr", "x1")), 2042,
         [](const HX_PART_FUNC_CFG& r) { EXPECT_EQ(kKept64, uint64_t{r.net_mac_addr}); }},
        {"blanks and leading digits", El("HxapiPartFuncCfg_OUTPUT", El("pf_allocation", "  12xyz")), 2042,
         [](const HX_PART_FUNC_CFG& r) { EXPECT_EQ(kKept32, r.pf_allocation); }},
        {"largest 64-bit value", El("HxapiPartFuncCfg_OUTPUT", El("fcoe_node_wwn", "18446744073709551615")), 0,
         [](const HX_PART_FUNC_CFG& r) { EXPECT_EQ(UINT64_MAX, uint64_t{r.fcoe_node_wwn}); }},
        {"beyond 64 bits", El("HxapiPartFuncCfg_OUTPUT", El("fcoe_port_wwn", "99999999999999999999")), 2042,
         [](const HX_PART_FUNC_CFG& r) { EXPECT_EQ(kKept64, uint64_t{r.fcoe_port_wwn}); }},
        {"a field given twice", El("HxapiPartFuncCfg_OUTPUT", El("pf_allocation", "1") + El("pf_allocation", "2")), 2042,
         [](const HX_PART_FUNC_CFG&) {}},
    });
    // Both fields are unusable, so the return code alone doesn't say which one was refused; the
    // two checks show that neither was stored.
    RunCases<HX_NIC_PART_CFG>(ReadHxNicPartCfgNode, {
        {"-1 is no word", El("HxapiNicPartCfg_OUTPUT", El("version", "-1") + El("flags", "abc")), 2042,
         [](const HX_NIC_PART_CFG& r) {
             EXPECT_EQ(kKept32, r.version);
             EXPECT_EQ(kKept32, r.flags);
         }},
    });
    RunCases<HX_IP_UNICAST_ADDRESS>(ReadHxIpUnicastAddressNode, {
        {"signed fields take their written bit pattern back", El("HX_IP_UNICAST_ADDRESS_OUTPUT",
            El("HX_IP_ADDRESS_OUTPUT", "") + El("PrefixOrigin", "4294967295") +
            El("SuffixOrigin", "-2") + El("DadState", "none")), 0,
         [](const HX_IP_UNICAST_ADDRESS& r) {
             // 4294967295 is 0xFFFFFFFF, the bit pattern of -1 in 32 bits and the form the writer
             // gives a negative field. The signed form -2 is taken as well.
             EXPECT_EQ(-1, r.PrefixOrigin);
             EXPECT_EQ(-2, r.SuffixOrigin);
             // Text without a number becomes 0 here, and the reader still reports success.
             EXPECT_EQ(0, r.DadState);
         }},
        {"missing address: the rest is read, then 2025", El("HX_IP_UNICAST_ADDRESS_OUTPUT",
            El("valid", "1") + El("PrefixLength", "64") + El("LeaseLifetime", "7")), kElementMissing,
         [](const HX_IP_UNICAST_ADDRESS& r) {
             EXPECT_EQ(1u, r.valid);
             EXPECT_EQ(64, r.PrefixLength);
             EXPECT_EQ(7u, r.LeaseLifetime);
             // This reader goes on past the missing address and reports it at the end, unlike the
             // records in NestedRecordsAndRequiredParts, which stop there.
             EXPECT_EQ(kKept16, r.Address.sa_family);
         }},
    });
    RunCases<HX_LLDP_PARAMS>(ReadHxLldpParamsNode, {
        {"remote id words store 0 for no number, local ones keep", El("HxapiLLDPParam_OUTPUT",
            El("HxapiLLDPCfgParam_OUTPUT", "") + El("remote_chassis_id_3", "abc") +
            El("local_port_id_1", "abc") + El("remote_port_id_64", "9")), 0,
         [](const HX_LLDP_PARAMS& r) {
             // The suffix of the element name is the array index, so remote_chassis_id_3 lands in
             // entry 3.
             EXPECT_EQ(0u, r.remote_chassis_id[3]);
             // No element was given for entry 2, so it keeps the fill; the 0 in entry 3 comes from
             // text that is no number, not from clearing the array.
             EXPECT_EQ(kKept32, r.remote_chassis_id[2]);
             EXPECT_EQ(kKept32, r.local_port_id[1]);
             EXPECT_EQ(9u, r.remote_port_id[64]);
         }},
    });
}

// Separates elements that are passed over from elements that are refused. Absent or empty ones
// leave the field and still give 0, while one with markup inside gives 2042. A repeated name takes
// the first value here, where the partition record refuses it.
TEST(StructReader, ElementsThatAreSkipped) {
    RunCases<HX_LINK_STATUS>(ReadHxLinkStatusNode, {
        {"missing, empty in both forms, not a direct child",
         El("HxLinkStatus_OUTPUT", "<link_status/><local_Rx_status></local_Rx_status>" +
            El("x", El("remote_Rx_status", "1"))), 0,
         [](const HX_LINK_STATUS& r) {
             // The four fields stand for four ways of having no value: self-closed, an empty pair
             // of tags, nested one level too deep inside x, and not present at all.
             EXPECT_EQ(kKept32, r.link_status);
             EXPECT_EQ(kKept32, r.local_Rx_status);
             EXPECT_EQ(kKept32, r.remote_Rx_status);
             EXPECT_EQ(kKept32, r.auto_negotiation_mode);
         }},
        // A field's value is its whole text: one holding an element or a comment has none to
        // take, neither the text beside it nor nothing.
        {"a field holding an element", El("HxLinkStatus_OUTPUT", El("link_speed", El("y", "4"))), 2042,
         [](const HX_LINK_STATUS& r) { EXPECT_EQ(kKept32, r.link_speed); }},
        {"a field holding a comment", El("HxLinkStatus_OUTPUT", El("duplex_mode", "<!--2-->3")), 2042,
         [](const HX_LINK_STATUS& r) { EXPECT_EQ(kKept32, r.duplex_mode); }},
        {"the first of two elements of one name", El("HxLinkStatus_OUTPUT",
            El("link_speed", "100") + El("link_speed", "200")), 0,
         [](const HX_LINK_STATUS& r) { EXPECT_EQ(100u, r.link_speed); }},
        {"record element not a direct child of the parent",
         El("x", El("HxLinkStatus_OUTPUT", El("link_speed", "1"))), kElementMissing,
         [](const HX_LINK_STATUS& r) { EXPECT_EQ(kKept32, r.link_speed); }},
    });
}

// Covers three text rules: plain text cut or padded to its array, lenient base64, and the strict
// base64 of the ASF keys. For the keys, 28 characters ending in one "=" give 20 bytes and fit
// exactly, while 28 without it give 21 and are refused.
TEST(StructReader, CharacterArraysAndBase64) {
    RunCases<HX_FW_INFO_Q472>(ReadHxFwInfoQ472Node, {
        {"over-long text fills the array without NUL; shorter text is NUL-padded",
         El("HxFwInfoQ472_OUTPUT", El("bc1_ver", "ABCDEFGHIJKLMNOPQRST") + El("bc2_ver", "v7.1")),
         kElementMissing,  // no VPD element
         [](const HX_FW_INFO_Q472& r) {
             // Compared with memcmp because the array has no NUL: 16 of the 20 letters are stored
             // and QRST is dropped.
             EXPECT_EQ(0, std::memcmp(r.bc1_ver, "ABCDEFGHIJKLMNOP", 16));
             // Four characters and twelve zero bytes make up the 16. The fill would show through
             // if the reader stopped after a single NUL.
             EXPECT_EQ(0, std::memcmp(r.bc2_ver, "v7.1\0\0\0\0\0\0\0\0\0\0\0\0", 16));
             EXPECT_EQ(kKept8, static_cast<uint8_t>(r.iscsib_cfg[0]));  // after the VPD
         }},
    });
    RunCases<HX_ADAPTER_INFO_EX>(ReadHxAdapterInfoExNode, {
        {"base64 decoded up to a character outside the alphabet, and to its first NUL",
         El("HxapiAdapterInfoEx_OUTPUT", El("HxapiAdapterInfo_OUTPUT", "") +
            El("team_name", "dGVhbS0x*QUJD") +
            El("driver_name", "")),
         kElementMissing,  // no offload records
         [](const HX_ADAPTER_INFO_EX& r) {
             // "dGVhbS0x" decodes to "team-1"; decoding ends at the "*", so the valid "QUJD"
             // behind it is not appended.
             EXPECT_STREQ("team-1", r.team_name);
             // An empty element leaves this array untouched, whereas an empty ASF key clears its
             // field.
             EXPECT_EQ(kKept8, static_cast<uint8_t>(r.driver_name[0]));
         }},
    });
    // The table's keys are taken back by its setter: a key is the whole text its encoding gives,
    // never the bytes before a zero byte or a stray character.
    RunCases<HX_ASF20_T>(ReadHxAsf20TNode, {
        {"a key is zero-filled after its text", El("HxAsf20_T_OUTPUT", El("kg", "a2V5") + El("ka", "")), 0,
         [](const HX_ASF20_T& r) {
             // "a2V5" decodes to "key", and the initialiser zeroes the other 17 bytes, so the
             // comparison covers the padding as well.
             uint8_t kg[20] = {'k', 'e', 'y'};
             EXPECT_EQ(0, std::memcmp(r.kg, kg, 20));
             EXPECT_EQ(0, r.ka[0]);  // an empty element is the empty key: the setter reads over the held table
         }},
        {"a key of 20 bytes fills its field", El("HxAsf20_T_OUTPUT", El("ko", "MDEyMzQ1Njc4OWFiY2RlZmdoaWo=")), 0,
         [](const HX_ASF20_T& r) { EXPECT_EQ(0, std::memcmp(r.ko, "0123456789abcdefghij", 20)); }},
        {"a zero byte inside a key", El("HxAsf20_T_OUTPUT", El("kg", "a2V5AHRhaWw=")), 2042,
         [](const HX_ASF20_T& r) { EXPECT_EQ(kKept8, r.kg[0]); }},
        {"no whole encoding", El("HxAsf20_T_OUTPUT", El("ko", "====")), 2042,
         [](const HX_ASF20_T& r) { EXPECT_EQ(kKept8, r.ko[0]); }},
        {"a key longer than its field", El("HxAsf20_T_OUTPUT", El("ka", "MDEyMzQ1Njc4OWFiY2RlZmdoaWpr")), 2042,
         [](const HX_ASF20_T& r) { EXPECT_EQ(kKept8, r.ka[0]); }},
    });
}

// A required part that is missing ends these readers on the spot: rows listed before it are
// stored, rows after it keep the fill even if the document holds their elements.
TEST(StructReader, NestedRecordsAndRequiredParts) {
    const std::string linkStatus = El("HxLinkStatus_OUTPUT", El("link_speed", "1000"));
    RunCases<HX_LINK_STATUS_EX>(ReadHxLinkStatusExNode, {
        {"missing nested status ends after version", El("HxLinkStatusEx_OUTPUT",
            El("version", "3") + El("line_speed_Kbps", "5")), kElementMissing,
         [](const HX_LINK_STATUS_EX& r) {
             EXPECT_EQ(3u, r.version);
             EXPECT_EQ(kKept32, r.line_speed_Kbps);
             // The all-ones default for an absent flow_ctrl isn't applied either, because the
             // reader ends before it gets that far.
             EXPECT_EQ(kKept32, r.flow_ctrl);
         }},
    });
    RunCases<HX_ADAPTER_INFO_EX>(ReadHxAdapterInfoExNode, {
        {"missing task offload: fields up to the unicast address are stored",
         El("HxapiAdapterInfoEx_OUTPUT",
            El("HxapiAdapterInfo_OUTPUT", "") + El("mtu", "1500") +
            El("HX_OFFLOAD_TCP_IP_CHECKSUM_OUTPUT", "") + El("HX_OFFLOAD_TCP_LARGE_SEND_OUTPUT", "") +
            El("HX_OFFLOAD_TCP_CONNECTION_OUTPUT", "") +
            El("HX_IP_UNICAST_ADDRESS_OUTPUT", El("HX_IP_ADDRESS_OUTPUT", "")) +
            El("ndis_handle", "9")), kElementMissing,
         [](const HX_ADAPTER_INFO_EX& r) {
             // mtu comes before the missing task offload record and is stored; ndis_handle comes
             // after it and is not, although the document gives 9.
             EXPECT_EQ(1500u, r.mtu);
             EXPECT_EQ(kKept32, r.ndis_handle);
         }},
    });
    RunCases<HX_FW_EEPROM_INFO>(ReadHxFwEEPROMInfoNode, {
        {"three code offset regions, then another element", El("HxFwEEPROMInfo_OUTPUT",
            El("HxFwMediaBootStrapRegion_OUTPUT", "") +
            El("HxFwMediaCodeOffsetRegion_OUTPUT", El("code_len", "10")) +
            El("HxFwMediaCodeOffsetRegion_OUTPUT", El("code_len", "11")) +
            El("HxFwMediaCodeOffsetRegion_OUTPUT", El("code_len", "12")) + El("x", "") +
            El("HxFwMediaCodeOffsetRegion_OUTPUT", El("code_len", "13")) +
            El("HxFwMediaManufactRegion_OUTPUT", "") + El("HxFwMediaVPD_OUTPUT", "")), 0,
         [](const HX_FW_EEPROM_INFO& r) {
             // The regions 10, 11 and 12 fill entries 0 to 2, and the x ends the run, so 13 is not
             // picked up later. The manufacturing and VPD elements behind it are still found,
             // hence the return code 0.
             EXPECT_EQ(10u, r.code_offset[0].code_len);
             EXPECT_EQ(12u, r.code_offset[2].code_len);
             EXPECT_EQ(kKept32, r.code_offset[3].code_len);
         }},
    });
    std::string table = El("version", "8") + El("HxAsfInfo_OUTPUT", "") + El("HxAsfAlert_OUTPUT", "");
    RunCases<HX_ASF_TABLE>(ReadHxAsfTableNode, {
        {"alert entries are required", El("HxAsfTable_OUTPUT", table), kElementMissing,
         [](const HX_ASF_TABLE& r) {
             // The alert element is there but holds no entries, and that is enough to stop the
             // reader before rctl.
             EXPECT_EQ(8, r.version);
             EXPECT_EQ(kKept8, r.rctl.NumberOfControl);
         }},
    });
    std::string cfg = El("dcb_enable", "1");
    // Builds wrappers 0, 1 and 3 with priority i + 1, so the value read tells which wrapper it
    // came from: entry 1 must hold 2.
    for (int i = 0; i < 4; ++i) {
        if (i == 2) continue;
        cfg += El("admin_priority_app_" + std::to_string(i),
                  El("HxDCBXAdminPriorityAppTable_OUTPUT", El("priority", std::to_string(i + 1))));
    }
    cfg += El("admin_default_priority", "5");
    RunCases<HX_DCBX_CFG_PARAMS>(ReadHxDcbxCfgParamsNode, {
        {"missing wrapper 2 ends the reader", El("HxapiDCBXCfgParam_OUTPUT", cfg), kElementMissing,
         [](const HX_DCBX_CFG_PARAMS& r) {
             EXPECT_EQ(1u, r.dcb_enable);
             EXPECT_EQ(2u, r.admin_priority_app[1].priority);
             // Wrapper 3 is in the document with priority 4, yet it isn't read, because the gap at
             // 2 ends the reader instead of being skipped.
             EXPECT_EQ(kKept32, r.admin_priority_app[3].priority);
             EXPECT_EQ(kKept32, r.admin_default_priority);
             EXPECT_EQ(kKept8, r.reserved[0]);
         }},
    });
    std::string profiles = El("version", "1");
    // Name 5 is the one left out of 64, so the checks look at its neighbours: "p4" must be stored
    // and entry 6 untouched.
    for (int i = 0; i < 64; ++i)
        if (i != 5) profiles += El("profile_name_" + std::to_string(i), "p" + std::to_string(i));
    RunCases<HX_NIV_PORT_PROFILES_CFG>(ReadHxNivPortProfilesNode, {
        {"every profile name is required", El("HxNivPortProfilesCfg_OUTPUT", profiles), kElementMissing,
         [](const HX_NIV_PORT_PROFILES_CFG& r) {
             EXPECT_STREQ("p4", r.profile_name[4]);
             EXPECT_EQ(kKept8, static_cast<uint8_t>(r.profile_name[6][0]));
         }},
    });
}

TEST(StructReader, LinkStatusFlowControlDefaultsToAllOnes) {
    // The default shows only in a read that runs to its end, so the nested records the reader
    // requires are supplied, mostly as empty elements.
    std::string parts = El("HxLinkStatus_OUTPUT", "") +
                        El("HX_IP_UNICAST_ADDRESS_OUTPUT", El("HX_IP_ADDRESS_OUTPUT", ""));
    for (const char* e : {"HX_OFFLOAD_TCP_IP_CHECKSUM_OUTPUT", "HX_OFFLOAD_TCP_LARGE_SEND_OUTPUT",
                          "HX_OFFLOAD_TCP_CONNECTION_OUTPUT"})
        parts += El(e, "");
    // The task offload record needs four nested records of its own; an empty element would not do.
    parts += El("HX_TASK_OFFLOAD_OUTPUT",
                El("HX_TCP_IP_CHECKSUM_OFFLOAD_OUTPUT", "") + El("HX_TCP_LARGE_SEND_OFFLOAD_V1_OUTPUT", "") +
                    El("HX_IPSEC_OFFLOAD_V1_OUTPUT", "") + El("HX_TCP_LARGE_SEND_OFFLOAD_V2_OUTPUT", ""));
    parts += El("HX_TCP_CONNECTION_OFFLOAD_OUTPUT", "") +
             El("HX_IP_ADAPTER_GATEWAY_ADDRESS_OUTPUT", El("HX_IP_ADDRESS_OUTPUT", ""));
    RunCases<HX_LINK_STATUS_EX>(ReadHxLinkStatusExNode, {
        {"without flow_ctrl", El("HxLinkStatusEx_OUTPUT", parts + El("mtu", "9000")), 0,
         [](const HX_LINK_STATUS_EX& r) {
             EXPECT_EQ(9000u, r.mtu);
             // An absent flow_ctrl is set to 0xFFFFFFFF instead of keeping the 0x5A fill, which
             // tells "not given" apart from a real value.
             EXPECT_EQ(UINT32_MAX, r.flow_ctrl);
         }},
        {"with flow_ctrl", El("HxLinkStatusEx_OUTPUT", parts + El("flow_ctrl", "2")), 0,
         [](const HX_LINK_STATUS_EX& r) { EXPECT_EQ(2u, r.flow_ctrl); }},
    });
}

// Checks the session name both ways. On writing, the length field limits the text; on reading, the
// element must exist but may be empty.
TEST(StructSessionName, WrittenUpToItsLengthAndRequiredOnReading) {
    struct NameCase {
        const char* name;  // null: the null reference
        // Given separately from the text because a name may contain a zero byte: "a\0bc" holds 4
        // bytes, though strlen would give 1.
        size_t stored;     // bytes held behind the reference
        uint32_t length;
        const char* written;
    };
    // A length of 2 cuts "abc" to "ab". UINT32_MAX and the null reference both give an empty
    // element, and a zero byte ends the text before the length does.
    const NameCase cases[] = {
        {"abc", 3, 2, "<pSessionName>ab</pSessionName>"},
        {"abc", 3, UINT32_MAX, "<pSessionName></pSessionName>"},
        {nullptr, 0, 5, "<pSessionName></pSessionName>"},
        {"a\0bc", 4, 4, "<pSessionName>a</pSessionName>"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.written);
        HX_ISCSI_SESSION_STATS s{};
        // The field holds a reference made by StoreTextRef, not a pointer, and 0 stands for no
        // name. The stored text has to stay alive until the document is written, so it is released
        // at the end of the pass.
        s.pSessionName = c.name ? StoreTextRef(c.name, c.stored) : 0;
        s.SessionNameLength = c.length;
        int rc = -1;
        std::string text = WriteDocument([&](xmlTextWriter* w) { return AddHxISCSISessionStatsNode(w, &s); }, &rc);
        EXPECT_EQ(0, rc);
        EXPECT_NE(std::string::npos, text.find(c.written)) << text;
        ReleaseTextRef(s.pSessionName);
    }
    RunCases<HX_ISCSI_SESSION_STATS>(ReadHxISCSISessionStatsNode, {
        {"missing name: 2025 after SessionId", El("HxISCSISessionStatistics_OUTPUT",
            El("version", "1") + El("SessionId", "77") + El("BytesSent", "5")), kElementMissing,
         [](const HX_ISCSI_SESSION_STATS& r) {
             EXPECT_EQ(77u, uint64_t{r.SessionId});
             EXPECT_EQ(kKept64, uint64_t{r.BytesSent});
         }},
        {"a name is copied and referred to; its length comes from its own element",
         El("HxISCSISessionStatistics_OUTPUT", El("pSessionName", "iqn.x:y") +
            El("SessionNameLength", "40")), 0,
         [](const HX_ISCSI_SESSION_STATS& r) {
             EXPECT_STREQ("iqn.x:y", TextOfRef(r.pSessionName));
             // The length is taken as written, 40, and isn't corrected to the 7 characters of the
             // name.
             EXPECT_EQ(40u, r.SessionNameLength);
             // The reader stored a text of its own for the name, and whoever holds the record has
             // to release it.
             ReleaseTextRef(r.pSessionName);
         }},
        {"an empty name leaves the reference", El("HxISCSISessionStatistics_OUTPUT",
            "<pSessionName/>"), 0,
         [](const HX_ISCSI_SESSION_STATS& r) { EXPECT_EQ(kKept32, r.pSessionName); }},
    });
}

// An output whose every write fails: the text writer fails once its buffer is flushed.
int FailingWrite(void*, const char*, int) { return -1; }
// There is nothing to close behind the buffer, so closing reports success and the failure comes
// from writing alone.
int NoClose(void*) { return 0; }

// The output buffer belongs to the text writer once that is created, so freeing the writer also
// disposes of the buffer.
TEST(StructWriter, FirstFailingWriteAnswers2005) {
    xmlOutputBuffer* out = xmlOutputBufferCreateIO(FailingWrite, NoClose, nullptr, nullptr);
    xmlTextWriter* w = xmlNewTextWriter(out);
    ASSERT_NE(nullptr, w);
    const StructPair& pair = PairOf("HX_SRIOV_VF_INFO");  // large enough to force a flush
    // The bytes are 1, not 0, so the fields hold non-zero numbers. The four names alone come to 4
    // times 257, or 1028 units, to be written.
    std::vector<unsigned char> record(pair.size, 1);
    EXPECT_EQ(kWriteFailed, pair.add(w, record.data()));
    xmlFreeTextWriter(w);
}


// One writer run: set changes a zeroed record, and expected has to appear somewhere in the result.
template <typename T>
struct WriterCase {
    std::string expected;  // a run of the written document
    std::function<void(T&)> set;
};

template <typename T>
void ExpectWritten(int (*add)(xmlTextWriter*, const T*), const std::vector<WriterCase<T>>& cases) {
    for (const WriterCase<T>& c : cases) {
        SCOPED_TRACE(c.expected);
        // Starting from zeros lets a case name just the fields it is about; the other fields are
        // still written around them.
        T record{};
        c.set(record);
        // Starts at -1 so that a result that was not filled in can't pass for success.
        int rc = -1;
        std::string text = WriteDocument([&](xmlTextWriter* w) { return add(w, &record); }, &rc);
        EXPECT_EQ(0, rc);
        EXPECT_NE(std::string::npos, text.find(c.expected)) << text;
    }
}

// Fixes the text form by field kind. A title of 80 letters is written in full without needing a
// NUL, and driver_name stops at its first NUL. team_name goes out as base64, so "team" becomes
// "dGVhbQ==" and an empty name an empty element.
TEST(StructWriter, TextFormsOfFields) {
    ExpectWritten<HX_ADAPTER_INFO_EX>(AddHxAdapterInfoExNode, {
        {"<title>" + std::string(80, 'T') + "</title>",
         [](HX_ADAPTER_INFO_EX& r) { std::memset(r.info.title, 'T', 80); r.info.product_name[0] = 'P'; }},
        {"<driver_name>ab</driver_name>",
         [](HX_ADAPTER_INFO_EX& r) { std::memcpy(r.driver_name, "ab\0cd", 5); }},
        {"<team_name>dGVhbQ==</team_name>", [](HX_ADAPTER_INFO_EX& r) { std::strcpy(r.team_name, "team"); }},
        {"<team_name></team_name>", [](HX_ADAPTER_INFO_EX&) {}},
        {"<max_xmit_link_speed>18446744073709551615</max_xmit_link_speed>",
         [](HX_ADAPTER_INFO_EX& r) { r.max_xmit_link_speed = UINT64_MAX; }},
        {"<PrefixOrigin>4294967295</PrefixOrigin>",
         [](HX_ADAPTER_INFO_EX& r) { r.ip_unicast_address.PrefixOrigin = -1; }},
    });
    // The bytes 10, 0, 0, 1 read as a little-endian number give 10 + 1 * 16777216 = 16777226.
    ExpectWritten<HX_ISCSI_IPV4_RT>(AddHxISCSIIpv4RtNode, {
        {"<IpV4Address>16777226</IpV4Address>",
         [](HX_ISCSI_IPV4_RT& r) { const uint8_t a[4] = {10, 0, 0, 1}; std::memcpy(&r.IpV4Address, a, 4); }},
    });
    // 1 shifted left by 40 is 1099511627776, which would come out as 0 if the field were cut to 32
    // bits.
    ExpectWritten<HX_ETHERNET_STATISTICS_EX>(AddHxEthernetStatisticsExNode, {
        {"<SupportedStatistics>1099511627776</SupportedStatistics>",
         [](HX_ETHERNET_STATISTICS_EX& r) { r.SupportedStatistics = 1ull << 40; }},
    });
    // Array bytes are written unsigned, so 0xFF appears as 255 and not as -1.
    ExpectWritten<HX_QARN_ADAPTER_INFO>(AddHxQarnAdapterInfoNode, {
        {"<mac_address_0>255</mac_address_0>", [](HX_QARN_ADAPTER_INFO& r) { r.mac_address[0] = 0xFF; }},
    });
    // The expected run spans the opening tag and two fields, so it checks their order as well as
    // their values.
    ExpectWritten<HX_ISCIS_IPV6_ADDR>(AddHxISCSIIPv6AddrNode, {
        {"<HxISCSIIpv6_OUTPUT><prefixlen>64</prefixlen><ipv6_0>254</ipv6_0>",
         [](HX_ISCIS_IPV6_ADDR& r) { r.prefixlen = 64; r.ipv6[0] = 0xFE; }},
    });
}

}  // namespace
}  // namespace qvu::structs::test
