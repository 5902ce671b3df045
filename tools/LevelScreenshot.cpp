// Renders a level of the game as a player sees it a moment after launching the ball, and saves
// the picture as a PNG file.
//
//   level_screenshot [level number, from 1; default 1] [output file; default level.png]
//
// Run from the repository folder (the game's assets are read from "assets/"); it needs an X
// display, as the game does.

#include "LevelMap.hpp"
#include "gui/CEGUI.hpp"
#include "view/View.hpp"

#include <GL/gl.h>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <png.h>
#include <string>
#include <vector>

namespace {

constexpr double frameTime = 1.0 / 60.0;
constexpr int framesInFlight = 45;

// The world after the player launched the ball and moved the paddle for a moment.
[[nodiscard]] World worldInPlay(TileMap const& map) {
    seedProcessGenerator(2024);
    auto level = levelWire(screenConfig, gameConfig, map, std::nullopt);
    World world{};
    for (int frame = 0; frame <= framesInFlight; ++frame) {
        UserInput const input{{300 + 2 * frame, 300}, frame == 1, false};
        auto [signal, next] = level.step(frameTime, input);
        world = wire::outputOrThrow(signal).world;
        level = next;
    }
    return world;
}

void savePicture(std::string const& path, IntPair size) {
    auto const [width, height] = size;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3));
    // The back buffer still holds the frame after the swap with the software renderer.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // OpenGL gives the bottom row first: a negative stride writes it last.
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), -width * 3, nullptr))
        throw std::runtime_error(path + ": " + image.message);
}

} // namespace

int main(int argc, char** argv) {
    try {
        auto const number = argc > 1 ? std::stoul(argv[1]) : 1ul;
        std::string const output = argc > 2 ? argv[2] : "level.png";
        auto const world = worldInPlay(levelMap(number));
        withView(screenConfig, [&](View const& view, Window const&) {
            Gui::setGuiSheet(Gui::loadWindowLayout("gamescreen.layout"));
            Gui::windowSetText(Gui::getWindow("GameWindow/ChromePanel/Score"),
                               std::to_string(world.score));
            Gui::setMouseCursorVisible(false);
            renderFrame(view, frameTime, world);
            savePicture(output, screenConfig.windowSize);
        });
        std::cout << output << "\n";
        return EXIT_SUCCESS;
    } catch (std::exception const& failure) {
        std::cerr << failure.what() << "\n";
        return EXIT_FAILURE;
    }
}
