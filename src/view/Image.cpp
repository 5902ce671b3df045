/*
 * Decodes a PNG file into RGBA pixels with libpng's simplified API. The header is read first and
 * the sides checked before any pixel buffer is allocated. Unique pointers close the file and free
 * the decoder's state on every path, including each throw.
 */
#include "view/Image.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <png.h>
#include <stdexcept>

namespace {

struct ClosePngImage {
    void operator()(png_image* image) const { png_image_free(image); }
};

struct CloseFile {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

Image readImage(std::string const& path) {
    std::unique_ptr<std::FILE, CloseFile> const file(std::fopen(path.c_str(), "rb"));
    if (!file)
        throw std::runtime_error(path + ": " + std::strerror(errno));
    // The simplified API needs a zeroed struct with its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Declared after the file, so the decoder's state is freed before the file is closed.
    std::unique_ptr<png_image, ClosePngImage> const release(&image);
    if (!png_image_begin_read_from_stdio(&image, file.get()))
        throw std::runtime_error(path + ": " + image.message);
    // The header alone may claim gigabytes of pixels.
    if (image.width > imageSideLimit || image.height > imageSideLimit)
        throw std::runtime_error(path + ": the image is " + std::to_string(image.width) + " x " +
                                 std::to_string(image.height) + " pixels, larger than " +
                                 std::to_string(imageSideLimit) + " a side");
    image.format = PNG_FORMAT_RGBA;
    // With RGBA this is width × height × 4 bytes; at the 4096 limit, 64 MiB.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for packed rows, top row first; no background and no colour map are
    // given.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        throw std::runtime_error(path + ": " + image.message);
    return {static_cast<std::int32_t>(image.width), static_cast<std::int32_t>(image.height),
            std::move(pixels)};
}
