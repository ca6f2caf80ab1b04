// Block arena of the parser (xml_arena.h).
#include "xml_arena.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace xmlparser {

namespace {

constexpr size_t kAlign = alignof(std::max_align_t) < 8 ? 8 : alignof(std::max_align_t);
constexpr size_t kMinBlock = 1024;

size_t roundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

struct Block {
  Block* previous;
  size_t size;  // usable bytes after the header
};

constexpr size_t kHeader = (sizeof(Block) + kAlign - 1) & ~(kAlign - 1);

char* dataOf(Block* b) { return reinterpret_cast<char*>(b) + kHeader; }
const char* dataOf(const Block* b) { return reinterpret_cast<const char*>(b) + kHeader; }

}  // namespace

struct XMLArena {
  size_t live = 0;
  Block* blocks = nullptr;  // newest first
  char* next = nullptr;
  char* end = nullptr;
};

namespace {

void addBlock(XMLArena* a, size_t atLeast) {
  // Each block at least doubles the last, so a parse makes only a few whatever the hint was.
  size_t size = roundUp(atLeast < kMinBlock ? kMinBlock : atLeast);
  if (a->blocks && size < 2 * a->blocks->size) size = 2 * a->blocks->size;
  auto* b = static_cast<Block*>(std::malloc(kHeader + size));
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
  addBlock(a, sizeHint);
  return a;
}

void* arenaAllocate(XMLArena* a, size_t bytes) {
  bytes = roundUp(bytes == 0 ? 1 : bytes);
  if (static_cast<size_t>(a->end - a->next) < bytes) addBlock(a, bytes);
  void* p = a->next;
  a->next += bytes;
  return p;
}

void holdArenaRecord(XMLArena* a) { a->live++; }

void releaseArenaRecord(XMLArena* a) {
  if (--a->live != 0) return;
  for (Block* b = a->blocks; b;) {
    Block* previous = b->previous;
    std::free(b);
    b = previous;
  }
  delete a;
}

bool arenaOwns(const XMLArena* a, const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  for (const Block* b = a->blocks; b; b = b->previous) {
    const auto from = reinterpret_cast<uintptr_t>(dataOf(b));
    if (at >= from && at < from + b->size) return true;
  }
  return false;
}

}  // namespace xmlparser
