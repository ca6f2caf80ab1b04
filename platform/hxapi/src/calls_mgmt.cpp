// Management processors: enable state, configuration area, key words, shared memory and events,
// data and web-data areas, answered from the adapter's <mgmt> element. Areas written are kept in
// the state directory, so other processes of the same host see them.
#include <algorithm>

#include "platform/hxapi/src/call_gate.h"
#include "hxapi.h"
#include "hxapi_sim_mgmt.h"

using namespace hxsim;

namespace {

constexpr uint32_t kSignature = 0x4D504521;
// Byte offsets in the shared segment that HxapiAssertMgmtEvent updates. The two sequence words are
// counters, so a caller sees an answer by comparing them with the values from before the event.
constexpr uint32_t kResultWord = 232, kEventSeq = 236, kResponseOffset = 240, kResponseLength = 244,
                   kResponseSeq = 248;

// Copies the bytes, so `off` needs no alignment. Neither this nor SetWord checks bounds: the
// caller must keep off + 4 within the vector.
uint32_t Word(const std::vector<uint8_t>& m, uint32_t off) {
  uint32_t v;
  std::memcpy(&v, m.data() + off, 4);
  return v;
}
void SetWord(std::vector<uint8_t>& m, uint32_t off, uint32_t v) { std::memcpy(m.data() + off, &v, 4); }

// The segment of a running firmware: signature, length, ready and running status, heartbeat.
std::vector<uint8_t>& Shared(Ctx& ctx, const Adapter& a) {
  // The segment is made on first use and kept by adapter id, so all functions of one adapter see
  // the same one.
  auto& shared = ctx.sim().mgmtShared;
  auto it = shared.find(a.id);
  if (it != shared.end()) return it->second;
  std::vector<uint8_t> m(HXSIM_MGMT_SHARED_SIZE, 0);
  SetWord(m, 0, kSignature);
  SetWord(m, 4, 256);
  SetWord(m, 12, 0x300);
  SetWord(m, 36, 1000);
  SetWord(m, 40, 5000000);
  SetWord(m, 92, 0x5E0BE100);
  // Applied last, so the adapter's own words replace the defaults set above.
  for (const auto& [off, value] : a.mgmt.sharedWords) SetWord(m, off, value);
  // Returns the stored vector itself, not a copy, so what callers write through the reference
  // stays for later calls.
  return shared.emplace(a.id, std::move(m)).first->second;
}

// A management call on an adapter with a management processor.
template <class Body>
uint32_t OnMgmt(const char* call, uint32_t handle, Body body) {
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    // Comes before the body's argument checks, so an adapter without a processor answers
    // HXAPI_NOT_SUPPORTED even to null pointers.
    if (ref.adapter->mgmt.processors == 0) return HXAPI_NOT_SUPPORTED;
    return body(ctx, *ref.adapter);
  });
}

// The enable state is stored under this one handle, so that setting it through one function shows
// through every other function of the adapter. The adapter must have at least one port with a
// function, as at() throws otherwise.
uint32_t FirstHandle(const Adapter& a) { return a.ports.at(0).functions.at(0).handle; }

std::string ConfigName(const Adapter& a) { return a.id + ".mgmtcfg"; }

// Without a DASH processor the area is empty rather than an error: its length reads 0, and a read
// copies nothing and succeeds.
uint32_t ReadConfig(Ctx& ctx, const Adapter& a, std::vector<uint8_t>& image) {
  if (!(a.mgmt.processors & HX_MGMT_PROCESSOR_DASH)) {
    image.clear();
    return HXAPI_SUCCESS;
  }
  // configSize counts only when no configImage is named; with one, the size passed is 0.
  return ctx.sim().ReadImage(ConfigName(a), a.mgmt.configImage,
                             a.mgmt.configImage.empty() ? a.mgmt.configSize : 0, 0xFF, image);
}

// Data ("data") and web-data ("web") areas: the image's size is the area's length.
uint32_t ReadArea(Ctx& ctx, const Adapter& a, const char* which, std::vector<uint8_t>& image) {
  // Only the exact text "web" selects webDataSize, while the image name is built from `which` as
  // given. Readers and writers of an area must therefore pass the same text.
  const bool web = std::strcmp(which, "web") == 0;
  return ctx.sim().ReadImage(a.id + ".mgmt" + which, "", web ? a.mgmt.webDataSize : a.mgmt.dataSize,
                             0, image);
}

// Offset and length must both be multiples of 4, and the sum is taken in 64 bits so it cannot
// wrap. For size 16, offset 12 with length 4 fits, but length 8 ends at 20 and is bad; an empty
// span at offset 16 is fine.
bool BadSpan(uint32_t offset, uint32_t length, size_t size) {
  return offset % 4 || length % 4 || uint64_t{offset} + length > size;
}

uint32_t AreaLength(const char* call, const char* which, uint32_t handle, uint32_t* length) {
  return OnMgmt(call, handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    if (!length) return HXAPI_INVALID_PARAMETER;
    std::vector<uint8_t> image;
    if (uint32_t rc = ReadArea(ctx, a, which, image)) return rc;
    *length = static_cast<uint32_t>(image.size());
    return HXAPI_SUCCESS;
  });
}

uint32_t CreateArea(const char* call, const char* which, uint32_t handle, uint32_t size) {
  return OnMgmt(call, handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    if (size % 4) return HXAPI_INVALID_PARAMETER;
    std::vector<uint8_t> image;
    if (uint32_t rc = ReadArea(ctx, a, which, image)) return rc;
    // Creating over an existing area keeps its bytes up to the new size: going from 8 to 12 keeps
    // 8 and adds 4 zeros, and a smaller size cuts the tail off.
    image.resize(size, 0);
    return ctx.sim().WriteImage(a.id + ".mgmt" + which, image);
  });
}

uint32_t WriteArea(const char* call, const char* which, uint32_t handle, uint32_t offset,
                   const void* buffer, uint32_t length) {
  return OnMgmt(call, handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    std::vector<uint8_t> image;
    if (uint32_t rc = ReadArea(ctx, a, which, image)) return rc;
    // A write never extends the area; its length changes only through CreateArea, so a larger area
    // has to be created first.
    if (!buffer || BadSpan(offset, length, image.size())) return HXAPI_INVALID_PARAMETER;
    std::memcpy(image.data() + offset, buffer, length);
    return ctx.sim().WriteImage(a.id + ".mgmt" + which, image);
  });
}

}  // namespace

extern "C" {

uint32_t HxapiGetMgmtProcessors(uint32_t handle, uint32_t* processors) {
  return OnMgmt("HxapiGetMgmtProcessors", handle, [&](Ctx&, const Adapter& a) -> uint32_t {
    if (!processors) return HXAPI_INVALID_PARAMETER;
    *processors = a.mgmt.processors;
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiGetMgmtEnableState(uint32_t handle, uint32_t* state) {
  return OnMgmt("HxapiGetMgmtEnableState", handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    if (!state) return HXAPI_INVALID_PARAMETER;
    // A state stored by HxapiSetMgmtEnableState wins over the adapter's configured one, which
    // serves only until a setting is found.
    uint32_t stored = 0;
    *state = ctx.sim().LoadSetting("MGMT_ENABLE", FirstHandle(a), &stored, sizeof stored)
                 ? stored
                 : (a.mgmt.enabled ? 1 : 0);
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiSetMgmtEnableState(uint32_t handle, uint32_t state) {
  return OnMgmt("HxapiSetMgmtEnableState", handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    // Only 0 and 1 are storable, matching the two values the configured state can yield.
    if (state > 1) return HXAPI_INVALID_PARAMETER;
    return ctx.sim().StoreSetting("MGMT_ENABLE", FirstHandle(a), &state, sizeof state);
  });
}

uint32_t HxapiGetMgmtConfigLength(uint32_t handle, uint32_t* length) {
  return OnMgmt("HxapiGetMgmtConfigLength", handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    if (!length) return HXAPI_INVALID_PARAMETER;
    std::vector<uint8_t> image;
    if (uint32_t rc = ReadConfig(ctx, a, image)) return rc;
    *length = static_cast<uint32_t>(image.size());
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiGetMgmtConfig(uint32_t handle, void* buffer, uint32_t length) {
  return OnMgmt("HxapiGetMgmtConfig", handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    std::vector<uint8_t> image;
    if (uint32_t rc = ReadConfig(ctx, a, image)) return rc;
    if (!buffer) return HXAPI_INVALID_PARAMETER;
    // A buffer longer than the area receives the whole area; the rest keeps its bytes.
    std::memcpy(buffer, image.data(), std::min<size_t>(length, image.size()));
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiSetMgmtConfig(uint32_t handle, const void* buffer, uint32_t length) {
  return OnMgmt("HxapiSetMgmtConfig", handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    std::vector<uint8_t> image;
    if (uint32_t rc = ReadConfig(ctx, a, image)) return rc;
    if (!buffer) return HXAPI_INVALID_PARAMETER;
    // A shorter buffer replaces just the start and the rest of the area stays. The area cannot
    // grow here, so with the empty area of an adapter without DASH any length above 0 ends in this
    // error.
    if (length > image.size()) return HXAPI_BUFFER_TOO_SMALL;
    std::memcpy(image.data(), buffer, length);
    return ctx.sim().WriteImage(ConfigName(a), image);
  });
}

uint32_t HxapiGetMgmtOTPKeys(uint32_t handle, uint32_t* key1, uint32_t* key2) {
  return OnMgmt("HxapiGetMgmtOTPKeys", handle, [&](Ctx&, const Adapter& a) -> uint32_t {
    // Both pointers are tested before either is written, so a failing call leaves both outputs
    // alone.
    if (!key1 || !key2) return HXAPI_INVALID_PARAMETER;
    *key1 = a.mgmt.key1;
    *key2 = a.mgmt.key2;
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiGetMgmtSharedMem(uint32_t handle, uint32_t offset, void* buffer, uint32_t length) {
  return OnMgmt("HxapiGetMgmtSharedMem", handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    const std::vector<uint8_t>& m = Shared(ctx, a);
    // Unlike the data areas, the segment may be read at any offset and length, aligned or not, as
    // long as the span lies inside it.
    if (!buffer || uint64_t{offset} + length > m.size()) return HXAPI_INVALID_PARAMETER;
    std::memcpy(buffer, m.data() + offset, length);
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiAssertMgmtEvent(uint32_t handle, uint32_t event, uint8_t data_low, uint8_t data_high,
                              const void* payload, uint32_t length) {
  return OnMgmt("HxapiAssertMgmtEvent", handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    // The event must fit in 8 bits because the result word packs data_low from bit 8 and data_high
    // from bit 16: event 0x12 with data 0x34 and 0x56 gives 0x563412. A null payload is fine when
    // length is 0.
    if (event > 0xFF || (length && !payload)) return HXAPI_INVALID_PARAMETER;
    std::vector<uint8_t>& m = Shared(ctx, a);
    uint32_t mode = HXSIM_EVENT_NORMAL;
    std::vector<uint8_t> response;
    auto next = ctx.sim().mgmtNextEvent.find(a.id);
    // A prepared answer serves one event only. It is taken and erased here, and the response is
    // moved out first because erasing destroys the entry; later events are answered normally
    // again.
    if (next != ctx.sim().mgmtNextEvent.end()) {
      mode = next->second.first;
      response = std::move(next->second.second);
      ctx.sim().mgmtNextEvent.erase(next);
    }
    // A stalled event leaves the segment untouched, so the caller sees success but no sequence
    // change. The prepared entry is already used up by then.
    if (mode == HXSIM_EVENT_STALL) return HXAPI_SUCCESS;
    // The result tells which event was answered: its number and data.
    SetWord(m, kResultWord, event | uint32_t{data_low} << 8 | uint32_t{data_high} << 16);
    // A skip leaves a gap in the sequence: 7 becomes 9 instead of 8. HXSIM_EVENT_RESPOND_SKIP
    // moves this counter by 1 and puts its gap in the response sequence instead.
    SetWord(m, kEventSeq, Word(m, kEventSeq) + (mode == HXSIM_EVENT_SKIP ? 2 : 1));
    if (mode == HXSIM_EVENT_RESPOND || mode == HXSIM_EVENT_RESPOND_SKIP) {
      // A response longer than the room behind HXSIM_MGMT_RESPONSE_OFFSET is cut, and the length
      // word reports the bytes really copied.
      const uint32_t n = static_cast<uint32_t>(
          std::min<size_t>(response.size(), HXSIM_MGMT_SHARED_SIZE - HXSIM_MGMT_RESPONSE_OFFSET));
      std::memcpy(m.data() + HXSIM_MGMT_RESPONSE_OFFSET, response.data(), n);
      SetWord(m, kResponseOffset, HXSIM_MGMT_RESPONSE_OFFSET);
      SetWord(m, kResponseLength, n);
      SetWord(m, kResponseSeq, Word(m, kResponseSeq) + (mode == HXSIM_EVENT_RESPOND_SKIP ? 2 : 1));
    }
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiGetMgmtDataLength(uint32_t handle, uint32_t* length) {
  return AreaLength("HxapiGetMgmtDataLength", "data", handle, length);
}
uint32_t HxapiCreateMgmtData(uint32_t handle, uint32_t size) {
  return CreateArea("HxapiCreateMgmtData", "data", handle, size);
}
uint32_t HxapiGetMgmtData(uint32_t handle, uint32_t offset, void* buffer, uint32_t length) {
  return OnMgmt("HxapiGetMgmtData", handle, [&](Ctx& ctx, const Adapter& a) -> uint32_t {
    std::vector<uint8_t> image;
    if (uint32_t rc = ReadArea(ctx, a, "data", image)) return rc;
    // Tested against the area's current length, so an offset that was valid can fail after the
    // area is created again with a smaller size.
    if (!buffer || BadSpan(offset, length, image.size())) return HXAPI_INVALID_PARAMETER;
    std::memcpy(buffer, image.data() + offset, length);
    return HXAPI_SUCCESS;
  });
}
uint32_t HxapiSetMgmtData(uint32_t handle, uint32_t offset, const void* buffer, uint32_t length) {
  return WriteArea("HxapiSetMgmtData", "data", handle, offset, buffer, length);
}
uint32_t HxapiGetMgmtWebDataLength(uint32_t handle, uint32_t* length) {
  return AreaLength("HxapiGetMgmtWebDataLength", "web", handle, length);
}
uint32_t HxapiCreateMgmtWebData(uint32_t handle, uint32_t size) {
  return CreateArea("HxapiCreateMgmtWebData", "web", handle, size);
}
uint32_t HxapiSetMgmtWebData(uint32_t handle, uint32_t offset, const void* buffer, uint32_t length) {
  return WriteArea("HxapiSetMgmtWebData", "web", handle, offset, buffer, length);
}

// Test controls.
void hxsim_mgmt_set_shared(uint32_t handle, uint32_t offset, uint32_t value) {
  // Goes through OnHandle rather than OnMgmt, so it also works on an adapter with no management
  // processor. The result code is dropped: a refused offset changes nothing and the caller is not
  // told.
  OnHandle("hxsim_mgmt_set_shared", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (offset % 4 || offset + 4 > HXSIM_MGMT_SHARED_SIZE) return HXAPI_INVALID_PARAMETER;
    // Shared builds the segment with its defaults first if there is none, so the value set here is
    // not overwritten by them later.
    SetWord(Shared(ctx, *ref.adapter), offset, value);
    return HXAPI_SUCCESS;
  });
}

void hxsim_mgmt_next_event(uint32_t handle, uint32_t mode, const void* response, uint32_t length) {
  OnHandle("hxsim_mgmt_next_event", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    const auto* p = static_cast<const uint8_t*>(response);
    // Holds one answer per adapter, so a second call before the next event replaces the first. The
    // bytes are copied, and a null response gives an empty one whatever the length.
    ctx.sim().mgmtNextEvent[ref.adapter->id] = {mode, std::vector<uint8_t>(p, p ? p + length : p)};
    return HXAPI_SUCCESS;
  });
}

}  // extern "C"
