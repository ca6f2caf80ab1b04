/*
 * Fills a detail text in one pass from left to right: plain characters and %% are copied, while
 * each other conversion is parsed into a Directive, paired with the next unused value and
 * rendered. The format that swprintf gets is rebuilt from the parsed parts, not taken from the
 * text. A conversion that cannot take the value stays as written, and the value waits for the next
 * conversion.
 */
#include "core/api/qvu_detail_format.h"

#include <cwchar>
#include <cwctype>

#include "core/api/qvu_text.h"

namespace qvu {
namespace {

// Bounds both width and precision. Render sizes its stack buffer from it, so raising it grows that
// buffer too.
constexpr int kMaxFieldWidth = 1024;

struct Directive {
  std::wstring flags;
  // -1 means the text gives none, which differs from 0: "%.0f" prints no decimals, "%f" prints
  // six.
  int width = -1;
  int precision = -1;
  wchar_t conversion = 0;
  bool wideString = false;  // "ls" / "S"
};

// Parses one conversion after the '%' at text[pos]; answers the index after it, or npos.
size_t ParseDirective(const std::wstring& text, size_t pos, Directive& dir) {
  size_t i = pos + 1;
  while (i < text.size() && std::wcschr(L"-+ #0", text[i]) && text[i] != 0) dir.flags += text[i++];
  // Leaves its target unchanged when no digit follows. Clamping inside the loop keeps a long run
  // of digits from overflowing: 99999 goes 9, 99, 999, 1024, 1024.
  auto readNumber = [&](int& out) {
    if (i >= text.size() || !std::iswdigit(text[i])) return;
    long n = 0;
    while (i < text.size() && std::iswdigit(text[i])) {
      n = n * 10 + (text[i++] - L'0');
      if (n > kMaxFieldWidth) n = kMaxFieldWidth;
    }
    out = static_cast<int>(n);
  };
  readNumber(dir.width);
  if (i < text.size() && text[i] == L'.') {
    ++i;
    dir.precision = 0;
    readNumber(dir.precision);
  }
  bool longMod = false;
  // Length modifiers are passed over, since RenderOne supplies the one that suits the stored
  // value. wcschr also finds the terminating NUL, hence the test against 0.
  while (i < text.size() && std::wcschr(L"hlLqjzt", text[i]) && text[i] != 0) {
    if (text[i] == L'l') longMod = true;
    ++i;
  }
  if (i >= text.size()) return std::wstring::npos;
  // A star is no digit, so it lands here as the conversion: of "%*d" the "%*" is copied and the
  // "d" follows as plain text, using up no value.
  dir.conversion = text[i];
  dir.wideString = (dir.conversion == L's' && longMod) || dir.conversion == L'S';
  return i + 1;
}

// The type of value must agree with lengthAndConv (long long for lld, double for f), as the call
// is variadic. When the result does not fit the buffer, swprintf answers a negative number and the
// text is empty.
std::wstring Render(const Directive& dir, const wchar_t* lengthAndConv, auto value) {
  std::wstring fmt = L"%" + dir.flags;
  if (dir.width >= 0) fmt += std::to_wstring(dir.width);
  if (dir.precision >= 0) fmt += L"." + std::to_wstring(dir.precision);
  fmt += lengthAndConv;
  wchar_t buffer[kMaxFieldWidth + 64];
  const int n = std::swprintf(buffer, sizeof buffer / sizeof buffer[0], fmt.c_str(), value);
  if (n < 0) return {};
  return buffer;
}

// Precision cuts first, then width pads: "abc" under "%5.2s" becomes three blanks and "ab", and
// under "%-5.2s" the blanks follow.
std::wstring RenderString(const Directive& dir, const std::wstring& s) {
  std::wstring v = s;
  if (dir.precision >= 0 && v.size() > static_cast<size_t>(dir.precision)) v.resize(dir.precision);
  if (dir.width > 0 && v.size() < static_cast<size_t>(dir.width)) {
    const std::wstring pad(dir.width - v.size(), L' ');
    v = dir.flags.find(L'-') != std::wstring::npos ? v + pad : pad + v;
  }
  return v;
}

// Renders one conversion with its value; false when the value does not fit the conversion.
bool RenderOne(const Directive& dir, const FormatArg& arg, std::wstring& out) {
  const wchar_t c = dir.conversion;
  const auto* text = std::get_if<std::wstring>(&arg);
  const auto* sval = std::get_if<int64_t>(&arg);
  const auto* uval = std::get_if<uint64_t>(&arg);
  const auto* dval = std::get_if<double>(&arg);
  switch (c) {
    case L'd':
    case L'i':
      if (sval) return out = Render(dir, L"lld", static_cast<long long>(*sval)), true;
      if (uval) return out = Render(dir, L"lld", static_cast<long long>(*uval)), true;
      return false;
    case L'u':
    case L'x':
    case L'X':
    case L'o': {
      const wchar_t conv[] = {L'l', L'l', c, 0};
      if (uval) return out = Render(dir, conv, static_cast<unsigned long long>(*uval)), true;
      // A negative value shows its 64-bit pattern: -1 under %x gives sixteen f digits.
      if (sval) return out = Render(dir, conv, static_cast<unsigned long long>(*sval)), true;
      return false;
    }
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G': {
      const wchar_t conv[] = {c, 0};
      if (dval) return out = Render(dir, conv, *dval), true;
      if (sval) return out = Render(dir, conv, static_cast<double>(*sval)), true;
      if (uval) return out = Render(dir, conv, static_cast<double>(*uval)), true;
      return false;
    }
    case L's':
    case L'S':
      if (text) return out = RenderString(dir, *text), true;
      if (sval) return out = RenderString(dir, std::to_wstring(*sval)), true;
      if (uval) return out = RenderString(dir, std::to_wstring(*uval)), true;
      return false;
    case L'c':
      if (sval || uval) {
        const auto v = sval ? static_cast<wchar_t>(*sval) : static_cast<wchar_t>(*uval);
        return out = RenderString(dir, std::wstring(1, v)), true;
      }
      return false;
    default:
      return false;  // %n, %p and anything unknown are never filled
  }
}

}  // namespace

std::wstring WidenArgText(const std::string& text) { return Utf8ToWide(text); }

std::wstring FormatDetail(const std::wstring& format, const FormatArgs& args) {
  std::wstring out;
  size_t next = 0;
  for (size_t i = 0; i < format.size() && out.size() < kDetailMaxChars;) {
    if (format[i] != L'%') {
      out += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == L'%') {
      out += L'%';
      i += 2;
      continue;
    }
    Directive dir;
    const size_t end = ParseDirective(format, i, dir);
    if (end == std::wstring::npos) {
      out += format.substr(i);
      break;
    }
    std::wstring rendered;
    // Only a rendered value is used up: "%d of %s" with the single text "x" gives "%d of x".
    if (next < args.size() && RenderOne(dir, args[next], rendered)) {
      ++next;
      out += rendered;
    } else {
      out += format.substr(i, end - i);
    }
    i = end;
  }
  // The loop tests the length before adding a piece, so the last one can overshoot the limit.
  if (out.size() > kDetailMaxChars) out.resize(kDetailMaxChars);
  return out;
}

}  // namespace qvu
