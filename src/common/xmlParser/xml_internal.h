#pragma once
// Shared by the parser, editor and writer sources; not part of the public interface.
#include <cstdio>

#include "src/common/xmlParser/xmlParser.h"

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

// A heap record, as the editing operations make them.
XMLNodeData* newRecord(XMLSTR name, char isDeclaration);
// A parser record in the arena, its name (length characters of text; none when text is null)
// in the same allocation. Its arrays and strings come from the arena too until an edit.
XMLNodeData* newArenaRecord(XMLArena* a, XMLCSTR text, int length, char isDeclaration);
XMLSTR arenaCopy(XMLArena* a, XMLCSTR text, int length);
// Frees a string of the record unless it is arena memory.
void releaseString(const XMLNodeData* d, XMLCSTR s);
void freeName(XMLNodeData* d);
// Moves a parsed record's arrays to the heap; every edit of a record calls it first, so that
// the arrays can grow, shrink and be freed one by one.
void makeEditable(XMLNodeData* d);
// Drops a reference then frees the record when nothing refers to it any more.
void releaseRecord(XMLNodeData*& d);
// Empties (and, when unreferenced, frees) a record; force empties it even while referenced.
void emptyRecord(XMLNodeData*& d, bool force);
void detachFromParent(XMLNodeData* d);

inline int totalOrdered(const XMLNodeData* d) { return d->childCount + d->textCount + d->clearCount; }
int findPosition(const XMLNodeData* d, int index, int type);
// Adds an order entry of the type at position pos; answers the type index it takes.
int insertOrder(XMLNodeData* d, int type, int pos);
void removeOrder(XMLNodeData* d, int type, int index);

// Additions shared by the parser (arena records) and the public operations (heap ones).
XMLNodeData* addChildRecord(XMLNodeData* d, XMLSTR name, char isDeclaration, int pos);
XMLNodeData* addNamedChildRecord(XMLNodeData* d, XMLCSTR text, int length, char isDeclaration);
void linkChildRecord(XMLNodeData* d, XMLNodeData* child, int pos);
XMLAttribute* addAttributeRecord(XMLNodeData* d, XMLSTR name, XMLSTR value);
XMLSTR addTextRecord(XMLNodeData* d, XMLSTR text, int pos);
XMLClear* addClearRecord(XMLNodeData* d, XMLSTR value, XMLCSTR open, XMLCSTR close, int pos);
void deleteTextRecord(XMLNodeData* d, int i);
void deleteClearRecord(XMLNodeData* d, int i);

// Entity decoding of len characters at text into the arena; null (error 12) for an unknown
// entity or a bad numeric reference.
XMLSTR decodeEntities(XMLArena* a, XMLCSTR text, int len);
// Whether decodeEntities would succeed on the same characters (nothing is stored).
bool entitiesValid(XMLCSTR text, int len);
// The reference at s[0] == '&' within n characters: its length, its character in *out; 0 for an
// unknown entity or a bad numeric reference.
int decodeReference(XMLCSTR s, int n, XMLCHAR* out);

// File helpers: open by wide name, guess native wide content, convert under the locale.
FILE* xfopen(XMLCSTR fileName, XMLCSTR mode);
bool myIsTextWideChar(const void* buffer, int length);
XMLSTR myMultiByteToWideChar(const char* text);
char* myWideCharToMultiByte(XMLCSTR text);

}  // namespace xmlparser
