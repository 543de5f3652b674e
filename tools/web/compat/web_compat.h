// Included first in every file of the web build: what the web build's C++
// library (older than the native one) lacks and the game uses.
//   std::bit_cast                          (C++20 <bit>)
//   std::from_chars for float and double   (C++17 <charconv>)
#pragma once

#ifdef __cplusplus
#include <bit>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

namespace rf_web_detail {
// strtod on a copy that ends where the text ends; from_chars' rules: no
// leading spaces or '+', the C locale's decimal point (the web build's only
// locale), and an out-of-range value gives result_out_of_range.
template <class T>
from_chars_result ParseFloating(const char* first, const char* last, T& value) {
    if (first == last || *first == ' ' || *first == '\t' || *first == '\n' || *first == '+')
        return {first, errc::invalid_argument};
    const std::string text(first, last);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE) return {stop, errc::result_out_of_range};
    if constexpr (is_same_v<T, float>) {
        const float f = std::strtof(text.c_str(), &end);
        if (errno == ERANGE) return {stop, errc::result_out_of_range};
        value = f;
    } else {
        value = static_cast<T>(v);
    }
    return {stop, errc()};
}
}  // namespace rf_web_detail

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
    return rf_web_detail::ParseFloating(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
    return rf_web_detail::ParseFloating(first, last, value);
}

}  // namespace std
#endif
