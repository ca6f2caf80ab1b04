#pragma once
// The firmware engine's build of the record library: the same store, cipher and property streams
// as hxcfg.h, with its own handle type, a wider management and IPv4 record, changed account, role,
// SMBus and WS-event records, the IPMI user record, unique ordinals and padding checks, and the
// area read through the engine's callback table. A handle of this build is a type of its own, so
// no handle passes between the builds.
#include <stdint.h>

#include "provider/mgmtcfg/hxcfg.h"

namespace hxcfg_kv1 {

using hxcfg_rec_header_t = ::hxcfg_rec_header_t;

struct hxcfg_api_t {
  ::hxcfg_api_t store;
};

struct hxcfg_mgmt_rec_t {
  HXCFG_MGMT_REC_MEMBERS
  uint8_t dedicated_mac[6];  // the management controller's own MAC address
  uint16_t mgmt_p66;
  uint32_t mgmt_p84;
  uint8_t mgmt_p80;
  uint8_t mgmt_p81[20];
  uint32_t mgmt_p82;
  uint8_t mgmt_p83;
  char mgmt_p88[64];
  char mgmt_p89[64];
  uint8_t mgmt_p90;
  uint16_t mgmt_p91;
  uint32_t mgmt_p92;
  uint16_t mgmt_p93;
  uint32_t mgmt_p96;
  uint8_t mgmt_p97[8];
};

struct hxcfg_ipv4_rec_t {
  HXCFG_IPV4_REC_MEMBERS
  uint16_t ipv4_p80;
  uint16_t ipv4_p81;
  uint8_t ipv4_p82;
  uint8_t ipv4_p83;
};

struct hxcfg_account_rec_t {
  HXCFG_ACCOUNT_REC_MEMBERS(privilege)
};

struct hxcfg_role_rec_t {
  HXCFG_ROLE_REC_MEMBERS(role_p16)
};

struct hxcfg_wsevent_subscription_rec_t {
  HXCFG_WSEVENT_REC_MEMBERS(uint16_t)
};

struct hxcfg_ipmi_user_rec_t {
  uint32_t flags;
  char user_name[17];
  uint8_t ipmi_user_p3;
  uint8_t ipmi_user_p4[20];
  uint8_t privilege;
};

using ::hxcfg_ipv6_rec_t;
using ::hxcfg_pet_rec_t;
using ::hxcfg_rsp_rec_t;
using ::hxcfg_conredir_rec_t;
using ::hxcfg_usbredir_rec_t;
using ::hxcfg_8021x_rec_t;
using ::hxcfg_ad_rec_t;
using ::hxcfg_smbus_rec_t;
using ::hxcfg_omdata_rec_t;
using ::hxcfg_smbios_meta_rec_t;
using ::hxcfg_bios_meta_rec_t;
using ::hxcfg_os_info_rec_t;
using ::hxcfg_software_info_rec_t;

#define HXCFG_TYPE_IPMI_USER 68

/* Entry points of the engine. */
int hxcfgInitKv1(hxcfg_api_t* api, unsigned char* buffer, unsigned length);
int hxcfgSetCryptKeysKv1(hxcfg_api_t* api, unsigned key1, unsigned key2);
int hxcfgFormatBufKv1(hxcfg_api_t* api);
int hxcfgVerifyBufKv1(hxcfg_api_t* api, hxcfg_rec_header_t** position);

/* The engine's management-configuration read callback (adapter, buffer, length), or none. */
using MgmtConfigReader = uint32_t (*)(uint32_t adapter, void* buffer, uint32_t length);
/* Where hxcfgReadNVRAM asks for the current callback (the engine's table of the running call). */
void hxcfgSetMgmtConfigReaderSource(MgmtConfigReader (*source)());

using ::hxcfgResultDesc;
int hexcpy(uint8_t* bytes, const char* text, uint32_t size);
int hxcfgGetPropertyIDs(const uint8_t* stream, uint32_t length, uint8_t* ids, uint32_t ids_size);
int hxcfgCryptKv1(hxcfg_api_t* api, uint8_t* data, uint32_t length, uint8_t type, int selector,
                  uint16_t header_ordinal);

/* Store: the calls this library provides too, over this build's handle. */
HXCFG_STORE_CALLS(HXCFG_DECLARE_CALL, HXCFG_DECLARE_CALL)

/* Property streams (the same encoding; values longer than the destination are cut). */
using ::hxcfgGetPropertyPtr;
using ::hxcfgFindPropertyStreamTerminator;
using ::hxcfgCalcPropertyStreamLength;
using ::hxcfgPutProperty;
using ::hxcfgPutPropertyString;
int hxcfgGetProperty(const uint8_t* stream, uint32_t length, uint8_t id, void* dst, uint32_t dst_size);

/* Typed records: readers of the management and IPv4 records, defaults and writers of every kind
   (the shared ones and the IPMI user), in the shapes of hxcfg_records.h. */
#define HXCFG_KV1_TYPED_CALLS(SINGLE_GET, SINGLE, MULTI)      \
  SINGLE_GET(Mgmt, hxcfg_mgmt_rec_t, HXCFG_TYPE_MGMT)          \
  SINGLE_GET(IPv4, hxcfg_ipv4_rec_t, HXCFG_TYPE_IPV4)          \
  HXCFG_TYPED_RECORDS(SINGLE, MULTI)                           \
  MULTI(IpmiUser, hxcfg_ipmi_user_rec_t, HXCFG_TYPE_IPMI_USER)
HXCFG_KV1_TYPED_CALLS(HXCFG_DECLARE_SINGLE_GET, HXCFG_DECLARE_SINGLE_DEFAULTS_AND_PUT,
                      HXCFG_DECLARE_MULTI_DEFAULTS_AND_PUT)

}  // namespace hxcfg_kv1
