/*
 * Implements a byte string on a single std::string member, with int positions and -1 for "not
 * found". Null text is turned into the empty string before std::string sees it. Methods that
 * change the text work in place, while those that extract a part build a new string. A bad
 * position makes a search answer -1, but throws std::out_of_range where text is inserted, deleted
 * or cut out, except in Left and Truncate, which accept any n.
 */
#include "provider/core/support/QarnStringT.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <stdexcept>

namespace {

using String = QarnStringT<char>;

const char* OrEmpty(const char* text) { return text ? text : ""; }

// Plain range tests do not depend on the locale and leave bytes from 0x80 up alone, so UTF-8
// sequences survive a case change.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

[[noreturn]] void OutOfRange(const char* what) { throw std::out_of_range(what); }

int ToIndex(std::string::size_type pos) {
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

// One formatted piece: at most 1,024 characters, ending at the first formatted zero byte.
std::string FormatPiece(const char* fmt, va_list args) {
    char buffer[1025] = {};
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    buffer[1024] = '\0';
    return std::string(buffer);
}

}  // namespace

String::QarnStringT(const char* text) : m_str(OrEmpty(text)) {}
String::QarnStringT(const unsigned char* text) : m_str(OrEmpty(reinterpret_cast<const char*>(text))) {}
// The std::string forms keep embedded zero bytes; the pointer forms stop at the first one.
String::QarnStringT(const std::string& bytes) : m_str(bytes) {}
String::QarnStringT(std::string&& bytes) noexcept : m_str(std::move(bytes)) {}

String& String::operator=(const char* text) {
    m_str = OrEmpty(text);
    return *this;
}

String& String::operator=(const unsigned char* text) {
    return *this = reinterpret_cast<const char*>(text);
}

void String::Empty() { m_str.clear(); }

int String::Find(char c, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    return ToIndex(m_str.find(c, start));
}

int String::Find(const char* text, int start) const {
    // Unlike the search for a character, a start equal to the length is allowed: Find("", 3) on
    // "abc" gives 3.
    if (start < 0 || start > GetLength()) return -1;
    return ToIndex(m_str.find(OrEmpty(text), start));
}

int String::ReverseFind(char c) const { return ToIndex(m_str.rfind(c)); }

int String::ReverseFind(const char* text) const { return ToIndex(m_str.rfind(OrEmpty(text))); }

int String::FindOneOf(const char* set) const { return ToIndex(m_str.find_first_of(OrEmpty(set))); }

// Bytes behind the first zero do not count, so two values that operator== tells apart can be the
// same map key.
bool String::operator<(const QarnStringT& other) const {
    return std::strcmp(c_str(), other.c_str()) < 0;
}

int String::CompareNoCase(const char* text) const {
    std::string mine(c_str());
    std::string theirs(OrEmpty(text));
    for (char& c : mine) c = AsciiLower(c);
    for (char& c : theirs) c = AsciiLower(c);
    return std::strcmp(mine.c_str(), theirs.c_str());
}

String& String::Append(const char* text) {
    m_str += OrEmpty(text);
    return *this;
}

String& String::Append(const QarnStringT& other) {
    m_str += other.m_str;
    return *this;
}

String& String::Append(const char* bytes, int n) {
    // The test on n also keeps a negative count from becoming a huge size_t.
    if (bytes && n > 0) m_str.append(bytes, static_cast<std::size_t>(n));
    return *this;
}

String& String::AppendChar(char c) {
    m_str += c;
    return *this;
}

String String::operator+(const char* text) const {
    String result(*this);
    return result.Append(text);
}

int String::Insert(int index, const char* text) {
    if (index < 0 || index > GetLength()) OutOfRange("QarnStringT::Insert");
    m_str.insert(static_cast<std::size_t>(index), OrEmpty(text));
    return GetLength();
}

String& String::Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The piece is complete before m_str changes, so an argument may point into this same string.
    m_str = FormatPiece(fmt, args);
    va_end(args);
    return *this;
}

String& String::AppendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    m_str += FormatPiece(fmt, args);
    va_end(args);
    return *this;
}

String String::Left(int n) const {
    // A negative n gives the whole string: on "abc", Left(-1) is "abc" and Left(2) is "ab".
    if (n < 0 || n >= GetLength()) return *this;
    return String(m_str.substr(0, static_cast<std::size_t>(n)));
}

String String::Right(int n) const {
    if (n < 0 || n > GetLength()) OutOfRange("QarnStringT::Right");
    return String(m_str.substr(m_str.size() - static_cast<std::size_t>(n)));
}

String String::Mid(unsigned first, unsigned count) const {
    if (first > m_str.size()) OutOfRange("QarnStringT::Mid");
    // substr cuts count at the end of the string, so only first needs a check.
    return String(m_str.substr(first, count));
}

String String::Substr(int first, int count) const {
    if (first < 0 || first > GetLength()) OutOfRange("QarnStringT::Substr");
    const std::size_t n = count < 0 ? std::string::npos : static_cast<std::size_t>(count);
    return String(m_str.substr(static_cast<std::size_t>(first), n));
}

// The caller starts pos at 0 and passes it back unchanged. On ",a,,b" with set ",", the first call
// skips one comma, returns "a" and sets pos to 3; the second returns "b" and sets pos to 6, one
// past the length of 5, which ends the next call at once.
String String::Tokenize(const char* set, int& pos) const {
    if (pos < 0) OutOfRange("QarnStringT::Tokenize");
    if (pos >= GetLength()) return String();
    const char* rest = c_str() + pos;  // up to its first zero byte
    const char* delimiters = OrEmpty(set);
    const std::size_t skipped = std::strspn(rest, delimiters);
    const std::size_t length = std::strcspn(rest + skipped, delimiters);
    if (length == 0) return String();
    pos += static_cast<int>(skipped + length + 1);
    return String(std::string(rest + skipped, length));
}

String& String::Trim() {
    const std::size_t first = m_str.find_first_not_of(' ');
    if (first == std::string::npos) {
        m_str.clear();
    } else {
        // The tail goes first because that leaves the index in first valid: "  ab " is cut at 4,
        // then loses its first 2 characters.
        m_str.erase(m_str.find_last_not_of(' ') + 1);
        m_str.erase(0, first);
    }
    return *this;
}

String& String::MakeUpper() {
    for (char& c : m_str) c = AsciiUpper(c);
    return *this;
}

String& String::MakeLower() {
    for (char& c : m_str) c = AsciiLower(c);
    return *this;
}

int String::Replace(const char* oldText, const char* newText) {
    // Both texts are copied because they may point into m_str, which the loop rewrites.
    const std::string from(OrEmpty(oldText));
    const std::string to(OrEmpty(newText));
    // An empty text matches at every position, so the loop below would not end.
    if (from.empty()) return 0;
    int count = 0;
    for (std::size_t at = m_str.find(from); at != std::string::npos; at = m_str.find(from, at)) {
        m_str.replace(at, from.size(), to);
        at += to.size();  // the inserted text is never searched again
        ++count;
    }
    return count;
}

int String::Remove(char c) {
    const std::size_t before = m_str.size();
    std::erase(m_str, c);
    return static_cast<int>(before - m_str.size());
}

int String::Delete(int index, int count) {
    if (index < 0 || index > GetLength()) OutOfRange("QarnStringT::Delete");
    // erase stops at the end of the string, so a count that is too large removes just the rest.
    if (count > 0) m_str.erase(static_cast<std::size_t>(index), static_cast<std::size_t>(count));
    return GetLength();
}

String& String::Truncate(int n) {
    if (n >= 0 && n < GetLength()) m_str.resize(static_cast<std::size_t>(n));
    return *this;
}
