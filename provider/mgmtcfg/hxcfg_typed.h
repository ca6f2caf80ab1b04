#pragma once
// The typed-record scheme: one table per record kind drives its defaults, reader and writer.
#include <cstddef>
#include <cstdint>

#include "hxcfg.h"

namespace hxcfg {

// One property of a record structure. Strings are written with `width` bytes (the field holds
// one more for the terminator); numbers and byte arrays with the field's size.
struct Field {
  uint16_t offset;
  uint16_t bytes;
  uint8_t id;
  uint16_t width;  // 0: not a string
  const char* name;
};

// How the selector picks the instance number whose defaults apply.
enum class Instance { None, Account, Smbus };

struct RecordKind {
  uint8_t type;
  const char* name;
  uint16_t size;
  uint16_t capacity;
  uint16_t readSize;
  const Field* fields;
  size_t fieldCount;
  void (*defaults)(uint8_t* work, uint32_t instance);
  Instance instance;
};

// The kinds in the order hxcfgUpdatePropertyStreamRecords visits them.
extern const RecordKind* const kKinds[];
extern const size_t kKindCount;
const RecordKind* KindOf(uint8_t type);

uint32_t InstanceOf(Instance rule, int selector);
void Defaults(const RecordKind& k, uint8_t* work, int selector);
int Read(hxcfg_api_t* api, const RecordKind& k, void* dst, uint32_t size, int selector,
         hxcfg_rec_header_t* header);
int Write(hxcfg_api_t* api, const RecordKind& k, const void* src, uint32_t size, int selector,
          int flags, int reserve);

}  // namespace hxcfg
