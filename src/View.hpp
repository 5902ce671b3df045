#pragma once

#include "Config.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// The renderer: its resources, the quads every sprite is drawn as, and the frame.

// The renderer's resources, built once by the window scope and handed to every screen.
struct View {
    std::function<void(std::int32_t)> draw; // draws the first n quads of the sprite buffers
    std::uint32_t vertexBuffer;             // corner positions of the sprite quads
    std::uint32_t texCoordBuffer;           // their texture coordinates on the sprite sheet
    IntPair fieldOrigin;                    // the play field's offset in the window
    std::function<void()> drawBackground;
    std::int32_t viewWidth; // the window's width, from which the life icons are lined up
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

// The x of life icon i, counted from the right edge of a window of the given width.
[[nodiscard]] float lifeIconX(std::int32_t viewWidth, std::int32_t index);

// The line printed for an OpenGL error pending after a frame: Error InvalidValue "...".
// A description the error-text library does not have (null) gets a fallback text.
[[nodiscard]] std::string glErrorLine(std::uint32_t code, char const* description);
