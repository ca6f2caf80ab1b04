// Block arena of the parser (xml_arena.h).
#include "src/common/xmlParser/xml_arena.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace xmlparser {

struct XMLArenaBlock {
  XMLArenaBlock* previous;
  size_t size;  // usable bytes after the header
};

namespace {

constexpr size_t kMinBlock = 1024;
constexpr size_t kMaxBlock = 64 * 1024;
constexpr size_t kHeader = (sizeof(XMLArenaBlock) + kArenaAlign - 1) & ~(kArenaAlign - 1);

size_t roundUp(size_t n) { return (n + kArenaAlign - 1) & ~(kArenaAlign - 1); }
char* dataOf(XMLArenaBlock* b) { return reinterpret_cast<char*>(b) + kHeader; }
const char* dataOf(const XMLArenaBlock* b) { return reinterpret_cast<const char*>(b) + kHeader; }

// Blocks stay below the C library's threshold for mapping an allocation on its own (unless one
// request needs more): a freed block goes back to the heap for the next parse, not to the system.
size_t blockSize(size_t wanted) {
  return roundUp(wanted < kMinBlock ? kMinBlock : wanted > kMaxBlock ? kMaxBlock : wanted);
}

void addBlock(XMLArena* a, size_t size) {
  auto* b = static_cast<XMLArenaBlock*>(std::malloc(kHeader + size));
  if (!b) throw std::bad_alloc();
  b->previous = a->blocks;
  b->size = size;
  a->blocks = b;
  a->next = dataOf(b);
  a->end = a->next + size;
}

}  // namespace

XMLArena* newArena(size_t sizeHint) {
  auto* a = new XMLArena;
  addBlock(a, blockSize(sizeHint));
  return a;
}

void* arenaAllocateSlow(XMLArena* a, size_t bytes) {
  addBlock(a, bytes > kMaxBlock ? roundUp(bytes) : kMaxBlock);
  return arenaAllocate(a, bytes);
}

void releaseArenaRecord(XMLArena* a) {
  if (--a->live != 0) return;
  for (XMLArenaBlock* b = a->blocks; b;) {
    XMLArenaBlock* previous = b->previous;
    std::free(b);
    b = previous;
  }
  delete a;
}

bool arenaOwns(const XMLArena* a, const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  for (const XMLArenaBlock* b = a->blocks; b; b = b->previous) {
    const auto from = reinterpret_cast<uintptr_t>(dataOf(b));
    if (at >= from && at < from + b->size) return true;
  }
  return false;
}

}  // namespace xmlparser
