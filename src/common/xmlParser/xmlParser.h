#pragma once
// Small DOM parser and writer for XML documents held in wide strings (wchar_t, NUL-terminated).
// Used by the core library (localization table, ServiceAPI documents) and the command line
// (settings import). Names are matched without regard to letter case everywhere. Errors are
// reported through XMLResults / XMLError, never by exceptions. Every string the namespace hands
// out is allocated with malloc and released by the caller with freeXMLString (or free).
// Operations whose names end in _WOSD take ownership of the strings given to them.
// Not thread-safe: a tree and all its handles belong to one thread at a time.
#include <cstdint>
#include <cwchar>

namespace xmlparser {

using XMLCHAR = wchar_t;
using XMLSTR = wchar_t*;
using XMLCSTR = const wchar_t*;

enum XMLError {
  eXMLErrorNone = 0,
  eXMLErrorUnmatchedEndTagWarning = 1,  // tree still returned
  eXMLErrorNoXMLTagFound = 2,           // warning: container still returned
  eXMLErrorNoXMLData = 3,
  eXMLErrorMissingStartTagName = 4,
  eXMLErrorMissingEndTagName = 5,
  eXMLErrorUnmatchedEndTag = 6,
  eXMLErrorUnmatchedClearTagEnd = 7,
  eXMLErrorUnexpectedToken = 8,  // also: nesting deeper than kMaxNestingDepth
  eXMLErrorNoElements = 9,
  eXMLErrorFileNotFound = 10,
  eXMLErrorFirstTagNotFound = 11,
  eXMLErrorUnknownCharacterEntity = 12,  // also: numeric reference out of range
  eXMLErrorCharCodeAbove255 = 13,
  eXMLErrorCharConversion = 14,
  eXMLErrorCannotOpenFileForWriting = 15,
  eXMLErrorCannotWriteIntoFile = 16,
  eXMLErrorBase64LengthNotMultipleOf4 = 17,
  eXMLErrorBase64IllegalCharacter = 18,
  eXMLErrorBase64Truncated = 19,
  eXMLErrorBase64BufferTooSmall = 20,
};

// Documents nested deeper than this many elements are refused (error 8): the parser recurses
// once per level and its inputs (settings and localization files) come from outside.
inline constexpr int kMaxNestingDepth = 1000;

struct XMLArena;

enum XMLElementType {
  eNodeChild = 0,
  eNodeAttribute = 1,
  eNodeText = 2,
  eNodeClear = 3,
  eNodeNULL = 4,
};

// Stored as a setting only: the wide-character build converts narrow text with the C library
// under the process locale and never reads it.
enum XMLCharEncoding {
  eEncodingUnknown = 0,
  eEncodingUTF8 = 1,
  eEncodingLegacy = 2,
  eEncodingLocale = 3,  // initial value
};

struct XMLResults {
  XMLError error;
  int32_t line;    // from 1; 0 when not computed
  int32_t column;  // from 1; 0 when not computed
};

struct XMLAttribute {
  XMLCSTR name;
  XMLCSTR value;  // null for an attribute written without '=' and value
};

struct XMLClear {
  XMLCSTR value;     // raw content, owned by the node
  XMLCSTR openTag;   // not owned: a static opener or a caller text outliving the node
  XMLCSTR closeTag;  // not owned, like openTag
};

struct XMLNodeContents;

class XMLNode {
 public:
  struct XMLNodeDataTag;
  using XMLNodeData = XMLNodeDataTag;

  // ---- construction, copy and release ----
  XMLNode();
  XMLNode(const XMLNode& other);
  XMLNode& operator=(const XMLNode& other);
  ~XMLNode();

  static XMLNode createXMLTopNode(XMLCSTR name, char isDeclaration = 0);
  static XMLNode createXMLTopNode_WOSD(XMLSTR name, char isDeclaration = 0);
  static XMLNode emptyNode();
  XMLNode deepCopy() const;
  // Detaches from the parent and frees all content now, even while other handles refer to it.
  void deleteNodeContent();

  // ---- parsing ----
  static XMLNode parseString(XMLCSTR text, XMLCSTR tag = nullptr, XMLResults* results = nullptr);
  static XMLNode parseFile(XMLCSTR fileName, XMLCSTR tag = nullptr, XMLResults* results = nullptr);
  // parseFile; on any error prints a diagnostic on standard output and answers the empty node.
  static XMLNode openFileHelper(XMLCSTR fileName, XMLCSTR tag = nullptr);

  // ---- writing ----
  // format nonzero: indented with tabs (only while dropWhiteSpace is set). Caller frees.
  XMLSTR createXMLString(int format = 1, int* size = nullptr) const;
  // Bytes FF FE, a header naming utf-16 unless the tree starts with a declaration, then every
  // character as a 32-bit little-endian unit. The encoding argument is not used.
  XMLError writeToFile(XMLCSTR fileName, const char* encoding = nullptr, char format = 1) const;
  // Measures (buffer null) or writes one element and its subtree; answers the character count.
  static int CreateXMLStringR(XMLNodeData* entry, XMLSTR buffer, int level);

  // ---- read access ----
  XMLCSTR getName() const;
  char isDeclaration() const;
  char isEmpty() const;
  XMLNode getParentNode() const;
  int nChildNode() const;
  int nChildNode(XMLCSTR name) const;
  int nText() const;
  int nClear() const;
  int nAttribute() const;
  int nElement() const;

  XMLNode getChildNode(int i = 0) const;
  XMLNode getChildNode(XMLCSTR name, int* cursor = nullptr) const;
  XMLNode getChildNode(XMLCSTR name, int j) const;  // j < 0: the last one of that name
  XMLNode getChildNodeWithAttribute(XMLCSTR tagName, XMLCSTR attributeName,
                                    XMLCSTR attributeValue = nullptr, int* cursor = nullptr) const;
  XMLNode getChildNodeByPath(XMLCSTR path, char createMissing = 1, XMLCHAR separator = L'/');
  XMLNode getChildNodeByPathNonConst(XMLSTR path, char createMissing = 1, XMLCHAR separator = L'/');

  XMLCSTR getText(int i = 0) const;
  XMLClear getClear(int i = 0) const;
  XMLAttribute getAttribute(int i = 0) const;
  XMLCSTR getAttributeName(int i = 0) const;
  XMLCSTR getAttributeValue(int i = 0) const;
  XMLCSTR getAttribute(XMLCSTR name, int* cursor = nullptr) const;
  XMLCSTR getAttribute(XMLCSTR name, int j) const;
  char isAttributeSet(XMLCSTR name) const;
  XMLNodeContents enumContents(int i) const;

  int positionOfChildNode(int i = 0) const;
  int positionOfChildNode(XMLNode child) const;
  int positionOfChildNode(XMLCSTR name, int i = 0) const;
  int positionOfText(int i = 0) const;
  int positionOfText(XMLCSTR text) const;
  int positionOfClear(int i = 0) const;
  int positionOfClear(XMLCSTR value) const;
  int positionOfClear(XMLClear* clear) const;
  int indexText(XMLCSTR text) const;    // by pointer identity
  int indexClear(XMLCSTR value) const;  // by pointer identity

  // ---- editing (positions are document-order positions; -1 = at the end) ----
  XMLNode addChild(XMLCSTR name, char isDeclaration = 0, int pos = -1);
  XMLNode addChild_WOSD(XMLSTR name, char isDeclaration = 0, int pos = -1);
  XMLNode addChild(XMLNode child, int pos = -1);  // moves an existing element under this one
  XMLAttribute* addAttribute(XMLCSTR name, XMLCSTR value);
  XMLAttribute* addAttribute_WOSD(XMLSTR name, XMLSTR value);
  XMLCSTR addText(XMLCSTR text, int pos = -1);
  XMLCSTR addText_WOSD(XMLSTR text, int pos = -1);
  XMLClear* addClear(XMLCSTR value, XMLCSTR openTag = nullptr, XMLCSTR closeTag = nullptr,
                     int pos = -1);
  XMLClear* addClear_WOSD(XMLSTR value, XMLCSTR openTag = nullptr, XMLCSTR closeTag = nullptr,
                          int pos = -1);

  XMLCSTR updateName(XMLCSTR name);
  XMLCSTR updateName_WOSD(XMLSTR name);
  XMLAttribute* updateAttribute(XMLAttribute* newAttribute, XMLAttribute* oldAttribute);
  XMLAttribute* updateAttribute(XMLCSTR value, XMLCSTR name = nullptr, int i = 0);
  XMLAttribute* updateAttribute(XMLCSTR value, XMLCSTR name, XMLCSTR oldName);
  XMLAttribute* updateAttribute_WOSD(XMLAttribute* newAttribute, XMLAttribute* oldAttribute);
  XMLAttribute* updateAttribute_WOSD(XMLSTR value, XMLSTR name = nullptr, int i = 0);
  XMLAttribute* updateAttribute_WOSD(XMLSTR value, XMLSTR name, XMLCSTR oldName);
  XMLCSTR updateText(XMLCSTR text, int i = 0);
  XMLCSTR updateText(XMLCSTR text, XMLCSTR oldText);
  XMLCSTR updateText_WOSD(XMLSTR text, int i = 0);
  XMLCSTR updateText_WOSD(XMLSTR text, XMLCSTR oldText);
  XMLClear* updateClear(XMLCSTR value, int i = 0);
  XMLClear* updateClear(XMLCSTR value, XMLCSTR oldValue);
  XMLClear* updateClear(XMLClear* newClear, XMLClear* oldClear);
  XMLClear* updateClear_WOSD(XMLSTR value, int i = 0);
  XMLClear* updateClear_WOSD(XMLSTR value, XMLCSTR oldValue);
  XMLClear* updateClear_WOSD(XMLClear* newClear, XMLClear* oldClear);

  void deleteAttribute(int i = 0);
  void deleteAttribute(XMLCSTR name);
  void deleteAttribute(XMLAttribute* attribute);
  void deleteText(int i = 0);
  void deleteText(XMLCSTR text);
  void deleteClear(int i = 0);
  void deleteClear(XMLCSTR value);
  void deleteClear(XMLClear* clear);

  // ---- options and texts ----
  // Stores the three flags, and the encoding when it is not 0; answers 0.
  static char setGlobalOptions(XMLCharEncoding encoding = eEncodingLocale,
                               char guessWideCharChars = 1, char dropWhiteSpace = 1,
                               char removeCommentsInMiddleOfText = 1);
  static XMLCharEncoding guessCharEncoding(void* buffer, int length,
                                           char useXMLEncodingAttribute = 1);
  static XMLCSTR getError(XMLError error);
  static XMLCSTR getVersion();

  static XMLNode emptyXMLNode;
  static XMLClear emptyXMLClear;
  static XMLAttribute emptyXMLAttribute;

  // One record per element; shared by handles and the parent's children array.
  struct XMLNodeDataTag {
    XMLSTR name;  // null for the parser's nameless document container
    int32_t childCount;
    int32_t textCount;
    int32_t clearCount;
    int32_t attributeCount;
    char isDeclaration;
    // The arrays are the arena's (a parsed record nothing has edited yet): xml_record.cpp.
    char arenaArrays;
    // Made by the parser: the record lives in this arena, as do its strings unless an edit
    // replaced them.
    XMLArena* arena;
    XMLNodeDataTag* parent;
    XMLNode* children;
    XMLSTR* texts;
    XMLClear* clears;
    XMLAttribute* attributes;
    int32_t* order;  // (type index << 2) | type, type 0 child, 2 text, 3 clear
    int32_t refCount;
  };

 private:
  explicit XMLNode(XMLNodeData* data) : d(data) {}
  friend struct XMLNodeAccess;  // internal helpers of the parser, editor and writer

  XMLNodeData* d;
};

struct XMLNodeContents {
  XMLElementType type;
  XMLNode child;
  XMLAttribute attribute;
  XMLCSTR text;
  XMLClear clear;

  XMLNodeContents() : type(eNodeNULL), child(), attribute{}, text(nullptr), clear{} {}
};

// Escapes the five XML special characters into a reusable buffer.
class ToXMLStringTool {
 public:
  ToXMLStringTool() = default;
  ToXMLStringTool(const ToXMLStringTool&) = delete;
  ToXMLStringTool& operator=(const ToXMLStringTool&) = delete;
  ~ToXMLStringTool();

  XMLSTR toXML(XMLCSTR text);  // valid until the next call or freeBuffer
  static XMLSTR toXMLUnSafe(XMLSTR destination, XMLCSTR text);  // needs lengthXMLString + 1
  static int lengthXMLString(XMLCSTR text);
  void freeBuffer();

 private:
  XMLSTR buffer = nullptr;
  int32_t capacity = 0;  // characters
};

// Base64 with the standard alphabet; decoded data and encoded text live in a reusable buffer.
class XMLParserBase64Tool {
 public:
  XMLParserBase64Tool() = default;
  XMLParserBase64Tool(const XMLParserBase64Tool&) = delete;
  XMLParserBase64Tool& operator=(const XMLParserBase64Tool&) = delete;
  ~XMLParserBase64Tool();

  // Characters needed for byteCount bytes, the NUL included.
  static int encodeLength(int byteCount, char formatted = 0);
  // formatted: a line feed after every 72 characters.
  XMLSTR encode(const unsigned char* bytes, int byteCount, char formatted = 0);
  static int decodeSize(XMLCSTR text, XMLError* error = nullptr);
  // Answers 0 failure, 1 success with a warning, 2 success.
  static int decode(XMLCSTR text, unsigned char* out, int outSize, XMLError* error = nullptr);
  // The decoded bytes in the tool's buffer (null on failure); their count through size.
  unsigned char* decode(XMLCSTR text, int* size = nullptr, XMLError* error = nullptr);
  void alloc(int newSize);
  void freeBuffer();

 private:
  void* buffer = nullptr;
  int32_t capacity = 0;  // bytes
};

// ---- free functions ----
XMLSTR stringDup(XMLCSTR text, int length = -1);  // null for a null text
void freeXMLString(XMLSTR text);
char xmltob(XMLCSTR text, char defaultValue = 0);
int xmltoi(XMLCSTR text, int defaultValue = 0);
long xmltol(XMLCSTR text, long defaultValue = 0);
double xmltof(XMLCSTR text, double defaultValue = 0.0);
XMLCSTR xmltoa(XMLCSTR text, XMLCSTR defaultValue = L"");
XMLCHAR xmltoc(XMLCSTR text, XMLCHAR defaultValue = 0);

}  // namespace xmlparser
