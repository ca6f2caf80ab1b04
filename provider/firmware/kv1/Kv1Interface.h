/*
 * Declares the structure of function pointers through which engine code reads and writes NVRAM,
 * controls the driver and talks to the console, together with the values of the flag words that go
 * with it. Both sides reach the members by position, so reordering or inserting one breaks a host
 * built against another layout. CmdAsfCfg.cpp reaches the console input entries through gpNvm and
 * tests them for null first, so an empty entry is tolerated there.
 */
#pragma once
// The host's callback table: everything the first-generation engine does to a NIC, its console
// and the host's globals goes through the table that the current facade call installed.
#include <cstdint>

#include "hxapi.h"

struct _NIC_INFO;

// Pointers to the host's globals, in the table's order.
struct Kv1GlobalVars {
    int* g_hLogFile;
    unsigned* g_nQarnNics;
    unsigned* g_uCurSel;
    unsigned* g_uFlags;
    unsigned* g_MemRef;
    int* gReturnCode;
    int* g_bAppendMACAtEnd;
};

struct _KV1_NVM_INTERFACE_ {
    uint32_t (*get_version)(uint32_t*, uint32_t*, uint32_t*);
    uint32_t (*read_fw)(uint32_t handle, uint32_t offset, uint32_t* buffer, uint32_t words, char* key);
    uint32_t (*write_fw)(uint32_t handle, uint32_t offset, uint32_t* buffer, uint32_t words, char* key);
    uint32_t (*read_nic_mem)(uint32_t handle, uint32_t space, uint32_t offset, uint32_t* value, char* key);
    uint32_t (*write_nic_mem)(uint32_t handle, uint32_t space, uint32_t offset, uint32_t value, char* key);
    uint32_t (*get_mgmt_config)(uint32_t handle, void* buffer, uint32_t length);
    uint32_t (*get_asf_table)(uint32_t handle, HX_ASF_TABLE* table);
    uint32_t (*get_svc_name)(uint32_t handle, unsigned char* name, uint32_t length);
    uint32_t (*init_diag)(uint32_t handle);
    uint32_t (*enable_dev)(uint32_t handle, uint32_t enable);
    uint32_t (*suspend_drv_ex)(uint32_t handle);
    uint32_t (*resume_drv_ex)(uint32_t handle);
    uint32_t (*uninit_diag)(uint32_t handle);
    void (*output)(unsigned flags, const char* format, ...);
    int (*disp_wait)(unsigned flags, const char* format, ...);
    int (*response)();
    int (*yes_no)(char* answer, unsigned flags, const char* format, ...);
    // ReadLine in CmdAsfCfg.cpp takes the text from *line and treats a nonzero result as failed
    // input.
    int (*get_user_input)(char* buffer, char** line);
    int (*set_cursor_color)(unsigned colour);
    void (*debug_print)(const char* format, ...);
    _NIC_INFO* nics;
    Kv1GlobalVars m_global_vars;
    uint32_t (*read_fw2)(uint32_t handle, uint32_t offset, uint32_t* buffer, uint32_t words, char* key,
                         uint32_t region);
    uint32_t (*write_fw2)(uint32_t handle, uint32_t offset, uint32_t* buffer, uint32_t words, char* key,
                          uint32_t region);
};

// Bits of *g_uFlags.
constexpr unsigned kFlagVerbose = 0x1;
constexpr unsigned kFlagClose = 0x2;
// CmdAsfCfg skips its yes/no questions under this flag: a bad checksum counts as a yes to
// re-initializing, and exit drops unsaved changes.
constexpr unsigned kFlagNonInteractive = 0x4;

// Output flags.
constexpr unsigned kOutPlain = 0;
constexpr unsigned kOutError = 0x10100;
constexpr unsigned kOutSuccess = 0x10200;
constexpr unsigned kOutPrompt = 0x10300;
constexpr unsigned kOutReport = 0x10700;
