#include "gui/CEGUI.hpp"
#include "support/WindowTest.hpp"
#include "view/View.hpp"

#include <GL/gl.h>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// The window's picture as the last frame left it, bottom row first. Read from the back
// buffer: the software renderer under the virtual display swaps by copying it to the window,
// so it still holds the frame, while the front buffer cannot be read back there.
class Picture {
public:
    Picture() : m_pixels(800 * 600 * 4) {
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 800, 600, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
    }
    // (x, y) in window pixels from the lower-left corner.
    [[nodiscard]] Rgba at(int x, int y) const {
        auto const i = static_cast<std::size_t>((y * 800 + x) * 4);
        return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2], 255};
    }

private:
    std::vector<std::uint8_t> m_pixels;
};

// An image as decoded, addressed from its top-left corner.
class Sheet {
public:
    explicit Sheet(std::string const& path) : m_image(readImage(path)) {}
    [[nodiscard]] Rgba at(int x, int y) const {
        auto const i = static_cast<std::size_t>((y * m_image.width + x) * 4);
        auto const& p = m_image.pixels;
        return {p[i], p[i + 1], p[i + 2], p[i + 3]};
    }

private:
    Image m_image;
};

bool near(Rgba a, Rgba b) {
    for (std::size_t i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 2)
            return false;
    return true;
}

// Counts the opaque pixels of a sheet area that do not show where a sprite of that area was
// drawn with its lower-left corner at window pixel (x, y), upright.
int spriteMismatches(Picture const& picture, Sheet const& sheet, int x, int y, int sheetX,
                     int sheetY, int width, int height) {
    int mismatches = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            // The sprite's top row of pixels is the quad's upper edge.
            auto const expected = sheet.at(sheetX + column, sheetY + height - 1 - row);
            if (expected[3] == 255 && !near(picture.at(x + column, y + row), expected))
                ++mismatches;
        }
    return mismatches;
}

World sampleWorld() {
    return World{
        {{100, 200}, {600, 300}},
        {344, 8},
        {{0, 512, 0, 0}, {64, 480, 0, 1}, {128, 448, 0, 3}, {160, 448, 1, 3}, {736, 512, 2, 2}},
        GameState::StatePlaying,
        120,
        3,
        RandomGen{1},
    };
}

struct Sprite {
    std::string name;
    int x;
    int y; // lower-left corner, window pixels
    int sheetX;
    int sheetY;
    int width;
    int height;
};

// Where each sprite of the sample world must show: the play field starts 32 pixels up.
std::vector<Sprite> const sampleSprites{
    {"red brick", 0, 544, 0, 0, 32, 32},
    {"metal brick", 64, 512, 0, 40, 32, 32},
    {"wide brick, left", 128, 480, 0, 120, 32, 32},
    {"wide brick, right", 160, 480, 40, 120, 32, 32},
    {"brick cracked twice", 736, 544, 80, 80, 32, 32},
    {"paddle", 344, 40, 0, 240, 112, 24},
    {"first ball", 100, 232, 160, 200, 16, 16},
    {"second ball", 600, 332, 160, 200, 16, 16},
    {"first life", 774, 8, 160, 200, 16, 16},
    {"second life", 748, 8, 160, 200, 16, 16},
    {"third life", 722, 8, 160, 200, 16, 16},
};

class FrameTest : public WindowTest {};

TEST_F(FrameTest, WorldFrameShowsEverySpriteInItsPlaceUprightAndPrintsNothing) {
    withView(screenConfig, [](View const& view, Window const&) {
        Gui::setMouseCursorVisible(false);
        testing::internal::CaptureStdout();
        renderFrame(view, 0.016, sampleWorld());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

        Picture const picture;
        Sheet const sheet("assets/sprites.png");
        for (auto const& sprite : sampleSprites) {
            SCOPED_TRACE(sprite.name);
            EXPECT_EQ(spriteMismatches(picture, sheet, sprite.x, sprite.y, sprite.sheetX,
                                       sprite.sheetY, sprite.width, sprite.height),
                      0);
        }
        // No fourth life; the strip below the play field keeps the clear colour.
        EXPECT_TRUE(near(picture.at(704, 16), {128, 128, 128, 255}));
        EXPECT_TRUE(near(picture.at(20, 16), {128, 128, 128, 255}));
        // The background covers the play field, its top row at the window's top.
        Sheet const background("assets/background.png");
        for (auto const& [x, y] :
             std::vector<std::pair<int, int>>{{400, 599}, {400, 32}, {250, 300}}) {
            SCOPED_TRACE("background at " + std::to_string(x) + "," + std::to_string(y));
            EXPECT_TRUE(near(picture.at(x, y), background.at(x, 599 - y)));
        }
    });
}

// A GUI panel at (x, y) from the window's top-left corner, in pixels.
void addPanel(Gui::GuiWindow root, std::string const& name, float x, float y, float width,
              float height) {
    auto* const panel = Gui::createWindow("OgreTray/StaticText", name);
    Gui::windowSetPosition(Gui::absoluteUVector2(x, y), panel);
    Gui::windowSetSize(Gui::absoluteUVector2(width, height), panel);
    Gui::addChildWindow(root, panel);
}

TEST_F(FrameTest, GuiIsDrawnOverTheWorldAndTheLifeIconsOverTheGui) {
    withView(screenConfig, [](View const& view, Window const&) {
        Sheet const sheet("assets/sprites.png");
        Gui::setMouseCursorVisible(false);
        auto* const root = Gui::createWindow("DefaultWindow", "Root");
        Gui::setGuiSheet(root);
        // One panel over the red brick in the top-left corner, one over the first life icon.
        addPanel(root, "Root/OverBrick", 0, 20, 40, 40);
        addPanel(root, "Root/UnderIcon", 760, 570, 40, 30);
        // The GUI's own drawing leaves no OpenGL error behind to be printed either.
        testing::internal::CaptureStdout();
        renderFrame(view, 0.016, sampleWorld());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        Picture const picture;
        EXPECT_GT(spriteMismatches(picture, sheet, 0, 544, 0, 0, 32, 32), 500)
            << "the panel does not cover the brick";
        EXPECT_EQ(spriteMismatches(picture, sheet, 774, 8, 160, 200, 16, 16), 0)
            << "the panel covers the life icon";
        EXPECT_FALSE(near(picture.at(770, 16), {128, 128, 128, 255})) << "no panel beside the icon";
    });
}

TEST_F(FrameTest, MenuFrameIsTheClearedWindow) {
    withView(screenConfig, [](View const& view, Window const&) {
        Gui::setMouseCursorVisible(false);
        renderFrame(view, 0.016, sampleWorld());
        renderFrame(view, 0.016, std::nullopt);
        Picture const picture;
        for (auto const& [x, y] :
             std::vector<std::pair<int, int>>{{0, 0}, {400, 300}, {782, 16}, {400, 50}})
            EXPECT_TRUE(near(picture.at(x, y), {128, 128, 128, 255})) << x << "," << y;
    });
}

TEST_F(FrameTest, RenderWireDrawsEachStepAndNeverInhibits) {
    withView(screenConfig, [](View const& view, Window const&) {
        auto wire = renderWire(view);
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            bool const withWorld = step != 1;
            auto [signal, next] =
                wire.step(0.016, withWorld ? sampleWorld() : std::optional<World>());
            EXPECT_NE(wire::produced(signal), nullptr);
            // The play field shows the background only in the steps given a world.
            EXPECT_EQ(near(Picture().at(250, 300), {128, 128, 128, 255}), !withWorld);
            wire = next;
        }
    });
}

// Mesa keeps one error flag: once an error is pending, later ones are not recorded until it
// is read, so only one error at a time can be pending here.
TEST_F(FrameTest, PendingErrorIsPrintedAfterTheSwapAndOnlyOnce) {
    withView(screenConfig, [](View const&, Window const&) {
        glLineWidth(-1.0f); // invalid value
        testing::internal::CaptureStdout();
        swapAndReportErrors();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error InvalidValue \"invalid value\"\n");
        testing::internal::CaptureStdout();
        swapAndReportErrors();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    });
}

} // namespace
