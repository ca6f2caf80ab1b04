// Sizes and offsets of the records exchanged with the object model and the documents.
#include <cstddef>

#include "provider/mgmtcfg/hxcfg.h"

// Compile-time checks that pin the byte layout of the typed records, so a changed member, type or
// packing stops the build instead of shifting data that is exchanged as raw structures. One macro
// fixes a record's total size, tail padding included, and the other fixes the offset of a chosen
// member. The chosen members mostly sit behind odd-length text or alignment gaps, where a shift
// would show first.
#define SIZE(T, n) static_assert(sizeof(T) == (n), #T " size")
#define AT(T, f, n) static_assert(offsetof(T, f) == (n), #T "." #f)

SIZE(hxcfg_rec_header_t, 16);
SIZE(hxcfg_mgmt_rec_t, 756);
// The one-byte rmcp_sys_caps sits at 8, so one padding byte precedes this 16-bit port.
AT(hxcfg_mgmt_rec_t, http_port, 10);
AT(hxcfg_mgmt_rec_t, http_realm, 16);
AT(hxcfg_mgmt_rec_t, https_realm, 117);
AT(hxcfg_mgmt_rec_t, wsman_product_vendor, 218);
AT(hxcfg_mgmt_rec_t, log_flush_interval, 284);
AT(hxcfg_mgmt_rec_t, cim_compsys_primary_owner_contact, 415);
AT(hxcfg_mgmt_rec_t, cim_org_id, 736);
// cim_org_id covers 736 to 744; three padding bytes bring this word to a multiple of 4.
AT(hxcfg_mgmt_rec_t, mgmt_ext_word, 748);
AT(hxcfg_mgmt_rec_t, mgmt_ext_half, 752);
SIZE(hxcfg_ipv4_rec_t, 24);
AT(hxcfg_ipv4_rec_t, sec_ns, 20);
SIZE(hxcfg_ipv6_rec_t, 272);
AT(hxcfg_ipv6_rec_t, gateway, 21);
AT(hxcfg_ipv6_rec_t, duid, 69);
AT(hxcfg_ipv6_rec_t, duid_len, 199);
AT(hxcfg_ipv6_rec_t, vendor_class_enterprise_num, 200);
AT(hxcfg_ipv6_rec_t, vendor_class_data, 204);
SIZE(hxcfg_pet_rec_t, 92);
AT(hxcfg_pet_rec_t, retran_interval, 69);
AT(hxcfg_pet_rec_t, heartbeat_interval, 70);
AT(hxcfg_pet_rec_t, community_name, 72);
SIZE(hxcfg_rsp_rec_t, 88);
AT(hxcfg_rsp_rec_t, admin_key, 52);
AT(hxcfg_rsp_rec_t, session_timeout, 80);
SIZE(hxcfg_conredir_rec_t, 152);
AT(hxcfg_conredir_rec_t, conredir_p4, 12);
AT(hxcfg_conredir_rec_t, login_prompt, 18);
AT(hxcfg_conredir_rec_t, conredir_p8, 148);
SIZE(hxcfg_usbredir_rec_t, 260);
SIZE(hxcfg_wsevent_subscription_rec_t, 276);
// wsevent_p5 is one byte at 260, and three padding bytes follow it.
AT(hxcfg_wsevent_subscription_rec_t, wsevent_p6, 264);
AT(hxcfg_wsevent_subscription_rec_t, wsevent_p8, 272);
SIZE(hxcfg_8021x_rec_t, 200);
AT(hxcfg_8021x_rec_t, identity, 134);
SIZE(hxcfg_account_rec_t, 160);
AT(hxcfg_account_rec_t, password, 21);
AT(hxcfg_account_rec_t, organization, 86);
AT(hxcfg_account_rec_t, roles, 152);
AT(hxcfg_account_rec_t, ordinal, 156);
SIZE(hxcfg_role_rec_t, 236);
AT(hxcfg_role_rec_t, privileges, 134);
AT(hxcfg_role_rec_t, role_id, 166);
AT(hxcfg_role_rec_t, role_p7, 168);
AT(hxcfg_role_rec_t, role_p8, 174);
// role_p8 at 174 leaves one padding byte; fifteen words from 176 then end at 236, the full size.
AT(hxcfg_role_rec_t, role_p9, 176);
SIZE(hxcfg_ad_rec_t, 260);
SIZE(hxcfg_omdata_rec_t, 168);
AT(hxcfg_omdata_rec_t, read_access, 8);
AT(hxcfg_omdata_rec_t, data_format, 28);
AT(hxcfg_omdata_rec_t, element_name, 93);
AT(hxcfg_omdata_rec_t, ad_read_access, 160);
SIZE(hxcfg_smbios_meta_rec_t, 16);
AT(hxcfg_smbios_meta_rec_t, max_structure_size, 12);
SIZE(hxcfg_bios_meta_rec_t, 272);
AT(hxcfg_bios_meta_rec_t, bios_data, 17);
SIZE(hxcfg_smbus_rec_t, 16);
AT(hxcfg_smbus_rec_t, smbus_b13, 13);
SIZE(hxcfg_os_info_rec_t, 36);
AT(hxcfg_os_info_rec_t, tz_minutes_west, 24);
// Holds only under 4-byte packing; natural 8-byte alignment would move this member to 32.
AT(hxcfg_os_info_rec_t, memory_size, 28);
SIZE(hxcfg_software_info_rec_t, 52);
AT(hxcfg_software_info_rec_t, swinfo_text6, 33);
SIZE(hxcfg_webfile_rec_t, 148);
AT(hxcfg_webfile_rec_t, webfile_p4, 136);
