/*
 * Helpers that build layer text from tile words for the tests. cellWords writes each word as four
 * bytes, lowest first, zlibCompressed packs bytes with zlib, and base64 encodes them with '='
 * padding, so calls chain as base64(zlibCompressed(cellWords(...))).
 */
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

// Builds layer text the way map files hold it: cells as little-endian words, optionally
// zlib-compressed, in base64.

inline std::vector<std::uint8_t> cellWords(std::vector<std::uint32_t> const& words) {
    std::vector<std::uint8_t> bytes;
    // Lowest byte first: the word 0x80000005 becomes 05 00 00 80.
    for (std::uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    return bytes;
}

inline std::vector<std::uint8_t> zlibCompressed(std::vector<std::uint8_t> const& bytes) {
    // compressBound leaves room for the worst case, and the resize below trims the buffer to the
    // length compress2 reports back.
    uLongf size = compressBound(bytes.size());
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), bytes.size(), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

inline std::string base64(std::vector<std::uint8_t> const& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        std::uint32_t word = std::uint32_t{bytes[at]} << 16;
        if (at + 1 < bytes.size())
            word |= std::uint32_t{bytes[at + 1]} << 8;
        if (at + 2 < bytes.size())
            word |= bytes[at + 2];
        // Output positions past the input become '='. For 4 bytes, the group at 3 yields two
        // characters and then '=='.
        for (std::size_t i = 0; i < 4; ++i)
            text += at + i <= bytes.size() ? alphabet[(word >> (18 - 6 * i)) & 63] : '=';
    }
    return text;
}
