// Record kinds of the firmware engine's build where they differ from this library's: the wider
// management and IPv4 records, accounts with a privilege, roles with property 16, SMBus devices
// by account-style instance, the 2-byte WS-event property 5, the trap record's room, IPMI users.
#include <cstddef>
#include <cstring>

#include "provider/mgmtcfg/hxcfg_kv1.h"
#include "provider/mgmtcfg/hxcfg_typed.h"

namespace hxcfg {
namespace engine_kinds {

namespace k = hxcfg_kv1;

// The extension fields come before the CIM fields here, the reverse of this library's table, and
// 84 precedes 80 while 83 precedes 82. The order therefore follows neither the ids nor the
// structure offsets, so a new entry should not be placed by assuming either.
const Field kMgmtFields[] = {
    HXCFG_MGMT_PORT_FIELDS(k::hxcfg_mgmt_rec_t), HXCFG_MGMT_EXT_FIELDS(k::hxcfg_mgmt_rec_t),
    HXCFG_NUM(k::hxcfg_mgmt_rec_t, dedicated_mac, 65), HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p66, 66),
    HXCFG_MGMT_CIM_FIELDS(k::hxcfg_mgmt_rec_t),
    HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p84, 84), HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p80, 80),
    HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p81, 81), HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p83, 83),
    HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p82, 82), HXCFG_STR(k::hxcfg_mgmt_rec_t, mgmt_p88, 88),
    HXCFG_STR(k::hxcfg_mgmt_rec_t, mgmt_p89, 89), HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p90, 90),
    HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p91, 91), HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p92, 92),
    HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p93, 93), HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p96, 96),
    HXCFG_NUM(k::hxcfg_mgmt_rec_t, mgmt_p97, 97)};
// Reusing the shared writer works because both records begin with the same members. The four
// presets below belong to the engine's extension and lie beyond that common part.
void MgmtDefaults(uint8_t* w, uint32_t n) {
  KindOf(HXCFG_TYPE_MGMT)->defaults(w, n);  // bytes 0-753 are this library's record
  auto& r = As<k::hxcfg_mgmt_rec_t>(w);
  r.mgmt_p84 = 0xFF001100;
  r.mgmt_p82 = 60;
  r.mgmt_p83 = 4;
  r.mgmt_p96 = 0xFF000000;
}

const Field kIPv4Fields[] = {
    HXCFG_IPV4_FIELDS(k::hxcfg_ipv4_rec_t),
    HXCFG_NUM(k::hxcfg_ipv4_rec_t, ipv4_p80, 80), HXCFG_NUM(k::hxcfg_ipv4_rec_t, ipv4_p81, 81),
    HXCFG_NUM(k::hxcfg_ipv4_rec_t, ipv4_p82, 82), HXCFG_NUM(k::hxcfg_ipv4_rec_t, ipv4_p83, 83)};
// Sets the flags itself instead of calling the shared writer, so a change to the shared IPv4 flags
// has to be repeated here.
void IPv4Defaults(uint8_t* w, uint32_t) {
  auto& r = As<k::hxcfg_ipv4_rec_t>(w);
  r.flags = 0xFF000004;
  r.ipv4_p80 = 60;
  r.ipv4_p81 = 64;
  r.ipv4_p82 = 4;
}

const Field kAccountFields[] = {
    HXCFG_ACCOUNT_FIELDS(k::hxcfg_account_rec_t), HXCFG_NUM(k::hxcfg_account_rec_t, privilege, 7)};
// Does not build on the shared writer, because the built-in accounts sit at other instances:
// Administrator is 2 here and 1 there. This record also carries a privilege in addition to the
// role mask.
void AccountDefaults(uint8_t* w, uint32_t n) {
  static const struct { const char* user; uint32_t roles, flags; uint8_t privilege; } kBuiltIn[] = {
      {"", 0x4, 0x13, 2}, {"Administrator", 0x1, 0x1B, 4}, {"Operator", 0x2, 0x13, 3}, {"Auditor", 0xC, 0x3, 15}};
  auto& r = As<k::hxcfg_account_rec_t>(w);
  // Set before the range check so that instances beyond the four built-in ones also get privilege
  // 15, the value Auditor has.
  r.privilege = 15;
  if (n < 1 || n > 4) return;
  SET_TEXT(r, user_id, kBuiltIn[n - 1].user);
  r.roles = kBuiltIn[n - 1].roles;
  r.flags = kBuiltIn[n - 1].flags;
  r.privilege = kBuiltIn[n - 1].privilege;
}

const Field kRoleFields[] = {HXCFG_ROLE_FIELDS(k::hxcfg_role_rec_t, role_p16, 16)};
void RoleDefaults(uint8_t* w, uint32_t n) {
  // Supplies the names, flags and privileges, and ends by storing the instance number in role_id,
  // a member that this build's record does not have under that name.
  KindOf(HXCFG_TYPE_ROLE)->defaults(w, n);
  static const uint8_t kP16[] = {8, 4, 2};
  // Assigned for every n, with an explicit 0 outside 1 to 3, so that nothing written by the shared
  // defaults can remain in it. Roles 1, 2 and 3 get 8, 4 and 2.
  As<k::hxcfg_role_rec_t>(w).role_p16 = n >= 1 && n <= 3 ? kP16[n - 1] : 0;
}

void SMBusDefaults(uint8_t* w, uint32_t n) { KindOf(HXCFG_TYPE_SMBUS)->defaults(w, n); }
// Sets only the two members that depend on the selector; the remaining presets come from
// SMBusDefaults. That function also writes flags and index from its own n, so these values hold
// only if this one runs after it.
void SMBusSelectorDefaults(uint8_t* w, int selector) {
  auto& r = As<hxcfg_smbus_rec_t>(w);
  // Account numbering starts at 1, so the device that is n = 0 in the shared defaults is n = 1
  // here.
  const uint32_t n = InstanceOf(Instance::Account, selector);
  r.flags = n == 1 ? 0xFF000183 : n == 2 ? 0xFF000004 : 0;
  // Stores the low byte of the selector itself, not the instance number n derived from it.
  r.smbus_index = static_cast<uint8_t>(selector);
}

const Field kWSEventFields[] = {HXCFG_WSEVENT_FIELDS(k::hxcfg_wsevent_subscription_rec_t)};

const Field kIpmiUserFields[] = {
    HXCFG_NUM(k::hxcfg_ipmi_user_rec_t, flags, 1), HXCFG_STR(k::hxcfg_ipmi_user_rec_t, user_name, 2),
    HXCFG_NUM(k::hxcfg_ipmi_user_rec_t, ipmi_user_p3, 3), HXCFG_NUM(k::hxcfg_ipmi_user_rec_t, ipmi_user_p4, 4),
    HXCFG_NUM(k::hxcfg_ipmi_user_rec_t, privilege, 5)};
// Instances outside 1 to 4 still get the flags but no name or privilege. Instance 4,
// Administrator, has bit 1 added, giving 0xFF000012.
void IpmiUserDefaults(uint8_t* w, uint32_t n) {
  static const struct { const char* name; uint8_t privilege; } kBuiltIn[] = {
      {"", 2}, {"User", 2}, {"Operator", 3}, {"Administrator", 4}};
  auto& r = As<k::hxcfg_ipmi_user_rec_t>(w);
  r.flags = 0xFF000010 | (n == 4 ? 0x2 : 0);
  if (n < 1 || n > 4) return;
  SET_TEXT(r, user_name, kBuiltIn[n - 1].name);
  r.privilege = kBuiltIn[n - 1].privilege;
}

HXCFG_KIND(kMgmt, HXCFG_TYPE_MGMT, k::hxcfg_mgmt_rec_t, 1016, 1024, kMgmtFields, MgmtDefaults, Instance::None);
HXCFG_KIND(kIPv4, HXCFG_TYPE_IPV4, k::hxcfg_ipv4_rec_t, 52, 52, kIPv4Fields, IPv4Defaults, Instance::None);
HXCFG_KIND(kAccount, HXCFG_TYPE_ACCOUNT, k::hxcfg_account_rec_t, 172, 256, kAccountFields, AccountDefaults, Instance::Account);
HXCFG_KIND(kRole, HXCFG_TYPE_ROLE, k::hxcfg_role_rec_t, 254, 256, kRoleFields, RoleDefaults, Instance::Account);
HXCFG_KIND(kWSEvent, HXCFG_TYPE_WSEVENT_SUBSCRIPTION, k::hxcfg_wsevent_subscription_rec_t, 290, 512, kWSEventFields, nullptr, Instance::Smbus);
// This type has no entry in the shared table, so it can be found only through Kv1KindOf.
HXCFG_KIND(kIpmiUser, HXCFG_TYPE_IPMI_USER, k::hxcfg_ipmi_user_rec_t, 54, 54, kIpmiUserFields, IpmiUserDefaults, Instance::Account);

// Kinds that take this library's table with another room or another instance rule.
RecordKind Changed(uint8_t type, uint16_t capacity, Instance instance, void (*defaults)(uint8_t*, uint32_t),
                   void (*selectorDefaults)(uint8_t*, int)) {
  // A copy, so the shared kind stays as it is for this library's own callers. The lookup is
  // dereferenced unchecked, so type must be in the shared table.
  RecordKind kind = *KindOf(type);
  kind.capacity = capacity;
  kind.instance = instance;
  // Null keeps the shared default writer, whereas selectorDefaults is always replaced and null
  // clears it.
  if (defaults) kind.defaults = defaults;
  kind.selectorDefaults = selectorDefaults;
  return kind;
}

}  // namespace engine_kinds

// Searches the engine's own kinds first and falls back to the shared table. The order matters:
// management, for example, exists in both, and the shared entry describes the narrower record.
const RecordKind* Kv1KindOf(uint8_t type) {
  using namespace engine_kinds;
  // Function-local statics are built on the first call, so they do not depend on the order in
  // which separate sources initialise their globals.
  static const RecordKind kPET = Changed(HXCFG_TYPE_PET, 104, Instance::None, nullptr, nullptr);
  static const RecordKind kSMBus =
      Changed(HXCFG_TYPE_SMBUS, KindOf(HXCFG_TYPE_SMBUS)->capacity, Instance::Account, SMBusDefaults, SMBusSelectorDefaults);
  static const RecordKind* const kOwn[] = {&kMgmt, &kIPv4, &kAccount, &kRole, &kWSEvent, &kIpmiUser, &kPET, &kSMBus};
  for (const RecordKind* kind : kOwn)
    if (kind->type == type) return kind;
  return KindOf(type);
}

}  // namespace hxcfg

// The structures the engine exchanges with this build.
#define KV1_SIZE(T, n) static_assert(sizeof(hxcfg_kv1::T) == (n), #T " size")
// These checks stop the build when a member is added, resized or moved in a way that shifts the
// layout.
#define KV1_AT(T, f, n) static_assert(offsetof(hxcfg_kv1::T, f) == (n), #T "." #f)
KV1_SIZE(hxcfg_mgmt_rec_t, 948);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_ext_half, 752);
KV1_AT(hxcfg_mgmt_rec_t, dedicated_mac, 754);
// The 6-byte address ends at 760. The 2-byte mgmt_p66 then ends at 762, and two padding bytes
// align the 32-bit mgmt_p84 to 764.
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p66, 760);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p84, 764);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p80, 768);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p81, 769);
// mgmt_p81 spans 769 to 788, so three padding bytes precede this 32-bit member.
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p82, 792);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p83, 796);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p88, 797);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p89, 861);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p90, 925);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p91, 926);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p92, 928);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p93, 932);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p96, 936);
KV1_AT(hxcfg_mgmt_rec_t, mgmt_p97, 940);
// The last member ends at 30, and the size is rounded up to a multiple of 4.
KV1_SIZE(hxcfg_ipv4_rec_t, 32);
KV1_AT(hxcfg_ipv4_rec_t, ipv4_p80, 24);
KV1_AT(hxcfg_ipv4_rec_t, ipv4_p81, 26);
KV1_AT(hxcfg_ipv4_rec_t, ipv4_p82, 28);
KV1_AT(hxcfg_ipv4_rec_t, ipv4_p83, 29);
KV1_SIZE(hxcfg_account_rec_t, 160);
KV1_AT(hxcfg_account_rec_t, privilege, 156);
KV1_SIZE(hxcfg_role_rec_t, 236);
KV1_AT(hxcfg_role_rec_t, role_p16, 166);
KV1_SIZE(hxcfg_wsevent_subscription_rec_t, 276);
KV1_AT(hxcfg_wsevent_subscription_rec_t, wsevent_p5, 260);
// The 2-byte wsevent_p5 ends at 262 and padding follows, so this offset would be the same after a
// 4-byte value.
KV1_AT(hxcfg_wsevent_subscription_rec_t, wsevent_p6, 264);
KV1_SIZE(hxcfg_ipmi_user_rec_t, 44);
KV1_AT(hxcfg_ipmi_user_rec_t, user_name, 4);
KV1_AT(hxcfg_ipmi_user_rec_t, ipmi_user_p3, 21);
KV1_AT(hxcfg_ipmi_user_rec_t, ipmi_user_p4, 22);
// 4 + 17 + 1 + 20 gives 42. The record ends at 43 and is padded to 44.
KV1_AT(hxcfg_ipmi_user_rec_t, privilege, 42);
#undef KV1_SIZE
#undef KV1_AT
