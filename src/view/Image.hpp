#pragma once

#include <cstdint>
#include <string>
#include <vector>

// PNG images decoded for textures.

// A decoded image: 8-bit RGBA, 4 bytes per pixel, top row first.
struct Image {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint8_t> pixels;
};

// The largest side, in pixels, of an image the game reads; a larger one is refused before any
// pixel memory is taken.
inline constexpr std::uint32_t imageSideLimit = 4096;

// Reads a PNG file; a file that cannot be opened or decoded, or whose sides exceed
// imageSideLimit, throws std::runtime_error with the description of the problem.
[[nodiscard]] Image readImage(std::string const& path);
