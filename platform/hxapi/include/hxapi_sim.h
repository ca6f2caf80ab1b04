#pragma once
// Test controls of the simulated management library (exported by the same library).
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HXSIM_CALL __attribute__((visibility("default")))

/* Forgets scripts, log, device state and initialization and reloads the host (QVU_SIM_HOST).
   Files already written into the state directory stay: point the library at a fresh directory
   (hxsim_set_state_dir) to start from the host's own images and defaults. */
HXSIM_CALL void hxsim_reset(void);
/* Serves another host.xml from now on (NULL: QVU_SIM_HOST again); 0, or -1 when it does not
   parse (the library then has no adapters; hxsim_last_error tells why). */
HXSIM_CALL int hxsim_load_host(const char* path);
/* The parse error of the current host.xml, "" when it loaded. Valid until the next control call. */
HXSIM_CALL const char* hxsim_last_error(void);
/* The next `times` calls of `call` on `handle` (0: any handle) answer `code` without acting;
   then the call answers normally again. Busy N times: code 38, 53, 63 or 79 and times N. */
HXSIM_CALL void hxsim_script_answer(const char* call, uint32_t handle, uint32_t times,
                                    uint32_t code);
/* As hxsim_script_answer, but the first `after` matching calls answer normally. */
HXSIM_CALL void hxsim_script_answer_after(const char* call, uint32_t handle, uint32_t after,
                                          uint32_t times, uint32_t code);
/* The next `times` calls of `call` on `handle` (0: any) wait `milliseconds` before they act, or
   with HXSIM_HOLD until hxsim_release_delays(); other calls of the library go on meanwhile.
   host.xml's <script> takes the same as <delay call=".." handle=".." times=".." ms=".."/>, and
   after="N" lets the first N matching calls act at once; at="write" holds the call inside its
   write of a file of the store instead, the temporary flushed and not yet renamed (a test that
   kills the process there; its line below ends " write"). Each call that begins to wait adds the
   line "CALL HANDLE" to delayed.calls in the state directory (a test of another process, such as
   one that ends a server while it writes, sees there where the server waits). */
#define HXSIM_HOLD 0xFFFFFFFFu
HXSIM_CALL void hxsim_script_delay(const char* call, uint32_t handle, uint32_t times,
                                   uint32_t milliseconds);
/* Lets every call that waits on a delay go on now. */
HXSIM_CALL void hxsim_release_delays(void);
/* Waits until at least `count` calls wait on a delay, at most `timeout_ms`; answers how many wait. */
HXSIM_CALL uint32_t hxsim_wait_delayed(uint32_t count, uint32_t timeout_ms);
/* A size-first call on `handle` (0: any) reports `size` as the size it needs. */
HXSIM_CALL void hxsim_script_size(const char* call, uint32_t handle, uint32_t size);
/* A filling call on `handle` (0: any) reports `extra` more than it filled: a size-first call's
   size word, or the VF count of the SR-IOV VF calls. For tests of callers that must not trust it. */
HXSIM_CALL void hxsim_script_overreport(const char* call, uint32_t handle, uint32_t extra);
/* The call log: one entry per call, oldest first; the oldest go once more than 131072 calls
   were logged since the last clear, so that the latest 65536 at least stay. `call` receives the
   name (cut to `size`). */
HXSIM_CALL uint32_t hxsim_log_count(void);
HXSIM_CALL int hxsim_log_entry(uint32_t index, char* call, uint32_t size, uint32_t* handle,
                               uint32_t* result);
HXSIM_CALL void hxsim_log_clear(void);
/* What the logged call did where a test needs more than its name (an OTP write: "addr=0x.. value=0x.."
   per word); "" for most calls. -1 past the end. */
HXSIM_CALL int hxsim_log_detail(uint32_t index, char* detail, uint32_t size);
/* Makes the OTP word at byte `address` of the handle's adapter fail: its programming (`read` 0:
   nothing of the write is programmed) or its read (`read` 1). Also <otpfail> in host.xml. */
HXSIM_CALL void hxsim_otp_fail(uint32_t handle, uint32_t address, int read);
/* Makes the bits of `mask` in the OTP word at byte `address` weak: programming the word succeeds,
   but those bits stay as they were (a word read back lacks them). Also <otpfail op="weak" mask=..>. */
HXSIM_CALL void hxsim_otp_weak_bits(uint32_t handle, uint32_t address, uint32_t mask);
/* The directory that receives written images and settings; "" until first needed. Tests point
   it at a temporary directory; by default it lies under QVU_SYSROOT (or a private temp dir). */
/* A call of the product's own stand-ins (such as "FwUpg", the second-generation upgrade engine):
   logged like a library call, answering a scripted code when there is one, else `natural`. */
HXSIM_CALL uint32_t hxsim_stand_in_call(const char* call, uint32_t handle, uint32_t natural);
HXSIM_CALL void hxsim_set_state_dir(const char* dir);
HXSIM_CALL const char* hxsim_state_dir(void);

#ifdef __cplusplus
} /* extern "C" */
#endif
