// Byte-exact documents for a representative set of records: flat, fixed arrays, base64 keys,
// nested records in wrappers and dotted names. QVU_UPDATE_GOLDEN=1 rewrites the files.
#include <gtest/gtest.h>

#include <cstring>

#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "provider/serviceapi/structs/tests/struct_golden.h"
#include "provider/serviceapi/structs/tests/struct_test_support.h"

namespace qvu::structs::test {
namespace {

// Each test fills one record, lets its writer produce the text and compares that with a stored
// file. The larger records start zeroed, so members a test does not set still have fixed content
// in the file. A change in element order, number format or encoding therefore shows up as a
// difference.
TEST(StructGolden, FlatLinkStatus) {
    // The values are assigned by position, so reordering the struct's members would move them to
    // other elements.
    HX_LINK_STATUS s{1, 2, 3, 1, 0, 2, 10000};
    ExpectGolden("link_status.xml", Written(AddHxLinkStatusNode, s));
}

TEST(StructGolden, ByteArraysOfAdapterRecord) {
    HX_QARN_ADAPTER_INFO a{};
    a.bus_no = 4;
    a.device_no = 0;
    a.function_no = 1;
    a.vendor_id = 0xABCD;
    a.device_id = 0x1234;
    a.link_status = 1;
    const uint8_t mac[8] = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0, 0};
    std::memcpy(a.mac_address, mac, 8);
    // Six bytes are copied here but eight into mac_address. The rest of node_address stays as the
    // initializer zeroed it.
    std::memcpy(a.node_address, mac, 6);
    a.drv_state = 0xFFFFFFFFu;
    ExpectGolden("qarn_adapter_info.xml", Written(AddHxQarnAdapterInfoNode, a));
}

TEST(StructGolden, Base64KeysCutAtTheirFirstZeroByte) {
    HX_ASF20_T t{};
    t.kgsize = 20;
    // Base64 turns each started group of three bytes into four characters: 20 bytes make 7 groups,
    // hence 28.
    std::memcpy(t.kg, "0123456789abcdefghij", 20);  // twenty non-zero bytes: 28 characters
    t.kosize = 5;
    // The ten bytes are k, e, y, 0x01, 0xFF, a zero and "tail". Five stand before the zero, which
    // agrees with kosize.
    std::memcpy(t.ko, "key\x01\xff\0tail", 10);       // cut at the sixth byte
    t.kasize = 0;                                      // empty key: empty element
    t.op_rights = 3;
    t.admin_rights = 4;
    t.session_timeout = 60;
    ExpectGolden("asf20_keys.xml", Written(AddHxAsf20TNode, t));
}

TEST(StructGolden, NestedEntriesInWrappers) {
    HX_DCBX_CFG_PARAMS c{};
    c.dcb_enable = 1;
    c.admin_dcbx_version = 2;
    for (unsigned i = 0; i < 8; ++i) {
        // The shares add up to 100: 30 for the first and 10 for each of the other seven.
        c.admin_configuration_bw_percentage[i] = i == 0 ? 30 : 10;
        c.admin_configuration_ets_pg[i] = i;
    }
    c.admin_pfc_bitmap = 0x08;
    // The first two slots are filled, and later ones stay zero from the initializer.
    c.admin_priority_app[0] = {1, 3, 0, 0x8906, {}};
    c.admin_priority_app[1] = {1, 4, 1, 3260, {}};
    c.admin_default_priority = 0xFFFFFFFFu;
    std::memset(c.reserved, 0xAA, sizeof c.reserved);  // not carried
    ExpectGolden("dcbx_cfg_params.xml", Written(AddHxDcbxCfgParamsNode, c));
}

TEST(StructGolden, DottedNamesOfEmbeddedMembers) {
    HX_INTERRUPT_INFO i{};
    i.IntType = 2;
    i.Charactristic.Msi.MsiVersion = 1;
    // The five Msi values all differ, so two swapped members would change the file.
    i.Charactristic.Msi.MsgData = 0x4021;
    i.Charactristic.Msi.MsgAddressLow = 0xFEE00000u;
    i.Charactristic.Msi.NumOfEnabledMsgs = 8;
    i.Charactristic.Msi.NumOfCapableMsgs = 16;
    ExpectGolden("interrupt_info.xml", Written(AddHxInterruptInfoNode, i));
}

}  // namespace
}  // namespace qvu::structs::test
