#pragma once
// The typed-record scheme: one table per record kind drives its defaults, reader and writer.
#include <cstddef>
#include <cstdint>

#include "provider/mgmtcfg/hxcfg.h"

namespace hxcfg {

// One property of a record structure. Strings are written with `width` bytes (the field holds
// one more for the terminator); numbers and byte arrays with the field's size.
struct Field {
  uint16_t offset;
  uint16_t bytes;
  uint8_t id;
  uint16_t width;  // 0: not a string
  const char* name;
};

// How the selector picks the instance number whose defaults apply.
enum class Instance { None, Account, Smbus };

struct RecordKind {
  uint8_t type;
  const char* name;
  uint16_t size;
  uint16_t capacity;
  uint16_t readSize;
  const Field* fields;
  size_t fieldCount;
  void (*defaults)(uint8_t* work, uint32_t instance);
  Instance instance;
  // Defaults that also need the selector as given (applied after `defaults`).
  void (*selectorDefaults)(uint8_t* work, int selector) = nullptr;
};

// The kinds in the order hxcfgUpdatePropertyStreamRecords visits them.
extern const RecordKind* const kKinds[];
extern const size_t kKindCount;
const RecordKind* KindOf(uint8_t type);
// The firmware engine's build: its own kinds where they differ, else this build's.
const RecordKind* Kv1KindOf(uint8_t type);

// Accounts and roles are written by ordinal 1-32 or index 0-31: -14 or -12 otherwise.
int CheckAccountSelector(int selector);
uint32_t InstanceOf(Instance rule, int selector);
void Defaults(const RecordKind& k, uint8_t* work, int selector);
int DefaultsInto(const RecordKind& kind, void* dst, uint32_t size, int selector);
int Read(hxcfg_api_t* api, const RecordKind& k, void* dst, uint32_t size, int selector,
         hxcfg_rec_header_t* header);
int Write(hxcfg_api_t* api, const RecordKind& k, const void* src, uint32_t size, int selector,
          int flags, int reserve);
// Write after the selector check of accounts and roles: what hxcfgPutRecord does for a kind.
int Put(hxcfg_api_t* api, const RecordKind& k, const void* src, uint32_t size, int selector,
        int flags, int reserve);

// The typed-record calls of one build, for HXCFG_TYPED_RECORDS: each build defines them from
// these, with `Store(api)` the store of its handle and `Kind(type)` its kind of a record type.
#define HXCFG_DEFINE_SINGLE_DEFAULTS_AND_PUT(X, T, type)                                         \
  int hxcfgGet##X##RecordDefaults(T* dst, uint32_t size) {                                        \
    return ::hxcfg::DefaultsInto(Kind(type), dst, size, -1);                                      \
  }                                                                                               \
  int hxcfgPut##X##Record(hxcfg_api_t* api, const T* src, uint32_t size, int flags, int reserve) { \
    return ::hxcfg::Put(Store(api), Kind(type), src, size, -1, flags, reserve);                   \
  }
#define HXCFG_DEFINE_SINGLE_GET(X, T, type)                                                      \
  int hxcfgGet##X##Record(hxcfg_api_t* api, T* dst, uint32_t size, hxcfg_rec_header_t* header) { \
    return ::hxcfg::Read(Store(api), Kind(type), dst, size, -1, header);                         \
  }
#define HXCFG_DEFINE_MULTI_DEFAULTS_AND_PUT(X, T, type)                                           \
  int hxcfgGet##X##RecordDefaults(T* dst, uint32_t size, int selector) {                          \
    return ::hxcfg::DefaultsInto(Kind(type), dst, size, selector);                                \
  }                                                                                               \
  int hxcfgPut##X##Record(hxcfg_api_t* api, const T* src, uint32_t size, int selector, int flags, \
                          int reserve) {                                                          \
    return ::hxcfg::Put(Store(api), Kind(type), src, size, selector, flags, reserve);             \
  }
#define HXCFG_DEFINE_MULTI_GET(X, T, type)                                         \
  int hxcfgGet##X##Record(hxcfg_api_t* api, T* dst, uint32_t size, int selector,   \
                          hxcfg_rec_header_t* header) {                            \
    return ::hxcfg::Read(Store(api), Kind(type), dst, size, selector, header);     \
  }

// Table helpers of the record kinds.
#define HXCFG_NUM(T, f, id) {static_cast<uint16_t>(offsetof(T, f)), sizeof(T::f), id, 0, #f}
#define HXCFG_STR(T, f, id) {static_cast<uint16_t>(offsetof(T, f)), sizeof(T::f), id, sizeof(T::f) - 1, #f}
#define HXCFG_KIND(var, type, T, cap, read, fields, defaults, inst) \
  const RecordKind var = {type, #T, sizeof(T), cap, read, fields, sizeof fields / sizeof fields[0], defaults, inst}
// Field rows of the members both builds' records share (hxcfg_records.h), for a structure T of
// either build, in the order both write them; each build's table puts its own rows around these.
#define HXCFG_MGMT_PORT_FIELDS(T)                                                              \
  HXCFG_NUM(T, flags, 1), HXCFG_NUM(T, rmcp_port, 2), HXCFG_NUM(T, rsp_port, 3),                 \
      HXCFG_NUM(T, rmcp_sys_caps, 11), HXCFG_NUM(T, http_port, 4), HXCFG_NUM(T, https_port, 5), \
      HXCFG_NUM(T, http_session_timeout, 10), HXCFG_STR(T, http_realm, 6),                      \
      HXCFG_STR(T, https_realm, 7), HXCFG_STR(T, wsman_product_vendor, 8),                      \
      HXCFG_NUM(T, vaux_link_speed, 9), HXCFG_NUM(T, log_flush_interval, 32)
#define HXCFG_MGMT_CIM_FIELDS(T)                                                                  \
  HXCFG_STR(T, cim_compsys_element_name, 12), HXCFG_STR(T, cim_compsys_primary_owner_name, 13), \
      HXCFG_STR(T, cim_compsys_primary_owner_contact, 14), HXCFG_STR(T, cim_compsys_role, 15),  \
      HXCFG_STR(T, cim_org_id, 16)
#define HXCFG_MGMT_EXT_FIELDS(T) HXCFG_NUM(T, mgmt_ext_word, 48), HXCFG_NUM(T, mgmt_ext_half, 64)
#define HXCFG_IPV4_FIELDS(T)                                                                  \
  HXCFG_NUM(T, flags, 1), HXCFG_NUM(T, addr, 2), HXCFG_NUM(T, subnet_mask, 3),                  \
      HXCFG_NUM(T, gateway, 4), HXCFG_NUM(T, pri_ns, 5), HXCFG_NUM(T, sec_ns, 6)
#define HXCFG_WSEVENT_FIELDS(T)                                                               \
  HXCFG_NUM(T, flags, 1), HXCFG_STR(T, wsevent_text, 2), HXCFG_NUM(T, wsevent_p5, 5),           \
      HXCFG_NUM(T, wsevent_p6, 6), HXCFG_NUM(T, wsevent_p7, 7), HXCFG_NUM(T, wsevent_p8, 8)
#define HXCFG_ACCOUNT_FIELDS(T)                                                               \
  HXCFG_NUM(T, flags, 1), HXCFG_STR(T, user_id, 2), HXCFG_STR(T, password, 3),                  \
      HXCFG_STR(T, organization, 4), HXCFG_NUM(T, roles, 5)
#define HXCFG_ROLE_FIELDS(T, id_byte, id)                                                     \
  HXCFG_NUM(T, flags, 1), HXCFG_STR(T, element_name, 2), HXCFG_STR(T, common_name, 3),          \
      HXCFG_NUM(T, privileges, 4), HXCFG_NUM(T, id_byte, id), HXCFG_NUM(T, role_p6, 6),         \
      HXCFG_NUM(T, role_p7, 7), HXCFG_NUM(T, role_p8, 8), HXCFG_NUM(T, role_p9, 9)
template <class T>
T& As(uint8_t* work) {
  return *reinterpret_cast<T*>(work);
}
inline void SetText(char* field, size_t size, const char* text) {
  size_t n = 0;
  for (; n + 1 < size && text[n]; ++n) field[n] = text[n];
  field[n] = 0;
}
#define SET_TEXT(r, f, text) ::hxcfg::SetText(r.f, sizeof r.f, text)

}  // namespace hxcfg
