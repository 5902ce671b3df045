#include "view/Image.hpp"

#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string readFailure(std::string const& path) {
    try {
        static_cast<void>(readImage(path));
    } catch (std::runtime_error const& failure) {
        return failure.what();
    }
    return "";
}

TEST(ReadImage, ReadsTheSpriteSheet) {
    Image const image = readImage("assets/sprites.png");
    EXPECT_EQ(image.width, 512);
    EXPECT_EQ(image.height, 512);
    EXPECT_EQ(image.pixels.size(), 512u * 512u * 4u);
}

// Headers that claim more pixels than the game can use are refused before any pixel memory is
// taken (files made by tests/fuzz/make_inputs.py).
TEST(ReadImage, ImagesBeyondTheSideLimitAreRefused) {
    struct Row {
        char const* file;
        char const* message;
    };
    Row const rows[] = {
        {"tests/fuzz/crafted/png/huge-header.png", "is 100000 x 100000 pixels, larger than 4096"},
        {"tests/fuzz/crafted/png/one-beyond.png", "is 4097 x 1 pixels, larger than 4096"},
        {"tests/fuzz/crafted/png/one-beyond-tall.png", "is 1 x 4097 pixels, larger than 4096"},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_THAT(readFailure(row.file), testing::StartsWith(std::string(row.file) + ": "));
        EXPECT_THAT(readFailure(row.file), testing::HasSubstr(row.message));
    }
}

// The side limit itself is allowed, in either direction, and every pixel up to the last is read
// (files made by tests/fuzz/make_inputs.py, their last pixel white).
TEST(ReadImage, ImagesAtTheSideLimitLoadWhole) {
    struct Row {
        char const* file;
        std::int32_t width;
        std::int32_t height;
    };
    Row const rows[] = {
        {"tests/fuzz/seeds/png/at-limit-wide.png", 4096, 1},
        {"tests/fuzz/seeds/png/at-limit-tall.png", 1, 4096},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.file);
        Image const image = readImage(row.file);
        EXPECT_EQ(image.width, row.width);
        EXPECT_EQ(image.height, row.height);
        ASSERT_EQ(image.pixels.size(), 4096u * 4u);
        std::vector<std::uint8_t> const last(image.pixels.end() - 4, image.pixels.end());
        EXPECT_EQ(last, (std::vector<std::uint8_t>{255, 255, 255, 255}));
        EXPECT_EQ(image.pixels[image.pixels.size() - 8], 0);
    }
}

} // namespace
