#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text forms shared by the records that print themselves in record syntax:
//   TypeName {field = value, other = value}    or    Constructor arg arg
// A form printed as an argument inside another value is wrapped in parentheses.

// The precedence at which a value is printed as a constructor's argument.
inline constexpr int argumentPrecedence = 11;

[[nodiscard]] std::string showParen(bool wrap, std::string text);

// "True" or "False".
[[nodiscard]] std::string showBool(bool value);

// Plain decimal; a negative number is parenthesised at argument precedence: EUnknown (-1).
[[nodiscard]] std::string showInt(std::int64_t value, int precedence = 0);

// The shortest decimal that reads back as the same 32-bit float: fixed notation with at least
// one digit after the point for zero and 0.1 <= |x| < 10^7 ("0.0", "16.0", "-8.5"), otherwise
// one digit, a point, the other digits, "e" and the exponent ("1.0e-2", "1.2345678e7").
// A negative value (negative zero too) is parenthesised at argument precedence.
[[nodiscard]] std::string showFloat(float value, int precedence = 0);

// A quoted string literal: the UTF-8 text between double quotes, with \" and \\, the control
// characters as \n, \t, ... or their ASCII names (\NUL, \ESC, \DEL), code points above 127 as
// a backslash and their decimal number, and "\&" where an escape would otherwise run on into
// the next character. Bytes that are not valid UTF-8 are shown as their byte value.
[[nodiscard]] std::string showString(std::string_view text);

// One character of UTF-8 text: its code point and the bytes it takes.
struct Utf8Char {
    char32_t code;
    std::size_t length;
    bool operator==(Utf8Char const&) const = default;
};

// The character that starts `text`; nothing when the text is empty or does not start with
// valid UTF-8 (overlong forms and surrogates are not valid).
[[nodiscard]] std::optional<Utf8Char> firstUtf8Char(std::string_view text);

// "[" elements joined by "," "]", each shown by `show`.
template <class Range, class Show>
[[nodiscard]] std::string showList(Range const& items, Show show) {
    std::string text = "[";
    bool first = true;
    for (auto const& item : items) {
        if (!first)
            text += ",";
        text += show(item);
        first = false;
    }
    return text + "]";
}
