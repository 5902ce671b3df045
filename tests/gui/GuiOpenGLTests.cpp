/*
 * Renders the game's GUI screens in a real GLFW window and checks the pixels read back from
 * OpenGL. GameWindow's SetUp makes the context current and sets the viewport, projection and grey
 * clear colour before any test runs GL calls. Each test does its GUI work inside withGuiSystem,
 * which hands back the lambda's result, here a Picture from readBackBuffer. The picture is saved
 * as a PNG under VURN_ARTIFACTS, then measured by drawnShare and darkPixels against the clear
 * colour. One test also checks that the GUI system is torn down when the action throws.
 */
#include "gui/CEGUI.hpp"
#include "support/GuiFixture.hpp"
#include "support/WindowTest.hpp"

#define GL_GLEXT_PROTOTYPES
#include <GLFW/glfw3.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <png.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Gui;

namespace {

// The game's display size; Picture::at, readBackBuffer and savePng all assume exactly these
// dimensions.
constexpr int width = 800;
constexpr int height = 600;

// RGB pixels of the window, top row first.
struct Picture {
    std::vector<unsigned char> rgb;
    [[nodiscard]] std::array<int, 3> at(int x, int y) const {
        // Three bytes per pixel, width pixels per row: (x=2, y=1) gives (800 + 2) * 3 = 2406. x
        // must stay below width and y below height.
        auto const i = static_cast<std::size_t>((y * width + x) * 3);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Picture readBackBuffer() {
    Picture picture{std::vector<unsigned char>(static_cast<std::size_t>(width * height * 3))};
    std::vector<unsigned char> bottomUp(picture.rgb.size());
    // Rows are read with no padding, so row r starts at byte r * width * 3.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // OpenGL returns the bottom row first, so the loop flips rows: window row y comes from read
    // row height - 1 - y, e.g. y = 0 from row 599.
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::size_t const row = width * 3;
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row), row,
                    picture.rgb.begin() + static_cast<std::ptrdiff_t>(y * row));
    return picture;
}

void savePng(Picture const& picture, std::filesystem::path const& path) {
    std::filesystem::create_directories(path.parent_path());
    // fclose runs on every exit, including the early return of a failed ASSERT.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                         std::fclose);
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back here; a nonzero return means a later png call failed.
    ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
    png_init_io(png, file.get());
    // Eight-bit RGB matches Picture's layout, so each row is width * 3 bytes, written top row
    // first.
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, picture.rgb.data() + static_cast<std::ptrdiff_t>(y * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

// The 0.5 clear colour reads back as 127 or 128 depending on rounding; a tolerance of 1 accepts
// both.
bool isClearGrey(std::array<int, 3> pixel) {
    return std::abs(pixel[0] - 128) <= 1 && std::abs(pixel[1] - 128) <= 1 &&
           std::abs(pixel[2] - 128) <= 1;
}

// The share of pixels in a rectangle (window pixels, top-down) that are not the clear colour.
double drawnShare(Picture const& picture, int left, int top, int right, int bottom) {
    int drawn = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            drawn += isClearGrey(picture.at(x, y)) ? 0 : 1;
    // Divides by the rectangle's area; the tray rectangle below, 240 x 260, holds 62400 pixels.
    return static_cast<double>(drawn) / ((right - left) * (bottom - top));
}

// How many pixels in a rectangle are dark, as text is.
int darkPixels(Picture const& picture, int left, int top, int right, int bottom) {
    int dark = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            auto const [r, g, b] = picture.at(x, y);
            // A channel sum below 240 means an average under 80 per channel.
            dark += r + g + b < 3 * 80 ? 1 : 0;
        }
    return dark;
}

// A GLFW window of the game's size with its OpenGL context current and the game's projection.
class GameWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // If the base fixture skipped or failed fatally, no GLFW call is made.
        if (IsSkipped() || HasFatalFailure())
            return;
        // GLFW stays initialised until the process ends: glfwTerminate unloads Mesa's driver,
        // whose few remaining allocations the leak checker then reports with no way to tell
        // whose they are.
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        // Only the colour buffer is read back, so no alpha, depth or stencil buffers are asked
        // for.
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        glfwWindowHint(GLFW_ALPHA_BITS, 0);
        glfwWindowHint(GLFW_DEPTH_BITS, 0);
        glfwWindowHint(GLFW_STENCIL_BITS, 0);
        m_window = glfwCreateWindow(width, height, "GUI test", nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        glfwMakeContextCurrent(m_window);
        // The renderer takes the display size from the viewport, so it is set first.
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit per pixel, with the origin at the lower left.
        glOrtho(0, width, 0, height, 0, 1);
        glMatrixMode(GL_MODELVIEW);
        // Mid grey, the colour isClearGrey looks for.
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    }

    void TearDown() override {
        if (m_window != nullptr)
            glfwDestroyWindow(m_window);
    }

    GLFWwindow* m_window = nullptr;
};

std::vector<GLenum> pendingGlErrors() {
    std::vector<GLenum> errors;
    // glGetError yields one pending flag per call, so the loop drains them all; an empty result
    // means none were set.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        errors.push_back(error);
    return errors;
}

} // namespace

TEST_F(GameWindow, TheMainMenuIsDrawnOverTheGame) {
    Picture const picture = withGuiSystem([] {
        setUpGuiResources();
        setGuiSheet(loadWindowLayout("mainmenu.layout"));
        setMouseCursorVisible(true);
        injectMousePosition(60, 60);
        injectTimePulse(1.0 / 60.0);
        // The game leaves its sprite buffer bound; the GUI must still appear.
        GLuint buffer = 0;
        // A buffer bound before rendering must still be bound afterwards, so renderGui has to
        // restore GL_ARRAY_BUFFER_BINDING.
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        std::array<float, 8> const quad{};
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad.data(), GL_DYNAMIC_DRAW);
        glClear(GL_COLOR_BUFFER_BIT);
        glLoadIdentity();
        renderGui();
        GLint bound = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), buffer);
        // Rendering completes before errors are collected and pixels read.
        glFinish();
        EXPECT_EQ(pendingGlErrors(), std::vector<GLenum>{});
        Picture read = readBackBuffer();
        glDeleteBuffers(1, &buffer);
        return read;
    });
    savePng(picture, std::filesystem::path(VURN_ARTIFACTS) / "gui-mainmenu.png");

    // The menu's tray sits in the middle (260 x 280 around the centre) and is drawn; the
    // display around it keeps the clear colour, but for the cursor at the upper left.
    EXPECT_GT(drawnShare(picture, 280, 170, 520, 430), 0.99);
    EXPECT_LT(drawnShare(picture, 560, 40, 780, 560), 0.01);
    EXPECT_LT(drawnShare(picture, 20, 200, 240, 560), 0.01);
    // The cursor was injected at (60, 60), so its image starts in this 12 x 12 square.
    EXPECT_GT(drawnShare(picture, 60, 60, 72, 72), 0.2) << "the cursor";
    // Each button shows its label in the middle of its area, one above the other, 60 pixels
    // apart; the tray beside them holds no text.
    for (int button = 0; button < 4; ++button) {
        SCOPED_TRACE(button);
        // The label rows start at 205, 265, 325 and 385.
        int const top = 205 + 60 * button;
        EXPECT_GT(darkPixels(picture, 370, top, 430, top + 15), 20);
        // The tray's left strip beside each label must have no dark pixels at all.
        EXPECT_EQ(darkPixels(picture, 280, top, 305, top + 15), 0);
    }
}

TEST_F(GameWindow, TheGuiSystemEndsWhenTheActionFails) {
    // Shared so the count outlives the lambda and the GUI system and can be read afterwards.
    auto const releases = std::make_shared<int>(0);
    struct Mark {
        explicit Mark(std::shared_ptr<int> counter) : releases(std::move(counter)) {}
        ~Mark() { ++*releases; }
        std::shared_ptr<int> releases;
    };
    auto const failing = [&] {
        setUpGuiResources();
        GuiWindow const menu = loadWindowLayout("mainmenu.layout");
        // After mark.reset the handler's copy is the only owner, so the count reaches 1 only when
        // the GUI system drops the handler during teardown.
        auto mark = std::make_shared<Mark>(releases);
        windowSubscribeEvent(getWindow("MainMenu/Play"), eventClicked,
                             [mark](void const*) { return true; });
        mark.reset();
        setGuiSheet(menu);
        throw std::runtime_error("the game failed");
    };
    EXPECT_THROW(withGuiSystem(failing), std::runtime_error);
    EXPECT_EQ(*releases, 1);
    // The system is gone: it can start again.
    EXPECT_EQ(getGuiSheet(), std::nullopt);
    // A fresh start has no sheet left over from the failed run.
    withGuiSystem([] { EXPECT_EQ(getGuiSheet(), std::nullopt); });
}

TEST_F(GameWindow, EveryScreenDrawsWithoutOpenGLErrors) {
    // Each screen as the game shows it; the pictures are left for a person to look at.
    struct Screen {
        char const* name;
        // The lambdas capture nothing, so each converts to this plain function pointer.
        void (*show)();
    };
    Screen const screens[] = {
        {"credits",
         [] {
             GuiWindow const menu = loadWindowLayout("mainmenu.layout");
             setGuiSheet(menu);
             addChildWindow(menu, loadWindowLayout("credits.layout"));
         }},
        {"scores",
         [] {
             GuiWindow const menu = loadWindowLayout("mainmenu.layout");
             setGuiSheet(menu);
             addChildWindow(menu, loadWindowLayout("scores.layout"));
             GuiWindow const list = getWindow("ScoreWindow/Scores");
             for (auto const& [name, points] : {std::pair{"Ada", "1250"}, {"Grace", "980"}}) {
                 // Each row takes the name in column 0 and the points in column 1.
                 std::uint32_t const row = multilistAddRow(list);
                 multilistSetItem(list, listboxItemNewText(name), 0, row);
                 multilistSetItem(list, listboxItemNewText(points), 1, row);
             }
         }},
        {"level-start",
         [] {
             setGuiSheet(loadWindowLayout("gamescreen.layout"));
             setProperty(getWindow("GameWindow/StartMessage"), "Visible", "true");
             setProperty(getWindow("GameWindow/ChromePanel/Score"), "Text", "1250");
         }},
        {"pause",
         [] {
             GuiWindow const game = loadWindowLayout("gamescreen.layout");
             setGuiSheet(game);
             addChildWindow(game, loadWindowLayout("pause.layout"));
         }},
        {"end-of-game",
         [] {
             setGuiSheet(loadWindowLayout("gamescreen.layout"));
             windowSetText(getWindow("GameWindow/EndGameWindow/Text"), "You Win!");
             windowSetText(getWindow("GameWindow/EndGameWindow/PlayerScore"), "Your score: 1250");
             setProperty(getWindow("GameWindow/EndGameWindow/AddScoreGroup"), "Visible", "True");
             setProperty(getWindow("GameWindow/EndGameWindow"), "Visible", "true");
             GuiWindow const list = getWindow("GameWindow/EndGameWindow/Scores");
             std::uint32_t const row = multilistAddRow(list);
             multilistSetItem(list, listboxItemNewText("Ada"), 0, row);
             multilistSetItem(list, listboxItemNewText("980"), 1, row);
         }},
    };
    for (Screen const& screen : screens) {
        SCOPED_TRACE(screen.name);
        // Each screen gets its own GUI system, so windows loaded for one screen never clash with
        // the next.
        Picture const picture = withGuiSystem([&] {
            setUpGuiResources();
            screen.show();
            glClear(GL_COLOR_BUFFER_BIT);
            renderGui();
            glFinish();
            EXPECT_EQ(pendingGlErrors(), std::vector<GLenum>{});
            return readBackBuffer();
        });
        savePng(picture, std::filesystem::path(VURN_ARTIFACTS) /
                             ("gui-" + std::string(screen.name) + ".png"));
        // More than 2% of the 480000 display pixels, i.e. over 9600, must differ from the clear
        // colour.
        EXPECT_GT(drawnShare(picture, 0, 0, width, height), 0.02);
    }
}
