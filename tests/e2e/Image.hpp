#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Screenshots and the few measures the end-to-end checks make on them. The checks compare a
// region with the same region taken earlier in the same run, or look at its shape (how much of
// it differs from its own most common colour); no colour of the GUI's theme is written down.

namespace e2e {

// A rectangle of window pixels, from its top-left corner.
struct Rect {
    int x;
    int y;
    int width;
    int height;
};

// 8-bit RGB pixels as 0xRRGGBB, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    [[nodiscard]] std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
    [[nodiscard]] Image crop(Rect const& area) const;
};

// How far apart two colours are: the largest difference of one channel.
[[nodiscard]] int colourDistance(std::uint32_t a, std::uint32_t b);

// The share of pixels (0 to 1) that are more than `tolerance` apart in two images of the
// same size.
[[nodiscard]] double differingShare(Image const& a, Image const& b, int tolerance = 16);

// Two images that look the same: fewer than `share` of their pixels differ.
[[nodiscard]] bool alike(Image const& a, Image const& b, double share = 0.002);

// The colour that most pixels of the image have.
[[nodiscard]] std::uint32_t commonColour(Image const& image);

// Pixels that stand out from the image's most common colour, such as the strokes of a text
// on a flat panel.
[[nodiscard]] int inkPixels(Image const& image, int tolerance = 48);

// How wide the ink is: from the first column holding ink to the last.
[[nodiscard]] int inkWidth(Image const& image, int tolerance = 48);

// Writes the image as a PNG file; failures are ignored (the file is only an artifact).
void savePng(Image const& image, std::filesystem::path const& path);

} // namespace e2e
