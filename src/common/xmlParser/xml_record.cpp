// Node records: creation, reference counting, release, array growth and the order array.
#include <cstdlib>
#include <cstring>

#include "xml_internal.h"

namespace xmlparser {

XMLNodeData* newRecord(XMLSTR name, char isDeclaration) {
  auto* d = static_cast<XMLNodeData*>(std::calloc(1, sizeof(XMLNodeData)));
  d->name = name;
  d->isDeclaration = isDeclaration ? 1 : 0;
  d->refCount = 1;
  return d;
}

// A packed record: the record, one text slot, one order slot, then the name.
struct PackedTail {
  XMLSTR text;
  int32_t order[2];  // the second entry only pads the name to the slots' alignment
};

PackedTail* tailOf(XMLNodeData* d) { return reinterpret_cast<PackedTail*>(d + 1); }
XMLSTR* packedTexts(XMLNodeData* d) { return d->packed ? &tailOf(d)->text : nullptr; }
int32_t* packedOrder(XMLNodeData* d) { return d->packed ? tailOf(d)->order : nullptr; }

XMLNodeData* newNamedRecord(XMLCSTR text, int length, char isDeclaration) {
  const size_t size = sizeof(XMLNodeData) + sizeof(PackedTail) + (static_cast<size_t>(length) + 1) * sizeof(XMLCHAR);
  // Only the record and its slots need zeroing; the name is written over whole.
  auto* d = static_cast<XMLNodeData*>(std::malloc(size));
  std::memset(static_cast<void*>(d), 0, sizeof(XMLNodeData) + sizeof(PackedTail));
  auto* name = reinterpret_cast<XMLSTR>(tailOf(d) + 1);
  std::memcpy(name, text, static_cast<size_t>(length) * sizeof(XMLCHAR));
  name[length] = 0;
  d->name = name;
  d->isDeclaration = isDeclaration ? 1 : 0;
  d->packed = 1;
  d->refCount = 1;
  return d;
}

void freeName(XMLNodeData* d) {
  if (!d->packed || d->name != reinterpret_cast<XMLSTR>(tailOf(d) + 1)) std::free(d->name);
  d->name = nullptr;
}

namespace {

// Frees an array unless it is the record's own slot.
template <typename T>
void freeSlots(T*& array, const T* own) {
  if (array != own) std::free(static_cast<void*>(array));
  array = nullptr;
}

// growArray for an array that may use the record's own one-entry slot: the first entry goes
// there, the second moves the array to the heap.
template <typename T>
void growSlots(T*& array, T* own, int count, int step) {
  if (own && !array && count == 0) {
    array = own;
    return;
  }
  if (own && array == own) {
    if (count == 0) return;  // the slot is still free
    auto* heap = static_cast<T*>(std::malloc(2 * sizeof(T)));  // count is 1: the slot is full
    std::memcpy(static_cast<void*>(heap), static_cast<const void*>(array), sizeof(T));
    array = heap;
    return;
  }
  void* raw = array;
  growArray(raw, count, sizeof(T), step);
  array = static_cast<T*>(raw);
}

}  // namespace

void growArray(void*& array, int count, int elementSize, int step) {
  // count is the number of entries before the addition.
  if (step <= 0) {
    array = std::realloc(array, (static_cast<size_t>(count) + 1) * elementSize);
    return;
  }
  // Parser growth: capacity is count rounded up to a power of two, so it need not be stored;
  // doubling keeps wide elements linear to parse and small ones to one or two allocations.
  if (count != 0 && (count & (count - 1)) != 0) return;
  array = std::realloc(array, (count == 0 ? 1 : 2 * static_cast<size_t>(count)) * elementSize);
}

namespace {

template <typename T>
void trimOne(T*& array, int count) {
  if (!array || (count != 0 && (count & (count - 1)) == 0)) return;  // already exact
  if (count == 0) {
    std::free(static_cast<void*>(array));
    array = nullptr;
    return;
  }
  array = static_cast<T*>(std::realloc(static_cast<void*>(array), count * sizeof(T)));
}

// Removes entry i of an array of count entries, freeing the array when it becomes empty.
template <typename T>
void closeGap(T*& array, int count, int i) {
  if (count <= 1) {
    std::free(static_cast<void*>(array));
    array = nullptr;
    return;
  }
  std::memmove(static_cast<void*>(array + i), static_cast<const void*>(array + i + 1),
               (count - i - 1) * sizeof(T));
}

}  // namespace

void trimArrays(XMLNodeData* d) {
  trimOne(d->children, d->childCount);
  if (d->texts && d->texts == packedTexts(d)) {
    if (d->textCount == 0) d->texts = nullptr;
  } else {
    trimOne(d->texts, d->textCount);
  }
  trimOne(d->clears, d->clearCount);
  trimOne(d->attributes, d->attributeCount);
  if (d->order && d->order == packedOrder(d)) {
    if (totalOrdered(d) == 0) d->order = nullptr;
  } else {
    trimOne(d->order, totalOrdered(d));
  }
}

int totalOrdered(const XMLNodeData* d) { return d->childCount + d->textCount + d->clearCount; }

int findPosition(const XMLNodeData* d, int index, int type) {
  if (index < 0) return -1;
  const int32_t wanted = (index << 2) | type;
  const int n = totalOrdered(d);
  for (int i = 0; i < n; i++)
    if (d->order[i] == wanted) return i;
  return -1;
}

int insertOrder(XMLNodeData* d, int type, int pos, int step) {
  const int n = totalOrdered(d);
  const int typed = type == kOrderChild ? d->childCount : type == kOrderText ? d->textCount : d->clearCount;
  growSlots(d->order, packedOrder(d), n, step);
  if (pos < 0 || pos >= n) {
    d->order[n] = (typed << 2) | type;
    return typed;
  }
  int index = typed;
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
  for (int i = pos; i < n - 1; i++)
    if ((d->order[i] & 3) == type) d->order[i] -= 4;
  if (n == 1) freeSlots(d->order, packedOrder(d));
}

// Opens slot `index` in a typed array of `count` entries.
template <typename T>
static T* openSlot(T*& array, int count, int index, int step) {
  void* raw = array;
  growArray(raw, count, sizeof(T), step);
  array = static_cast<T*>(raw);
  std::memmove(static_cast<void*>(array + index + 1), static_cast<const void*>(array + index),
               (count - index) * sizeof(T));
  return array + index;
}

void linkChildRecord(XMLNodeData* d, XMLNodeData* child, int pos, int step) {
  const int index = insertOrder(d, kOrderChild, pos, step);
  XMLNode* slot = openSlot(d->children, d->childCount, index, step);
  // The slot holds the parent's reference, already counted by the caller.
  std::memcpy(static_cast<void*>(slot), &child, sizeof child);
  d->childCount++;
  child->parent = d;
}

XMLNodeData* addChildRecord(XMLNodeData* d, XMLSTR name, char isDeclaration, int pos, int step) {
  XMLNodeData* child = newRecord(name, isDeclaration);
  linkChildRecord(d, child, pos, step);
  return child;
}

XMLNodeData* addNamedChildRecord(XMLNodeData* d, XMLCSTR text, int length, char isDeclaration, int step) {
  XMLNodeData* child = newNamedRecord(text, length, isDeclaration);
  linkChildRecord(d, child, -1, step);
  return child;
}

XMLAttribute* addAttributeRecord(XMLNodeData* d, XMLSTR name, XMLSTR value, int step) {
  const int count = d->attributeCount;
  XMLAttribute* slot;
  if (step > 0 && count < kParserFirstAttributes) {
    // Elements mostly carry a few attributes: the parser's first array holds that many, so
    // they cost one allocation instead of one per doubling. Capacity stays
    // max(kParserFirstAttributes, count rounded up to a power of two), which growArray assumes.
    if (count == 0)
      d->attributes = static_cast<XMLAttribute*>(std::malloc(kParserFirstAttributes * sizeof(XMLAttribute)));
    slot = d->attributes + count;
  } else {
    slot = openSlot(d->attributes, count, count, step);
  }
  slot->name = name;
  slot->value = value;
  d->attributeCount++;
  return slot;
}

XMLSTR addTextRecord(XMLNodeData* d, XMLSTR text, int pos, int step) {
  const int index = insertOrder(d, kOrderText, pos, step);
  growSlots(d->texts, packedTexts(d), d->textCount, step);
  std::memmove(static_cast<void*>(d->texts + index + 1), static_cast<const void*>(d->texts + index),
               (d->textCount - index) * sizeof(XMLSTR));
  d->texts[index] = text;
  d->textCount++;
  return text;
}

XMLClear* addClearRecord(XMLNodeData* d, XMLSTR value, XMLCSTR open, XMLCSTR close, int pos, int step) {
  const int index = insertOrder(d, kOrderClear, pos, step);
  XMLClear* slot = openSlot(d->clears, d->clearCount, index, step);
  slot->value = value;
  slot->openTag = open ? open : kCDataOpen;
  slot->closeTag = close ? close : kCDataClose;
  d->clearCount++;
  return slot;
}

void deleteTextRecord(XMLNodeData* d, int i) {
  if (i < 0 || i >= d->textCount) return;
  std::free(d->texts[i]);
  removeOrder(d, kOrderText, i);
  if (d->textCount <= 1) freeSlots(d->texts, packedTexts(d));
  else closeGap(d->texts, d->textCount, i);
  d->textCount--;
}

void deleteClearRecord(XMLNodeData* d, int i) {
  if (i < 0 || i >= d->clearCount) return;
  std::free(const_cast<XMLSTR>(d->clears[i].value));
  removeOrder(d, kOrderClear, i);
  closeGap(d->clears, d->clearCount, i);
  d->clearCount--;
}

void detachFromParent(XMLNodeData* d) {
  XMLNodeData* p = d->parent;
  if (!p) return;
  d->parent = nullptr;
  for (int i = 0; i < p->childCount; i++) {
    if (XMLNodeAccess::data(p->children[i]) != d) continue;
    removeOrder(p, kOrderChild, i);
    closeGap(p->children, p->childCount, i);
    p->childCount--;
    d->refCount--;  // the parent's entry
    return;
  }
}

void emptyRecord(XMLNodeData*& d, bool force) {
  if (!d) return;
  if (d->refCount > 0 && !force) return;
  detachFromParent(d);
  for (int i = 0; i < d->childCount; i++) {
    XMLNodeData* child = XMLNodeAccess::data(d->children[i]);
    child->parent = nullptr;
    child->refCount--;
    emptyRecord(child, force);
  }
  std::free(static_cast<void*>(d->children));
  for (int i = 0; i < d->textCount; i++) std::free(d->texts[i]);
  freeSlots(d->texts, packedTexts(d));
  for (int i = 0; i < d->clearCount; i++) std::free(const_cast<XMLSTR>(d->clears[i].value));
  std::free(d->clears);
  for (int i = 0; i < d->attributeCount; i++) {
    std::free(const_cast<XMLSTR>(d->attributes[i].name));
    std::free(const_cast<XMLSTR>(d->attributes[i].value));
  }
  std::free(d->attributes);
  freeSlots(d->order, packedOrder(d));
  freeName(d);
  if (d->refCount <= 0) {
    std::free(d);
    d = nullptr;
    return;
  }
  // Handles still refer to the record: it stays, emptied.
  const int32_t refs = d->refCount;
  const char declaration = d->isDeclaration;
  std::memset(static_cast<void*>(d), 0, sizeof *d);
  d->refCount = refs;
  d->isDeclaration = declaration;
}

void releaseRecord(XMLNodeData*& d) {
  if (!d) return;
  d->refCount--;
  emptyRecord(d, false);
  d = nullptr;
}

}  // namespace xmlparser
