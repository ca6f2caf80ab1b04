// XMLNode handles: construction, copies, release and read access.
#include <cstdlib>
#include <new>

#include "src/common/xmlParser/xml_internal.h"

namespace xmlparser {

// Implements reference-counted handles to shared element records, together with the lookups that
// read those records. Copying a handle shares the record and raises its count, while assignment
// and destruction give a reference back through releaseRecord, so a change made through one handle
// shows in the others. A record keeps children, texts, clear sections and attributes in separate
// arrays, and its order array interleaves the first three in document order. The read methods
// check for a null record first, so a chained lookup that misses yields empty handles, nulls,
// zeros or -1 instead of a crash.
XMLNode::XMLNode() : d(nullptr) {}

XMLNode::XMLNode(const XMLNode& other) : d(other.d) {
  if (d) d->refCount++;
}

// The new record is counted before the old one is released, because other may itself sit in the
// child array of the old record and vanish with it. Assigning a handle to the same record returns
// early and leaves the count alone.
XMLNode& XMLNode::operator=(const XMLNode& other) {
  if (other.d == d) return *this;
  XMLNodeData* old = d;
  d = other.d;
  if (d) d->refCount++;
  releaseRecord(old);
  return *this;
}

XMLNode::~XMLNode() { releaseRecord(d); }

XMLNode XMLNode::createXMLTopNode(XMLCSTR name, char isDeclaration) {
  return createXMLTopNode_WOSD(stringDup(name), isDeclaration);
}

// Hands the string to the record without duplicating it, so the caller must not go on using it as
// its own; createXMLTopNode passes a duplicate for that reason.
XMLNode XMLNode::createXMLTopNode_WOSD(XMLSTR name, char isDeclaration) {
  return XMLNode(newRecord(name, isDeclaration));
}

XMLNode XMLNode::emptyNode() { return XMLNode(); }

namespace {
// Copies depth first, one recursion per nesting level. Each array keeps the indices of its source,
// which the order entries rely on.
XMLNodeData* copyRecord(const XMLNodeData* src) {
  XMLNodeData* d = newRecord(stringDup(src->name), src->isDeclaration);
  d->childCount = src->childCount;
  d->textCount = src->textCount;
  d->clearCount = src->clearCount;
  d->attributeCount = src->attributeCount;
  if (src->childCount) {
    d->children = static_cast<XMLNode*>(std::malloc(src->childCount * sizeof(XMLNode)));
    for (int i = 0; i < src->childCount; i++) {
      XMLNodeData* child = copyRecord(XMLNodeAccess::data(src->children[i]));
      // A plain pointer that raises no count, so a child does not keep its parent alive.
      child->parent = d;
      // The array is raw malloc memory, so the handle must be constructed in place; an assignment
      // would read a garbage d and try to release it.
      new (&d->children[i]) XMLNode(XMLNodeAccess::adopt(child));
    }
  }
  if (src->textCount) {
    d->texts = static_cast<XMLSTR*>(std::malloc(src->textCount * sizeof(XMLSTR)));
    for (int i = 0; i < src->textCount; i++) d->texts[i] = stringDup(src->texts[i]);
  }
  if (src->clearCount) {
    d->clears = static_cast<XMLClear*>(std::malloc(src->clearCount * sizeof(XMLClear)));
    // Only the value is duplicated. The tag pointers stay shared, which matters because the parser
    // recognises a comment by the address of its opening tag, not by its characters.
    for (int i = 0; i < src->clearCount; i++)
      d->clears[i] = {stringDup(src->clears[i].value), src->clears[i].openTag, src->clears[i].closeTag};
  }
  if (src->attributeCount) {
    d->attributes = static_cast<XMLAttribute*>(std::malloc(src->attributeCount * sizeof(XMLAttribute)));
    for (int i = 0; i < src->attributeCount; i++)
      d->attributes[i] = {stringDup(src->attributes[i].name), stringDup(src->attributes[i].value)};
  }
  // Entries hold an index and a kind, not pointers, so they can be copied verbatim and still refer
  // to the right items in the new arrays.
  const int n = totalOrdered(src);
  if (n) {
    d->order = static_cast<int32_t*>(std::malloc(n * sizeof(int32_t)));
    for (int i = 0; i < n; i++) d->order[i] = src->order[i];
  }
  return d;
}
}  // namespace

XMLNode XMLNode::deepCopy() const {
  if (!d) return XMLNode();
  return XMLNode(copyRecord(d));
}

// Other handles to this record see it emptied too. isEmpty() stays 0 afterwards, as it tests for a
// missing record and not for missing content.
void XMLNode::deleteNodeContent() {
  if (!d) return;
  XMLNodeData* keep = d;
  emptyRecord(keep, true);
  // This handle still holds its reference, so the emptied record survives for it.
}

XMLCSTR XMLNode::getName() const { return d ? d->name : nullptr; }
char XMLNode::isDeclaration() const { return d ? d->isDeclaration : 0; }
char XMLNode::isEmpty() const { return d == nullptr; }
XMLNode XMLNode::getParentNode() const { return d ? XMLNodeAccess::share(d->parent) : XMLNode(); }
int XMLNode::nChildNode() const { return d ? d->childCount : 0; }
int XMLNode::nText() const { return d ? d->textCount : 0; }
int XMLNode::nClear() const { return d ? d->clearCount : 0; }
int XMLNode::nAttribute() const { return d ? d->attributeCount : 0; }
int XMLNode::nElement() const { return d ? d->attributeCount + totalOrdered(d) : 0; }

int XMLNode::nChildNode(XMLCSTR name) const {
  if (!d) return 0;
  int count = 0;
  for (int i = 0; i < d->childCount; i++)
    if (namesEqual(XMLNodeAccess::data(d->children[i])->name, name)) count++;
  return count;
}

XMLNode XMLNode::getChildNode(int i) const {
  if (!d || i < 0 || i >= d->childCount) return XMLNode();
  return d->children[i];
}

// The cursor is the index to start from and is left just past a match, so repeated calls walk the
// matches. With children a, b, a and a cursor of 0, asking for a gives child 0 (cursor 1), then
// child 2 (cursor 3), then an empty handle with the cursor still 3.
XMLNode XMLNode::getChildNode(XMLCSTR name, int* cursor) const {
  if (!d) return XMLNode();
  for (int i = cursor ? *cursor : 0; i < d->childCount; i++) {
    if (i < 0) continue;
    if (namesEqual(XMLNodeAccess::data(d->children[i])->name, name)) {
      if (cursor) *cursor = i + 1;
      return d->children[i];
    }
  }
  return XMLNode();
}

// Counts j down on matching names only: with children a, b, a, asking for a with j = 1 gives child
// 2. A negative j gives the last match.
XMLNode XMLNode::getChildNode(XMLCSTR name, int j) const {
  if (!d) return XMLNode();
  if (j < 0) {
    for (int i = d->childCount - 1; i >= 0; i--)
      if (namesEqual(XMLNodeAccess::data(d->children[i])->name, name)) return d->children[i];
    return XMLNode();
  }
  for (int i = 0; i < d->childCount; i++)
    if (namesEqual(XMLNodeAccess::data(d->children[i])->name, name) && j-- == 0) return d->children[i];
  return XMLNode();
}

// Walks the children named tagName with a private cursor and writes it back only on success, so a
// miss leaves the caller's cursor untouched. A null attributeValue asks only that the attribute be
// present.
XMLNode XMLNode::getChildNodeWithAttribute(XMLCSTR tagName, XMLCSTR attributeName,
                                           XMLCSTR attributeValue, int* cursor) const {
  int lookup = cursor ? *cursor : 0;
  for (;;) {
    XMLNode child = getChildNode(tagName, &lookup);
    if (child.isEmpty()) return XMLNode();
    bool match = false;
    if (attributeValue) {
      // Looks at every attribute until one fits, so an element repeating an attribute name matches
      // on any of its values.
      for (int k = 0; k < child.d->attributeCount && !match; k++) {
        const XMLAttribute& a = child.d->attributes[k];
        match = namesEqual(a.name, attributeName) && namesEqual(a.value, attributeValue);
      }
    } else {
      match = child.isAttributeSet(attributeName);
    }
    if (match) {
      if (cursor) *cursor = lookup;
      return child;
    }
  }
}

// Works on a duplicate because the walk writes terminators into the path.
XMLNode XMLNode::getChildNodeByPath(XMLCSTR path, char createMissing, XMLCHAR separator) {
  XMLSTR copy = stringDup(path);
  XMLNode result = getChildNodeByPathNonConst(copy, createMissing, separator);
  std::free(copy);
  return result;
}

// Descends one component at a time, taking the first child of each name. A null or empty path
// gives this node itself. Components may be empty: "a/" looks up a and then a child with an empty
// name.
XMLNode XMLNode::getChildNodeByPathNonConst(XMLSTR path, char createMissing, XMLCHAR separator) {
  if (!path || !*path) return *this;
  XMLNode current = *this;
  XMLSTR component = path;
  for (;;) {
    XMLSTR end = component;
    while (*end && *end != separator) end++;
    // The separator is overwritten with a terminator just for the lookup and put back before any
    // return, so the caller's buffer ends up unchanged. A saved value of zero marks the last
    // component.
    const XMLCHAR saved = *end;
    *end = 0;
    XMLNode next = current.getChildNode(component, static_cast<int*>(nullptr));
    if (next.isEmpty() && createMissing) next = current.addChild(component);
    *end = saved;
    if (next.isEmpty()) return XMLNode();
    current = next;
    if (!saved) return current;
    component = end + 1;
  }
}

XMLCSTR XMLNode::getText(int i) const {
  if (!d || i < 0 || i >= d->textCount) return nullptr;
  return d->texts[i];
}

XMLClear XMLNode::getClear(int i) const {
  if (!d || i < 0 || i >= d->clearCount) return emptyXMLClear;
  return d->clears[i];
}

XMLAttribute XMLNode::getAttribute(int i) const {
  if (!d || i < 0 || i >= d->attributeCount) return emptyXMLAttribute;
  return d->attributes[i];
}

XMLCSTR XMLNode::getAttributeName(int i) const {
  if (!d || i < 0 || i >= d->attributeCount) return nullptr;
  return d->attributes[i].name;
}

// Null can mean a bad index or an attribute stored with a null value.
XMLCSTR XMLNode::getAttributeValue(int i) const {
  if (!d || i < 0 || i >= d->attributeCount) return nullptr;
  return d->attributes[i].value;
}

XMLCSTR XMLNode::getAttribute(XMLCSTR name, int* cursor) const {
  if (!d) return nullptr;
  for (int i = cursor ? *cursor : 0; i < d->attributeCount; i++) {
    if (i < 0) continue;
    if (namesEqual(d->attributes[i].name, name)) {
      if (cursor) *cursor = i + 1;
      return d->attributes[i].value;
    }
  }
  return nullptr;
}

// Unlike getChildNode, a negative j does not select the last match; it finds nothing.
XMLCSTR XMLNode::getAttribute(XMLCSTR name, int j) const {
  if (!d) return nullptr;
  for (int i = 0; i < d->attributeCount; i++)
    if (namesEqual(d->attributes[i].name, name) && j-- == 0) return d->attributes[i].value;
  return nullptr;
}

// Tells an attribute with a null value from an absent one, which getAttribute reports alike.
char XMLNode::isAttributeSet(XMLCSTR name) const {
  if (!d) return 0;
  for (int i = 0; i < d->attributeCount; i++)
    if (namesEqual(d->attributes[i].name, name)) return 1;
  return 0;
}

// Indices run from 0 to nElement() - 1, attributes first and then the other contents in document
// order. With 2 attributes, i = 3 reads order[1].
XMLNodeContents XMLNode::enumContents(int i) const {
  XMLNodeContents c;
  if (!d || i < 0) return c;
  if (i < d->attributeCount) {
    c.type = eNodeAttribute;
    c.attribute = d->attributes[i];
    return c;
  }
  i -= d->attributeCount;
  if (i >= totalOrdered(d)) return c;
  const int32_t entry = d->order[i];
  // The low two bits hold the kind and the rest the index in that kind's array: an entry of 9
  // means index 2 and kind 1.
  const int index = entry >> 2;
  switch (entry & 3) {
    case kOrderChild:
      c.type = eNodeChild;
      c.child = d->children[index];
      break;
    case kOrderText:
      c.type = eNodeText;
      c.text = d->texts[index];
      break;
    default:
      c.type = eNodeClear;
      c.clear = d->clears[index];
      break;
  }
  return c;
}

// An index past the end is clamped to the last child, so 7 with three children becomes 2; without
// children it becomes -1.
int XMLNode::positionOfChildNode(int i) const {
  if (!d) return -1;
  if (i >= d->childCount) i = d->childCount - 1;
  return findPosition(d, i, kOrderChild);
}

int XMLNode::positionOfText(int i) const {
  if (!d) return -1;
  if (i >= d->textCount) i = d->textCount - 1;
  return findPosition(d, i, kOrderText);
}

int XMLNode::positionOfClear(int i) const {
  if (!d) return -1;
  if (i >= d->clearCount) i = d->clearCount - 1;
  return findPosition(d, i, kOrderClear);
}

// Compares records, not names, so a deep copy of a child is not found.
int XMLNode::positionOfChildNode(XMLNode child) const {
  if (!d || !child.d) return -1;
  for (int i = 0; i < d->childCount; i++)
    if (XMLNodeAccess::data(d->children[i]) == child.d) return findPosition(d, i, kOrderChild);
  return -1;
}

int XMLNode::positionOfChildNode(XMLCSTR name, int i) const {
  if (!d) return -1;
  for (int k = 0; k < d->childCount; k++)
    if (namesEqual(XMLNodeAccess::data(d->children[k])->name, name) && i-- == 0)
      return findPosition(d, k, kOrderChild);
  return -1;
}

int XMLNode::positionOfText(XMLCSTR text) const { return d ? findPosition(d, indexText(text), kOrderText) : -1; }
int XMLNode::positionOfClear(XMLCSTR value) const {
  return d ? findPosition(d, indexClear(value), kOrderClear) : -1;
}
int XMLNode::positionOfClear(XMLClear* clear) const {
  return positionOfClear(clear ? clear->value : static_cast<XMLCSTR>(nullptr));
}

// Compares addresses, not characters: pass the pointer getText returned, as an equal string held
// elsewhere gives -1. Null stands for the first text.
int XMLNode::indexText(XMLCSTR text) const {
  if (!d) return -1;
  if (!text) return d->textCount ? 0 : -1;
  for (int i = 0; i < d->textCount; i++)
    if (d->texts[i] == text) return i;
  return -1;
}

int XMLNode::indexClear(XMLCSTR value) const {
  if (!d) return -1;
  if (!value) return d->clearCount ? 0 : -1;
  for (int i = 0; i < d->clearCount; i++)
    if (d->clears[i].value == value) return i;
  return -1;
}

}  // namespace xmlparser
