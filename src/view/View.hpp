#pragma once

#include "core/Config.hpp"
#include "game/Game.hpp"
#include "view/Image.hpp"
#include "wire/Wire.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// The renderer: its resources, the quads every sprite is drawn as, and the frame.

// The picture of the background with the bricks over it, kept between frames (an off-screen
// framebuffer and its texture, made on first use) together with the bricks it shows.
struct FieldLayer;
struct StillFrame;

// The renderer's resources, built once by the window scope and handed to every screen.
struct View {
    std::function<void(std::int32_t)> draw; // draws the first n quads of the sprite buffers
    std::uint32_t vertexBuffer;             // corner positions of the sprite quads
    std::uint32_t texCoordBuffer;           // their texture coordinates on the sprite sheet
    IntPair fieldOrigin;                    // the play field's offset in the window
    std::function<void()> drawBackground;
    std::int32_t viewWidth; // the window's width, from which the life icons are lined up
    // A frame copies the background and the bricks from here while the bricks stay the same,
    // instead of drawing them again; without one, every frame draws them.
    std::shared_ptr<FieldLayer> fieldLayer;
    // A frame of the same World as the frame before, with a GUI that has not changed since,
    // copies all but the cursor and the life icons from here; without one, it draws them all.
    std::shared_ptr<StillFrame> stillFrame;
};

// Where the next quad goes while the sprite buffers are mapped, and how many are pending.
struct ViewUpdateState {
    float* vertexPtr;
    float* texCoordPtr;
    std::int32_t quadCount;
    bool operator==(ViewUpdateState const&) const = default;
};

inline constexpr ViewUpdateState emptyUpdateState{nullptr, nullptr, 0};

// Room in each sprite buffer, in quads. A batch is drawn once the next quad would fill the
// last slot, so a batch holds at most 49.
inline constexpr std::int32_t quadCapacity = 50;
inline constexpr int floatsPerQuad = 8;
inline constexpr std::size_t quadBufferBytes = quadCapacity * floatsPerQuad * sizeof(float);

// The vertex indices joining n quads of four corners (lower left, lower right, upper left,
// upper right) into two counter-clockwise triangles each: 4q + 0, 1, 2, 2, 1, 3.
[[nodiscard]] std::vector<std::uint16_t> quadIndices(std::int32_t count);

// One sprite: its lower-left corner in pixels, the sheet cell it is cut from (40-pixel pitch
// on a 512 x 512 sheet) and its size, on screen and on the sheet alike.
struct SpriteQuad {
    float x;
    float y;
    std::int32_t column;
    std::int32_t row;
    float width;
    float height;
    bool operator==(SpriteQuad const&) const = default;
};

// What a writer does when the buffers are full: draw the pending quads and start afresh.
using QuadFlush = std::function<ViewUpdateState(ViewUpdateState)>;

// Appends one quad at the state's pointers, flushing first when the next quad would fill the
// buffers.
[[nodiscard]] ViewUpdateState appendQuad(SpriteQuad const& quad, QuadFlush const& flush,
                                         ViewUpdateState state);

// The quad of a 32 x 32 brick tile at (x, y) cut from sheet cell (column, row).
[[nodiscard]] SpriteQuad tileQuad(float x, float y, std::int32_t column, std::int32_t row);

// Appends one tile quad per brick tile, in list order, flushing as appendQuad does.
[[nodiscard]] ViewUpdateState appendBrickQuads(std::vector<BrickTile> const& tiles,
                                               QuadFlush const& flush, ViewUpdateState state);

// The x of life icon i, counted from the right edge of a window of the given width.
[[nodiscard]] float lifeIconX(std::int32_t viewWidth, std::int32_t index);

// The line printed for an OpenGL error pending after a frame: Error InvalidValue "...".
// A description the error-text library does not have (null) gets a fallback text.
[[nodiscard]] std::string glErrorLine(std::uint32_t code, char const* description);

// ---------------------------------------------------------------------------------------------
// Images, textures and buffers. Everything below needs the window scope's OpenGL context.

// A failure of the window scope's own set-up, with a fixed text and, when the window system gave
// one, its own description of what went wrong (such as a missing display).
class WindowSetupError : public std::runtime_error {
public:
    explicit WindowSetupError(std::string const& text, std::string reason = {})
        : std::runtime_error(text), m_reason(std::move(reason)) {}
    [[nodiscard]] std::string const& reason() const { return m_reason; }

private:
    std::string m_reason;
};

// The smallest power of two not below n: the background's texture side where OpenGL takes
// only such sides.
[[nodiscard]] std::int32_t textureSide(std::int32_t n);

// The background quad, interleaved x, y, s, t per corner: the whole image stretched over the
// window above the 32-pixel strip at its bottom, the right way up. The image fills the corner
// of a texture of the given storage size, or of power-of-two sides.
[[nodiscard]] std::array<float, 16> backgroundVertices(IntPair windowSize, IntPair imageSize,
                                                       IntPair storageSize);
[[nodiscard]] std::array<float, 16> backgroundVertices(IntPair windowSize, IntPair imageSize);

struct SpriteBuffers {
    std::uint32_t vertexBuffer;
    std::uint32_t indexBuffer;
    std::uint32_t texCoordBuffer;
};

[[nodiscard]] std::uint32_t loadSpriteTexture();
[[nodiscard]] SpriteBuffers createSpriteBuffers();
[[nodiscard]] std::function<void()> loadBackground(IntPair windowSize);
void drawQuads(std::uint32_t texture, SpriteBuffers const& buffers, std::int32_t count);

// Gives the buffer bound as the array buffer fresh storage for one batch of quads.
void reserveQuadBuffer();
[[nodiscard]] ViewUpdateState mapQuadBuffers(std::uint32_t vertexBuffer,
                                             std::uint32_t texCoordBuffer, ViewUpdateState state);
[[nodiscard]] ViewUpdateState unmapQuadBuffers(std::uint32_t vertexBuffer,
                                               std::uint32_t texCoordBuffer, ViewUpdateState state);
[[nodiscard]] ViewUpdateState flushQuads(View const& view, ViewUpdateState state);
[[nodiscard]] ViewUpdateState writeQuad(SpriteQuad const& quad, View const& view,
                                        ViewUpdateState state);
[[nodiscard]] ViewUpdateState writeBrickQuads(std::vector<BrickTile> const& tiles, View const& view,
                                              ViewUpdateState state);

// ---------------------------------------------------------------------------------------------
// The frame.

// One picture: the cleared window; with a world, its background, bricks, paddle and balls in
// the play field; the GUI, told the pointer position and the time passed; with a world, one
// icon per life left over the GUI at the lower right. Then the buffer swap, during which the
// window system's handlers run, and one line on standard output per pending OpenGL error.
// A frame of the World of the frame before, under a GUI that has not changed, shows the same
// pixels but copies all but the GUI's cursor and the life icons (View::stillFrame).
void renderFrame(View const& view, double delta, std::optional<World> const& world);

void drawWorld(View const& view, std::optional<World> const& world);
void guiFrameStep(double delta);
void drawLifeIcons(View const& view, std::optional<World> const& world);
void swapAndReportErrors();

// The frame as a wire, stepped once per frame by every screen: no world in the main menu.
// It keeps no state and never inhibits.
using RenderWire = wire::Wire<std::optional<World>, std::monostate>;
[[nodiscard]] RenderWire renderWire(View view);

// ---------------------------------------------------------------------------------------------
// The window scope.

struct GLFWwindow;

// The window-size handler: the viewport follows the reported size, while the projection
// always spans the configured size, one unit per pixel of it, y upwards.
[[nodiscard]] std::function<void(int, int)> resizeView(std::int32_t configWidth,
                                                       std::int32_t configHeight);

// The keys the game polls itself; all others reach it through the GUI.
enum class PolledKey { Space, Escape };

// The window as the application shell sees it, so that no other module talks to the window
// system: the pointer, the polled keys and button, whether the window should stay open.
// A handle only: the window scope owns the window.
class Window {
public:
    explicit Window(GLFWwindow* handle) : m_handle(handle) {}

    [[nodiscard]] GLFWwindow* handle() const { return m_handle; }
    // Window pixels from the top-left corner, as the window system reports them, rounded down
    // and held within the range of the integers. While the cursor is captured the position is
    // not held inside the window.
    [[nodiscard]] IntPair cursorPosition() const;
    void setCursorPosition(IntPair position) const;
    // A captured cursor is hidden and held by the window. Move it while it stays captured:
    // releasing, moving and capturing it again makes the next reported position jump. The
    // window system may put a captured cursor back in the window's centre when the window
    // regains the focus.
    void captureCursor(bool captured) const;
    [[nodiscard]] bool keyDown(PolledKey key) const;
    [[nodiscard]] bool leftButtonDown() const;
    // False once the player has asked to close the window.
    [[nodiscard]] bool open() const;
    // Delivers the window system's pending events to their handlers now.
    void pollEvents() const;
    static void sleep(double seconds);

private:
    GLFWwindow* m_handle;
};

// Owns, for one run, the window system, the window with its OpenGL context and state, the
// textures and buffers (which end with the context) and the GUI system. Building it sets
// everything up in a fixed order; leaving it, also by a failure, releases the GUI system, the
// window and the window system in this order. A failure during set-up releases what was set
// up before it.
class ViewScope {
public:
    explicit ViewScope(ScreenConfig const& config);
    ViewScope(ViewScope const&) = delete;
    ViewScope& operator=(ViewScope const&) = delete;

    [[nodiscard]] View const& view() const { return m_view; }
    [[nodiscard]] Window window() const { return Window(m_window.get()); }

private:
    class WindowSystem {
    public:
        WindowSystem();
        ~WindowSystem();
        WindowSystem(WindowSystem const&) = delete;
        WindowSystem& operator=(WindowSystem const&) = delete;
    };
    struct DestroyWindow {
        void operator()(GLFWwindow* window) const;
    };

    static void resized(GLFWwindow* window, int width, int height);

    class GuiSystem {
    public:
        GuiSystem();
        ~GuiSystem();
        GuiSystem(GuiSystem const&) = delete;
        GuiSystem& operator=(GuiSystem const&) = delete;
    };

    WindowSystem m_windowSystem; // declared first: released last
    std::unique_ptr<GLFWwindow, DestroyWindow> m_window;
    std::optional<GuiSystem> m_gui; // started midway through the set-up; released first
    std::function<void(int, int)> m_resize;
    View m_view;
};

// Runs body(view, window) inside a window scope and returns what it returns; the scope is
// released when the body returns or fails, and a failure goes on unchanged.
template <class Body>
auto withView(ScreenConfig const& config, Body&& body) {
    ViewScope const scope(config);
    return std::forward<Body>(body)(scope.view(), scope.window());
}
