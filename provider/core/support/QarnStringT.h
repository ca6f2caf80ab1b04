// The provider's one string type: a value over 8-bit bytes that may hold zero bytes
// (persistence payloads are built in it) and is always followed by a terminating zero.
#pragma once

#include <string>

template <typename T>
class QarnStringT;  // only the 8-bit form exists

template <>
class QarnStringT<char> {
public:
    QarnStringT() = default;
    QarnStringT(const char* text);           // null gives the empty string
    QarnStringT(const unsigned char* text);  // null gives the empty string
    QarnStringT(const std::string& bytes);
    QarnStringT(std::string&& bytes) noexcept;
    QarnStringT(const QarnStringT&) = default;
    QarnStringT(QarnStringT&&) noexcept = default;

    QarnStringT& operator=(const char* text);
    QarnStringT& operator=(const unsigned char* text);
    QarnStringT& operator=(const QarnStringT&) = default;
    QarnStringT& operator=(QarnStringT&&) noexcept = default;
    void Empty();

    // Zero-terminated view, valid until the string is next changed.
    const char* c_str() const { return m_str.c_str(); }
    operator const char*() const { return m_str.c_str(); }
    // Every byte, embedded zeros included.
    const std::string& str() const { return m_str; }

    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }

    // Searches answer -1 when nothing is found.
    int Find(char c, int start = 0) const;
    int Find(const char* text, int start = 0) const;
    int ReverseFind(char c) const;
    int ReverseFind(const char* text) const;
    int FindOneOf(const char* set) const;

    // Byte order of the zero-terminated texts: the key order of every string-keyed map.
    bool operator<(const QarnStringT& other) const;
    // Negative, 0 or positive; ASCII letters only are folded.
    int CompareNoCase(const char* text) const;

    QarnStringT& Append(const char* text);
    QarnStringT& Append(const QarnStringT& other);
    QarnStringT& Append(const char* bytes, int n);  // exactly n bytes, zeros included
    QarnStringT& AppendChar(char c);
    QarnStringT& operator+=(const char* text) { return Append(text); }
    QarnStringT& operator+=(const QarnStringT& other) { return Append(other); }
    QarnStringT operator+(const char* text) const;
    int Insert(int index, const char* text);  // returns the new length

    // Each formatted piece is cut at 1,024 characters.
    QarnStringT& Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    QarnStringT& AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    QarnStringT Left(int n) const;
    QarnStringT Right(int n) const;
    QarnStringT Mid(unsigned first, unsigned count) const;
    QarnStringT Substr(int first, int count) const;  // count -1: up to the end
    // Next token delimited by any character of set; empty when none is left.
    QarnStringT Tokenize(const char* set, int& pos) const;

    QarnStringT& Trim();  // spaces (0x20) only
    QarnStringT& MakeUpper();
    QarnStringT& MakeLower();
    int Replace(const char* oldText, const char* newText);
    int Remove(char c);
    int Delete(int index, int count = 1);  // returns the new length
    QarnStringT& Truncate(int n);

    friend bool operator==(const QarnStringT& a, const QarnStringT& b) { return a.m_str == b.m_str; }
    friend bool operator==(const QarnStringT& a, const char* b) { return a.m_str == (b ? b : ""); }
    friend bool operator==(const char* a, const QarnStringT& b) { return b == a; }
    friend bool operator!=(const QarnStringT& a, const QarnStringT& b) { return !(a == b); }
    friend bool operator!=(const QarnStringT& a, const char* b) { return !(a == b); }
    friend bool operator!=(const char* a, const QarnStringT& b) { return !(b == a); }

private:
    std::string m_str;
};
