#include "view/Image.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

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

} // namespace
