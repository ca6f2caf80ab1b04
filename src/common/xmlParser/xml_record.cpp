// Node records: creation, reference counting, release, array growth and the order array.
#include <cstdlib>
#include <cstring>

#include "src/common/xmlParser/xml_arena.h"
#include "src/common/xmlParser/xml_internal.h"

namespace xmlparser {

// Builds, edits and frees the records behind the node tree. Children, texts and clears sit in
// typed arrays, and one order array of packed index-and-type entries keeps how they interleave.
// Additions and removals change the order array first, then the typed array, and the count last,
// because the earlier steps work from the old count. Arrays may start in an arena, where they
// cannot be freed or reallocated, so a removal first moves them to the heap through makeEditable.
// A reference count covers the handles and the parent's entry, and emptyRecord takes a record
// apart when that count runs out or when forced.
XMLNodeData* newRecord(XMLSTR name, char isDeclaration) {
  auto* d = static_cast<XMLNodeData*>(std::calloc(1, sizeof(XMLNodeData)));
  d->name = name;
  d->isDeclaration = isDeclaration ? 1 : 0;
  d->refCount = 1;
  return d;
}

// Takes record and name in one arena allocation, the name directly behind the record. The text
// needs no terminator, since length decides what is copied; null text leaves the record unnamed.
XMLNodeData* newArenaRecord(XMLArena* a, XMLCSTR text, int length, char isDeclaration) {
  const size_t nameBytes = text ? (static_cast<size_t>(length) + 1) * sizeof(XMLCHAR) : 0;
  auto* d = static_cast<XMLNodeData*>(arenaAllocate(a, sizeof(XMLNodeData) + nameBytes));
  std::memset(static_cast<void*>(d), 0, sizeof(XMLNodeData));
  if (text) {
    auto* name = reinterpret_cast<XMLSTR>(d + 1);
    std::memcpy(name, text, static_cast<size_t>(length) * sizeof(XMLCHAR));
    name[length] = 0;
    d->name = name;
  }
  d->isDeclaration = isDeclaration ? 1 : 0;
  d->arenaArrays = 1;
  d->arena = a;
  d->refCount = 1;
  // Paired with releaseArenaRecord in emptyRecord, which gives this hold back when the record's
  // last reference goes.
  holdArenaRecord(a);
  return d;
}

XMLSTR arenaCopy(XMLArena* a, XMLCSTR text, int length) {
  auto* s = static_cast<XMLSTR>(arenaAllocate(a, (static_cast<size_t>(length) + 1) * sizeof(XMLCHAR)));
  std::memcpy(s, text, static_cast<size_t>(length) * sizeof(XMLCHAR));
  s[length] = 0;
  return s;
}

// An edited arena record can mix arena and heap strings, so ownership is decided for each string
// by its address. In a record without an arena, every string passed here must come from malloc.
void releaseString(const XMLNodeData* d, XMLCSTR s) {
  if (s && (!d->arena || !arenaOwns(d->arena, s))) std::free(const_cast<XMLSTR>(s));
}

void freeName(XMLNodeData* d) {
  releaseString(d, d->name);
  d->name = nullptr;
}

namespace {

// Arena arrays grow by doubling from `first` entries (a power of two), so their capacity need
// not be stored; the outgrown copy stays in the arena until the parse's memory goes.
template <typename T>
void growArena(XMLArena* a, T*& array, int count, int first) {
  // With first = 4, count 0 allocates 4 entries, counts 1 to 3 return here, count 4 grows to 8, 5
  // to 7 return, and 8 grows to 16.
  if (count != 0 && (count < first || (count & (count - 1)) != 0)) return;
  const size_t capacity = count == 0 ? static_cast<size_t>(first) : 2 * static_cast<size_t>(count);
  auto* grown = static_cast<T*>(arenaAllocate(a, capacity * sizeof(T)));
  if (count) std::memcpy(static_cast<void*>(grown), static_cast<const void*>(array), count * sizeof(T));
  array = grown;
}

// Room for one entry after the count there are: doubling in the arena, exact on the heap
// (edited records stay small and exact).
template <typename T>
void growFor(XMLNodeData* d, T*& array, int count, int first = 1) {
  // One flag speaks for all five arrays of the record, so they must move to the heap together.
  if (d->arenaArrays) {
    growArena(d->arena, array, count, first);
    return;
  }
  array = static_cast<T*>(std::realloc(static_cast<void*>(array), (static_cast<size_t>(count) + 1) * sizeof(T)));
}

template <typename T>
void copyToHeap(T*& array, int count) {
  // Null is what the later realloc and free accept for an empty array.
  if (count == 0) {
    array = nullptr;
    return;
  }
  auto* heap = static_cast<T*>(std::malloc(count * sizeof(T)));
  std::memcpy(static_cast<void*>(heap), static_cast<const void*>(array), count * sizeof(T));
  array = heap;
}

// Removes entry i of an array of count entries, freeing the array when it becomes empty.
template <typename T>
void closeGap(T*& array, int count, int i) {
  // Expects a heap array and the count from before the removal; callers lower the count
  // afterwards. The block is not shrunk: with count 4 and i 1, two entries move down and the last
  // slot is left unused.
  if (count <= 1) {
    std::free(static_cast<void*>(array));
    array = nullptr;
    return;
  }
  std::memmove(static_cast<void*>(array + i), static_cast<const void*>(array + i + 1),
               (count - i - 1) * sizeof(T));
}

}  // namespace

// Copies all five arrays to the heap at their exact size; strings stay where they are, which is
// why releaseString still checks the arena. Repeated calls do nothing.
void makeEditable(XMLNodeData* d) {
  if (!d || !d->arenaArrays) return;
  const int ordered = totalOrdered(d);
  copyToHeap(d->children, d->childCount);
  copyToHeap(d->texts, d->textCount);
  copyToHeap(d->clears, d->clearCount);
  copyToHeap(d->attributes, d->attributeCount);
  copyToHeap(d->order, ordered);
  d->arenaArrays = 0;
}

int findPosition(const XMLNodeData* d, int index, int type) {
  if (index < 0) return -1;
  // The low two bits hold the type and the rest the index: index 3 of type 1 is stored as 13.
  const int32_t wanted = (index << 2) | type;
  const int n = totalOrdered(d);
  for (int i = 0; i < n; i++)
    if (d->order[i] == wanted) return i;
  return -1;
}

// Returns the index the new entry gets in its typed array; the caller must then open that slot and
// raise the count. A position outside the present entries appends.
int insertOrder(XMLNodeData* d, int type, int pos) {
  const int n = totalOrdered(d);
  const int typed = type == kOrderChild ? d->childCount : type == kOrderText ? d->textCount : d->clearCount;
  growFor(d, d->order, n);
  if (pos < 0 || pos >= n) {  // appending, as the parser always does
    d->order[n] = (typed << 2) | type;
    return typed;
  }
  int index = typed;
  // Entries of one type stand in ascending index order, so the first one at or after pos gives up
  // its index and the later ones move up by one (4 in packed form). Inserting a child at 1 into
  // child 0, text 0, child 1 returns 1 and leaves child 0, child 1, text 0, child 2.
  for (int i = pos; i < n; i++) {
    if ((d->order[i] & 3) != type) continue;
    if (index == typed) index = d->order[i] >> 2;
    d->order[i] += 4;
  }
  std::memmove(d->order + pos + 1, d->order + pos, (n - pos) * sizeof(int32_t));
  d->order[pos] = (index << 2) | type;
  return index;
}

void removeOrder(XMLNodeData* d, int type, int index) {
  const int n = totalOrdered(d);  // still counts the entry being removed
  const int pos = findPosition(d, index, type);
  if (pos < 0) return;
  std::memmove(d->order + pos, d->order + pos + 1, (n - pos - 1) * sizeof(int32_t));
  // Entries of this type behind the gap had higher indices, so each drops by one to match the
  // array closeGap will compact.
  for (int i = pos; i < n - 1; i++)
    if ((d->order[i] & 3) == type) d->order[i] -= 4;
  // Freeing the array here requires it to be on the heap, so callers run makeEditable first.
  if (n == 1) {
    std::free(d->order);
    d->order = nullptr;
  }
}

// Opens slot `index` in a typed array of `count` entries.
template <typename T>
static T* openSlot(XMLNodeData* d, T*& array, int count, int index) {
  growFor(d, array, count);
  if (index < count)
    std::memmove(static_cast<void*>(array + index + 1), static_cast<const void*>(array + index),
                 (count - index) * sizeof(T));
  return array + index;
}

void linkChildRecord(XMLNodeData* d, XMLNodeData* child, int pos) {
  const int index = insertOrder(d, kOrderChild, pos);
  XMLNode* slot = openSlot(d, d->children, d->childCount, index);
  // The slot holds the parent's reference, already counted by the caller.
  std::memcpy(static_cast<void*>(slot), &child, sizeof child);
  d->childCount++;
  child->parent = d;
}

// The child has no arena even if its parent has one, so name must be a heap string or null: it is
// freed with the child. The initial count of 1 becomes the parent's reference.
XMLNodeData* addChildRecord(XMLNodeData* d, XMLSTR name, char isDeclaration, int pos) {
  XMLNodeData* child = newRecord(name, isDeclaration);
  linkChildRecord(d, child, pos);
  return child;
}

XMLNodeData* addNamedChildRecord(XMLNodeData* d, XMLCSTR text, int length, char isDeclaration) {
  XMLNodeData* child = newArenaRecord(d->arena, text, length, isDeclaration);
  linkChildRecord(d, child, -1);
  return child;
}

// Attributes take no part in the order array; they keep the order in which they were added. The
// record takes over both strings.
XMLAttribute* addAttributeRecord(XMLNodeData* d, XMLSTR name, XMLSTR value) {
  // Elements mostly carry a few attributes: the parser's first array holds that many.
  XMLAttribute* slot = d->attributes;
  growFor(d, slot, d->attributeCount, kParserFirstAttributes);
  d->attributes = slot;
  slot += d->attributeCount;
  slot->name = name;
  slot->value = value;
  d->attributeCount++;
  return slot;
}

XMLSTR addTextRecord(XMLNodeData* d, XMLSTR text, int pos) {
  const int index = insertOrder(d, kOrderText, pos);
  XMLSTR* slot = openSlot(d, d->texts, d->textCount, index);
  *slot = text;
  d->textCount++;
  return text;
}

XMLClear* addClearRecord(XMLNodeData* d, XMLSTR value, XMLCSTR open, XMLCSTR close, int pos) {
  const int index = insertOrder(d, kOrderClear, pos);
  XMLClear* slot = openSlot(d, d->clears, d->clearCount, index);
  slot->value = value;
  // Only the pointers to the tags are kept, and releasing a clear frees its value alone, so tags
  // passed in must outlive the record.
  slot->openTag = open ? open : kCDataOpen;
  slot->closeTag = close ? close : kCDataClose;
  d->clearCount++;
  return slot;
}

void deleteTextRecord(XMLNodeData* d, int i) {
  if (i < 0 || i >= d->textCount) return;
  makeEditable(d);
  releaseString(d, d->texts[i]);
  removeOrder(d, kOrderText, i);
  closeGap(d->texts, d->textCount, i);
  d->textCount--;
}

void deleteClearRecord(XMLNodeData* d, int i) {
  if (i < 0 || i >= d->clearCount) return;
  makeEditable(d);
  releaseString(d, d->clears[i].value);
  removeOrder(d, kOrderClear, i);
  closeGap(d->clears, d->clearCount, i);
  d->clearCount--;
}

void detachFromParent(XMLNodeData* d) {
  XMLNodeData* p = d->parent;
  if (!p) return;
  // Cleared before the search, so the record no longer points to a parent that is about to drop
  // it.
  d->parent = nullptr;
  makeEditable(p);
  for (int i = 0; i < p->childCount; i++) {
    if (XMLNodeAccess::data(p->children[i]) != d) continue;
    removeOrder(p, kOrderChild, i);
    closeGap(p->children, p->childCount, i);
    p->childCount--;
    // closeGap moves raw bytes and runs no XMLNode destructor, so the reference is dropped by
    // hand. The count may reach 0 here; freeing is left to emptyRecord.
    d->refCount--;  // the parent's entry
    return;
  }
}

// Without force, a record that is still referenced is left untouched. With force it is emptied
// anyway, and d becomes null only if the record itself went.
void emptyRecord(XMLNodeData*& d, bool force) {
  if (!d) return;
  if (d->refCount > 0 && !force) return;
  detachFromParent(d);
  for (int i = 0; i < d->childCount; i++) {
    XMLNodeData* child = XMLNodeAccess::data(d->children[i]);
    // With its parent cleared, the child's own detachFromParent returns at once and cannot change
    // the array this loop walks. Unless forced, a child with other handles survives as a root.
    child->parent = nullptr;
    child->refCount--;
    emptyRecord(child, force);
  }
  // A record nothing edited holds only arena memory; an edited one holds heap arrays and
  // strings of either kind.
  if (!d->arenaArrays) {
    std::free(static_cast<void*>(d->children));
    for (int i = 0; i < d->textCount; i++) releaseString(d, d->texts[i]);
    std::free(d->texts);
    for (int i = 0; i < d->clearCount; i++) releaseString(d, d->clears[i].value);
    std::free(d->clears);
    for (int i = 0; i < d->attributeCount; i++) {
      releaseString(d, d->attributes[i].name);
      releaseString(d, d->attributes[i].value);
    }
    std::free(d->attributes);
    std::free(d->order);
    freeName(d);
  }
  XMLArena* arena = d->arena;
  if (d->refCount <= 0) {
    if (arena) releaseArenaRecord(arena);
    else std::free(d);
    d = nullptr;
    return;
  }
  // Handles still refer to the record: it stays, emptied (its memory still the arena's).
  const int32_t refs = d->refCount;
  const char declaration = d->isDeclaration;
  // Wiping also clears arenaArrays, so anything added later goes into heap arrays, even in an
  // arena record. The arena pointer is put back because the last release still has to give up its
  // hold.
  std::memset(static_cast<void*>(d), 0, sizeof *d);
  d->refCount = refs;
  d->isDeclaration = declaration;
  d->arena = arena;
}

// Gives up one handle. The caller's pointer becomes null even when other references keep the
// record alive.
void releaseRecord(XMLNodeData*& d) {
  if (!d) return;
  d->refCount--;
  emptyRecord(d, false);
  d = nullptr;
}

}  // namespace xmlparser
