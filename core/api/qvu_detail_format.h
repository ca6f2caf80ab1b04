#pragma once
// Fills the conversions of a localized detail text with the values the raising code supplies.
// The detail comes from a data file, so it is never handed to printf as a format: each
// conversion is matched to a typed value here, and one without a fitting value (or one such as
// %n that the core never supplies) is copied as plain text.
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace qvu {

using FormatArg = std::variant<std::wstring, int64_t, uint64_t, double>;
using FormatArgs = std::vector<FormatArg>;

constexpr size_t kDetailMaxChars = 1023;  // the formatted detail holds at most 1024 with its NUL

std::wstring FormatDetail(const std::wstring& format, const FormatArgs& args);

std::wstring WidenArgText(const std::string& text);

template <class T>
FormatArg ToFormatArg(T&& value) {
  using D = std::decay_t<T>;
  using R = std::remove_cvref_t<T>;
  if constexpr (std::is_array_v<R> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<R>>, wchar_t>) {
    return FormatArg{std::wstring(value)};
  } else if constexpr (std::is_array_v<R> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<R>>, char>) {
    return FormatArg{WidenArgText(value)};
  } else if constexpr (std::is_same_v<D, std::wstring>) {
    return FormatArg{std::wstring(value)};
  } else if constexpr (std::is_same_v<D, const wchar_t*> || std::is_same_v<D, wchar_t*>) {
    return FormatArg{std::wstring(value ? value : L"")};
  } else if constexpr (std::is_same_v<D, std::string>) {
    return FormatArg{WidenArgText(value)};
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    return FormatArg{WidenArgText(value ? value : "")};
  } else if constexpr (std::is_floating_point_v<D>) {
    return FormatArg{static_cast<double>(value)};
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    return FormatArg{static_cast<int64_t>(value)};
  } else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>) {
    return FormatArg{static_cast<uint64_t>(value)};
  } else {
    static_assert(sizeof(D) == 0, "unsupported detail argument type");
  }
}

template <class... A>
FormatArgs MakeFormatArgs(A&&... args) {
  FormatArgs out;
  out.reserve(sizeof...(A));
  (out.push_back(ToFormatArg(std::forward<A>(args))), ...);
  return out;
}

}  // namespace qvu
