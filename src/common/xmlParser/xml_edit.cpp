// Editing operations: add, update and delete children, attributes, texts and clear sections.
// The copying forms duplicate their strings and delegate to the _WOSD forms, which take ownership.
#include <cstdlib>

#include "src/common/xmlParser/xml_internal.h"

namespace xmlparser {

namespace {
// Null comes back as null, so optional strings such as an attribute's value need no test before
// copying.
XMLSTR dup(XMLCSTR s) { return stringDup(s); }
// For strings not yet stored in a record. Stored ones go through releaseString or freeName
// instead, because they may be arena memory that must not be freed singly.
void release(XMLSTR s) { std::free(s); }
}  // namespace

XMLNode XMLNode::addChild(XMLCSTR name, char isDeclaration, int pos) {
  if (!d || !name) return XMLNode();
  return addChild_WOSD(dup(name), isDeclaration, pos);
}

// Takes over name on every path, so the caller must not free it even when an empty node comes
// back.
XMLNode XMLNode::addChild_WOSD(XMLSTR name, char isDeclaration, int pos) {
  if (!d || !name) {
    release(name);
    return XMLNode();
  }
  makeEditable(d);
  return XMLNodeAccess::share(addChildRecord(d, name, isDeclaration, pos));
}

XMLNode XMLNode::addChild(XMLNode child, int pos) {
  if (!d || !child.d) return child;
  // Linking an element under itself or one of its descendants would make a cycle.
  for (XMLNodeData* up = d; up; up = up->parent)
    if (up == child.d) return child;
  if (!child.d->name) {
    // The parser's nameless container is dissolved: its elements move here one by one.
    while (child.d->childCount) {
      // Each move detaches the element from the container, so index 0 is then the next one. A
      // given pos advances to keep their order: three elements added at 2 land at 2, 3 and 4. A
      // negative pos is passed on unchanged.
      XMLNode first = child.getChildNode(0);
      addChild(first, pos);
      if (pos >= 0) pos++;
    }
    return child;
  }
  // Unlinking comes before pos is applied, which matters within one parent: moving A of A, B, C to
  // 2 first leaves B, C and then gives B, C, A. The child handle keeps the record referenced in
  // between.
  if (child.d->parent) {
    detachFromParent(child.d);  // drops the old parent's reference...
  }
  child.d->refCount++;  // ...and this element's entry takes one
  // pos is the position the element takes in the final order.
  makeEditable(d);
  linkChildRecord(d, child.d, pos);
  return child;
}

XMLAttribute* XMLNode::addAttribute(XMLCSTR name, XMLCSTR value) {
  if (!d || !name) return &emptyXMLAttribute;
  return addAttribute_WOSD(dup(name), dup(value));
}

XMLAttribute* XMLNode::addAttribute_WOSD(XMLSTR name, XMLSTR value) {
  if (!d || !name) {
    release(name);
    release(value);
    // The empty attribute is one static object shared by all callers and belongs to no node, so
    // nothing should be written through it.
    return d ? &emptyXMLAttribute : nullptr;
  }
  makeEditable(d);
  return addAttributeRecord(d, name, value);
}

XMLCSTR XMLNode::addText(XMLCSTR text, int pos) {
  if (!d || !text) return nullptr;
  return addText_WOSD(dup(text), pos);
}

XMLCSTR XMLNode::addText_WOSD(XMLSTR text, int pos) {
  if (!d || !text) {
    release(text);
    return nullptr;
  }
  makeEditable(d);
  return addTextRecord(d, text, pos);
}

// Only value is duplicated; openTag and closeTag are handed on as the caller's own pointers.
XMLClear* XMLNode::addClear(XMLCSTR value, XMLCSTR openTag, XMLCSTR closeTag, int pos) {
  if (!d) return nullptr;
  if (!value) return &emptyXMLClear;
  return addClear_WOSD(dup(value), openTag, closeTag, pos);
}

XMLClear* XMLNode::addClear_WOSD(XMLSTR value, XMLCSTR openTag, XMLCSTR closeTag, int pos) {
  if (!d) {
    release(value);
    return nullptr;
  }
  if (!value) return &emptyXMLClear;
  makeEditable(d);
  return addClearRecord(d, value, openTag, closeTag, pos);
}

XMLCSTR XMLNode::updateName(XMLCSTR name) {
  if (!d) return nullptr;
  return updateName_WOSD(dup(name));
}

// A null name is accepted and leaves the element nameless.
XMLCSTR XMLNode::updateName_WOSD(XMLSTR name) {
  if (!d) {
    release(name);
    return nullptr;
  }
  makeEditable(d);
  // When the caller passes the pointer already stored, freeing it would leave the record with a
  // dangling name. The other update methods guard their strings the same way.
  if (d->name != name) freeName(d);
  d->name = name;
  return name;
}

XMLAttribute* XMLNode::updateAttribute(XMLAttribute* newAttribute, XMLAttribute* oldAttribute) {
  if (!d || !newAttribute) return nullptr;
  // The local struct only carries the two copies; the call takes over the strings, not the struct.
  XMLAttribute copy = {dup(newAttribute->name), dup(newAttribute->value)};
  return updateAttribute_WOSD(&copy, oldAttribute);
}

XMLAttribute* XMLNode::updateAttribute(XMLCSTR value, XMLCSTR name, int i) {
  if (!d) return nullptr;
  return updateAttribute_WOSD(dup(value), dup(name), i);
}

XMLAttribute* XMLNode::updateAttribute(XMLCSTR value, XMLCSTR name, XMLCSTR oldName) {
  if (!d) return nullptr;
  return updateAttribute_WOSD(dup(value), dup(name), oldName);
}

// The old attribute serves only for its name, so it need not belong to this node. Without one, or
// when no name matches, the new attribute is added.
XMLAttribute* XMLNode::updateAttribute_WOSD(XMLAttribute* newAttribute, XMLAttribute* oldAttribute) {
  if (!newAttribute) return nullptr;
  auto* name = const_cast<XMLSTR>(newAttribute->name);
  auto* value = const_cast<XMLSTR>(newAttribute->value);
  if (!d) {
    release(name);
    release(value);
    return nullptr;
  }
  if (oldAttribute) return updateAttribute_WOSD(value, name, oldAttribute->name);
  return addAttribute_WOSD(name, value);
}

// A null name keeps the current one, while a null value is stored as null. An index out of range
// means add: with two attributes, i = 2 or -1 appends if a name is given, and otherwise value is
// freed.
XMLAttribute* XMLNode::updateAttribute_WOSD(XMLSTR value, XMLSTR name, int i) {
  if (!d) {
    release(value);
    release(name);
    return nullptr;
  }
  if (i < 0 || i >= d->attributeCount) {
    if (name) return addAttribute_WOSD(name, value);
    release(value);
    return nullptr;
  }
  makeEditable(d);
  // Taken only after makeEditable, which moves the arrays to the heap and would leave an earlier
  // pointer stale.
  XMLAttribute* a = &d->attributes[i];
  if (a->value != value) releaseString(d, a->value);
  a->value = value;
  if (name) {
    if (a->name != name) releaseString(d, a->name);
    a->name = name;
  }
  return a;
}

XMLAttribute* XMLNode::updateAttribute_WOSD(XMLSTR value, XMLSTR name, XMLCSTR oldName) {
  if (!d) {
    release(value);
    release(name);
    return nullptr;
  }
  // The first match wins, ignoring case. oldName may be the record's own string, which the inner
  // call can free, so it is not read again after that call.
  for (int i = 0; i < d->attributeCount; i++)
    if (namesEqual(d->attributes[i].name, oldName)) return updateAttribute_WOSD(value, name, i);
  // With no new name, the attribute is created under the name that was searched for.
  if (!name) name = dup(oldName);
  return addAttribute_WOSD(name, value);
}

XMLCSTR XMLNode::updateText(XMLCSTR text, int i) {
  if (!d) return nullptr;
  return updateText_WOSD(dup(text), i);
}

XMLCSTR XMLNode::updateText(XMLCSTR text, XMLCSTR oldText) {
  if (!d) return nullptr;
  return updateText_WOSD(dup(text), oldText);
}

XMLCSTR XMLNode::updateText_WOSD(XMLSTR text, int i) {
  if (!d) {
    release(text);
    return nullptr;
  }
  // i counts texts only, not positions among all the children. Out of range, the text is added,
  // and a null one is dropped there.
  if (i < 0 || i >= d->textCount) return addText_WOSD(text);
  if (!text) return nullptr;  // a null text would leave a hole in the runs
  makeEditable(d);
  if (d->texts[i] != text) releaseString(d, d->texts[i]);
  // The order array refers to texts by index, so replacing the string in place keeps its position
  // among elements and clear sections.
  d->texts[i] = text;
  return text;
}

XMLCSTR XMLNode::updateText_WOSD(XMLSTR text, XMLCSTR oldText) {
  if (!d) {
    release(text);
    return nullptr;
  }
  const int i = indexText(oldText);
  // A text that is not found maps to textCount, one past the last index, which the indexed form
  // treats as an addition.
  return updateText_WOSD(text, i < 0 ? d->textCount : i);
}

XMLClear* XMLNode::updateClear(XMLCSTR value, int i) {
  if (!d) return nullptr;
  return updateClear_WOSD(dup(value), i);
}

XMLClear* XMLNode::updateClear(XMLCSTR value, XMLCSTR oldValue) {
  if (!d) return nullptr;
  return updateClear_WOSD(dup(value), oldValue);
}

XMLClear* XMLNode::updateClear(XMLClear* newClear, XMLClear* oldClear) {
  if (!d || !newClear) return nullptr;
  XMLClear copy = {dup(newClear->value), newClear->openTag, newClear->closeTag};
  return updateClear_WOSD(&copy, oldClear);
}

XMLClear* XMLNode::updateClear_WOSD(XMLSTR value, int i) {
  if (!d) {
    release(value);
    return nullptr;
  }
  if (i < 0 || i >= d->clearCount) return addClear_WOSD(value);
  if (!value) return nullptr;
  makeEditable(d);
  XMLClear* c = &d->clears[i];
  if (c->value != value) releaseString(d, c->value);
  // Only the value changes; the section keeps its open and close tags and its position.
  c->value = value;
  return c;
}

XMLClear* XMLNode::updateClear_WOSD(XMLSTR value, XMLCSTR oldValue) {
  if (!d) {
    release(value);
    return nullptr;
  }
  const int i = indexClear(oldValue);
  return updateClear_WOSD(value, i < 0 ? d->clearCount : i);
}

// Replaces but does not add: without a matching old section the new value is freed and null
// returned. The match is by value, not by address.
XMLClear* XMLNode::updateClear_WOSD(XMLClear* newClear, XMLClear* oldClear) {
  if (!newClear) return nullptr;
  auto* value = const_cast<XMLSTR>(newClear->value);
  const int i = (d && oldClear) ? indexClear(oldClear->value) : -1;
  if (i < 0) {
    release(value);
    return nullptr;
  }
  return updateClear_WOSD(value, i);
}

// Attributes have no entries in the order array, so closing the gap in their own array is enough.
void XMLNode::deleteAttribute(int i) {
  if (!d || i < 0 || i >= d->attributeCount) return;
  makeEditable(d);
  releaseString(d, d->attributes[i].name);
  releaseString(d, d->attributes[i].value);
  d->attributeCount--;
  if (d->attributeCount == 0) {
    // The array is heap memory after makeEditable, so a plain free is right; the null pointer goes
    // with the zero count.
    std::free(d->attributes);
    d->attributes = nullptr;
    return;
  }
  // The count is already reduced, so k + 1 stops at the old last entry: deleting 1 of 4 moves 2 to
  // 1 and 3 to 2.
  for (int k = i; k < d->attributeCount; k++) d->attributes[k] = d->attributes[k + 1];
}

void XMLNode::deleteAttribute(XMLCSTR name) {
  if (!d) return;
  // Only the first match goes. Returning at once also matters because name may be the string just
  // freed, as when the overload below passes attribute->name.
  for (int i = 0; i < d->attributeCount; i++)
    if (namesEqual(d->attributes[i].name, name)) return deleteAttribute(i);
}

void XMLNode::deleteAttribute(XMLAttribute* attribute) {
  if (attribute) deleteAttribute(attribute->name);
}

void XMLNode::deleteText(int i) {
  if (d) deleteTextRecord(d, i);
}

void XMLNode::deleteText(XMLCSTR text) {
  // The result of indexText is passed on unchecked, so deleteTextRecord has to cope with an index
  // that names no text. The clear forms below rely on deleteClearRecord likewise.
  if (d) deleteTextRecord(d, indexText(text));
}

void XMLNode::deleteClear(int i) {
  if (d) deleteClearRecord(d, i);
}

void XMLNode::deleteClear(XMLCSTR value) {
  if (d) deleteClearRecord(d, indexClear(value));
}

void XMLNode::deleteClear(XMLClear* clear) {
  if (d && clear) deleteClearRecord(d, indexClear(clear->value));
}

}  // namespace xmlparser
