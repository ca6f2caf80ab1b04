#pragma once
/* Calls of the management processor on NICs that carry management firmware: processors, enable
   state, the configuration area, the record key words, shared memory and events, and the data and
   web-data areas. Every call answers 0 or a library code. */
#include <stdint.h>

#ifndef HXAPI_CALL
#define HXAPI_CALL __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define HX_MGMT_PROCESSOR_ASF 0x1u
#define HX_MGMT_PROCESSOR_DASH 0x4u
/* HX_FW_INFO.flags bits that tell management firmware is present. */
#define HX_FW_FLAG_MGMT_MASK 0x13u

HXAPI_CALL uint32_t HxapiGetMgmtProcessors(uint32_t handle, uint32_t* processors);
HXAPI_CALL uint32_t HxapiGetMgmtEnableState(uint32_t handle, uint32_t* state);
HXAPI_CALL uint32_t HxapiSetMgmtEnableState(uint32_t handle, uint32_t state);
/* The configuration area, read and written from its start; a write past its end answers 3, a
   read into a longer buffer fills the area's length. */
HXAPI_CALL uint32_t HxapiGetMgmtConfigLength(uint32_t handle, uint32_t* length);
HXAPI_CALL uint32_t HxapiGetMgmtConfig(uint32_t handle, void* buffer, uint32_t length);
HXAPI_CALL uint32_t HxapiSetMgmtConfig(uint32_t handle, const void* buffer, uint32_t length);
HXAPI_CALL uint32_t HxapiGetMgmtOTPKeys(uint32_t handle, uint32_t* key1, uint32_t* key2);
HXAPI_CALL uint32_t HxapiGetMgmtSharedMem(uint32_t handle, uint32_t offset, void* buffer,
                                          uint32_t length);
/* Delivers an event; its result is in shared memory when the call returns. */
HXAPI_CALL uint32_t HxapiAssertMgmtEvent(uint32_t handle, uint32_t event, uint8_t data_low,
                                         uint8_t data_high, const void* payload, uint32_t length);
/* Data area "MPE_DATA" and web-data area "MPE_WEB_DATA": offsets and lengths are multiples of 4
   inside the area, else 5. Create sets the area's length (0 empties it). */
HXAPI_CALL uint32_t HxapiGetMgmtDataLength(uint32_t handle, uint32_t* length);
HXAPI_CALL uint32_t HxapiCreateMgmtData(uint32_t handle, uint32_t size);
HXAPI_CALL uint32_t HxapiGetMgmtData(uint32_t handle, uint32_t offset, void* buffer, uint32_t length);
HXAPI_CALL uint32_t HxapiSetMgmtData(uint32_t handle, uint32_t offset, const void* buffer,
                                     uint32_t length);
HXAPI_CALL uint32_t HxapiGetMgmtWebDataLength(uint32_t handle, uint32_t* length);
HXAPI_CALL uint32_t HxapiCreateMgmtWebData(uint32_t handle, uint32_t size);
HXAPI_CALL uint32_t HxapiSetMgmtWebData(uint32_t handle, uint32_t offset, const void* buffer,
                                        uint32_t length);

#ifdef __cplusplus
} /* extern "C" */
#endif
