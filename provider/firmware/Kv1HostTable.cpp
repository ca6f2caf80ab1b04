// The host side of the first-generation engine: the callback table, the functions behind its
// words, the host globals and the text sink.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "provider/firmware/Kv1Host.h"

#include "hxapi_mgmt.h"
#include "provider/firmware/kv1/Kv1Codes.h"

#ifndef QVU_HX_ACCESS_KEY
#error "QVU_HX_ACCESS_KEY must be set by the build"
#endif

namespace {

constexpr char kAccessKey[] = QVU_HX_ACCESS_KEY;
// The 39 counts the 38 characters plus the terminating zero that the string literal adds; a key of
// another length stops the build here.
static_assert(sizeof(kAccessKey) == 39, "the access key has 38 characters");
char gAccessKey[sizeof(kAccessKey)];

Kv1Sink gSink = nullptr;
void* gSinkContext = nullptr;
IFwUpgKv1* gEngine = nullptr;
// The error texts since the last Kv1ClearErrorTexts, at most this many bytes: a refusal's reason
// is a line or two, and an engine that keeps failing must not grow the process.
// An error text that ends a line the engine began plainly (a region's name and sums, then its
// verdict "Failed") is kept with that line: the verdict alone names no region.
std::string gErrorTexts, gOutputLine;
constexpr size_t kErrorTextsMax = 2048;

// Runs for each Output text, error or not, so that the start of the current line is at hand when
// an error comes. After a plain "Region 1: " and an error "Failed\n", gErrorTexts gains "Region 1:
// Failed\n" and gOutputLine ends up empty.
void KeepErrorText(bool error, const std::string& text) {
    // The size test also keeps the subtraction from wrapping: with 2040 bytes held, at most 8 more
    // go in, and at 2048 nothing does.
    if (error && gErrorTexts.size() < kErrorTextsMax)
        gErrorTexts += (gOutputLine + text).substr(0, kErrorTextsMax - gErrorTexts.size());
    gOutputLine += text;
    const size_t end = gOutputLine.find_last_of("\r\n");
    if (end != std::string::npos) gOutputLine.erase(0, end + 1);
    // A line that never ends is dropped whole past 2048 bytes, so the buffer stays bounded.
    if (gOutputLine.size() > kErrorTextsMax) gOutputLine.clear();
}

// Formats in two passes: the first only measures, the second fills a string of that size. Each
// pass uses up its va_list, hence the copy for the first. Without a sink, Output text is still
// formatted because its errors are collected; other channels return at once.
void Emit(Kv1Channel channel, unsigned flags, const char* format, va_list args) {
    const bool output = channel == Kv1Channel::Output;
    if (!gSink && !output) return;
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    if (output) KeepErrorText(flags == kOutError, text);
    // The text lives only for this call, so a sink that needs it later must copy it.
    if (gSink) gSink(gSinkContext, channel, flags, text.c_str());
}

}  // namespace

int g_hLogFile = -1;
unsigned g_nQarnNics = 1;
unsigned g_uCurSel = 0;
unsigned g_uFlags = 4;
unsigned g_MemRef = 0;
int gReturnCode = 0;
int g_bAppendMACAtEnd = 0;
_NIC_INFO gNicInfo;
_NIC_INFO* g_QarnNics = &gNicInfo;

// Copies the key afresh on each call, so a change a callee made through the pointer does not last.
// All callers share the one buffer.
char* Kv1AccessKey() {
    std::memcpy(gAccessKey, kAccessKey, sizeof kAccessKey);
    return gAccessKey;
}

void Kv1SetSink(Kv1Sink sink, void* context) {
    gSink = sink;
    gSinkContext = context;
}

void Kv1ClearErrorTexts() {
    gErrorTexts.clear();
    gOutputLine.clear();
}
// A reference to the live string: later Output calls and Kv1ClearErrorTexts change it, so copy it
// to keep it.
const std::string& Kv1ErrorTexts() { return gErrorTexts; }

// The engine is not owned; NULL brings back the built-in one.
void Kv1UseEngine(IFwUpgKv1* engine) { gEngine = engine; }
IFwUpgKv1* Kv1Engine() { return gEngine ? gEngine : get_FwUpgKv1(); }

uint32_t hx_get_version(uint32_t* a, uint32_t* b, uint32_t* c) { return HxapiGetVersion(a, b, c); }
uint32_t hx_read_fw(uint32_t h, uint32_t off, uint32_t* buf, uint32_t n, char* key) {
    return HxapiReadFirmware(h, off, buf, n, key);
}
namespace {
// Owned by the caller and written on hx_write_fw calls, so it must stay alive until Kv1CountWrites
// gets NULL or another one.
Kv1WriteCount* gWriteCount = nullptr;
unsigned long gWriteAttempts = 0;
}
void Kv1CountWrites(Kv1WriteCount* count) { gWriteCount = count; }
// Nothing here resets the total, so take the difference of two readings to count one operation's
// writes.
unsigned long Kv1WriteAttempts() { return gWriteAttempts; }

uint32_t hx_write_fw(uint32_t h, uint32_t off, uint32_t* buf, uint32_t n, char* key) {
    // Counted before the write, so failed writes count too. n is in 4-byte words: n = 64 adds 256
    // bytes.
    ++gWriteAttempts;
    if (gWriteCount) {
        ++gWriteCount->calls;
        gWriteCount->bytes += n * 4ul;
    }
    return HxapiWriteFirmware(h, off, buf, n, key);
}
uint32_t hx_read_nic_mem(uint32_t h, uint32_t space, uint32_t off, uint32_t* v, char* key) {
    return HxapiReadNicMem(h, space, off, v, key);
}
uint32_t hx_write_nic_mem(uint32_t h, uint32_t space, uint32_t off, uint32_t v, char* key) {
    return HxapiWriteNicMem(h, space, off, v, key);
}
uint32_t hx_get_mgmt_config(uint32_t h, void* buffer, uint32_t len) { return HxapiGetMgmtConfig(h, buffer, len); }
uint32_t hx_get_asf_table(uint32_t h, HX_ASF_TABLE* t) { return HxapiGetASFTable(h, t); }
uint32_t hx_get_svc_name(uint32_t h, unsigned char* name, uint32_t len) {
    return HxapiGetServiceName(h, reinterpret_cast<char*>(name), len);
}
uint32_t hx_init_diag(uint32_t h) { return HxapiInitDiag(h); }
uint32_t hx_enable_dev(uint32_t h, uint32_t on) { return HxapiEnableDevice(h, on); }
uint32_t hx_suspend_drv_ex(uint32_t h) { return HxapiSuspendDriverEx(h); }
uint32_t hx_resume_drv_ex(uint32_t h) { return HxapiResumeDriverEx(h); }
uint32_t hx_uninit_diag(uint32_t h) { return HxapiUnInitDiag(h); }
uint32_t hx_read_fw2(uint32_t h, uint32_t off, uint32_t* buf, uint32_t n, char* key, uint32_t region) {
    return HxapiReadFirmware2(h, off, buf, n, key, region);
}
uint32_t hx_write_fw2(uint32_t h, uint32_t off, uint32_t* buf, uint32_t n, char* key, uint32_t region) {
    ++gWriteAttempts;
    return HxapiWriteFirmware2(h, off, buf, n, key, region);
}

void Output(unsigned flags, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Emit(Kv1Channel::Output, flags, format, args);
    va_end(args);
}

void PrintForFwUpg(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Emit(Kv1Channel::Debug, 0, format, args);
    va_end(args);
}

void LogPrnt(int*, int, unsigned flags, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Emit(Kv1Channel::Log, flags, format, args);
    va_end(args);
}

void StdoutPrint(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Emit(Kv1Channel::Stdout, 0, format, args);
    va_end(args);
}

// Prompts do not wait for anyone: they return a fixed answer at once, and their text is not sent
// to the sink.
int scrn_dispWait(unsigned, const char*, ...) { return 0; }
int scrn_response() { return 0; }
int scrn_yes_no(char*, unsigned, const char*, ...) { return 0; }
int GetUserInput(char*, char**) { return 0; }
int SetCursorColor(unsigned) { return 1; }

// The addresses must stand in the member order of Kv1GlobalVars; several are unsigned*, so
// swapping two of those would still compile.
void global_vars(Kv1GlobalVars* vars) {
    *vars = {&g_hLogFile, &g_nQarnNics, &g_uCurSel, &g_uFlags, &g_MemRef, &gReturnCode,
             &g_bAppendMACAtEnd};
}

_KV1_NVM_INTERFACE_* kv1_nvm_interface(_KV1_NVM_INTERFACE_* t) {
    // Clears first, so a table member not set below is zero instead of stray memory.
    std::memset(t, 0, sizeof *t);
    t->get_version = hx_get_version;
    t->read_fw = hx_read_fw;
    t->write_fw = hx_write_fw;
    t->read_nic_mem = hx_read_nic_mem;
    t->write_nic_mem = hx_write_nic_mem;
    t->get_mgmt_config = hx_get_mgmt_config;
    t->get_asf_table = hx_get_asf_table;
    t->get_svc_name = hx_get_svc_name;
    t->init_diag = hx_init_diag;
    t->enable_dev = hx_enable_dev;
    t->suspend_drv_ex = hx_suspend_drv_ex;
    t->resume_drv_ex = hx_resume_drv_ex;
    t->uninit_diag = hx_uninit_diag;
    t->output = Output;
    t->disp_wait = scrn_dispWait;
    t->response = scrn_response;
    t->yes_no = scrn_yes_no;
    t->get_user_input = GetUserInput;
    t->set_cursor_color = SetCursorColor;
    t->debug_print = PrintForFwUpg;
    t->nics = g_QarnNics;
    global_vars(&t->m_global_vars);
    t->read_fw2 = hx_read_fw2;
    t->write_fw2 = hx_write_fw2;
    return t;
}

