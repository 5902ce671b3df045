#include "gui/CEGUI.hpp"
#include "support/WindowTest.hpp"
#include "view/View.hpp"

#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <utility>
#include <vector>

// The frame's picture, frozen: a run of frames of known Worlds, with the GUI over them, read
// back and compared bit for bit with a checksum of the picture as it was recorded. Whatever the
// renderer does to be fast, the player must see exactly the same pixels. The pictures are left
// in the build's artifacts folder; when the picture is meant to change, look at them and print
// the new checksums with VURN_PRINT_DIGESTS=1.

namespace {

constexpr int width = 800;
constexpr int height = 600;

// The RGB pixels of the window's lower left corner as the last frame left them, bottom row
// first.
std::vector<std::uint8_t> readPicture(int columns, int rows) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(columns * rows * 3));
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, columns, rows, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::uint64_t checksum(std::vector<std::uint8_t> const& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (auto const byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

void savePicture(std::vector<std::uint8_t> const& pixels, std::string const& name) {
    std::filesystem::path const folder(VURN_ARTIFACTS);
    std::filesystem::create_directories(folder);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    // Bottom row first: a negative stride writes it last.
    png_image_write_to_file(&image, (folder / name).c_str(), 0, pixels.data(), -width * 3, nullptr);
}

// The window's picture as frame `name`: kept for a person to look at, its checksum printed when
// asked for, and compared with the one recorded.
void expectRecordedFrame(char const* name, std::uint64_t recorded) {
    auto const pixels = readPicture(width, height);
    savePicture(pixels, std::string("frame-") + name + ".png");
    if (std::getenv("VURN_PRINT_DIGESTS") != nullptr)
        std::printf("        {\"%s\", ..., 0x%016llxULL},\n", name,
                    static_cast<unsigned long long>(checksum(pixels)));
    EXPECT_EQ(checksum(pixels), recorded);
}

// Three rows of bricks (more than one batch of quads), two of them a wide brick's tiles.
std::vector<BrickTile> manyTiles() {
    std::vector<BrickTile> tiles;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 25; ++column)
            tiles.push_back({32.0f * static_cast<float>(column),
                             536.0f - 32.0f * static_cast<float>(row), (column + row) % 12,
                             row == 2 ? 3 : (column % 2)});
    return tiles;
}

World firstWorld() {
    return World{{{100, 200}, {600.5f, 300.25f}, {0, 0}},
                 {344, 5},
                 manyTiles(),
                 GameState::StatePlaying,
                 120,
                 3,
                 RandomGen{1}};
}

// The first World a step later: a brick gone, one cracked, the balls moved, a life lost.
World secondWorld() {
    World world = firstWorld();
    world.bricks.erase(world.bricks.begin() + 30);
    world.bricks[40].cellColumn = 4;
    world.bricks[40].cellRow = 1;
    world.balls = {{104, 196}, {784, 552}};
    world.paddle = {0, 5};
    world.lives = 2;
    return world;
}

// A GUI panel with a text at (x, y) from the window's top-left corner, in pixels.
void addPanel(Gui::GuiWindow root, std::string const& name, std::string const& text, float x,
              float y, float w, float h) {
    auto* const panel = Gui::createWindow("OgreTray/StaticText", name);
    Gui::windowSetPosition(Gui::absoluteUVector2(x, y), panel);
    Gui::windowSetSize(Gui::absoluteUVector2(w, h), panel);
    Gui::windowSetText(panel, text);
    Gui::addChildWindow(root, panel);
}

struct Frame {
    char const* name;
    std::optional<World> world;
    std::uint64_t recorded;
};

class PixelTest : public WindowTest {};

TEST_F(PixelTest, FramesOfKnownWorldsShowTheRecordedPixels) {
    std::vector<Frame> const frames{
        {"first", firstWorld(), 0xed327cad912702c9ULL},
        {"second", secondWorld(), 0x2c8fa4340905573eULL},
        {"first-again", firstWorld(), 0xed327cad912702c9ULL},
        {"menu", std::nullopt, 0xc2194648a197a367ULL},
        {"second-again", secondWorld(), 0x2c8fa4340905573eULL},
    };
    withView(screenConfig, [&](View const& view, Window const&) {
        Gui::setMouseCursorVisible(false);
        auto* const root = Gui::createWindow("DefaultWindow", "Root");
        Gui::setGuiSheet(root);
        addPanel(root, "Root/Score", "Score 120", 10, 568, 160, 30);
        addPanel(root, "Root/OverBricks", "Level 3", 300, 40, 200, 50);
        // The frame as the window scope sets it up, copying the field from a layer kept
        // between frames, and drawing the whole field in every frame as a View without one does.
        View withoutLayer = view;
        withoutLayer.fieldLayer = nullptr;
        for (View const* drawn : std::array<View const*, 2>{&view, &withoutLayer}) {
            SCOPED_TRACE(drawn->fieldLayer ? "with a field layer" : "without a field layer");
            auto wire = renderWire(*drawn);
            for (auto const& frame : frames) {
                SCOPED_TRACE(frame.name);
                wire = wire.step(0.016, frame.world).next;
                expectRecordedFrame(frame.name, frame.recorded);
            }
        }
    });
}

// The end-of-game window over the level as the game fills it, its cursor hidden.
void showEndWindow() {
    Gui::setGuiSheet(Gui::loadWindowLayout("gamescreen.layout"));
    Gui::setMouseCursorVisible(false);
    auto* const list = Gui::getWindow("GameWindow/EndGameWindow/Scores");
    for (int row = 0; row < 10; ++row) {
        std::uint32_t const at = Gui::multilistAddRow(list, 0);
        Gui::multilistSetItem(list, Gui::listboxItemNewText("Player " + std::to_string(row)), 0,
                              at);
        Gui::multilistSetItem(list, Gui::listboxItemNewText(std::to_string(900 - 50 * row)), 1, at);
    }
    Gui::windowSetText(Gui::getWindow("GameWindow/EndGameWindow/Text"), "Game Over!");
    Gui::windowSetText(Gui::getWindow("GameWindow/EndGameWindow/PlayerScore"), "Your score: 120");
    Gui::setProperty(Gui::getWindow("GameWindow/EndGameWindow"), "Visible", "true");
}

// The end screen draws the same World frame after frame; what changes now and then is the GUI.
// Each frame must show what drawing it afresh would show.
TEST_F(PixelTest, FramesOfTheEndWindowShowTheRecordedPixels) {
    auto const explain = [] {
        Gui::windowSetText(Gui::getWindow("GameWindow/EndGameWindow/SaveFailure"),
                           "Your score was not saved: the disk is full");
    };
    struct Step {
        char const* name;
        std::function<void()> change;
        World world;
        std::uint64_t recorded;
    };
    std::vector<Step> const steps{
        {"end", [] {}, firstWorld(), 0x8622660acec52f66ULL},
        {"end-still", [] {}, firstWorld(), 0x8622660acec52f66ULL},
        {"end-still-again", [] {}, firstWorld(), 0x8622660acec52f66ULL},
        {"end-explained", explain, firstWorld(), 0x813e83df4b3e4117ULL},
        {"end-explained-still", [] {}, firstWorld(), 0x813e83df4b3e4117ULL},
        {"end-other-world", [] {}, secondWorld(), 0xc5b553156fa040e0ULL},
        {"end-other-world-still", [] {}, secondWorld(), 0xc5b553156fa040e0ULL},
    };
    withView(screenConfig, [&](View const& view, Window const&) {
        showEndWindow();
        auto wire = renderWire(view);
        for (auto const& step : steps) {
            SCOPED_TRACE(step.name);
            step.change();
            wire = wire.step(0.016, step.world).next;
            expectRecordedFrame(step.name, step.recorded);
        }
    });
}

// The rows, counted from the window's top edge, where the end window explains a failed save:
// between the score list and the name box. However long the explanation, it stays in them.
struct Band {
    int top;
    int bottom; // the first row below it
};
constexpr Band saveFailureBand{360, 412};

// The pixels, by row from the top and column, where two pictures differ.
std::vector<std::pair<int, int>> differences(std::vector<std::uint8_t> const& a,
                                             std::vector<std::uint8_t> const& b) {
    std::vector<std::pair<int, int>> found;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            auto const at = static_cast<std::size_t>(((height - 1 - row) * width + column) * 3);
            if (!std::equal(a.begin() + at, a.begin() + at + 3, b.begin() + at))
                found.emplace_back(row, column);
        }
    return found;
}

TEST_F(PixelTest, ALongSaveFailureShowsItsFirstWordsAndStaysInItsPlace) {
    std::string const firstWords = "Your score was not saved:";
    std::string const deepFolder = "/" + std::string(300, 'd');
    withView(screenConfig, [&](View const& view, Window const&) {
        showEndWindow();
        auto wire = renderWire(view);
        auto const frameSaying = [&](std::string const& text) {
            Gui::windowSetText(Gui::getWindow("GameWindow/EndGameWindow/SaveFailure"), text);
            wire = wire.step(0.016, firstWorld()).next;
            return readPicture(width, height);
        };
        auto const blank = frameSaying("");
        auto const alone = frameSaying(firstWords);
        auto const full =
            frameSaying(firstWords + " " + deepFolder + "/vurn: create folder: Permission denied");
        savePicture(full, "frame-end-long-failure.png");
        auto const firstWordsInk = differences(blank, alone);
        ASSERT_FALSE(firstWordsInk.empty());
        auto const differing = differences(alone, full);
        int const firstWordsChanged = static_cast<int>(
            std::count_if(firstWordsInk.begin(), firstWordsInk.end(), [&](auto const& pixel) {
                return std::binary_search(differing.begin(), differing.end(), pixel);
            }));
        EXPECT_EQ(firstWordsChanged, 0) << "the first words do not show where they begin";
        auto const fullInk = differences(blank, full);
        int const outside =
            static_cast<int>(std::count_if(fullInk.begin(), fullInk.end(), [](auto const& pixel) {
                return pixel.first < saveFailureBand.top || pixel.first >= saveFailureBand.bottom;
            }));
        EXPECT_EQ(outside, 0) << "the text runs over the score list or the name box";
    });
}

// A window moved or resized over a still World: CEGUI does not count every such change as one
// that needs drawing, yet the frame kept from before must not show the window where it was.
TEST_F(PixelTest, AWindowChangedOverAStillWorldShowsInItsNewPlace) {
    auto const endWindow = [] { return Gui::getWindow("GameWindow/EndGameWindow"); };
    struct Change {
        char const* name;
        std::function<void()> make;
    };
    std::vector<Change> const changes{
        {"a label moved by 120 pixels",
         [] {
             Gui::windowSetPosition({{0, 130}, {0, 30}},
                                    Gui::getWindow("GameWindow/EndGameWindow/PlayerScore"));
         }},
        {"the end window moved",
         [&] {
             Gui::windowSetPosition({{0.5f, -90}, {0.5f, -260}}, endWindow());
         }},
        {"the end window resized",
         [&] { Gui::windowSetSize(Gui::absoluteUVector2(300, 400), endWindow()); }},
    };
    for (auto const& change : changes) {
        SCOPED_TRACE(change.name);
        withView(screenConfig, [&](View const& view, Window const&) {
            showEndWindow();
            auto wire = renderWire(view);
            // The second frame of the still World is the one kept.
            for (int frame = 0; frame < 2; ++frame)
                wire = wire.step(0.016, firstWorld()).next;
            auto const before = readPicture(width, height);
            change.make();
            wire = wire.step(0.016, firstWorld()).next;
            auto const after = readPicture(width, height);
            Gui::signalRedraw();
            wire = wire.step(0.016, firstWorld()).next;
            auto const afresh = readPicture(width, height);
            EXPECT_TRUE(after == afresh) << "the frame after the change is the frame before it";
            EXPECT_FALSE(afresh == before) << "the change shows nowhere";
        });
    }
}

// The window is not resizable, yet a window manager or a change of display scaling can still
// change the size of its drawing area: the layer is then made again at the new size, and the
// field looks as if drawn without one. A layer kept too large still gives the right picture
// when the area shrinks; one kept too small loses part of the field when it grows.
TEST_F(PixelTest, TheFieldLayerFollowsTheDrawingAreasSize) {
    struct Change {
        char const* name;
        std::array<int, 2> from;
        std::array<int, 2> to;
    };
    Change const changes[] = {
        {"growing", {640, 480}, {width, height}}, // the layer is first made at 640 x 480
        {"shrinking", {width, height}, {640, 480}},
    };
    withView(screenConfig, [&](View const& view, Window const&) {
        View withoutLayer = view;
        withoutLayer.fieldLayer = nullptr;
        auto const reportSize = resizeView(width, height);
        for (auto const& change : changes) {
            SCOPED_TRACE(change.name);
            auto const [fromWidth, fromHeight] = change.from;
            auto const [toWidth, toHeight] = change.to;
            reportSize(fromWidth, fromHeight);
            drawWorld(view, firstWorld());
            reportSize(toWidth, toHeight);
            drawWorld(view, firstWorld());
            auto const fromLayer = readPicture(toWidth, toHeight);
            drawWorld(withoutLayer, firstWorld());
            auto const drawnWhole = readPicture(toWidth, toHeight);
            EXPECT_TRUE(fromLayer == drawnWhole) << "the field layer kept the size it was made at";
        }
        reportSize(width, height);
    });
}

} // namespace
