// The typed records: layout, property ids, defaults, and their named readers and writers.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "hxcfg_setting.h"
#include "provider/mgmtcfg/hxcfg_typed.h"

namespace hxcfg {
namespace {

// ---- management and network records ----
const Field kMgmtFields[] = {HXCFG_MGMT_PORT_FIELDS(hxcfg_mgmt_rec_t), HXCFG_MGMT_CIM_FIELDS(hxcfg_mgmt_rec_t),
                             HXCFG_MGMT_EXT_FIELDS(hxcfg_mgmt_rec_t)};
// Default writers such as this one receive the raw work area w and an instance number, unnamed
// here because the record has a single instance. They assign only members with a preset value, so
// the rest keep whatever w held. The engine build calls this function on its own wider record, so
// it may touch only members that lie in the layout both records share.
void MgmtDefaults(uint8_t* w, uint32_t) {
  auto& r = As<hxcfg_mgmt_rec_t>(w);
  r.flags = 0xFF0200A3;
  // RMCP and HTTP can both use 623, and the secure pair 664, because RMCP runs over UDP and HTTP
  // over TCP.
  r.rmcp_port = 623;
  r.rsp_port = 664;
  r.http_port = 623;
  r.https_port = 664;
  r.http_session_timeout = 30;
  SET_TEXT(r, http_realm, "Talvenor Management Service");
  SET_TEXT(r, https_realm, "Talvenor Management Service");
  SET_TEXT(r, wsman_product_vendor, "Talvenor Corporation");
  r.log_flush_interval = 5;
  SET_TEXT(r, cim_compsys_element_name, "Computer System");
  SET_TEXT(r, cim_compsys_role, "Managed System");
  SET_TEXT(r, cim_org_id, "QARN");
  r.mgmt_ext_half = 1500;
}

// A field table ties each member to its property id, the byte that precedes a value's length in a
// stored stream. Id 0 ends a stream, so ids start at 1. Renumbering an entry would make values
// already stored under the old id unreadable.
const Field kIPv4Fields[] = {HXCFG_IPV4_FIELDS(hxcfg_ipv4_rec_t)};
void IPv4Defaults(uint8_t* w, uint32_t) { As<hxcfg_ipv4_rec_t>(w).flags = 0xFF000004; }

// HXCFG_NUM is not limited to integers: byte members such as duid use it too, while character text
// such as vendor_class_data uses HXCFG_STR.
const Field kIPv6Fields[] = {
    HXCFG_NUM(hxcfg_ipv6_rec_t, flags, 1), HXCFG_NUM(hxcfg_ipv6_rec_t, addr, 2),
    HXCFG_NUM(hxcfg_ipv6_rec_t, subnet_prefix_len, 3), HXCFG_NUM(hxcfg_ipv6_rec_t, gateway, 4),
    HXCFG_NUM(hxcfg_ipv6_rec_t, pri_ns, 5), HXCFG_NUM(hxcfg_ipv6_rec_t, sec_ns, 6),
    HXCFG_NUM(hxcfg_ipv6_rec_t, duid, 7), HXCFG_NUM(hxcfg_ipv6_rec_t, duid_len, 8),
    HXCFG_NUM(hxcfg_ipv6_rec_t, vendor_class_enterprise_num, 9),
    HXCFG_STR(hxcfg_ipv6_rec_t, vendor_class_data, 10)};
void IPv6Defaults(uint8_t* w, uint32_t) {
  auto& r = As<hxcfg_ipv6_rec_t>(w);
  r.flags = 0xFF000004;
  // 311 is the IANA enterprise number of Microsoft and qualifies the class text set next, so the
  // two should change together.
  r.vendor_class_enterprise_num = 311;
  SET_TEXT(r, vendor_class_data, "MSFT 5.0");
}

// The order is not id order: the address carries id 6 but comes second, and id 2 is not used.
const Field kPETFields[] = {
    HXCFG_NUM(hxcfg_pet_rec_t, flags, 1), HXCFG_STR(hxcfg_pet_rec_t, mgmt_con_addr, 6),
    HXCFG_NUM(hxcfg_pet_rec_t, retran_interval, 3), HXCFG_NUM(hxcfg_pet_rec_t, heartbeat_interval, 4),
    HXCFG_STR(hxcfg_pet_rec_t, community_name, 5)};
// mgmt_con_addr gets no preset, so a record made of defaults alone names no destination for its
// traps.
void PETDefaults(uint8_t* w, uint32_t) {
  auto& r = As<hxcfg_pet_rec_t>(w);
  r.flags = 0xFF000003;
  r.retran_interval = 10;
  r.heartbeat_interval = 60;
  SET_TEXT(r, community_name, HXCFG_DEFAULT_TRAP_COMMUNITY);
}

// Keys are paired with separate length members, so a key and its length have to be written
// together. The flags come last although their id is 1.
const Field kRSPFields[] = {
    HXCFG_NUM(hxcfg_rsp_rec_t, integrity_keylen, 2), HXCFG_NUM(hxcfg_rsp_rec_t, integrity_key, 3),
    HXCFG_NUM(hxcfg_rsp_rec_t, op_keylen, 4), HXCFG_NUM(hxcfg_rsp_rec_t, op_key, 5),
    HXCFG_NUM(hxcfg_rsp_rec_t, admin_keylen, 7), HXCFG_NUM(hxcfg_rsp_rec_t, admin_key, 8),
    HXCFG_NUM(hxcfg_rsp_rec_t, op_rights, 6), HXCFG_NUM(hxcfg_rsp_rec_t, admin_rights, 9),
    HXCFG_NUM(hxcfg_rsp_rec_t, session_timeout, 10), HXCFG_NUM(hxcfg_rsp_rec_t, flags, 1)};
// Presets only the administrator's rights and the timeout. Keys, key lengths, op_rights and flags
// are left as the work area had them.
void RSPDefaults(uint8_t* w, uint32_t) {
  auto& r = As<hxcfg_rsp_rec_t>(w);
  r.admin_rights = 15;
  r.session_timeout = 300;
}

const Field kConRedirFields[] = {
    HXCFG_NUM(hxcfg_conredir_rec_t, flags, 1), HXCFG_NUM(hxcfg_conredir_rec_t, conredir_p2, 2),
    HXCFG_NUM(hxcfg_conredir_rec_t, conredir_p3, 3), HXCFG_NUM(hxcfg_conredir_rec_t, conredir_p4, 4),
    HXCFG_NUM(hxcfg_conredir_rec_t, conredir_p5, 5), HXCFG_STR(hxcfg_conredir_rec_t, login_prompt, 6),
    HXCFG_STR(hxcfg_conredir_rec_t, password_prompt, 7), HXCFG_NUM(hxcfg_conredir_rec_t, conredir_p8, 8)};
void ConRedirDefaults(uint8_t* w, uint32_t) {
  auto& r = As<hxcfg_conredir_rec_t>(w);
  r.flags = 0xFF000001;
  r.conredir_p2 = 1;
  r.conredir_p3 = 87;
  r.conredir_p4 = 1;
  r.conredir_p5 = 57;
  // The trailing space belongs to the prompt text, here and in the password prompt.
  SET_TEXT(r, login_prompt, "login: ");
  SET_TEXT(r, password_prompt, "password: ");
  r.conredir_p8 = 5000;
}

const Field kUSBRedirFields[] = {HXCFG_NUM(hxcfg_usbredir_rec_t, flags, 1),
                                 HXCFG_STR(hxcfg_usbredir_rec_t, usbredir_text, 2)};
void USBRedirDefaults(uint8_t* w, uint32_t) { As<hxcfg_usbredir_rec_t>(w).flags = 2; }

const Field kWSEventFields[] = {HXCFG_WSEVENT_FIELDS(hxcfg_wsevent_subscription_rec_t)};

const Field k8021xFields[] = {
    HXCFG_NUM(hxcfg_8021x_rec_t, flags, 1), HXCFG_STR(hxcfg_8021x_rec_t, password, 2),
    HXCFG_STR(hxcfg_8021x_rec_t, user_name, 3), HXCFG_STR(hxcfg_8021x_rec_t, identity, 4)};
// Sets bits 1 to 15 and leaves bit 0 and the upper half clear, unlike the 0xFF000000-based flags
// of the network records above.
void Dot1xDefaults(uint8_t* w, uint32_t) { As<hxcfg_8021x_rec_t>(w).flags = 0x0000FFFE; }

// ---- accounts, roles, directory ----
const Field kAccountFields[] = {HXCFG_ACCOUNT_FIELDS(hxcfg_account_rec_t),
                                HXCFG_NUM(hxcfg_account_rec_t, ordinal, 6)};
// n counts from 1. Instances 1 to 3 get a built-in name, roles and flags; any other instance gets
// only its ordinal. The engine build has its own version with a different order, where
// Administrator is instance 2.
void AccountDefaults(uint8_t* w, uint32_t n) {
  auto& r = As<hxcfg_account_rec_t>(w);
  // The role masks line up with RoleDefaults when role n takes bit n - 1: 0x1 is role 1, 0x2 is
  // role 2, and Auditor's 0xC has bits 2 and 3, which are the Read Only and Auditor roles.
  static const struct { const char* user; uint32_t roles; } kBuiltIn[] = {
      {"Administrator", 0x1}, {"Operator", 0x2}, {"Auditor", 0xC}};
  if (n >= 1 && n <= 3) {
    SET_TEXT(r, user_id, kBuiltIn[n - 1].user);
    r.roles = kBuiltIn[n - 1].roles;
    r.flags = 3;
  }
  // Outside the range check on purpose of numbering every instance. The cast keeps the low 8 bits,
  // enough for the 32 ordinals that CheckAccountSelector admits.
  r.ordinal = static_cast<uint8_t>(n);
}

const Field kRoleFields[] = {HXCFG_ROLE_FIELDS(hxcfg_role_rec_t, role_id, 5)};
// Names instances 1 to 4 from the table and generates names for the rest: n = 7 gives "Role 7" and
// "QARN:Role7". Generated roles receive no privileges here. The engine build runs this first and
// then sets its own role_p16.
void RoleDefaults(uint8_t* w, uint32_t n) {
  auto& r = As<hxcfg_role_rec_t>(w);
  static const char* const kNames[][2] = {{"Administrator Role", "QARN:Administrator"},
                                          {"Operator Role", "QARN:Operator"},
                                          {"Read Only Role", "QARN:ReadOnly"},
                                          {"Auditor Role", "QARN:Auditor"}};
  if (n >= 1 && n <= 4) {
    SET_TEXT(r, element_name, kNames[n - 1][0]);
    SET_TEXT(r, common_name, kNames[n - 1][1]);
  } else {
    // snprintf cuts a name that is too long and still terminates it within the member.
    std::snprintf(r.element_name, sizeof r.element_name, "Role %u", n);
    std::snprintf(r.common_name, sizeof r.common_name, "QARN:Role%u", n);
  }
  if (n == 1) r.flags = 1;
  // memset fills by byte, so each privilege byte becomes 5 (bits 0 and 2) for Operator and 1 (bit
  // 0) for Read Only. Auditor gets the single entry 21. Administrator is marked by flags instead
  // and has no privilege set here.
  if (n == 2) std::memset(r.privileges, 5, sizeof r.privileges);
  if (n == 3) std::memset(r.privileges, 1, sizeof r.privileges);
  if (n == 4) r.privileges[21] = 0x11;
  r.role_id = static_cast<uint8_t>(n);
}

const Field kADFields[] = {HXCFG_NUM(hxcfg_ad_rec_t, flags, 1), HXCFG_NUM(hxcfg_ad_rec_t, password, 2)};

// Entries follow neither id order nor a gapless range: the access members with ids 8 and 9 precede
// id 4, and id 3 is absent.
const Field kOMDataFields[] = {
    HXCFG_NUM(hxcfg_omdata_rec_t, flags, 1), HXCFG_NUM(hxcfg_omdata_rec_t, owner, 2),
    HXCFG_NUM(hxcfg_omdata_rec_t, read_access, 8), HXCFG_NUM(hxcfg_omdata_rec_t, write_access, 9),
    HXCFG_NUM(hxcfg_omdata_rec_t, offset, 4), HXCFG_NUM(hxcfg_omdata_rec_t, data_size, 5),
    HXCFG_NUM(hxcfg_omdata_rec_t, max_size, 6), HXCFG_STR(hxcfg_omdata_rec_t, data_format, 7),
    HXCFG_STR(hxcfg_omdata_rec_t, element_name, 10), HXCFG_NUM(hxcfg_omdata_rec_t, ad_read_access, 11),
    HXCFG_NUM(hxcfg_omdata_rec_t, ad_write_access, 12)};

// ---- platform description ----
const Field kSMBIOSMetaFields[] = {
    HXCFG_NUM(hxcfg_smbios_meta_rec_t, flags, 1), HXCFG_NUM(hxcfg_smbios_meta_rec_t, smbios_major, 2),
    HXCFG_NUM(hxcfg_smbios_meta_rec_t, smbios_minor, 3), HXCFG_NUM(hxcfg_smbios_meta_rec_t, structure_count, 4),
    HXCFG_NUM(hxcfg_smbios_meta_rec_t, table_crc, 5), HXCFG_NUM(hxcfg_smbios_meta_rec_t, max_structure_size, 6)};

const Field kBIOSMetaFields[] = {
    HXCFG_NUM(hxcfg_bios_meta_rec_t, flags, 1), HXCFG_NUM(hxcfg_bios_meta_rec_t, bios_p2, 2),
    HXCFG_NUM(hxcfg_bios_meta_rec_t, bios_p3, 3), HXCFG_NUM(hxcfg_bios_meta_rec_t, bios_p4, 4),
    HXCFG_NUM(hxcfg_bios_meta_rec_t, bios_p5, 5), HXCFG_NUM(hxcfg_bios_meta_rec_t, bios_data, 6)};

// The number in a member's name is not its property id: smbus_b5 is property 3 and smbus_b12 is
// property 16. Ids jump from 9 to 16.
const Field kSMBusFields[] = {
    HXCFG_NUM(hxcfg_smbus_rec_t, flags, 1), HXCFG_NUM(hxcfg_smbus_rec_t, smbus_index, 2),
    HXCFG_NUM(hxcfg_smbus_rec_t, smbus_b5, 3), HXCFG_NUM(hxcfg_smbus_rec_t, smbus_b6, 4),
    HXCFG_NUM(hxcfg_smbus_rec_t, smbus_b7, 5), HXCFG_NUM(hxcfg_smbus_rec_t, smbus_b8, 6),
    HXCFG_NUM(hxcfg_smbus_rec_t, smbus_b9, 7), HXCFG_NUM(hxcfg_smbus_rec_t, smbus_b10, 8),
    HXCFG_NUM(hxcfg_smbus_rec_t, smbus_b11, 9), HXCFG_NUM(hxcfg_smbus_rec_t, smbus_b12, 16),
    HXCFG_NUM(hxcfg_smbus_rec_t, smbus_b13, 17)};
// n counts from 0 here, and only device 0 gets non-zero flags. The engine build reuses the other
// presets but numbers its devices differently, so it replaces flags and index afterwards in
// SMBusSelectorDefaults.
void SMBusDefaults(uint8_t* w, uint32_t n) {
  auto& r = As<hxcfg_smbus_rec_t>(w);
  r.flags = n == 0 ? 0xFF000183 : 0;
  r.smbus_index = static_cast<uint8_t>(n);
  r.smbus_b6 = 15;
  r.smbus_b7 = 50;
  r.smbus_b8 = 25;
  r.smbus_b10 = 4;
}

const Field kOsInfoFields[] = {
    HXCFG_NUM(hxcfg_os_info_rec_t, flags, 1), HXCFG_NUM(hxcfg_os_info_rec_t, os_type, 2),
    HXCFG_STR(hxcfg_os_info_rec_t, os_version, 3), HXCFG_NUM(hxcfg_os_info_rec_t, tz_minutes_west, 4),
    HXCFG_NUM(hxcfg_os_info_rec_t, memory_size, 6)};

// Here the numbers in the member names do match the property ids, and the table lists 16 to 18
// before 4 and 6.
const Field kSoftwareInfoFields[] = {
    HXCFG_NUM(hxcfg_software_info_rec_t, flags, 1), HXCFG_NUM(hxcfg_software_info_rec_t, swinfo_p16, 16),
    HXCFG_NUM(hxcfg_software_info_rec_t, swinfo_p17, 17), HXCFG_NUM(hxcfg_software_info_rec_t, swinfo_p18, 18),
    HXCFG_STR(hxcfg_software_info_rec_t, swinfo_text4, 4), HXCFG_STR(hxcfg_software_info_rec_t, swinfo_text6, 6)};

const Field kWebFileFields[] = {
    HXCFG_NUM(hxcfg_webfile_rec_t, flags, 1), HXCFG_STR(hxcfg_webfile_rec_t, file_name, 2),
    HXCFG_STR(hxcfg_webfile_rec_t, content_type, 3), HXCFG_NUM(hxcfg_webfile_rec_t, webfile_p4, 4),
    HXCFG_NUM(hxcfg_webfile_rec_t, webfile_p6, 6), HXCFG_NUM(hxcfg_webfile_rec_t, webfile_p7, 7)};
void WebFileDefaults(uint8_t* w, uint32_t) {
  SET_TEXT(As<hxcfg_webfile_rec_t>(w), content_type, "application/octet-string");
}


HXCFG_KIND(kMgmt, HXCFG_TYPE_MGMT, hxcfg_mgmt_rec_t, 790, 1024, kMgmtFields, MgmtDefaults, Instance::None);
HXCFG_KIND(kIPv4, HXCFG_TYPE_IPV4, hxcfg_ipv4_rec_t, 36, 36, kIPv4Fields, IPv4Defaults, Instance::None);
HXCFG_KIND(kIPv6, HXCFG_TYPE_IPV6, hxcfg_ipv6_rec_t, 292, 292, kIPv6Fields, IPv6Defaults, Instance::None);
HXCFG_KIND(kPET, HXCFG_TYPE_PET, hxcfg_pet_rec_t, 102, 204, kPETFields, PETDefaults, Instance::None);
HXCFG_KIND(kRSP, HXCFG_TYPE_RSP, hxcfg_rsp_rec_t, 108, 216, kRSPFields, RSPDefaults, Instance::None);
HXCFG_KIND(kConRedir, HXCFG_TYPE_CONREDIR, hxcfg_conredir_rec_t, 168, 168, kConRedirFields, ConRedirDefaults, Instance::None);
HXCFG_KIND(kUSBRedir, HXCFG_TYPE_USBREDIR, hxcfg_usbredir_rec_t, 264, 264, kUSBRedirFields, USBRedirDefaults, Instance::None);
// Under the Smbus rule the first device is n = 0, which SMBusDefaults relies on. Switching this
// kind to the Account rule without adapting the defaults would give the non-zero flags to the
// wrong instance.
HXCFG_KIND(kSMBus, HXCFG_TYPE_SMBUS, hxcfg_smbus_rec_t, 38, 38, kSMBusFields, SMBusDefaults, Instance::Smbus);
HXCFG_KIND(kAccount, HXCFG_TYPE_ACCOUNT, hxcfg_account_rec_t, 172, 256, kAccountFields, AccountDefaults, Instance::Account);
HXCFG_KIND(kRole, HXCFG_TYPE_ROLE, hxcfg_role_rec_t, 254, 256, kRoleFields, RoleDefaults, Instance::Account);
// A null default writer means that the kind has no preset values of its own.
HXCFG_KIND(kBIOSMeta, HXCFG_TYPE_BIOS_META, hxcfg_bios_meta_rec_t, 284, 284, kBIOSMetaFields, nullptr, Instance::None);
HXCFG_KIND(kSMBIOSMeta, HXCFG_TYPE_SMBIOS_META, hxcfg_smbios_meta_rec_t, 28, 28, kSMBIOSMetaFields, nullptr, Instance::None);
HXCFG_KIND(kWSEvent, HXCFG_TYPE_WSEVENT_SUBSCRIPTION, hxcfg_wsevent_subscription_rec_t, 290, 512, kWSEventFields, nullptr, Instance::Smbus);
HXCFG_KIND(kOsInfo, HXCFG_TYPE_OS_INFO, hxcfg_os_info_rec_t, 46, 46, kOsInfoFields, nullptr, Instance::None);
HXCFG_KIND(kSoftwareInfo, HXCFG_TYPE_SOFTWARE_INFO, hxcfg_software_info_rec_t, 64, 64, kSoftwareInfoFields, nullptr, Instance::None);
HXCFG_KIND(kAD, HXCFG_TYPE_ACTIVE_DIRECTORY, hxcfg_ad_rec_t, 264, 264, kADFields, nullptr, Instance::None);
HXCFG_KIND(kOMData, HXCFG_TYPE_OMDATA, hxcfg_omdata_rec_t, 256, 512, kOMDataFields, nullptr, Instance::Smbus);
HXCFG_KIND(k8021x, HXCFG_TYPE_8021X, hxcfg_8021x_rec_t, 206, 206, k8021xFields, Dot1xDefaults, Instance::None);
}  // namespace

// Web file descriptors are read by the scheme but written compactly (hxcfgCreateWebFileRecord).
extern const RecordKind kWebFile;
// A const object at namespace scope is local to its source by default; the extern declaration just
// above gives this one external linkage.
HXCFG_KIND(kWebFile, HXCFG_TYPE_WEB_FILE, hxcfg_webfile_rec_t, 160, 160, kWebFileFields, WebFileDefaults, Instance::None);

// kWebFile is left out, so the functions that need it name it directly. A kind used by the
// generated calls below has to be listed here for its type to be found.
const RecordKind* const kKinds[] = {&kMgmt, &kIPv4, &kIPv6, &kPET, &kRSP, &kConRedir, &kUSBRedir,
                                    &kSMBus, &kAccount, &kRole, &kBIOSMeta, &kSMBIOSMeta,
                                    &kWSEvent, &kOsInfo, &kSoftwareInfo, &kAD, &kOMData, &k8021x};
const size_t kKindCount = sizeof kKinds / sizeof kKinds[0];

}  // namespace hxcfg

using namespace hxcfg;

// The defaults of the selector's instance, clipped to the caller's size.
int hxcfg::DefaultsInto(const RecordKind& kind, void* dst, uint32_t size, int selector) {
  // Not initialised here, so Defaults has to fill at least kind.size bytes. A record larger than
  // 1024 bytes would need a larger buffer.
  uint8_t work[1024];
  Defaults(kind, work, selector);
  // Clearing all of dst first means that a caller with a larger structure sees zeros beyond
  // kind.size.
  std::memset(dst, 0, size);
  // Copies the smaller of the two sizes. With size 10 and a kind of 24 bytes, the caller gets the
  // first 10 bytes, possibly ending inside a member.
  std::memcpy(dst, work, size < kind.size ? size : kind.size);
  return 0;
}

// Accepts two forms of selector for the same 32 places: a plain instance from 0 to 31, or the
// ordinal flag with 1 to 32 in the low 16 bits. Returns 0 when the selector is valid.
int hxcfg::CheckAccountSelector(int selector) {
  const uint32_t sel = static_cast<uint32_t>(selector);
  // Has to come before the flag test: -1 has every bit set, so it would otherwise be taken for
  // ordinal 0xFFFF and reported as a bad ordinal instead of a bad instance.
  if (selector == -1) return HXCFG_INVALID_INSTANCE;
  if (sel & HXCFG_SEL_ORDINAL) {
    const uint32_t k = sel & 0xFFFF;
    return k == 0 || k > 32 ? HXCFG_INVALID_ORDINAL : 0;
  }
  return sel > 31 ? HXCFG_INVALID_INSTANCE : 0;
}

namespace {
// This library's handle is the store; its kinds are its own whatever build rules a handle has.
hxcfg_api_t* Store(hxcfg_api_t* api) { return api; }
// Dereferences the lookup without a check, so type must have an entry in kKinds. The engine build
// defines Store and Kind under the same names, which lets the same macros generate its calls over
// its own handle and kinds.
const RecordKind& Kind(uint8_t type) { return *KindOf(type); }
}  // namespace

extern "C" {

// One record list drives both expansions, so a record added to it gets defaults, a writer and a
// reader here, and defaults and a writer in the engine build as well.
HXCFG_TYPED_RECORDS(HXCFG_DEFINE_SINGLE_DEFAULTS_AND_PUT, HXCFG_DEFINE_MULTI_DEFAULTS_AND_PUT)
HXCFG_TYPED_RECORDS(HXCFG_DEFINE_SINGLE_GET, HXCFG_DEFINE_MULTI_GET)

int hxcfgGetWebFileRecordDefaults(hxcfg_webfile_rec_t* dst, uint32_t size) {
  // The selector makes no difference to the values, since WebFileDefaults ignores the instance
  // number.
  return DefaultsInto(kWebFile, dst, size, -1);
}

int hxcfgGetWebFileRecord(hxcfg_api_t* api, hxcfg_webfile_rec_t* dst, uint32_t size, int selector,
                          hxcfg_rec_header_t* header) {
  // Works on a local copy because kWebFile is const and shared, and its own instance rule has to
  // stay None for the defaults call.
  RecordKind k = kWebFile;
  k.instance = Instance::Smbus;  // read by the caller's selector
  return Read(api, k, dst, size, selector, header);
}

}  // extern "C"
