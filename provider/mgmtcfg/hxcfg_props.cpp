// Property streams: id byte, length byte, value; a 0 id or the end of the data ends the stream.
#include <algorithm>
#include <cstring>

#include "provider/mgmtcfg/hxcfg.h"
#include "provider/mgmtcfg/hxcfg_walk.h"

namespace hxcfg {
namespace {

// Where the value of property `id` starts and its length, or a failure when it runs past the
// stream. Both builds' property readers start from here; they differ in a too small destination.
int PropertyValue(const uint8_t* stream, uint32_t length, uint8_t id, uint8_t** value) {
  const int n = hxcfgGetPropertyPtr(stream, length, id, value);
  if (n < 0) return n;
  return *value + n > stream + length ? HXCFG_INVALID_PROPERTY_LENGTH : n;
}

}  // namespace
}  // namespace hxcfg

extern "C" {

int hxcfgGetPropertyPtr(const uint8_t* stream, uint32_t length, uint8_t id, uint8_t** value_ptr) {
  uint64_t p = 0;
  while (p < length && stream[p] != 0) {
    if (p + 1 >= length) return HXCFG_NOT_FOUND;
    const uint32_t n = stream[p + 1];
    if (stream[p] == id) {
      if (value_ptr) *value_ptr = const_cast<uint8_t*>(stream + p + 2);
      return static_cast<int>(n);
    }
    p += 2 + n;
  }
  return HXCFG_NOT_FOUND;
}

uint8_t* hxcfgFindPropertyStreamTerminator(const uint8_t* stream, uint32_t length) {
  uint64_t p = 0;
  while (p < length && stream[p] != 0) p += 2 + (p + 1 < length ? stream[p + 1] : 0);
  return const_cast<uint8_t*>(stream + p);
}

int hxcfgCalcPropertyStreamLength(const uint8_t* stream, uint32_t length) {
  const uint64_t n = static_cast<uint64_t>(hxcfgFindPropertyStreamTerminator(stream, length) - stream);
  return n > length ? HXCFG_INVALID_PROPERTY_STREAM : static_cast<int>(n);
}

int hxcfgGetProperty(const uint8_t* stream, uint32_t length, uint8_t id, void* dst, uint32_t dst_size) {
  uint8_t* value = nullptr;
  const int n = hxcfg::PropertyValue(stream, length, id, &value);
  if (n < 0) return n;
  if (dst_size >= static_cast<uint32_t>(n)) {
    std::memset(dst, 0, dst_size);
    std::memcpy(dst, value, n);
  }
  return n;
}

}  // extern "C"

namespace hxcfg {

int GetPropertyCut(const uint8_t* stream, uint32_t length, uint8_t id, void* dst, uint32_t dst_size) {
  uint8_t* value = nullptr;
  const int n = PropertyValue(stream, length, id, &value);
  if (n < 0) return n;
  std::memset(dst, 0, dst_size);
  std::memcpy(dst, value, std::min<uint32_t>(static_cast<uint32_t>(n), dst_size));
  return n;
}

}  // namespace hxcfg

extern "C" {

// A present property at least as long as the value is rewritten in place; a shorter one is cut
// out and the value appended with its own length, when it fits (else nothing changes).
int hxcfgPutProperty(uint8_t* stream, uint32_t capacity, uint8_t id, const void* value,
                     uint32_t value_length) {
  if (value_length >= 256) return HXCFG_INVALID_PROPERTY_LENGTH;
  uint8_t* present = nullptr;
  const int n = hxcfgGetPropertyPtr(stream, capacity, id, &present);
  if (n >= 0) {
    if (present + n > stream + capacity) return HXCFG_INVALID_PROPERTY_STREAM;
    if (static_cast<uint32_t>(n) >= value_length) {
      std::memset(present, 0, n);
      if (value) std::memcpy(present, value, value_length);
      return n;
    }
    const uint64_t term = static_cast<uint64_t>(hxcfgFindPropertyStreamTerminator(stream, capacity) - stream);
    const uint64_t cut = 2 + static_cast<uint64_t>(n);
    if (term > capacity || term - cut + 2 + value_length > capacity) return HXCFG_INSUFFICIENT_SPACE;
    uint8_t* start = present - 2;
    const uint64_t behind = term - static_cast<uint64_t>(start - stream) - cut;
    std::memmove(start, start + cut, behind);
    std::memset(stream + (term - cut), 0, capacity - (term - cut));
  }
  const uint64_t term = static_cast<uint64_t>(hxcfgFindPropertyStreamTerminator(stream, capacity) - stream);
  if (term + 2 + value_length > capacity) return HXCFG_INSUFFICIENT_SPACE;
  stream[term] = id;
  stream[term + 1] = static_cast<uint8_t>(value_length);
  std::memset(stream + term + 2, 0, value_length);
  if (value) std::memcpy(stream + term + 2, value, value_length);
  return static_cast<int>(value_length);
}

int hxcfgPutPropertyString(uint8_t* stream, uint32_t capacity, uint8_t id, const char* text,
                           uint32_t width) {
  if (width > 255) return HXCFG_INVALID_PROPERTY_LENGTH;
  uint8_t work[255] = {};
  if (text) std::memcpy(work, text, strnlen(text, width));
  return hxcfgPutProperty(stream, capacity, id, work, width);
}

}  // extern "C"
