/*
 * Wraps the callback table behind gpNvm in small functions, so that the rest of the layer never
 * tests for a missing word itself. The device calls take their handle from the record that
 * g_uCurSel names at the moment of the call, so the selection must be right before the first read
 * or write. Reads and writes pass callback statuses back unchanged, and successful writes also
 * refresh the selected record's header copy. Console text is formatted here first and handed on as
 * one finished string.
 */
#include "provider/firmware/kv1/nvram/NvramCore.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <string>

#include "provider/core/support/Wz4Crc32.h"

char* Kv1AccessKey();
void LogPrnt(int* returnCode, int code, unsigned flags, const char* format, ...);

namespace kv1 {

// The record is looked up anew on each call, so a change of g_uCurSel takes effect at once. The
// table and the index must be valid: neither is checked here.
_NIC_INFO& Nic() { return gpNvm->nics[*gpNvm->m_global_vars.g_uCurSel]; }
uint32_t Handle() { return Nic().adapter_info.info.handle; }
unsigned Flags() { return gpNvm && gpNvm->m_global_vars.g_uFlags ? *gpNvm->m_global_vars.g_uFlags : 0; }
bool StopRequested() { return (Flags() & kFlagClose) != 0; }

// The offset is in bytes but the length in 32-bit words, so the buffer must hold words x 4 bytes.
uint32_t NvRead(uint32_t offset, void* buffer, uint32_t words) {
    if (!gpNvm || !gpNvm->read_fw) return kNoCallback;
    return gpNvm->read_fw(Handle(), offset, static_cast<uint32_t*>(buffer), words, Kv1AccessKey());
}

uint32_t NvWrite(uint32_t offset, const void* buffer, uint32_t words) {
    if (!gpNvm || !gpNvm->write_fw) return kNoCallback;
    const uint32_t rc = gpNvm->write_fw(Handle(), offset, static_cast<uint32_t*>(const_cast<void*>(buffer)),
                                        words, Kv1AccessKey());
    // The cached header follows every write into NVRAM 0x000-0x1FF, so that a later directory
    // checksum update never writes back a stale manufacturing block.
    constexpr uint64_t kHeader = sizeof(_NIC_INFO::nvram_header);
    // Only the part inside the header is copied: 8 words at 0x1F0 end at 0x210, which is cut to
    // 0x200, so 16 bytes are copied. The 64-bit sum keeps a large word count from wrapping.
    if (rc == 0 && offset < kHeader) {
        const uint64_t end = std::min<uint64_t>(kHeader, uint64_t{offset} + uint64_t{words} * 4);
        std::memcpy(Nic().nvram_header + offset, buffer, static_cast<size_t>(end - offset));
    }
    return rc;
}

uint32_t RegRead(uint32_t offset, uint32_t* value) {
    if (!gpNvm || !gpNvm->read_nic_mem) return kNoCallback;
    return gpNvm->read_nic_mem(Handle(), 0, offset, value, Kv1AccessKey());
}

uint32_t RegWrite(uint32_t offset, uint32_t value) {
    if (!gpNvm || !gpNvm->write_nic_mem) return kNoCallback;
    return gpNvm->write_nic_mem(Handle(), 0, offset, value, Kv1AccessKey());
}

char* AccessKey() { return Kv1AccessKey(); }

uint32_t InitDiag() {
    if (!gpNvm || !gpNvm->init_diag) return kNoCallback;
    return gpNvm->init_diag(Handle());
}

uint32_t CallHandle(uint32_t (*fn)(uint32_t), uint32_t handle) {
    return fn ? fn(handle) : static_cast<uint32_t>(kNoCallback);
}
uint32_t SuspendDriver() { return CallHandle(gpNvm ? gpNvm->suspend_drv_ex : nullptr, Handle()); }
uint32_t ResumeDriver() { return CallHandle(gpNvm ? gpNvm->resume_drv_ex : nullptr, Handle()); }

namespace {
std::string Format(const char* format, va_list args) {
    va_list copy;
    // The measuring pass consumes its argument list, so it runs on a copy and leaves args for the
    // second pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    // One byte more than the text, for the terminator vsnprintf writes; the resize drops it again.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), format, args);
    s.resize(static_cast<size_t>(n));
    return s;
}
}  // namespace

void Out(unsigned flags, const char* format, ...) {
    if (!gpNvm || !gpNvm->output) return;
    va_list args;
    va_start(args, format);
    const std::string s = Format(format, args);
    va_end(args);
    // The text goes out as an argument of "%s", so a percent sign in it is not taken for a
    // conversion.
    gpNvm->output(flags, "%s", s.c_str());
}

void Dbg(const char* format, ...) {
    if (!gpNvm || !gpNvm->debug_print) return;
    va_list args;
    va_start(args, format);
    const std::string s = Format(format, args);
    va_end(args);
    gpNvm->debug_print("%s", s.c_str());
}

bool AskYes(const char* prompt) {
    if (!gpNvm || !gpNvm->yes_no) return false;
    // Starts at 0, so a callback that leaves the answer unset counts as no.
    char answer = 0;
    return gpNvm->yes_no(&answer, 0, "%s", prompt) == 0 && answer == 'Y';
}

void Log(int code, unsigned flags, const char* text) {
    int* rc = gpNvm ? gpNvm->m_global_vars.gReturnCode : nullptr;
    LogPrnt(rc, code, flags, "%s", text);
}

uint32_t Crc32(const uint8_t* data, size_t length) {
    return ~Wz4ComputeCrc32(data, static_cast<unsigned>(length), 0xFFFFFFFFu);
}

}  // namespace kv1
