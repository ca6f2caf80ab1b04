#pragma once
// One arena per parse: the parser's records, names, texts and arrays come from a few large
// blocks instead of one allocation each, and go back together once the last record made there
// is released. Handles kept on a part of a tree therefore keep the whole parse's memory.
#include <cstddef>

#include "xmlParser.h"

namespace xmlparser {

struct XMLArena;

// sizeHint: the bytes the first block should hold (the parser passes a measure of its input).
XMLArena* newArena(size_t sizeHint);
// Bytes aligned for pointers; never null (aborts like operator new when memory runs out).
void* arenaAllocate(XMLArena* a, size_t bytes);
// Counts a record made in the arena; releaseArenaRecord frees the arena with the last one.
void holdArenaRecord(XMLArena* a);
void releaseArenaRecord(XMLArena* a);
// Whether p points into one of the arena's blocks.
bool arenaOwns(const XMLArena* a, const void* p);

}  // namespace xmlparser
