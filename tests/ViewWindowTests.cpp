/*
 * Checks the window and OpenGL state that withView sets up for its body, and what it releases when
 * the body or the set-up fails. Each body reads OpenGL state or calls the view's draw actions
 * while the scope is open, and withView returns whatever the body returns. MissingAssetTest moves
 * the process into a temporary folder that holds only the assets a test copies or links, so asset
 * loading can fail on purpose. It then puts the working folder back. guiSystemEnded tells whether
 * the GUI system was stopped after a failure.
 */
#include "CEGUI.hpp"
#include "View.hpp"
#include "WindowTest.hpp"

#include <GL/gl.h>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Returns x, y, width and height of the current viewport, in the order glGetIntegerv fills them.
std::array<GLint, 4> viewport() {
    std::array<GLint, 4> values{};
    glGetIntegerv(GL_VIEWPORT, values.data());
    return values;
}

// Returns the current projection matrix column by column, the order OpenGL reports it in.
std::array<GLfloat, 16> projection() {
    std::array<GLfloat, 16> matrix{};
    glGetFloatv(GL_PROJECTION_MATRIX, matrix.data());
    return matrix;
}

// glOrtho(0, 800, 0, 600, 0, 1), column by column.
constexpr std::array<GLfloat, 16> pixelProjection{2.0f / 800, 0, 0,  0, 0,  2.0f / 600, 0,  0,
                                                  0,          0, -2, 0, -1, -1,         -1, 1};

TEST_F(WindowTest, SetsUpViewportProjectionAndTheView) {
    withView(screenConfig, [](View const& view, Window const& window) {
        EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 800, 600}));
        // With glOrtho over 800 by 600, x 0 maps to -1 and x 800 maps to 2/800 * 800 - 1 = 1, so
        // one unit is one pixel.
        EXPECT_EQ(projection(), pixelProjection);
        GLint matrixMode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        EXPECT_EQ(matrixMode, GL_MODELVIEW);
        std::array<GLfloat, 4> clear{};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
        EXPECT_EQ(clear, (std::array<GLfloat, 4>{0.5f, 0.5f, 0.5f, 1.0f}));

        EXPECT_EQ(view.fieldOrigin, (IntPair{0, 32}));
        EXPECT_EQ(view.viewWidth, 800);
        // OpenGL reserves buffer name 0 for no buffer, so two nonzero, distinct names show that
        // two buffers were created.
        EXPECT_NE(view.vertexBuffer, 0u);
        EXPECT_NE(view.texCoordBuffer, 0u);
        EXPECT_NE(view.vertexBuffer, view.texCoordBuffer);
        EXPECT_TRUE(window.open());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

TEST_F(WindowTest, AnotherReportedSizeMovesTheViewportButKeepsTheProjection) {
    withView(screenConfig, [](View const&, Window const&) {
        // resizeView(800, 600) gives a handler for a reported size. A 640 by 480 report changes
        // only the viewport, so the 800 by 600 pixel projection is scaled into the smaller window.
        resizeView(800, 600)(640, 480);
        EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 640, 480}));
        EXPECT_EQ(projection(), pixelProjection);
    });
}

// True when no GUI system is running: drawing the GUI is then refused.
bool guiSystemEnded() {
    // When the GUI is running this draws it; the check rests only on the error text holding "not
    // started".
    Gui::renderGui();
    return Gui::lastGuiError().find("not started") != std::string::npos;
}

TEST_F(WindowTest, BodyThatFailsReleasesTheScopeAndTheFailureGoesOn) {
    struct BodyFailure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // The body's exception must leave withView with its own type, neither caught nor replaced.
    EXPECT_THROW(
        withView(screenConfig,
                 [](View const&, Window const&) -> int { throw BodyFailure("body failed"); }),
        BodyFailure);
    EXPECT_TRUE(guiSystemEnded());
    // Everything was released: a second scope in the same process opens and returns.
    EXPECT_EQ(withView(screenConfig, [](View const&, Window const&) { return 7; }), 7);
}

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Each draw action must leave texturing on, both client arrays off and no buffer bound, whatever
// it enabled while drawing; only sprite drawing leaves blending on.
TEST_F(WindowTest, DrawActionsRestoreClientStateAndSetBlending) {
    withView(screenConfig, [](View const& view, Window const&) {
        struct Case {
            std::string name;
            std::function<void()> draw;
            bool blending;
        };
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
        // Null pointers stand for buffers that are not mapped; unmapping must return the state
        // unchanged, quad count 3 included.
        ViewUpdateState const state{nullptr, nullptr, 3};
        EXPECT_EQ(unmapQuadBuffers(view.vertexBuffer, view.texCoordBuffer, state), state);
        EXPECT_EQ(integer(GL_ARRAY_BUFFER_BINDING), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

TEST_F(WindowTest, WrittenQuadsAreDrawnInBatchesThroughTheMappedBuffers) {
    withView(screenConfig, [](View const& real, Window const&) {
        std::vector<std::int32_t> draws;
        // A copy of the view whose draw records each count before calling the real one, so the
        // batches that writeQuad sends can be counted.
        View counting = real;
        counting.draw = [&](std::int32_t count) {
            draws.push_back(count);
            real.draw(count);
        };
        auto state = mapQuadBuffers(real.vertexBuffer, real.texCoordBuffer, emptyUpdateState);
        // Tiles go 25 to a row, 32 pixels apart: quad 30 lands at x 32 * 5 = 160, y 32 * 1 = 32.
        for (int i = 0; i < 120; ++i)
            state =
                writeQuad(tileQuad(32.0f * (i % 25), 32.0f * (i / 25), i % 12, 0), counting, state);
        state = unmapQuadBuffers(real.vertexBuffer, real.texCoordBuffer, state);
        counting.draw(state.quadCount);
        // The test expects writeQuad to draw two batches of 49 while writing and to leave the last
        // 22 for the draw after unmapping: 49 + 49 + 22 = 120.
        EXPECT_EQ(draws, (std::vector<std::int32_t>{49, 49, 22}));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    });
}

// Runs in a folder of its own, for set-ups that lack some of the game's files.
class MissingAssetTest : public WindowTest {
protected:
    // A skipped set-up returns before m_folder is set, and TearDown then does nothing. The process
    // id in the folder name gives runs in different processes different folders.
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        m_game = std::filesystem::current_path();
        m_folder =
            std::filesystem::temp_directory_path() / ("view-assets-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder / "assets");
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override {
        if (m_folder.empty())
            return;
        // Leaving the temporary folder first means it is no longer the working folder when it is
        // removed.
        std::filesystem::current_path(m_game);
        std::filesystem::remove_all(m_folder);
    }
    void copyAsset(std::string const& name) {
        std::filesystem::copy(m_game / "assets" / name, m_folder / "assets" / name);
    }
    void linkAsset(std::string const& name) {
        std::filesystem::create_directory_symlink(m_game / "assets" / name,
                                                  m_folder / "assets" / name);
    }

    std::filesystem::path m_game;
    std::filesystem::path m_folder;
};

void expectSetUpFailure(std::string const& message) {
    // Passes only if the set-up throws a runtime_error with exactly this message before the body
    // runs; other exception types leave this function.
    try {
        withView(screenConfig, [](View const&, Window const&) { ADD_FAILURE() << "body ran"; });
        ADD_FAILURE() << "set-up did not fail";
    } catch (std::runtime_error const& failure) {
        EXPECT_EQ(std::string(failure.what()), message);
    }
}

TEST_F(MissingAssetTest, MissingSpriteSheetStopsTheSetUpAndReleasesTheWindow) {
    // The message is matched exactly, path spelling included: the sprite sheet is reported as
    // ./assets/sprites.png, and the background in the next test as assets/background.png.
    expectSetUpFailure("./assets/sprites.png: No such file or directory");
    copyAsset("sprites.png");
    copyAsset("background.png");
    // A new scope that opens in the same process shows that the failed one released its window.
    EXPECT_EQ(withView(screenConfig, [](View const&, Window const&) { return 1; }), 1);
}

TEST_F(MissingAssetTest, MissingBackgroundStopsTheSetUpAfterTheGuiStartedAndReleasesIt) {
    copyAsset("sprites.png");
    linkAsset("gui");
    expectSetUpFailure("assets/background.png: No such file or directory");
    // This failure came after the GUI started, so the GUI must have been stopped on the way out.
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
        // rfind at position 0 checks only that the message starts with the path; the rest is the
        // decoder's own text.
        EXPECT_EQ(std::string(failure.what()).rfind("assets/sprites.png: ", 0), 0u)
            << failure.what();
    }
}

} // namespace
