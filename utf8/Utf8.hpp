#pragma once

// UTF-8 reading and writing, shared by the C interface, the program's binding over it and the
// text forms of records, so that all agree on what counts as malformed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace utf8 {

inline constexpr char32_t replacement = U'\uFFFD';

// What to do with a malformed sequence: put one U+FFFD in its place, or leave it out.
enum class Malformed { Replace, Drop };

[[nodiscard]] inline bool isScalar(char32_t c) {
    return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF);
}

// One step of decoding: the code point that starts the bytes and the bytes it takes; for a
// malformed sequence no code point, and the length of its longest prefix that could have begun
// a valid sequence, or one byte. Overlong forms, surrogates and values past U+10FFFF are
// malformed. Empty bytes give no code point and a length of 0.
struct Step {
    std::optional<char32_t> code;
    std::size_t length;
};

[[nodiscard]] inline Step decodeFirst(std::string_view bytes) {
    if (bytes.empty())
        return {std::nullopt, 0};
    auto const byteAt = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    unsigned char const lead = byteAt(0);
    if (lead < 0x80)
        return {lead, 1};
    // Length, first code point bits and the valid range of the second byte, which rules out
    // overlong forms, surrogates and values past U+10FFFF.
    std::size_t length = 0;
    char32_t code = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {std::nullopt, 1};
    }
    for (std::size_t taken = 1; taken < length; ++taken) {
        if (taken >= bytes.size() || byteAt(taken) < low || byteAt(taken) > high)
            return {std::nullopt, taken};
        code = (code << 6) | (byteAt(taken) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {code, length};
}

// Decodes UTF-8, step by step as decodeFirst reads it.
[[nodiscard]] inline std::u32string decode(std::string_view bytes, Malformed malformed) {
    std::u32string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        Step const step = decodeFirst(bytes);
        if (step.code)
            out.push_back(*step.code);
        else if (malformed == Malformed::Replace)
            out.push_back(replacement);
        bytes.remove_prefix(step.length);
    }
    return out;
}

// Encodes code points as UTF-8; a value that is not a Unicode scalar value is left out.
[[nodiscard]] inline std::string encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    auto const put = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    for (char32_t const c : text) {
        if (!isScalar(c))
            continue;
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace utf8
