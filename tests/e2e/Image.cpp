/*
 * Measures screenshots whose pixels are packed as 0xRRGGBB. colourDistance, the largest gap in one
 * channel, underlies differingShare and alike for comparing two pictures, and the ink scan that
 * compares each pixel with the image's most frequent colour. savePng unpacks the same layout into
 * byte rows for libpng.
 */
#include "Image.hpp"

#include <algorithm>
#include <cstdlib>
#include <png.h>
#include <unordered_map>

namespace e2e {

namespace {

// Gives one 8-bit channel: shift 16 is red, 8 green and 0 blue, so 0x336699 at shift 8 gives 0x66.
int channel(std::uint32_t colour, int shift) {
    return static_cast<int>((colour >> shift) & 0xffu);
}

// Calls `visit(x)` for every pixel of the image that stands out from its common colour.
template <class Visit>
void forInk(Image const& image, int tolerance, Visit visit) {
    // Counted once per scan, before any pixel is compared with it.
    std::uint32_t const common = commonColour(image);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (colourDistance(image.at(x, y), common) > tolerance)
                visit(x);
}

} // namespace

// The area must lie inside the image, since at() indexes the vector without a bounds check.
Image Image::crop(Rect const& area) const {
    Image out{area.width, area.height, {}};
    out.pixels.reserve(static_cast<std::size_t>(area.width * area.height));
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            out.pixels.push_back(at(x, y));
    return out;
}

// Bits above 24 are ignored. For example, 0x102030 against 0x152010 differs by 5, 0 and 32, giving
// 32.
int colourDistance(std::uint32_t a, std::uint32_t b) {
    int widest = 0;
    for (int shift : {0, 8, 16})
        widest = std::max(widest, std::abs(channel(a, shift) - channel(b, shift)));
    return widest;
}

double differingShare(Image const& a, Image const& b, int tolerance) {
    // Mismatched sizes or an empty image count as entirely different, so alike() is then false for
    // any share up to 1.
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return 1.0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        if (colourDistance(a.pixels[i], b.pixels[i]) > tolerance)
            ++differing;
    return static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

bool alike(Image const& a, Image const& b, double share) {
    // The comparison is strict: in a 100x100 image with the default share, 19 differing pixels
    // pass and 20 do not.
    return differingShare(a, b) < share;
}

std::uint32_t commonColour(Image const& image) {
    std::unordered_map<std::uint32_t, int> counts;
    for (std::uint32_t const pixel : image.pixels)
        ++counts[pixel];
    // When counts tie, the winner depends on the unordered map's iteration order.
    auto const most =
        std::max_element(counts.begin(), counts.end(),
                         [](auto const& a, auto const& b) { return a.second < b.second; });
    // An image without pixels gives 0.
    return most == counts.end() ? 0 : most->first;
}

int inkPixels(Image const& image, int tolerance) {
    int count = 0;
    forInk(image, tolerance, [&](int) { ++count; });
    return count;
}

int inkWidth(Image const& image, int tolerance) {
    // These start values stay as they are when no pixel is ink, so the result is 0. Ink only in
    // columns 3 and 7 gives 7 - 3 + 1 = 5.
    int first = image.width;
    int last = -1;
    forInk(image, tolerance, [&](int x) {
        first = std::min(first, x);
        last = std::max(last, x);
    });
    return last < first ? 0 : last - first + 1;
}

void savePng(Image const& image, std::filesystem::path const& path) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (std::uint32_t const pixel : image.pixels)
        for (int shift : {16, 8, 0})
            rgb.push_back(static_cast<std::uint8_t>(channel(pixel, shift)));
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // Each row is width * 3 bytes, and the result of the write is discarded.
    png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), image.width * 3, nullptr);
}

} // namespace e2e
