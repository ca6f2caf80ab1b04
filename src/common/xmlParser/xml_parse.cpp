// The tokenizer and the recursive element parser behind XMLNode::parseString.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "src/common/xmlParser/xml_arena.h"
#include "src/common/xmlParser/xml_internal.h"
#include "src/common/xmlParser/xml_keep.h"

namespace xmlparser {

namespace {

enum TokenType {
  kWord = 0,
  kQuoted = 1,
  kTagStart = 2,
  kEndTagStart = 3,
  kTagEnd = 4,
  kEquals = 5,
  kDeclarationStart = 6,
  kSelfClose = 7,
  kClearOpener = 8,
  kEndOfText = 9,
};

struct Token {
  TokenType type;
  int start;
  int length;
  const ClearTag* clear;
};

// Parse state, one per parse.
struct XML {
  XMLArena* arena;  // holds every record and string of this parse
  XMLCSTR lpXML;
  XMLCSTR pendingText;
  int index;
  int missingEndTagIndex;
  XMLError error;
  XMLCSTR endTagName;
  int endTagLength;
  int isFirst;
  int depth;  // open elements, the top-level declaration not counted
  // The text run that comments were last merged into, with its length and capacity, so that
  // a run interrupted by many comments grows in amortised constant time.
  XMLSTR mergedText;
  size_t mergedLength;
  size_t mergedCapacity;
  // The declaration just opened had "?" ending its name, as in "<?pi?>": that "?" closes it.
  bool declarationNameClosed;
  const XMLCSTR* keep;  // names kept below the whole levels; null: the whole document
  size_t textLength;    // characters of lpXML
  // The first kept names with their lengths: most names are turned down on their length.
  struct KeptName {
    XMLCSTR name;
    int length;
  };
  static constexpr int kMeasuredNames = 32;
  KeptName measured[kMeasuredNames];
  int measuredCount;
};

inline bool isWordStop(XMLCHAR c) { return c == L'<' || c == L'=' || c == L'>'; }

// Characters that may end a word: NUL, the stops, white space and '/' (before '>').
struct WordEnds {
  bool table[128] = {};
  constexpr WordEnds() {
    for (XMLCHAR c : {L'\0', L'<', L'=', L'>', L' ', L'\t', L'\n', L'\r', L'/'}) table[c] = true;
  }
};
constexpr WordEnds kWordEnds;

void readWord(XML* x, Token& t, int from) {
  XMLCSTR s = x->lpXML;
  int i = from;
  for (;; i++) {
    const XMLCHAR c = s[i];
    if (static_cast<uint32_t>(c) >= 128 || !kWordEnds.table[c]) continue;
    if (!c || isWordStop(c)) {
      x->index = i;
      break;
    }
    if (isXmlSpace(c)) {
      x->index = i + 1;
      break;
    }
    if (s[i + 1] == L'>') {  // c is '/'
      x->index = i;
      break;
    }
  }
  t.type = kWord;
  t.length = i - t.start;
}

// Inlined: called once or twice per tag, and a returned token costs more than its work.
[[gnu::always_inline]] inline Token nextToken(XML* x) {
  XMLCSTR s = x->lpXML;
  int i = x->index;
  while (isXmlSpace(s[i])) i++;
  Token t{kEndOfText, i, 0, nullptr};
  const XMLCHAR c = s[i];
  switch (c) {
    case 0:
      x->index = i;
      return t;
    case L'"':
    case L'\'': {
      int j = i + 1;
      while (s[j] && s[j] != c && s[j] != L'<') j++;
      if (s[j] == c) {
        t.type = kQuoted;
        t.length = j + 1 - i;
        x->index = j + 1;
        return t;
      }
      readWord(x, t, i + 1);
      return t;
    }
    case L'<': {
      if (s[i + 1] == L'!' || s[i + 1] == L'P') {
        for (const ClearTag* row = kClearTags; row->opener; row++) {
          if (std::wcsncmp(s + i, row->opener, row->openerLength) == 0) {
            t.type = kClearOpener;
            t.length = row->openerLength;
            t.clear = row;
            x->index = i + row->openerLength;
            return t;
          }
        }
      }
      if (s[i + 1] == L'/') {
        t.type = kEndTagStart;
        t.length = 2;
      } else if (s[i + 1] == L'?') {
        t.type = kDeclarationStart;
        t.length = 2;
      } else {
        t.type = kTagStart;
        t.length = 1;
      }
      x->index = i + t.length;
      return t;
    }
    case L'/':
      if (s[i + 1] == L'>') {
        t.type = kSelfClose;
        t.length = 2;
        x->index = i + 2;
        return t;
      }
      readWord(x, t, i + 1);
      return t;
    case L'=':
      t.type = kEquals;
      t.length = 1;
      x->index = i + 1;
      return t;
    case L'>':
      t.type = kTagEnd;
      t.length = 1;
      x->index = i + 1;
      return t;
    default:
      readWord(x, t, i + 1);
      return t;
  }
}

// Element name against the name of an end tag in the text.
bool myTagCompare(XMLCSTR name, XMLCSTR text) {
  if (!name) return false;
  for (; *name; name++, text++)
    if (*name != *text && foldCase(*name) != foldCase(*text)) return false;
  const XMLCHAR c = *text;
  return isXmlSpace(c) || c == L'/' || c == L'<' || c == L'=' || c == L'>';
}

bool isComment(const XMLClear& c) { return c.openTag == kClearTags[kClearComment].opener; }

// Stores the pending text, which ends at position end, as a text run. An element not kept
// only has its text checked. skippedAt: the count of d's entries when a child of d was last
// left out (-1: none), since a comment only joins texts that are neighbours in the document.
bool maybeAddTxT(XML* x, XMLNodeData* d, int end, bool stored, int skippedAt) {
  XMLCSTR start = x->pendingText;
  if (!start) return true;
  x->pendingText = nullptr;
  XMLCSTR stop = x->lpXML + end;
  if (!stored) {
    // Trimming only drops white space, which holds no reference: the check needs no trim.
    if (entitiesValid(start, static_cast<int>(stop - start))) return true;
    x->error = eXMLErrorUnknownCharacterEntity;
    return false;
  }
  if (dropWhiteSpace) {
    while (start < stop && isXmlSpace(*start)) start++;
    while (stop > start && isXmlSpace(stop[-1])) stop--;
  }
  if (start >= stop) return true;
  XMLSTR text = decodeEntities(x->arena, start, static_cast<int>(stop - start));
  if (!text) {
    x->error = eXMLErrorUnknownCharacterEntity;
    return false;
  }
  const int n = totalOrdered(d);
  if (removeCommentsInMiddleOfText && d->textCount && d->clearCount && n >= 2 && skippedAt < n - 1 &&
      (d->order[n - 2] & 3) == kOrderText && (d->order[n - 1] & 3) == kOrderClear &&
      isComment(d->clears[d->order[n - 1] >> 2])) {
    d->clearCount--;  // the comment, the record's last clear (its value stays in the arena)
    XMLSTR& previous = d->texts[d->order[n - 2] >> 2];
    if (previous != x->mergedText) {
      x->mergedLength = std::wcslen(previous);
      x->mergedCapacity = x->mergedLength + 1;
    }
    const size_t b = std::wcslen(text);
    const size_t need = x->mergedLength + b + 1;
    if (need > x->mergedCapacity) {
      x->mergedCapacity = std::max(need, 2 * x->mergedCapacity);
      auto* grown = static_cast<XMLSTR>(arenaAllocate(x->arena, x->mergedCapacity * sizeof(XMLCHAR)));
      std::wmemcpy(grown, previous, x->mergedLength);
      previous = grown;
    }
    std::wmemcpy(previous + x->mergedLength, text, b + 1);
    x->mergedText = previous;
    x->mergedLength += b;
    return true;
  }
  addTextRecord(d, text, -1);
  return true;
}

bool parseClearTag(XML* x, XMLNodeData* d, const ClearTag* row, bool stored) {
  XMLCSTR s = x->lpXML;
  const int start = x->index;
  XMLCSTR closer = row->closer;
  XMLCSTR found = nullptr;
  if (row == &kClearTags[kClearDocType]) {
    const XMLCSTR first = std::wcspbrk(s + start, L"<>");
    if (first && *first == L'>') {
      found = first;
    } else if (first) {
      closer = kDocTypeEnd;
      found = std::wcsstr(s + start, kDocTypeEnd);
    }
  } else {
    found = std::wcsstr(s + start, closer);
  }
  if (!found) {
    x->error = eXMLErrorUnmatchedClearTagEnd;
    return false;
  }
  const int length = static_cast<int>(found - (s + start));
  if (length > 0 && stored) addClearRecord(d, arenaCopy(x->arena, s + start, length), row->opener, closer, -1);
  x->index = start + length + static_cast<int>(std::wcslen(closer));
  return true;
}

XMLSTR copyName(XML* x, const Token& t) { return arenaCopy(x->arena, x->lpXML + t.start, t.length); }

enum AttrState { kExpectName, kHaveName, kExpectValue };

// Whether a child named by length characters at name, at the given depth, is kept.
bool keeps(const XML* x, int depth, XMLCSTR name, int length) {
  const XMLCSTR* keep = x->keep;
  if (!keep || depth <= kKeptWholeDepth) return true;
  const auto same = [](XMLCHAR a, XMLCHAR b) {
    return a == b || ((a | b) < 128 ? asciiLower(a) == asciiLower(b) : foldCase(a) == foldCase(b));
  };
  // Folding keeps the length of a name.
  for (int k = 0; k < x->measuredCount; k++) {
    if (x->measured[k].length != length) continue;
    XMLCSTR w = x->measured[k].name;
    int i = 0;
    while (i < length && same(w[i], name[i])) i++;
    if (i == length) return true;
  }
  for (const XMLCSTR* wanted = keep + x->measuredCount; *wanted; wanted++) {
    XMLCSTR w = *wanted;
    int i = 0;
    while (i < length && w[i] && same(w[i], name[i])) i++;
    if (i == length && !w[i]) return true;
  }
  return false;
}

// Characters of plain names, and those that end a plain text run.
struct PlainChars {
  enum : uint8_t { kName = 1, kTextEnd = 2 };
  uint8_t table[128] = {};
  constexpr PlainChars() {
    for (int c = 0; c < 128; c++)
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
          c == '-' || c == ':')
        table[c] = kName;
    for (XMLCHAR c : {L'\0', L'<', L'&'}) table[c] = kTextEnd;
  }
  bool is(XMLCHAR c, uint8_t kind) const { return static_cast<uint32_t>(c) < 128 && table[c] == kind; }
};
constexpr PlainChars kPlainChars;

// Moves past the children, from the '<' at lt on, that have no place in the tree and hold only
// plain elements ("<name>" and "</name>" with plain names, texts whose references are valid):
// the element reading would only move past them too. It stops after the last such child that
// ends before anything else (text of the parent included), which is left to the element reading.
// Answers whether it moved. Not inlined: its list of open elements would otherwise weigh on
// every level of the element reading's recursion.
[[gnu::noinline]] bool skipPlainElements(XML* x, bool stored, int lt) {
  constexpr int kMostOpen = 64;
  struct Open {
    XMLCSTR name;
    int length;
  };
  Open open[kMostOpen];
  int depth = 0;  // open elements of the child being moved past
  XMLCSTR s = x->lpXML;
  int done = lt;  // just after the last child moved past
  int i = lt;     // at a '<'
  for (;;) {
    if (s[i + 1] == L'/') {
      if (depth == 0) break;  // the parent's end tag
      const Open& o = open[depth - 1];
      // Compared only within the text: the '>' after the name must be there too.
      if (static_cast<size_t>(i) + 2 + o.length >= x->textLength ||
          std::wmemcmp(s + i + 2, o.name, o.length) != 0 || s[i + 2 + o.length] != L'>')
        break;
      i += 3 + o.length;
      if (--depth == 0) {
        done = i;
        if (s[i] != L'<') break;
        continue;
      }
    } else {
      XMLCSTR name = s + i + 1;
      int length = 0;
      while (kPlainChars.is(name[length], PlainChars::kName)) length++;
      if (!length || name[length] != L'>' || depth == kMostOpen || x->depth + depth >= kMaxNestingDepth) break;
      if (length == 3 && name[0] == L'P' && name[1] == L'R' && name[2] == L'E') break;  // a clear section
      if (depth == 0 && stored && keeps(x, x->depth + 1, name, length)) break;
      open[depth++] = {name, length};
      i += length + 2;
    }
    // The text up to the next tag, inside the child.
    const int text = i;
    bool references = false;
    for (;; i++) {
      const XMLCHAR c = s[i];
      if (static_cast<uint32_t>(c) >= 128 || kPlainChars.table[c] != PlainChars::kTextEnd) continue;
      if (c != L'&') break;
      references = true;
    }
    if (s[i] != L'<' || (references && !entitiesValid(s + text, i - text))) break;
  }
  if (done == lt) return false;
  x->index = done;
  x->pendingText = s + done;
  return true;
}

// Answers 1 when the element is complete, 0 when the parse must stop. An element not stored
// (and everything in it) is read the same way, through a record no tree links to, holding only
// what the reading looks at: name, parent and whether it is a declaration.
int ParseXMLElement(XML* x, XMLNodeData* d, bool stored) {
  int skippedAt = -1;
  bool inContent = false;
  AttrState attr = kExpectName;
  Token name{kWord, 0, 0, nullptr};
  bool nameClosed = x->declarationNameClosed;
  x->declarationNameClosed = false;
  if (x->isFirst) {
    x->isFirst = 0;
    inContent = true;
  }
  for (;;) {
    // In content only a '<' starts a token that matters, and no token spans one: jump there.
    if (inContent) {
      XMLCSTR from = x->lpXML + x->index;
      XMLCSTR lt = std::wcschr(from, L'<');
      x->index = static_cast<int>((lt ? lt : from + std::wcslen(from)) - x->lpXML);
    }
    const Token t = nextToken(x);
    const bool closedByName = nameClosed;
    nameClosed = false;
    if (t.type == kEndOfText) {
      if (!d->isDeclaration && d->parent) {
        x->error = eXMLErrorUnmatchedEndTagWarning;
        x->missingEndTagIndex = x->index;
      }
      if (inContent) maybeAddTxT(x, d, t.start, stored, skippedAt);
      return 0;
    }
    if (!inContent) {
      switch (attr) {
        case kExpectName:
          if (t.type == kWord) {
            name = t;
            attr = kHaveName;
          } else if (t.type == kTagEnd) {
            x->pendingText = x->lpXML + x->index;
            if (closedByName && d->parent && d->parent->parent) {
              return 1;  // "<?pi?>" inside an element holds nothing
            }
            inContent = true;
          } else if (t.type == kSelfClose) {
            x->pendingText = x->lpXML + x->index;
            return 1;
          } else {
            x->error = eXMLErrorUnexpectedToken;
            return 0;
          }
          break;
        case kHaveName:
          if (t.type == kWord) {
            if (stored) addAttributeRecord(d, copyName(x, name), nullptr);
            name = t;
          } else if (t.type == kTagEnd || t.type == kSelfClose) {
            x->pendingText = x->lpXML + x->index;
            bool selfClose = t.type == kSelfClose;
            if (d->isDeclaration && name.length && x->lpXML[name.start + name.length - 1] == L'?') {
              name.length--;
              if (d->parent && d->parent->parent) selfClose = true;
            }
            if (name.length && stored) addAttributeRecord(d, copyName(x, name), nullptr);
            if (selfClose) return 1;
            inContent = true;
          } else if (t.type == kEquals) {
            attr = kExpectValue;
          } else {
            x->error = eXMLErrorUnexpectedToken;
            return 0;
          }
          break;
        case kExpectValue:
          if (t.type == kWord || t.type == kQuoted) {
            int start = t.start, length = t.length;
            if (d->isDeclaration && length && x->lpXML[start + length - 1] == L'?') length--;
            if (t.type == kQuoted) {
              start++;
              length -= 2;
            }
            if (length < 0) length = 0;
            if (!stored) {
              if (!entitiesValid(x->lpXML + start, length)) {
                x->error = eXMLErrorUnknownCharacterEntity;
                return 0;
              }
              attr = kExpectName;
              break;
            }
            XMLSTR value = decodeEntities(x->arena, x->lpXML + start, length);
            if (!value) {
              x->error = eXMLErrorUnknownCharacterEntity;
              return 0;
            }
            addAttributeRecord(d, copyName(x, name), value);
            attr = kExpectName;
          } else {
            x->error = eXMLErrorUnexpectedToken;
            return 0;
          }
          break;
      }
      continue;
    }

    switch (t.type) {
      case kTagStart:
      case kDeclarationStart: {
        if (!maybeAddTxT(x, d, t.start, stored, skippedAt)) return 0;
        if (x->keep && t.type == kTagStart && skipPlainElements(x, stored, t.start)) {
          if (stored) skippedAt = totalOrdered(d);
          break;
        }
        const Token n = nextToken(x);
        if (n.type != kWord) {
          x->error = eXMLErrorMissingStartTagName;
          return 0;
        }
        const bool declaration = t.type == kDeclarationStart;
        const bool counted = !(declaration && !d->parent);
        if (counted && x->depth >= kMaxNestingDepth) {
          x->error = eXMLErrorUnexpectedToken;
          return 0;
        }
        // A declaration's "?>" also closes it when it has no attributes: the "?" is not part
        // of the name.
        Token name = n;
        x->declarationNameClosed = declaration && n.length > 1 && x->lpXML[n.start + n.length - 1] == L'?';
        if (x->declarationNameClosed) name.length--;
        const bool keep = stored && keeps(x, x->depth + counted, x->lpXML + name.start, name.length);
        XMLNodeData* child;
        if (keep) {
          child = addNamedChildRecord(d, x->lpXML + name.start, name.length, declaration);
        } else {
          // A record of the arena (not of this frame, which every level of nesting repeats)
          // that no tree links to.
          child = static_cast<XMLNodeData*>(arenaAllocate(x->arena, sizeof(XMLNodeData)));
          std::memset(static_cast<void*>(child), 0, sizeof *child);
          child->name = arenaCopy(x->arena, x->lpXML + name.start, name.length);
          child->isDeclaration = declaration;
          child->parent = d;
          if (stored) skippedAt = totalOrdered(d);
        }
        x->depth += counted;
        const int complete = ParseXMLElement(x, child, keep);
        x->depth -= counted;
        if (!complete) return 0;
        if (x->endTagLength) {
          if (!d->name) {
            x->error = eXMLErrorUnmatchedEndTag;
            return 0;
          }
          if (myTagCompare(d->name, x->endTagName)) x->endTagLength = 0;
          return 1;
        }
        break;
      }
      case kEndTagStart: {
        if (!maybeAddTxT(x, d, t.start, stored, skippedAt)) return 0;
        // The usual "</name>" of this very element: what the tokens below would find, read at once.
        if (d->name && d->name[0] != L'"' && d->name[0] != L'\'' && d->name[0] != L'/') {
          const size_t length = std::wcslen(d->name);
          XMLCSTR at = x->lpXML + x->index;
          if (length && d->name[length - 1] != L'/' && std::wcsncmp(at, d->name, length) == 0 && at[length] == L'>') {
            x->index += static_cast<int>(length) + 1;
            x->pendingText = x->lpXML + x->index;
            return 1;
          }
        }
        const Token n = nextToken(x);
        if (n.type != kWord || nextToken(x).type != kTagEnd) {
          x->error = eXMLErrorMissingEndTagName;
          return 0;
        }
        x->pendingText = x->lpXML + x->index;
        if (!myTagCompare(d->name, x->lpXML + n.start)) {
          x->error = eXMLErrorUnmatchedEndTagWarning;
          x->missingEndTagIndex = x->index;
          x->endTagName = x->lpXML + n.start;
          x->endTagLength = n.length;
        }
        return 1;
      }
      case kClearOpener:
        if (!maybeAddTxT(x, d, t.start, stored, skippedAt)) return 0;
        if (!parseClearTag(x, d, t.clear, stored)) return 0;
        x->pendingText = x->lpXML + x->index;
        break;
      default:
        break;  // stays part of the pending text run
    }
  }
}

void CountLinesAndColumns(XMLCSTR text, int position, XMLResults* results) {
  int line = 1, column = 1;
  for (int i = 0; i < position && text[i]; i++) {
    if (text[i] == L'\n') {
      line++;
      column = 1;
    } else {
      column++;
    }
  }
  results->line = line;
  results->column = column;
}

XMLNode parseKeeping(XMLCSTR text, XMLCSTR tag, const XMLCSTR* keep, XMLResults* results) {
  if (!text) {
    if (results) *results = {eXMLErrorNoElements, 0, 0};
    return XMLNode();
  }
  // The first block holds about what the parse needs: the strings are at most the text again,
  // and the records about as much.
  const size_t length = std::wcslen(text);
  XMLArena* arena = newArena(2 * length * sizeof(XMLCHAR) + 1024);
  XMLNode container = XMLNodeAccess::adopt(newArenaRecord(arena, nullptr, 0, 0));
  XML x{arena, text, text, 0, 0, eXMLErrorNone, nullptr, 0, 1, 0, nullptr, 0, 0, false, keep, length, {}, 0};
  for (const XMLCSTR* name = keep; name && *name && x.measuredCount < XML::kMeasuredNames; name++)
    x.measured[x.measuredCount++] = {*name, static_cast<int>(std::wcslen(*name))};
  const XMLNodeData* top = XMLNodeAccess::data(container);
  ParseXMLElement(&x, XMLNodeAccess::data(container), true);
  XMLError error = x.error;
  if (top->childCount == 0) error = eXMLErrorNoXMLTagFound;

  XMLNode result = container;
  if (top->childCount == 1 && top->textCount == 0 && top->clearCount == 0)
    result = container.getChildNode(0);
  container = XMLNode();  // the result's parent link goes with the container

  if (error != eXMLErrorNone && error != eXMLErrorUnmatchedEndTagWarning && error != eXMLErrorNoXMLTagFound)
    result = XMLNode();
  else if (tag && *tag && !namesEqual(result.getName(), tag)) {
    result = result.getChildNode(tag, static_cast<int*>(nullptr));
    if (result.isEmpty()) {
      if (results) *results = {eXMLErrorFirstTagNotFound, 0, 0};
      return result;
    }
  }
  if (results) {
    results->error = error;
    if (error != eXMLErrorNone)
      CountLinesAndColumns(text, error == eXMLErrorUnmatchedEndTagWarning ? x.missingEndTagIndex : x.index,
                           results);
  }
  return result;
}

}  // namespace

XMLNode XMLNode::parseString(XMLCSTR text, XMLCSTR tag, XMLResults* results) {
  return parseKeeping(text, tag, nullptr, results);
}

XMLNode parseStringKeeping(XMLCSTR text, XMLCSTR tag, const XMLCSTR* names, XMLResults* results) {
  static const XMLCSTR none[] = {nullptr};
  return parseKeeping(text, tag, names ? names : none, results);
}

}  // namespace xmlparser
