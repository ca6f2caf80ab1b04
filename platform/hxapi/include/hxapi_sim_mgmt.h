#pragma once
/* Test controls of the simulated management processors (exported with the library). */
#include <stdint.h>

#include "hxapi_sim.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Shared-memory layout of the simulation: 1 KiB; responses are left at RESPONSE_OFFSET. */
#define HXSIM_MGMT_SHARED_SIZE 1024u
#define HXSIM_MGMT_RESPONSE_OFFSET 512u

/* How the processor answers the next event on the adapter of `handle`. */
#define HXSIM_EVENT_NORMAL 0u       /* result word set, event sequence + 1 */
#define HXSIM_EVENT_STALL 1u        /* nothing answered: the sequence stays */
#define HXSIM_EVENT_SKIP 2u         /* the sequence advances by two */
#define HXSIM_EVENT_RESPOND 3u      /* answered, and `response` left with response sequence + 1 */
#define HXSIM_EVENT_RESPOND_SKIP 4u /* answered, response left, response sequence + 2 */

/* Sets one 32-bit word of the adapter's shared memory (created from host.xml first). */
HXSIM_CALL void hxsim_mgmt_set_shared(uint32_t handle, uint32_t offset, uint32_t value);
HXSIM_CALL void hxsim_mgmt_next_event(uint32_t handle, uint32_t mode, const void* response,
                                      uint32_t length);

#ifdef __cplusplus
} /* extern "C" */
#endif
