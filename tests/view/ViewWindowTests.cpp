/*
 * Tests the View in a real window with a GL context, opened through the WindowTest fixture and the
 * withView scope, whose body gets the View and the Window. The tests read GL state after set-up,
 * after a resize and after each draw action. They check that a failing body or failing set-up
 * releases the window and the GUI, and that a later scope in the same process still opens. Quads
 * written through mapped GL buffers are counted per draw. The scope's GLFW handlers are taken back
 * and called directly to drive GUI widgets. MissingAssetTest runs scopes in a temporary working
 * folder that holds only chosen assets.
 */
#include "gui/CEGUI.hpp"
#include "support/WindowTest.hpp"
#include "view/View.hpp"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::array<GLint, 4> viewport() {
    std::array<GLint, 4> values{};
    // This queries the current context, so it only gives meaningful values inside a withView body.
    glGetIntegerv(GL_VIEWPORT, values.data());
    return values;
}

std::array<GLfloat, 16> projection() {
    std::array<GLfloat, 16> matrix{};
    glGetFloatv(GL_PROJECTION_MATRIX, matrix.data());
    return matrix;
}

// glOrtho(0, 800, 0, 600, 0, 1), column by column.
constexpr std::array<GLfloat, 16> pixelProjection{2.0f / 800, 0, 0,  0, 0,  2.0f / 600, 0,  0,
                                                  0,          0, -2, 0, -1, -1,         -1, 1};

TEST_F(WindowTest, SetsUpViewportProjectionAndTheView) {
    // After set-up the viewport covers the whole 800 by 600 window, the projection maps pixels,
    // the modelview matrix is current and the clear colour is mid-grey.
    withView(screenConfig, [](View const& view, Window const& window) {
        EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 800, 600}));
        EXPECT_EQ(projection(), pixelProjection);
        GLint matrixMode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        EXPECT_EQ(matrixMode, GL_MODELVIEW);
        std::array<GLfloat, 4> clear{};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
        EXPECT_EQ(clear, (std::array<GLfloat, 4>{0.5f, 0.5f, 0.5f, 1.0f}));

        EXPECT_EQ(view.fieldOrigin, (IntPair{0, 32}));
        EXPECT_EQ(view.viewWidth, 800);
        EXPECT_NE(view.vertexBuffer, 0u);
        EXPECT_NE(view.texCoordBuffer, 0u);
        EXPECT_NE(view.vertexBuffer, view.texCoordBuffer);
        EXPECT_TRUE(window.open());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

TEST_F(WindowTest, AnotherReportedSizeMovesTheViewportButKeepsTheProjection) {
    withView(screenConfig, [](View const&, Window const&) {
        // resizeView(800, 600) returns a handler for new window sizes. Calling it with 640 by 480
        // moves only the viewport, so drawing keeps the 800 by 600 pixel space.
        resizeView(800, 600)(640, 480);
        EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 640, 480}));
        EXPECT_EQ(projection(), pixelProjection);
    });
}

// True when no GUI system is running: drawing the GUI is then refused.
bool guiSystemEnded() {
    // Drawing the GUI is the probe: when no GUI system runs, the draw fails and lastGuiError
    // contains "not started".
    Gui::renderGui();
    return Gui::lastGuiError().find("not started") != std::string::npos;
}

TEST_F(WindowTest, BodyThatFailsReleasesTheScopeAndTheFailureGoesOn) {
    struct BodyFailure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // The explicit int result gives the body a return type even though it only throws. The body's
    // own exception type must come out of withView.
    EXPECT_THROW(
        withView(screenConfig,
                 [](View const&, Window const&) -> int { throw BodyFailure("body failed"); }),
        BodyFailure);
    // The GUI system was stopped on the way out of the failed scope.
    EXPECT_TRUE(guiSystemEnded());
    // Everything was released: a second scope in the same process opens and returns.
    EXPECT_EQ(withView(screenConfig, [](View const&, Window const&) { return 7; }), 7);
}

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

TEST_F(WindowTest, DrawActionsRestoreClientStateAndSetBlending) {
    withView(screenConfig, [](View const& view, Window const&) {
        struct Case {
            std::string name;
            std::function<void()> draw;
            bool blending;
        };
        // The background draw is passed as the View's own function. Only the sprite draws leave
        // blending on. draw(50) uses every slot of the 50-quad capacity. Every draw must leave the
        // client arrays off and no buffer bound.
        for (auto const& row :
             std::vector<Case>{{"sprites", [&] { view.draw(0); }, true},
                               {"background", view.drawBackground, false},
                               {"all sprite slots", [&] { view.draw(50); }, true}}) {
            SCOPED_TRACE(row.name);
            row.draw();
            EXPECT_EQ(glIsEnabled(GL_BLEND), row.blending ? GL_TRUE : GL_FALSE);
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_TRUE);
            EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
            EXPECT_EQ(glIsEnabled(GL_TEXTURE_COORD_ARRAY), GL_FALSE);
            EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
            EXPECT_EQ(integer(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    });
}

TEST_F(WindowTest, UnmappingBuffersThatAreNotMappedIsHarmless) {
    withView(screenConfig, [](View const& view, Window const&) {
        // Null pointers stand for buffers that are not mapped. The state must come back as given,
        // with no binding left and no GL error.
        ViewUpdateState const state{nullptr, nullptr, 3};
        EXPECT_EQ(unmapQuadBuffers(view.vertexBuffer, view.texCoordBuffer, state), state);
        EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

TEST_F(WindowTest, WrittenQuadsAreDrawnInBatchesThroughTheMappedBuffers) {
    withView(screenConfig, [](View const& real, Window const&) {
        std::vector<std::int32_t> draws;
        // A copy of the view whose draw records each count before drawing through the real view,
        // so the flushes that writeQuad makes through it can be counted.
        View counting = real;
        counting.draw = [&](std::int32_t count) {
            draws.push_back(count);
            real.draw(count);
        };
        // The buffers must be mapped before writing and unmapped before the last draw. The
        // unmapped state still carries the 22 pending quads, which the explicit draw call sends.
        auto state = mapQuadBuffers(real.vertexBuffer, real.texCoordBuffer, emptyUpdateState);
        for (int i = 0; i < 120; ++i)
            state =
                writeQuad(tileQuad(32.0f * (i % 25), 32.0f * (i / 25), i % 12, 0), counting, state);
        state = unmapQuadBuffers(real.vertexBuffer, real.texCoordBuffer, state);
        counting.draw(state.quadCount);
        // 120 quads = 49 + 49 + 22.
        EXPECT_EQ(draws, (std::vector<std::int32_t>{49, 49, 22}));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

// The handlers the scope installed, taken back from the window system to be called directly:
// a test cannot type into a window it does not know has the focus.
struct InstalledHandlers {
    GLFWkeyfun key;
    GLFWcharfun character;
    GLFWmousebuttonfun button;
};

InstalledHandlers installedHandlers(GLFWwindow* window) {
    // Each set call returns the handler it replaces, so setting nullptr reads the scope's handler.
    // Each handler must then be set back, or the window would keep none.
    InstalledHandlers const handlers{glfwSetKeyCallback(window, nullptr),
                                     glfwSetCharCallback(window, nullptr),
                                     glfwSetMouseButtonCallback(window, nullptr)};
    glfwSetKeyCallback(window, handlers.key);
    glfwSetCharCallback(window, handlers.character);
    glfwSetMouseButtonCallback(window, handlers.button);
    return handlers;
}

Gui::GuiWindow addWidget(Gui::GuiWindow root, char const* type, char const* name, float x,
                         float y) {
    // Every widget is 200 by 30 at an absolute position. The name field at (100, 100) therefore
    // spans x 100 to 300 and y 100 to 130, and the button at (100, 200) spans y 200 to 230.
    auto* const widget = Gui::createWindow(type, name);
    Gui::windowSetPosition(Gui::absoluteUVector2(x, y), widget);
    Gui::windowSetSize(Gui::absoluteUVector2(200, 30), widget);
    Gui::addChildWindow(root, widget);
    return widget;
}

TEST_F(WindowTest, KeysCharactersAndButtonsReachTheGuiThroughTheInstalledHandlers) {
    withView(screenConfig, [](View const&, Window const& window) {
        auto* const root = Gui::createWindow("DefaultWindow", "Root");
        Gui::setGuiSheet(root);
        auto* const name = addWidget(root, "OgreTray/Editbox", "Root/Name", 100, 100);
        auto* const button = addWidget(root, "OgreTray/Button", "Root/Ok", 100, 200);
        int clicks = 0;
        Gui::windowSubscribeEvent(button, Gui::eventClicked, [&clicks](void const*) {
            ++clicks;
            return true;
        });
        auto const [key, character, mouse] = installedHandlers(window.handle());
        ASSERT_TRUE(key && character && mouse);
        auto* const handle = window.handle();
        // Presses and releases at the position last injected into the GUI, so the clicks at (290,
        // 115) and (150, 215) fall inside the name field and the button.
        auto const click = [&](int glfwButton) {
            mouse(handle, glfwButton, GLFW_PRESS, 0);
            mouse(handle, glfwButton, GLFW_RELEASE, 0);
        };

        // A click gives the name field the keyboard; typed characters fill it.
        Gui::injectMousePosition(290, 115);
        click(GLFW_MOUSE_BUTTON_LEFT);
        for (unsigned int const c : {'a', 'b', 'c'})
            character(handle, c);
        EXPECT_EQ(Gui::windowGetText(name), "abc");
        // A letter's key gives no key event: only its character types.
        key(handle, GLFW_KEY_A, 0, GLFW_PRESS, 0);
        key(handle, GLFW_KEY_A, 0, GLFW_RELEASE, 0);
        EXPECT_EQ(Gui::windowGetText(name), "abc");
        // Backspace erases once when pressed and once more for each repeat while held.
        key(handle, GLFW_KEY_BACKSPACE, 0, GLFW_PRESS, 0);
        key(handle, GLFW_KEY_BACKSPACE, 0, GLFW_REPEAT, 0);
        key(handle, GLFW_KEY_BACKSPACE, 0, GLFW_RELEASE, 0);
        EXPECT_EQ(Gui::windowGetText(name), "a");
        // Home moves the caret to the front.
        key(handle, GLFW_KEY_HOME, 0, GLFW_PRESS, 0);
        key(handle, GLFW_KEY_HOME, 0, GLFW_RELEASE, 0);
        character(handle, 'z');
        EXPECT_EQ(Gui::windowGetText(name), "za");

        // Only the left button clicks a button; right and extra buttons do not.
        Gui::injectMousePosition(150, 215);
        click(GLFW_MOUSE_BUTTON_RIGHT);
        click(GLFW_MOUSE_BUTTON_4);
        EXPECT_EQ(clicks, 0);
        click(GLFW_MOUSE_BUTTON_LEFT);
        EXPECT_EQ(clicks, 1);
    });
}

// Runs in a folder of its own, for set-ups that lack some of the game's files.
class MissingAssetTest : public WindowTest {
protected:
    // If the fixture skipped the test, no folder is made and m_folder stays empty, which tells
    // TearDown there is nothing to undo.
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        m_game = std::filesystem::current_path();
        m_folder =
            std::filesystem::temp_directory_path() / ("view-assets-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder / "assets");
        // The scope reads assets relative to the working directory, so moving into the empty
        // folder hides every asset not copied or linked in.
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override {
        if (m_folder.empty())
            return;
        // The old directory is restored before the folder is removed, because the folder is still
        // the working directory.
        std::filesystem::current_path(m_game);
        std::filesystem::remove_all(m_folder);
    }
    void copyAsset(std::string const& name) {
        std::filesystem::copy(m_game / "assets" / name, m_folder / "assets" / name);
    }
    // Used for the gui data, which is a directory, so it is linked instead of copied.
    void linkAsset(std::string const& name) {
        std::filesystem::create_directory_symlink(m_game / "assets" / name,
                                                  m_folder / "assets" / name);
    }

    std::filesystem::path m_game;
    std::filesystem::path m_folder;
};

void expectSetUpFailure(std::string const& message) {
    try {
        // The body must never run. Reaching the next line means set-up succeeded. Exceptions that
        // are not runtime_error are not caught here.
        withView(screenConfig, [](View const&, Window const&) { ADD_FAILURE() << "body ran"; });
        ADD_FAILURE() << "set-up did not fail";
    } catch (std::runtime_error const& failure) {
        EXPECT_EQ(std::string(failure.what()), message);
    }
}

// Points the window system at a display that does not exist while it lives.
class NoDisplay {
public:
    // The old DISPLAY value is saved and put back on destruction. Copying is deleted so the value
    // is restored only once.
    NoDisplay() : m_display(std::getenv("DISPLAY")) { setenv("DISPLAY", ":65000", 1); }
    ~NoDisplay() { setenv("DISPLAY", m_display.c_str(), 1); }
    NoDisplay(NoDisplay const&) = delete;
    NoDisplay& operator=(NoDisplay const&) = delete;

private:
    std::string m_display;
};

TEST_F(WindowTest, WindowSystemThatCannotStartStopsTheSetUpWithItsFixedText) {
    {
        NoDisplay const gone;
        // The message is compared exactly, as a fixed text.
        expectSetUpFailure("Pattern match failure in do expression at src\\View:67:3-6");
    }
    // Once DISPLAY is restored, a new scope opens, so the failed start left nothing behind.
    EXPECT_EQ(withView(screenConfig, [](View const&, Window const&) { return 3; }), 3);
}

TEST_F(MissingAssetTest, MissingSpriteSheetStopsTheSetUpAndReleasesTheWindow) {
    // With no assets at all, the sprite sheet's error is the one reported. Once the sheet and
    // background are copied and the gui data is linked, a scope opens in the same process, which
    // shows the failed one released the window.
    expectSetUpFailure("./assets/sprites.png: No such file or directory");
    copyAsset("sprites.png");
    copyAsset("background.png");
    linkAsset("gui");
    EXPECT_EQ(withView(screenConfig, [](View const&, Window const&) { return 1; }), 1);
}

TEST_F(MissingAssetTest, MissingGuiDataStopsTheSetUpWithTheGuisOwnError) {
    copyAsset("sprites.png");
    copyAsset("background.png");
    try {
        withView(screenConfig, [](View const&, Window const&) { ADD_FAILURE() << "body ran"; });
        ADD_FAILURE() << "set-up did not fail";
    } catch (std::runtime_error const& failure) {
        // Only the name of the scheme file is checked, since the rest of the text comes from the
        // GUI itself.
        EXPECT_THAT(failure.what(), testing::HasSubstr("OgreTray.scheme")) << failure.what();
    }
    // The GUI system is ended even though the failure came from inside it.
    EXPECT_TRUE(guiSystemEnded());
}

TEST_F(MissingAssetTest, MissingBackgroundStopsTheSetUpAfterTheGuiStartedAndReleasesIt) {
    copyAsset("sprites.png");
    linkAsset("gui");
    // Compared exactly: this path has no leading "./", unlike the sprite sheet's message.
    expectSetUpFailure("assets/background.png: No such file or directory");
    EXPECT_TRUE(guiSystemEnded());
    copyAsset("background.png");
    EXPECT_EQ(withView(screenConfig, [](View const&, Window const&) { return 2; }), 2);
}

TEST_F(MissingAssetTest, ImageThatIsNotAPngIsReportedByTheDecoder) {
    { std::ofstream("assets/sprites.png") << "not an image"; }
    try {
        static_cast<void>(readImage("assets/sprites.png"));
        ADD_FAILURE() << "no failure";
    } catch (std::runtime_error const& failure) {
        // rfind with position 0 checks that the message starts with the path and ": ". The rest of
        // the message is the decoder's own text.
        EXPECT_EQ(std::string(failure.what()).rfind("assets/sprites.png: ", 0), 0u)
            << failure.what();
    }
}

} // namespace
