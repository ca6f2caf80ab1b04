#pragma once
// One arena per parse: the parser's records, names, texts and arrays come from a few large
// blocks instead of one allocation each, and go back together once the last record made there
// is released. Handles kept on a part of a tree therefore keep the whole parse's memory.
#include <cstddef>

#include "src/common/xmlParser/xmlParser.h"

namespace xmlparser {

struct XMLArenaBlock;

struct XMLArena {
  size_t live = 0;                 // records made here and not yet released
  XMLArenaBlock* blocks = nullptr;  // newest first
  char* next = nullptr;
  char* end = nullptr;
};

// sizeHint: the bytes the first block should hold (the parser passes a measure of its input).
XMLArena* newArena(size_t sizeHint);
// A new block of at least `bytes`, then the allocation from it.
void* arenaAllocateSlow(XMLArena* a, size_t bytes);

inline constexpr size_t kArenaAlign = 8;

// Bytes aligned for pointers; never null (throws std::bad_alloc like operator new).
inline void* arenaAllocate(XMLArena* a, size_t bytes) {
  bytes = (bytes + kArenaAlign - 1) & ~(kArenaAlign - 1);
  if (static_cast<size_t>(a->end - a->next) < bytes) return arenaAllocateSlow(a, bytes);
  void* p = a->next;
  a->next += bytes;
  return p;
}
// Counts a record made in the arena; releaseArenaRecord frees the arena with the last one.
inline void holdArenaRecord(XMLArena* a) { a->live++; }
void releaseArenaRecord(XMLArena* a);
// Whether p points into one of the arena's blocks.
bool arenaOwns(const XMLArena* a, const void* p);

}  // namespace xmlparser
