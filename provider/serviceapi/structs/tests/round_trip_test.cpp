// Every record of the index: written, checked by the real xmllint, read back into a zeroed
// record, and compared byte for byte over the bytes that travel; the rest stays zero.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "provider/serviceapi/xml/tests/run_tool.h"
#include "provider/serviceapi/structs/tests/struct_test_support.h"
#include "provider/serviceapi/structs/text_ref.h"

namespace qvu::structs::test {
namespace {

// A new record type needs a row here as well as its pair. Where records nest, the sum repeats the
// numbers of the inner types: HX_NIC_PART_CFG has 4 * 67 + 8 * 40 = 588, built from the 67 of
// HX_PART_PORT_CFG and the 40 of HX_PART_FUNC_CFG, so a changed inner layout means changing both
// rows.
struct Expected {
    const char* type;
    const char* element;  // the record element of the pair
    size_t uncarried;     // bytes that no element carries, nested records included
};

// From the element tables of the record layouts (not from the code's tables).
const Expected kExpected[] = {
    {"HX_ADAPTER_INFO", "HxapiAdapterInfo_OUTPUT", 0},
    {"HX_ADAPTER_INFO_EX", "HxapiAdapterInfoEx_OUTPUT", 20 + 67},
    {"HX_QARN_ADAPTER_INFO", "HxQarnAdapterInfo_OUTPUT", 0},
    {"HX_QARN_ADAPTER_INFO_EX", "HxQarnAdapterInfoEx_OUTPUT", 22},
    {"HX_INTERRUPT_INFO", "HxInterruptInfo_OUTPUT", 0},
    {"HX_LINK_STATUS", "HxLinkStatus_OUTPUT", 0},
    {"HX_LINK_STATUS_EX", "HxLinkStatusEx_OUTPUT", 67},
    {"HX_TASK_OFFLOAD", "HX_TASK_OFFLOAD_OUTPUT", 0},
    {"HX_TCP_IP_CHECKSUM_OFFLOAD", "HX_TCP_IP_CHECKSUM_OFFLOAD_OUTPUT", 0},
    {"HX_TCP_LARGE_SEND_OFFLOAD_V1", "HX_TCP_LARGE_SEND_OFFLOAD_V1_OUTPUT", 0},
    {"HX_IPSEC_OFFLOAD_V1", "HX_IPSEC_OFFLOAD_V1_OUTPUT", 0},
    {"HX_TCP_LARGE_SEND_OFFLOAD_V2", "HX_TCP_LARGE_SEND_OFFLOAD_V2_OUTPUT", 0},
    {"HX_TCP_CONNECTION_OFFLOAD", "HX_TCP_CONNECTION_OFFLOAD_OUTPUT", 0},
    {"HX_OFFLOAD_TCP_CONNECTION", "HX_OFFLOAD_TCP_CONNECTION_OUTPUT", 0},
    {"HX_OFFLOAD_TCP_LARGE_SEND", "HX_OFFLOAD_TCP_LARGE_SEND_OUTPUT", 0},
    {"HX_OFFLOAD_TCP_IP_CHECKSUM", "HX_OFFLOAD_TCP_IP_CHECKSUM_OUTPUT", 0},
    {"HX_IP_ADDRESS", "HX_IP_ADDRESS_OUTPUT", 0},
    {"HX_IP_UNICAST_ADDRESS", "HX_IP_UNICAST_ADDRESS_OUTPUT", 35 + 32},
    {"HX_IP_ADAPTER_GATEWAY_ADDRESS", "HX_IP_ADAPTER_GATEWAY_ADDRESS_OUTPUT", 0},
    {"HX_IPADDR", "HX_IP_ADDR_OUTPUT", 2},
    {"HX_ETHERNET_STATISTICS_EX", "HxEthernetStatisticsEx_OUTPUT", 0},
    {"HX_GENERAL_STATISTICS_EX", "HxGeneralStatisticsEx_OUTPUT", 0},
    {"XML_HX_QARN_STATISTICS_EX", "HxQarnStatisticsEx_OUTPUT", 0},
    {"HX_ISCSI_STATS", "HxISCSIStatistics_OUTPUT", 0},
    {"HX_ISCSI_SESSION_STATS", "HxISCSISessionStatistics_OUTPUT", 0},
    {"HX_ISCSI_IPV4_RT", "HX_ISCSI_IPV4_RT_OUTPUT", 0},
    {"HX_ISCSI_IPV6_RT", "HX_ISCSI_IPV6_RT_OUTPUT", 0},
    {"HXAPI_ISCSI_CONFIG", "HxISCSIConfig_OUTPUT", 0},
    {"HX_ISCIS_IPV6_ADDR", "HxISCSIIpv6_OUTPUT", 0},
    {"HX_FW_INFO", "HxFwInfo_OUTPUT", 16 + 4},
    {"HX_FW_INFO_Q472", "HxFwInfoQ472_OUTPUT", 8},
    {"HX_FW_INFO_Q293", "HxFwInfoQ293_OUTPUT", 8},
    {"HX_FW_EEPROM_INFO", "HxFwEEPROMInfo_OUTPUT", 4},
    {"HX_FW_MEDIA_BOOTSTRAP_REGION", "HxFwMediaBootStrapRegion_OUTPUT", 0},
    {"HX_FW_MEDIA_MANUFACT_REGION", "HxFwMediaManufactRegion_OUTPUT", 4},
    {"HX_FW_MEDIA_VPD", "HxFwMediaVPD_OUTPUT", 0},
    {"HX_SRIOV_VF_INFO", "HxSriovVFInfo_OUTPUT", 28 + 1 + 10 + 2 + 2 + 2 + 64},
    {"HX_SRIOV_VF_STATS", "HxSriovVFStats_OUTPUT", 28 + 384},
    {"HX_RES_CFG", "HxResCfg_OUTPUT", 4 * 8},
    {"HX_XRB_PARAMS", "HX_XRB_PARAMS_OUTPUT", 0},
    {"HX_NIC_PART_CFG", "HxapiNicPartCfg_OUTPUT", 4 * 67 + 8 * 40},
    {"HX_PART_PORT_CFG", "HxapiPartPortCfg_OUTPUT", 67},
    {"HX_PART_FUNC_CFG", "HxapiPartFuncCfg_OUTPUT", 40},
    {"HX_NIV_CFG", "HxNivCfg_OUTPUT", 16 + 4 * 43 + 8 * 45},
    {"HX_NIV_PORT_CFG", "HxNivPortCfg_OUTPUT", 43},
    {"HX_NIV_FUNC_CFG", "HxNivFuncCfg_OUTPUT", 45},
    {"HX_NIV_PORT_PROFILES_CFG", "HxNivPortProfilesCfg_OUTPUT", 0},
    {"HX_ASF_TABLE", "HxAsfTable_OUTPUT", 3 + 2 + 14 + 1024},
    {"HX_ASF20_T", "HxAsf20_T_OUTPUT", 1024},
    {"HX_ASF_INFO", "HxAsfInfo_OUTPUT", 3},
    {"HX_ASF_ADDR", "HxAsfAddr_OUTPUT", 0},
    {"HX_ASF_RMCP", "HxAsfRmcp_OUTPUT", 0},
    {"HX_ASF_MISC", "HxAsfMisc_OUTPUT", 14},
    {"HX_ASF_RCTL", "HxAsfRctl_OUTPUT", 2},
    {"HX_ASF_CONTROLDATA", "HxAsfControlData_OUTPUT", 0},
    {"HX_ASF_ALRT", "HxAsfAlert_OUTPUT", 0},
    {"HX_ASF_ALERTDATA", "HxAsfAlertData_OUTPUT", 0},
    {"HX_SMB_INIT_DATA", "HxSmbInitData_OUTPUT", 0},
    {"HX_LLDP_PARAMS", "HxapiLLDPParam_OUTPUT", 80},
    {"HX_LLDP_CFG_PARAMS", "HxapiLLDPCfgParam_OUTPUT", 80},
    {"HX_DCBX_PARAMS", "HxapiDCBXParam_OUTPUT", 80 + 4 * 32 + 32 * 32},
    {"HX_DCBX_CFG_PARAMS", "HxapiDCBXCfgParam_OUTPUT", 80 + 4 * 32},
    {"HX_DCBX_ADMIN_PRIORITY_APP_TABLE", "HxDCBXAdminPriorityAppTable_OUTPUT", 32},
    {"HX_FW_MEDIA_CODE_OFFSET_REGION[8]", "HxFwMediaCodeOffsetRegion_OUTPUT", 0},
};

// The equal counts catch a pair that was added without a row, and a row whose type is not in the
// index makes PairOf throw, which fails the test.
TEST(StructIndex, EveryPairHasItsElementNameAndCarriedBytes) {
    ASSERT_EQ(std::size(kExpected), AllPairs().size());
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.type);
        const StructPair& pair = PairOf(e.type);
        EXPECT_STREQ(e.element, pair.table->element);
        // The map covers pair.size, not the size of one table, so the row for the eight regions
        // counts the bytes of all eight copies.
        std::vector<bool> carried = CarriedBytes(pair);
        EXPECT_EQ(e.uncarried, static_cast<size_t>(std::count(carried.begin(), carried.end(), false)));
    }
}

// Offsets of the text reference fields, whose number changes on the way.
bool IsTextRefByte(const StructPair& pair, size_t at) {
    // Compares offsets from the start of the record with the table's own fields. It does not
    // descend into nested tables, so a reference held inside a nested record would still be
    // compared as plain bytes.
    for (const Field& f : pair.table->fields)
        if (f.kind == Kind::TextRef && at >= f.offset && at < f.offset + 4u) return true;
    return false;
}

// Two properties are checked at once: carried bytes survive the trip, and the reader leaves the
// others alone. FilledRecord gives no byte the value zero, so a carried byte that the reader
// forgets differs from the original.
TEST(StructRoundTrip, EveryRecordReadsBackWhatItWrote) {
    for (const StructPair& pair : AllPairs()) {
        SCOPED_TRACE(pair.type);
        std::vector<unsigned char> original = FilledRecord(pair, 3);
        // Starts at a value other than success, so the check below passes only if the writer's
        // answer was really delivered.
        int rc = -1;
        std::string text = WriteRecordDocument(pair, original.data(), &rc);
        ASSERT_EQ(0, rc);
        Doc doc = Parse(text);
        ASSERT_TRUE(doc);

        std::vector<unsigned char> back(pair.size, 0);
        // The reader is given the Root element, the parent of the record element, and not the
        // record element itself.
        ASSERT_EQ(0, pair.read(RootOf(doc), back.data()));
        std::vector<bool> carried = CarriedBytes(pair);
        for (size_t i = 0; i < pair.size; ++i) {
            // The reader holds the text under a reference of its own, so the two numbers may
            // differ although the text is the same; the loop after this one compares the texts
            // instead.
            if (IsTextRefByte(pair, i)) continue;
            unsigned expected = carried[i] ? original[i] : 0;
            ASSERT_EQ(expected, back[i]) << "byte " << i;
        }
        for (const Field& f : pair.table->fields) {
            if (f.kind != Kind::TextRef) continue;
            uint32_t a, b;
            // The records are plain byte vectors, so the reference is copied out rather than read
            // through a cast pointer.
            std::memcpy(&a, &original[f.offset], 4);
            std::memcpy(&b, &back[f.offset], 4);
            EXPECT_STREQ(TextOfRef(a), TextOfRef(b));
        }
        // Both records hold references by now, the original from FilledRecord and the other from
        // the reader, so each has to be released. The quotient is the number of table copies: 8
        // for the code offset regions and 1 for a single record.
        ReleaseTextRefs(*pair.table, original.data(), pair.size / pair.table->size);
        ReleaseTextRefs(*pair.table, back.data(), pair.size / pair.table->size);
    }
}

// Answers are formed around a record's text without the writer: the text is what the pair's
// writer writes, and another writer of the same record type is not taken for it.
TEST(StructRoundTrip, EveryRecordTextIsWhatItsWriterWrites) {
    for (const StructPair& pair : AllPairs()) {
        // The entry for the code offset regions has no text function, and calling through the null
        // pointer would crash.
        if (!pair.text) continue;
        SCOPED_TRACE(pair.type);
        std::vector<unsigned char> record = FilledRecord(pair, 5);
        std::string text;
        ASSERT_TRUE(pair.text(text, record.data()));
        // WriteRaw copies the text without escaping, so the two documents are equal only if the
        // text matches the writer's output to the byte. WriteRaw answers a byte count or a
        // negative error, which the comparison turns into 0 for success.
        EXPECT_EQ(WriteRecordDocument(pair, record.data()),
                  WriteDocument([&](xmlTextWriter* w) { return xmlTextWriterWriteRaw(w, BAD_CAST text.c_str()) < 0; }));
        ReleaseTextRefs(*pair.table, record.data(), pair.size / pair.table->size);
    }
    // The unary plus turns the lambda into a plain function pointer with the signature of a real
    // writer of this type. It answers 0, as a successful writer does, so the refusal must come
    // from the function not being the pair's own; the output string has to stay empty too.
    HX_LINK_STATUS_EX status{};
    std::string text;
    EXPECT_FALSE(AppendRecordText(+[](xmlTextWriter*, const HX_LINK_STATUS_EX*) { return 0; }, text, &status));
    EXPECT_TRUE(text.empty());
}

TEST(StructRoundTrip, XmllintAcceptsEveryWrittenDocument) {
    // The process id keeps test processes that run at the same time out of each other's directory.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("qvu_structs_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> args = {"xmllint", "--noout"};
    for (const StructPair& pair : AllPairs()) {
        std::vector<unsigned char> record = FilledRecord(pair, 5);
        // Files are named after the record element, so two pairs sharing an element name would
        // overwrite each other and one would go unchecked.
        std::filesystem::path file = dir / (std::string(pair.table->element) + ".xml");
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before xmllint is started.
        std::ofstream(file) << WriteRecordDocument(pair, record.data());
        args.push_back(file.string());
        ReleaseTextRefs(*pair.table, record.data(), pair.size / pair.table->size);
    }
    // An EXPECT rather than an ASSERT lets the test go on to remove the directory after a
    // rejection.
    EXPECT_EQ(0, serviceapi::test::RunTool(args));  // xmllint names any file it rejects
    std::filesystem::remove_all(dir);
}

struct ChildCount {
    const char* type;
    size_t children;  // element children of the record element
};

// An all-zero record is the telling case: any count stored in it is zero as well, yet the writer
// must still emit the full arrays. HX_SRIOV_VF_INFO, for example, must give 12 + 4 * 257 = 1040
// children. Only direct children count, so a nested record adds one, however many elements it
// holds.
TEST(StructShape, RecordElementsHoldEveryEntryWhateverTheValues) {
    const ChildCount cases[] = {
        {"XML_HX_QARN_STATISTICS_EX", 107},  // the last counter twice
        {"HX_SRIOV_VF_INFO", 12 + 4 * 257},
        {"HX_ISCSI_IPV6_RT", 56},
        {"HX_IP_UNICAST_ADDRESS", 11},       // "LeaseLifetime" twice
        {"HX_IP_ADDRESS", 27},
        {"HX_LLDP_PARAMS", 3 + 134},
        {"HX_DCBX_PARAMS", 1 + 1 + 8 + 4 * 8 + 1 + 16 + 2 + 2 * 8 + 1 + 16 + 8},
        {"HX_DCBX_CFG_PARAMS", 15 + 32 + 1 + 4 + 1},
        {"HX_NIC_PART_CFG", 2 + 2 + 8 + 2 + 4},
        {"HX_NIV_CFG", 2 + 4 + 8 + 2},
        {"HX_NIV_PORT_PROFILES_CFG", 2 + 64},
        {"HX_ASF_TABLE", 3 + 6 + 50 + 1 + 5},
        {"HX_FW_EEPROM_INFO", 1 + 8 + 1 + 1},
        {"HX_RES_CFG", 25},
    };
    for (const ChildCount& c : cases) {
        SCOPED_TRACE(c.type);
        const StructPair& pair = PairOf(c.type);
        // No text reference is stored for this record, so there is nothing to release afterwards.
        std::vector<unsigned char> zero(pair.size, 0);
        Doc doc = Parse(WriteRecordDocument(pair, zero.data()));
        ASSERT_TRUE(doc);
        EXPECT_EQ(c.children, ElementChildren(RootOf(doc), pair.table->element));
    }
}

}  // namespace
}  // namespace qvu::structs::test
