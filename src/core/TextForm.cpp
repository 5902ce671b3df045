/*
 * Turns values into their text form, each parenthesised at argument precedence only where a sign
 * needs it. Strings are split into code points through the utf8 decoder; a byte that starts no
 * valid character stands as its own value. Floats take their shortest digits from std::to_chars
 * and are then laid out in fixed or exponent form.
 */
#include "core/TextForm.hpp"

#include "utf8/Utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Indexed by a control code point: 7 to 13 have letter escapes (\a to \r), the others their ASCII
// names.
constexpr std::array<std::string_view, 32> controlNames{
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",   "b",   "t",   "n",
    "v",   "f",   "r",   "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> codes;
    while (!text.empty()) {
        auto next = firstUtf8Char(text);
        // An invalid byte counts as one code point of its own value and is skipped alone, so every
        // byte is consumed.
        codes.push_back(next ? next->code : static_cast<unsigned char>(text.front()));
        text.remove_prefix(next ? next->length : 1);
    }
    return codes;
}

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<Utf8Char> firstUtf8Char(std::string_view text) {
    utf8::Step const step = utf8::decodeFirst(text);
    if (!step.code)
        return std::nullopt;
    return Utf8Char{*step.code, step.length};
}

std::string showParen(bool wrap, std::string text) {
    return wrap ? "(" + std::move(text) + ")" : std::move(text);
}

std::string showBool(bool value) {
    return value ? "True" : "False";
}

std::string showInt(std::int64_t value, int precedence) {
    return showParen(value < 0 && precedence >= argumentPrecedence, std::to_string(value));
}

std::string showFloat(float value, int precedence) {
    // Taken from the sign bit, so negative zero counts as negative too.
    bool negative = std::signbit(value);
    std::string text;
    if (std::isnan(value)) {
        text = "NaN";
        // NaN carries no sign in its text and is never parenthesised.
        negative = false;
    } else if (std::isinf(value)) {
        text = negative ? "-Infinity" : "Infinity";
    } else if (value == 0.0f) {
        text = negative ? "-0.0" : "0.0";
    } else {
        // The shortest round-trip digits, then laid out as the text form wants them.
        std::array<char, 64> buffer{};
        auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                    std::chars_format::scientific);
        std::string_view scientific(buffer.data(), result.ptr - buffer.data());
        // For 16.0 the scientific text is "1.6e+01": digits "16", exponent 1, two digits before
        // the point, giving "16.0"; 0.25 gives "2.5e-01", point 0 and "0.25".
        auto e = scientific.find('e');
        std::string digits;
        for (char c : scientific.substr(0, e))
            if (c != '.')
                digits += c;
        // atoi reads the sign and the leading zeros of "+01" or "-02".
        int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
        float magnitude = std::fabs(value);
        if (magnitude >= 0.1f && magnitude < 1.0e7f) {
            int point = exponent + 1; // digits before the decimal point
            if (point <= 0)
                text = "0." + std::string(-point, '0') + digits;
            else if (point >= static_cast<int>(digits.size()))
                text = digits + std::string(point - digits.size(), '0') + ".0";
            else
                text = digits.substr(0, point) + "." + digits.substr(point);
        } else {
            // Exponent form always has a digit after the point: 0.01 gives "1e-02", so digits "1",
            // rest "0", and "1.0e-2".
            std::string rest = digits.size() > 1 ? digits.substr(1) : "0";
            text = digits.substr(0, 1) + "." + rest + "e" + std::to_string(exponent);
        }
        if (negative)
            text = "-" + text;
    }
    return showParen(negative && precedence >= argumentPrecedence, text);
}

std::string showString(std::string_view text) {
    std::vector<char32_t> codes = codePoints(text);
    std::string out = "\"";
    for (std::size_t i = 0; i < codes.size(); ++i) {
        char32_t c = codes[i];
        bool hasNext = i + 1 < codes.size();
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c >= 32 && c <= 126)
            out += static_cast<char>(c);
        else if (c == 127)
            out += "\\DEL";
        else if (c < 32) {
            out += "\\";
            out += controlNames[c];
            // \SO followed by H would read back as \SOH, so \& separates them.
            if (c == 14 && hasNext && codes[i + 1] == 'H')
                out += "\\&";
        } else {
            out += "\\" + std::to_string(static_cast<std::uint32_t>(c));
            // A decimal escape would take in a following digit: code point 233 then "1" gives
            // \233\&1.
            if (hasNext && isDigit(codes[i + 1]))
                out += "\\&";
        }
    }
    return out + "\"";
}
