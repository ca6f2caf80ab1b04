#pragma once
// The front end's side of the first-generation engine: the callback table it builds, the
// functions behind the table's words, the host globals and the one text sink.
#include <cstdint>
#include <string>

#include "hxapi.h"
#include "provider/firmware/kv1/FwUpgKv1Facade.h"
#include "provider/firmware/kv1/NicInfo.h"

// The fixed access key every firmware and NIC-memory call carries (a build setting). Never print
// or log it.
char* Kv1AccessKey();

// Fills the 30 words for the engine and returns the table.
_KV1_NVM_INTERFACE_* kv1_nvm_interface(_KV1_NVM_INTERFACE_* table);

uint32_t hx_get_version(uint32_t* major, uint32_t* minor, uint32_t* build);
uint32_t hx_read_fw(uint32_t handle, uint32_t offset, uint32_t* buffer, uint32_t words, char* key);
uint32_t hx_write_fw(uint32_t handle, uint32_t offset, uint32_t* buffer, uint32_t words, char* key);
uint32_t hx_read_nic_mem(uint32_t handle, uint32_t space, uint32_t offset, uint32_t* value, char* key);
uint32_t hx_write_nic_mem(uint32_t handle, uint32_t space, uint32_t offset, uint32_t value, char* key);
uint32_t hx_get_mgmt_config(uint32_t handle, void* buffer, uint32_t length);
uint32_t hx_get_asf_table(uint32_t handle, HX_ASF_TABLE* table);
uint32_t hx_get_svc_name(uint32_t handle, unsigned char* name, uint32_t length);
uint32_t hx_init_diag(uint32_t handle);
uint32_t hx_enable_dev(uint32_t handle, uint32_t enable);
uint32_t hx_suspend_drv_ex(uint32_t handle);
uint32_t hx_resume_drv_ex(uint32_t handle);
uint32_t hx_uninit_diag(uint32_t handle);
uint32_t hx_read_fw2(uint32_t handle, uint32_t offset, uint32_t* buffer, uint32_t words, char* key,
                     uint32_t region);
uint32_t hx_write_fw2(uint32_t handle, uint32_t offset, uint32_t* buffer, uint32_t words, char* key,
                      uint32_t region);

// Console and log: print nothing in the provider; every text reaches the sink.
void Output(unsigned flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintForFwUpg(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrnt(int* returnCode, int code, unsigned flags, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Texts the engine writes on the process's standard output.
void StdoutPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
int scrn_dispWait(unsigned flags, const char* format, ...);
int scrn_response();
int scrn_yes_no(char* answer, unsigned flags, const char* format, ...);
int GetUserInput(char* buffer, char** line);
int SetCursorColor(unsigned colour);
void global_vars(Kv1GlobalVars* vars);

enum class Kv1Channel { Output, Debug, Log, Stdout };
// Receives every engine text; the provider leaves it unset. `flags` is the output flags (Log: the
// flags given to LogPrnt).
using Kv1Sink = void (*)(void* context, Kv1Channel channel, unsigned flags, const char* text);
void Kv1SetSink(Kv1Sink sink, void* context);
// The engine's error outputs (flags kOutError) since the last clear, whether or not a sink is set:
// the front end passes a refusal's reason on to its caller.
void Kv1ClearErrorTexts();
const std::string& Kv1ErrorTexts();

// Host globals.
extern int g_hLogFile;
extern unsigned g_nQarnNics;
extern unsigned g_uCurSel;
extern unsigned g_uFlags;
extern unsigned g_MemRef;
extern int gReturnCode;
extern int g_bAppendMACAtEnd;
extern _NIC_INFO gNicInfo;
extern _NIC_INFO* g_QarnNics;

// The records of the function being updated (set by the PCI function before the upgrade).
extern _HX_ADAPTER_INFO_EX g_AdapterInfoEx;
extern _HX_QARN_ADAPTER_INFO_EX g_QarnAdapterInfoEx;

// Tools and benchmarks count the NVRAM write calls of the table's word (NULL: no counting).
struct Kv1WriteCount {
    unsigned long calls = 0, bytes = 0;
};
void Kv1CountWrites(Kv1WriteCount* count);
// Every write and erase call the table's words passed to the library, answered or failed: the
// front end compares it before and after an update to know whether the NVRAM may have changed.
unsigned long Kv1WriteAttempts();

// Tests put a recording engine in place of gFwUpgKv1 (NULL: the real one again).
void Kv1UseEngine(IFwUpgKv1* engine);
IFwUpgKv1* Kv1Engine();
