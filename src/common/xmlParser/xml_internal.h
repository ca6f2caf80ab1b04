#pragma once
// Shared by the parser, editor and writer sources; not part of the public interface.
#include <cstdio>

#include "xmlParser.h"

namespace xmlparser {

// Process-wide options (plain statics, no lock), set through XMLNode::setGlobalOptions.
extern XMLCharEncoding characterEncoding;
extern char guessWideCharChars;
extern char dropWhiteSpace;
extern char removeCommentsInMiddleOfText;

// Entries of the order array: type index shifted left by two, ORed with the type.
inline constexpr int32_t kOrderChild = 0;
inline constexpr int32_t kOrderText = 2;
inline constexpr int32_t kOrderClear = 3;

// Growth of the arrays: the parser grows them by doubling (trimmed when an element is
// complete), public edits reallocate to the exact count.
inline constexpr int kParserStep = 1;
// First capacity of an attribute array built by the parser (a power of two).
inline constexpr int kParserFirstAttributes = 4;

// Clear-section openers and closers; also the open/close tags stored in XMLClear.
struct ClearTag {
  XMLCSTR opener;
  int openerLength;
  XMLCSTR closer;
};
extern const ClearTag kClearTags[];  // closed by a null row
inline constexpr int kClearDocType = 1;  // row of "<!DOCTYPE"
inline constexpr int kClearComment = 2;  // row of "<!--"
extern const XMLCSTR kDocTypeEnd;        // "]>"
extern const XMLCSTR kCDataOpen;
extern const XMLCSTR kCDataClose;

struct Entity {
  XMLCSTR text;
  int length;
  XMLCHAR character;
};
extern const Entity kEntities[];  // closed by a null row

inline XMLCHAR asciiLower(XMLCHAR c) { return (c >= L'A' && c <= L'Z') ? c + 32 : c; }
XMLCHAR foldCase(XMLCHAR c);
// Case-insensitive equality; a null name equals nothing.
bool namesEqual(XMLCSTR a, XMLCSTR b);
inline bool isXmlSpace(XMLCHAR c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

using XMLNodeData = XMLNode::XMLNodeData;

// Private access for the implementation files.
struct XMLNodeAccess {
  static XMLNodeData* data(const XMLNode& n) { return n.d; }
  // A new handle sharing d (adds a reference).
  static XMLNode share(XMLNodeData* d) {
    if (d) d->refCount++;
    return XMLNode(d);
  }
  // A handle taking over a reference already counted.
  static XMLNode adopt(XMLNodeData* d) { return XMLNode(d); }
};

XMLNodeData* newRecord(XMLSTR name, char isDeclaration);
// A record whose name (length characters of text) shares its allocation: the parser's elements
// cost one allocation less. freeName releases a record's name unless it is such a shared one.
XMLNodeData* newNamedRecord(XMLCSTR text, int length, char isDeclaration);
void freeName(XMLNodeData* d);
// Drops a reference then frees the record when nothing refers to it any more.
void releaseRecord(XMLNodeData*& d);
// Empties (and, when unreferenced, frees) a record; force empties it even while referenced.
void emptyRecord(XMLNodeData*& d, bool force);
void detachFromParent(XMLNodeData* d);

// Array growth shared by every typed array and order; step 0 reallocates exactly.
void growArray(void*& array, int count, int elementSize, int step);
void trimArrays(XMLNodeData* d);  // exactMemory: trims every array to its count

int totalOrdered(const XMLNodeData* d);
int findPosition(const XMLNodeData* d, int index, int type);
// Adds an order entry of the type at position pos; answers the type index it takes.
int insertOrder(XMLNodeData* d, int type, int pos, int step);
void removeOrder(XMLNodeData* d, int type, int index);

// Low-level additions used by both the parser (with steps) and the public operations.
XMLNodeData* addChildRecord(XMLNodeData* d, XMLSTR name, char isDeclaration, int pos, int step);
XMLNodeData* addNamedChildRecord(XMLNodeData* d, XMLCSTR text, int length, char isDeclaration, int step);
void linkChildRecord(XMLNodeData* d, XMLNodeData* child, int pos, int step);
XMLAttribute* addAttributeRecord(XMLNodeData* d, XMLSTR name, XMLSTR value, int step);
XMLSTR addTextRecord(XMLNodeData* d, XMLSTR text, int pos, int step);
XMLClear* addClearRecord(XMLNodeData* d, XMLSTR value, XMLCSTR open, XMLCSTR close, int pos, int step);
void deleteTextRecord(XMLNodeData* d, int i);
void deleteClearRecord(XMLNodeData* d, int i);

// Entity decoding of len characters at text; null (error 12) for an unknown entity or a bad
// numeric reference.
XMLSTR decodeEntities(XMLCSTR text, int len);

// File helpers: open by wide name, guess native wide content, convert under the locale.
FILE* xfopen(XMLCSTR fileName, XMLCSTR mode);
bool myIsTextWideChar(const void* buffer, int length);
XMLSTR myMultiByteToWideChar(const char* text);
char* myWideCharToMultiByte(XMLCSTR text);

}  // namespace xmlparser
