// Diagnostics, host firmware memory, NVRAM and NIC memory. NVRAM and NIC memory are file images
// per adapter: read from the host's image until the first write, which makes a private copy.
#include <cstdio>

#include "platform/hxapi/src/call_gate.h"
#include "platform/hxapi/src/file_util.h"
#include "hxapi.h"
#include "platform/hxapi/src/nvram_part.h"

using namespace hxsim;

namespace {

// Size in bytes; OpenRegion pads a shorter OTP image to this length, so the last word that can be
// reached in such an image is at 0x3FC.
constexpr uint32_t kOtpSize = 0x400;

// A null or empty key is refused even when the host sets no access key. Without a host key, every
// other string passes; with one, the strings must be equal.
bool KeyAccepted(const Host& host, const char* key) {
  if (!key || !*key) return false;
  return !host.accessKey || *host.accessKey == key;
}

uint32_t Diag(const char* call, uint32_t handle, bool needsDiag = false) {
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef&) -> uint32_t {
    if (needsDiag && !ctx.sim().inDiag.count(handle)) return HXAPI_NOT_SUPPORTED;
    return HXAPI_SUCCESS;
  });
}

// What ReadImage needs to load one image. `name` is also the name WriteFw writes back under, so
// reads and writes of a region must build it the same way.
struct Region {
  std::string name;
  std::string source;
  uint32_t size = 0;
  uint8_t fill = 0;
};

// Treats every region other than OTP as NVRAM, so OpenRegion has to reject unknown region numbers
// before calling it. The fills differ because blank OTP words read 0 and can only gain bits, while
// blank NVRAM reads 0xFF.
Region FirmwareRegion(const Adapter& a, uint32_t region) {
  if (region == HX_FW_REGION_OTP) return {a.id + ".otp", a.otpImage, kOtpSize, 0};
  return {a.id + ".nvram", a.nvramImage, a.nvramSize, 0xFF};
}

// True when a word of [offset, offset + 4 * words) is made to fail for this access.
bool OtpFails(Ctx& ctx, uint32_t handle, const Adapter& a, uint32_t offset, uint32_t words, bool read) {
  // The adapter's own fault lists hold for each handle of that adapter; the runtime lists hold
  // only for the handle they are stored under.
  const std::set<uint32_t>& fixed = read ? a.otpReadFails : a.otpWriteFails;
  const auto& runtime = read ? ctx.sim().otpReadFails : ctx.sim().otpWriteFails;
  const auto it = runtime.find(handle);
  // One listed word fails the whole access: offset 0x10 with 3 words tests 0x10, 0x14 and 0x18.
  // The sum cannot wrap, since OpenRegion has already bounded the span by the image size.
  for (uint32_t i = 0; i < words; ++i) {
    const uint32_t at = offset + 4 * i;
    if (fixed.count(at) || (it != runtime.end() && it->second.count(at))) return true;
  }
  return false;
}

// The bits of the OTP word at `at` that programming cannot set.
uint32_t OtpWeakBits(Ctx& ctx, uint32_t handle, const Adapter& a, uint32_t at) {
  // Weak bits from the adapter and from the runtime table add up; a mask of 0 means that the whole
  // word can be programmed.
  uint32_t mask = 0;
  if (const auto it = a.otpWeakBits.find(at); it != a.otpWeakBits.end()) mask |= it->second;
  if (const auto h = ctx.sim().otpWeakBits.find(handle); h != ctx.sim().otpWeakBits.end())
    if (const auto it = h->second.find(at); it != h->second.end()) mask |= it->second;
  return mask;
}

// Checks an NVRAM or OTP access and loads the region's image; `r` names it for the write back.
uint32_t OpenRegion(Ctx& ctx, const FunctionRef& ref, uint32_t offset, const void* buffer,
                    uint32_t words, const char* key, uint32_t region, Region& r,
                    std::vector<uint8_t>& image) {
  // The key is tested first, so a wrong key gives HXAPI_ACCESS_DENIED whatever else is wrong with
  // the arguments.
  if (!KeyAccepted(ctx.host(), key)) return HXAPI_ACCESS_DENIED;
  if (region != HX_FW_REGION_NVRAM && region != HX_FW_REGION_OTP) return HXAPI_INVALID_PARAMETER;
  if (!buffer || offset % 4) return HXAPI_INVALID_PARAMETER;
  r = FirmwareRegion(*ref.adapter, region);
  if (uint32_t rc = ctx.sim().ReadImage(r.name, r.source, r.size, r.fill, image)) return rc;
  // A short OTP image counts as unprogrammed beyond its end. The padding must come before the
  // bounds check, or valid OTP offsets would be refused.
  if (region == HX_FW_REGION_OTP && image.size() < kOtpSize) image.resize(kOtpSize, 0);
  // Summed in 64 bits: offset 0xFFFFFFFC with one word gives 0x100000000 and is refused, where a
  // 32-bit sum would wrap to 0 and pass.
  if (uint64_t{offset} + uint64_t{words} * 4 > image.size()) return HXAPI_INVALID_PARAMETER;
  return HXAPI_SUCCESS;
}

uint32_t ReadFw(const char* call, uint32_t handle, uint32_t offset, uint32_t* buffer,
                uint32_t words, const char* key, uint32_t region) {
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    // Adapters with a flash part take their NVRAM through PartRead and never reach OpenRegion, so
    // the key has to be tested here as well. OTP still goes through the image below.
    if (region == HX_FW_REGION_NVRAM && IsFlashPart(*ref.adapter)) {
      if (!KeyAccepted(ctx.host(), key)) return HXAPI_ACCESS_DENIED;
      return PartRead(ctx, *ref.adapter, offset, buffer, words);
    }
    Region r;
    std::vector<uint8_t> image;
    if (uint32_t rc = OpenRegion(ctx, ref, offset, buffer, words, key, region, r, image)) return rc;
    // Tested after OpenRegion, so a bad argument is reported as such rather than as an I/O error,
    // and the buffer stays untouched on failure.
    if (region == HX_FW_REGION_OTP && OtpFails(ctx, handle, *ref.adapter, offset, words, true))
      return HXAPI_IO_ERROR;
    std::memcpy(buffer, image.data() + offset, size_t{words} * 4);
    return HXAPI_SUCCESS;
  });
}

// Loads the whole image, changes the addressed words and writes the whole image back, so the bytes
// around the span keep their values.
uint32_t WriteFw(const char* call, uint32_t handle, uint32_t offset, const uint32_t* buffer,
                 uint32_t words, const char* key, uint32_t region) {
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (region == HX_FW_REGION_NVRAM && IsFlashPart(*ref.adapter)) {
      if (!KeyAccepted(ctx.host(), key)) return HXAPI_ACCESS_DENIED;
      return PartWrite(ctx, *ref.adapter, offset, buffer, words);
    }
    Region r;
    std::vector<uint8_t> image;
    if (uint32_t rc = OpenRegion(ctx, ref, offset, buffer, words, key, region, r, image)) return rc;
    const auto* in = reinterpret_cast<const uint8_t*>(buffer);
    if (region == HX_FW_REGION_OTP) {
      // Programming sets bits: a programmed 1 stays, a 0 in the value leaves the word's bit as it was.
      for (uint32_t i = 0; i < words; ++i) {
        // The detail text is built before the fault check, so a write that is made to fail still
        // lists its addresses and values.
        char text[48];
        std::snprintf(text, sizeof text, "%saddr=0x%x value=0x%08x", i ? " " : "", offset + 4 * i, buffer[i]);
        ctx.detail += text;
      }
      // Checked before any word changes: one failing word leaves the whole image as it was, with
      // no partial programming.
      if (OtpFails(ctx, handle, *ref.adapter, offset, words, false)) return HXAPI_IO_ERROR;
      for (uint32_t i = 0; i < words; ++i) {
        // With 0x30 stored, value 0x0F and weak bits 0x01, 0x0E is programmed and the word becomes
        // 0x3E. The call still succeeds, so only a read back shows the bit that did not take.
        const uint32_t value = buffer[i] & ~OtpWeakBits(ctx, handle, *ref.adapter, offset + 4 * i);
        // Stores the low byte first, so the word's byte at the lowest address holds bits 0 to 7.
        for (int b = 0; b < 4; ++b) image[offset + 4 * i + b] |= static_cast<uint8_t>(value >> (8 * b));
      }
      return ctx.sim().WriteImage(r.name, image);
    }
    // NVRAM is overwritten outright, so unlike OTP its bits can return to 0.
    std::memcpy(image.data() + offset, in, size_t{words} * 4);
    return ctx.sim().WriteImage(r.name, image);
  });
}

// Each space number has an image of its own: adapter id "a0" and space 1 give "a0.nicmem1".
std::string NicMemName(const Adapter& a, uint32_t space) {
  return a.id + ".nicmem" + std::to_string(space);
}

uint32_t ReadNicMemImage(Ctx& ctx, const Adapter& a, uint32_t space, std::vector<uint8_t>& image) {
  const std::string name = NicMemName(a, space);
  // Receives the written copy only to learn whether one exists; its bytes are not used, as `image`
  // already holds the content.
  std::vector<uint8_t> probe;
  const uint32_t rc = ctx.sim().ReadImage(name, "", a.nicMemSize, 0, image);
  if (rc != HXAPI_SUCCESS) return rc;
  // A fresh image starts from host.xml's words; a written copy already holds them.
  const std::string dir = ctx.sim().StateDir(false);
  // Laying the words over a written copy would undo earlier writes. A key holds the space in its
  // high 32 bits and the byte offset in its low 32: 0x100007014 is offset 0x7014 of space 1.
  if (dir.empty() || !ReadFile(dir + "/images/" + name, probe))
    for (const auto& [key, value] : a.nicMem)
      if ((key >> 32) == space) std::memcpy(image.data() + (key & 0xFFFFFFFFu), &value, 4);
  return HXAPI_SUCCESS;
}

}  // namespace

extern "C" {

uint32_t HxapiInitDiag(uint32_t handle) {
  return OnHandle("HxapiInitDiag", handle, [&](Ctx& ctx, const FunctionRef&) {
    // Repeating the call on a handle that is already in the set succeeds too; there is no nesting
    // count, so one HxapiUnInitDiag ends it.
    ctx.sim().inDiag.insert(handle);
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiUnInitDiag(uint32_t handle) {
  return OnHandle("HxapiUnInitDiag", handle, [&](Ctx& ctx, const FunctionRef&) -> uint32_t {
    // Ending diagnostics that were not started on this same handle, or were already ended, is
    // refused.
    if (!ctx.sim().inDiag.erase(handle)) return HXAPI_NOT_SUPPORTED;
    return HXAPI_SUCCESS;
  });
}

// The tests from here on, like suspend and resume, go through Diag: they change no adapter state
// and ignore any second argument.
uint32_t HxapiTestLEDsEx(uint32_t handle, uint32_t) { return Diag("HxapiTestLEDsEx", handle); }
uint32_t HxapiTestCPUEx(uint32_t handle) { return Diag("HxapiTestCPUEx", handle); }
uint32_t HxapiTestLoopBackEx(uint32_t handle, uint32_t) { return Diag("HxapiTestLoopBackEx", handle); }
uint32_t HxapiTestInterruptEx(uint32_t handle) { return Diag("HxapiTestInterruptEx", handle); }
uint32_t HxapiTestInternalMemoryEx(uint32_t handle) {
  return Diag("HxapiTestInternalMemoryEx", handle);
}
uint32_t HxapiTestEEPROMEx(uint32_t handle) { return Diag("HxapiTestEEPROMEx", handle); }
uint32_t HxapiTestMIIRegistersEx(uint32_t handle) { return Diag("HxapiTestMIIRegistersEx", handle); }
uint32_t HxapiTestControlRegistersEx(uint32_t handle) {
  return Diag("HxapiTestControlRegistersEx", handle);
}
uint32_t HxapiSuspendDriverEx(uint32_t handle) { return Diag("HxapiSuspendDriverEx", handle); }
uint32_t HxapiResumeDriverEx(uint32_t handle) { return Diag("HxapiResumeDriverEx", handle); }

uint32_t HxapiGetBIOS(uint32_t address_low, uint32_t address_high, void* buffer, uint32_t size) {
  return OnLibrary("HxapiGetBIOS", [&](Ctx& ctx) -> uint32_t {
    // The lower bound must hold before kBiosBase is subtracted below, or the unsigned difference
    // would wrap to a huge offset.
    if (!buffer || address_high != 0 || address_low < kBiosBase) return HXAPI_INVALID_PARAMETER;
    // Built afresh from the host on each call, so nothing is cached between reads. An address of
    // kBiosBase + 0x10 with size 0x20 copies bytes 0x10 to 0x2F of it.
    const std::vector<uint8_t> mem = BuildBiosImage(ctx.host());
    if (uint64_t{address_low} - kBiosBase + size > mem.size()) return HXAPI_INVALID_PARAMETER;
    std::memcpy(buffer, mem.data() + (address_low - kBiosBase), size);
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiReadFirmware(uint32_t handle, uint32_t offset, uint32_t* buffer, uint32_t words,
                           const char* access_key) {
  return ReadFw("HxapiReadFirmware", handle, offset, buffer, words, access_key, HX_FW_REGION_NVRAM);
}
uint32_t HxapiWriteFirmware(uint32_t handle, uint32_t offset, const uint32_t* buffer,
                            uint32_t words, const char* access_key) {
  return WriteFw("HxapiWriteFirmware", handle, offset, buffer, words, access_key, HX_FW_REGION_NVRAM);
}
uint32_t HxapiReadFirmware2(uint32_t handle, uint32_t offset, uint32_t* buffer, uint32_t words,
                            const char* access_key, uint32_t region) {
  return ReadFw("HxapiReadFirmware2", handle, offset, buffer, words, access_key, region);
}
uint32_t HxapiWriteFirmware2(uint32_t handle, uint32_t offset, const uint32_t* buffer,
                             uint32_t words, const char* access_key, uint32_t region) {
  return WriteFw("HxapiWriteFirmware2", handle, offset, buffer, words, access_key, region);
}

uint32_t HxapiReadNicMem(uint32_t handle, uint32_t space, uint32_t offset, uint32_t* value,
                         const char* access_key) {
  return OnHandle("HxapiReadNicMem", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (!KeyAccepted(ctx.host(), access_key)) return HXAPI_ACCESS_DENIED;
    // Only the offset is bounded; the space number is not checked, and every space has the
    // adapter's nicMemSize.
    if (!value || offset % 4 || uint64_t{offset} + 4 > ref.adapter->nicMemSize)
      return HXAPI_INVALID_PARAMETER;
    std::vector<uint8_t> image;
    if (uint32_t rc = ReadNicMemImage(ctx, *ref.adapter, space, image)) return rc;
    std::memcpy(value, image.data() + offset, 4);
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiWriteNicMem(uint32_t handle, uint32_t space, uint32_t offset, uint32_t value,
                          const char* access_key) {
  return OnHandle("HxapiWriteNicMem", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (!KeyAccepted(ctx.host(), access_key)) return HXAPI_ACCESS_DENIED;
    if (offset % 4 || uint64_t{offset} + 4 > ref.adapter->nicMemSize) return HXAPI_INVALID_PARAMETER;
    std::vector<uint8_t> image;
    if (uint32_t rc = ReadNicMemImage(ctx, *ref.adapter, space, image)) return rc;
    std::memcpy(image.data() + offset, &value, 4);
    // The image written includes the words laid in from host.xml, which is why later reads can
    // take the copy alone.
    return ctx.sim().WriteImage(NicMemName(*ref.adapter, space), image);
  });
}

}  // extern "C"
