#pragma once
// Control calls of the adapters' management firmware: finding the adapter of the management
// processor, enabling it, its shared-memory status words and events, and the agent reload.
#include "hxapi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Finds the NIC that carries the out-of-band management processor of the given kinds (4 DASH,
// 1 ASF; negative: any of the bits). 0 and *handle set when found, 5 for a null handle, 51 when
// no NIC qualifies, else the library's code.
unsigned int hxctrlGetAdapterHandle(unsigned int* handle, HX_ADAPTER_INFO_EX* record, int kinds,
                                    int requireEnabled);
unsigned int hxctrlLibRevision(void);
int hxctrlRecycleAgent(void);
unsigned int hxctrlEnable(unsigned int handle);
unsigned int hxctrlDisable(unsigned int handle);
unsigned int hxctrlGetEnableState(unsigned int handle, unsigned int* state);
int hxctrlGetFirmwareStatus(unsigned int handle, unsigned int* status);
int hxctrlGetFirmwareTime(unsigned int handle, unsigned int* time);
int hxctrlGetFirmwareErrors(unsigned int handle, unsigned int* count, unsigned int* flags);
int hxctrlGetFirmwareHeartbeat(unsigned int handle, unsigned int* count, unsigned int* word,
                               unsigned int* interval);
int hxctrlGetEventReadyState(unsigned int handle, unsigned int* ready);
int hxctrlGetRunState(unsigned int handle, unsigned int* running);
int hxctrlAssertEvent(unsigned int handle, unsigned int event, unsigned int data,
                      const void* payload, unsigned int length);
int hxctrlPing(unsigned int handle);
int hxctrlShutdown(unsigned int handle);
int hxctrlReset(unsigned int handle);
int hxctrlAssertConfigChangeEvent(unsigned int handle);
int hxctrlAssertSetTimeEvent(unsigned int handle, unsigned int time);
int hxctrlGetSystemTime(unsigned int* time);
int hxctrlGetEventResult(unsigned int handle, unsigned int event, unsigned int data,
                         const void* payload, unsigned int length, unsigned int* result);
int hxctrlGetEventResponse(unsigned int handle, unsigned int event, unsigned int data,
                           const void* payload, unsigned int length, unsigned int* result,
                           void* response, unsigned int size, unsigned int* response_length);
int hxctrlLogText(unsigned int handle, unsigned int data, const char text[20], unsigned int* result);
int hxctrlLogClear(unsigned int handle, unsigned int data, unsigned int* result);

#ifdef __cplusplus
}

// Test seam of the agent reload: replaces the signal sent through the process descriptor (0 on
// success); nullptr restores the real pidfd_send_signal.
using HxctrlSignalHook = int (*)(int pidfd, int pid, int signal);
void HxctrlSetSignalHook(HxctrlSignalHook hook);
#endif
