#pragma once
// What every NVRAM-layer function stands on: the selected NIC record, the table's device calls
// (55 when a word is missing), the console channels, and NVRAM byte order.
#include <cstddef>
#include <cstdint>

#include "provider/firmware/kv1/FwUpgKv1Facade.h"
#include "provider/firmware/kv1/Kv1Codes.h"
#include "provider/firmware/kv1/NicInfo.h"

namespace kv1 {

_NIC_INFO& Nic();
uint32_t Handle();
unsigned Flags();
bool StopRequested();

// Device calls through the current table; the callback's status, or 55 when there is none.
uint32_t NvRead(uint32_t offset, void* buffer, uint32_t words);
uint32_t NvWrite(uint32_t offset, const void* buffer, uint32_t words);
uint32_t RegRead(uint32_t offset, uint32_t* value);
uint32_t RegWrite(uint32_t offset, uint32_t value);
uint32_t InitDiag();
// A handle word of the table (suspend, resume, enable ...) on `handle`; 55 when it is missing.
uint32_t CallHandle(uint32_t (*fn)(uint32_t), uint32_t handle);
uint32_t SuspendDriver();
uint32_t ResumeDriver();
// The build's access key, for the calls the helpers above do not cover.
char* AccessKey();

// Console channels; nothing happens when the table lacks the word.
void Out(unsigned flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Dbg(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Yes only for an answer 'Y' with prompt result 0.
bool AskYes(const char* prompt);
// LogPrnt with the host's gReturnCode.
void Log(int code, unsigned flags, const char* text);

// NVRAM words are big-endian; CRC words little-endian.
inline uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline void PutBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
// The standard CRC-32 of the bytes (the complement of Wz4ComputeCrc32 seeded with all ones).
uint32_t Crc32(const uint8_t* data, size_t length);

constexpr uint32_t kLegacyMagic = 0x669955AA;

}  // namespace kv1
