/*
 * Builds the geometry and text the renderer needs. It makes index lists for quads, appends one
 * sprite's corner positions and sprite-sheet coordinates through the pointers of a
 * ViewUpdateState, and makes square tile quads. It also places life icons and formats OpenGL error
 * lines. appendQuad returns an advanced copy of the state and calls the caller's flush first
 * whenever the buffers would fill.
 */
#include "View.hpp"

#define GL_GLEXT_PROTOTYPES
#include "TextForm.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace {

// Each sheet cell starts 40 pixels after the one before, on a 512-pixel sheet.
constexpr float cellStep = 40.0f / 512.0f;
// Divides a sprite's pixel size into its span of texture coordinates.
constexpr float sheetSize = 512.0f;
constexpr float tileSize = 32.0f;

// Two triangles that share the edge from corner 1 to corner 2.
constexpr std::array<std::uint16_t, 6> cornerOrder{0, 1, 2, 2, 1, 3};

// Life icons: 16 pixels wide, the first 10 pixels inside the right edge, 26 pixels apart.
constexpr float lifeIconWidth = 16.0f;
constexpr float lifeIconMargin = 10.0f;
constexpr float lifeIconPitch = 26.0f;

struct ErrorWord {
    GLenum code;
    char const* word;
};

constexpr std::array<ErrorWord, 8> errorWords{{
    {GL_INVALID_ENUM, "InvalidEnum"},
    {GL_INVALID_VALUE, "InvalidValue"},
    {GL_INVALID_OPERATION, "InvalidOperation"},
    {GL_INVALID_FRAMEBUFFER_OPERATION, "InvalidFramebufferOperation"},
    {GL_OUT_OF_MEMORY, "OutOfMemory"},
    {GL_STACK_OVERFLOW, "StackOverflow"},
    {GL_STACK_UNDERFLOW, "StackUnderflow"},
    {GL_TABLE_TOO_LARGE, "TableTooLarge"},
}};

// An empty result makes glErrorLine print UnknownError.
[[nodiscard]] std::optional<char const*> errorWord(std::uint32_t code) {
    for (auto const& [known, word] : errorWords)
        if (known == code)
            return word;
    return std::nullopt;
}

// The error-text library has no description for codes it does not know.
[[nodiscard]] std::string unknownErrorText(std::uint32_t code) {
    // 32 characters hold the 16-character prefix, up to eight hex digits and the terminator.
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "unknown error 0x%04X", code);
    return text.data();
}

} // namespace

// For example, a count of 2 gives 0,1,2,2,1,3,4,5,6,6,5,7. The indices stay within 16 bits only
// while count is at most 16384.
std::vector<std::uint16_t> quadIndices(std::int32_t count) {
    std::vector<std::uint16_t> indices;
    indices.reserve(static_cast<std::size_t>(count) * cornerOrder.size());
    for (std::int32_t quad = 0; quad < count; ++quad)
        for (auto const corner : cornerOrder)
            indices.push_back(static_cast<std::uint16_t>(4 * quad + corner));
    return indices;
}

ViewUpdateState appendQuad(SpriteQuad const& quad, QuadFlush const& flush, ViewUpdateState state) {
    // With a capacity of 50, a state holding 49 quads flushes before the next one is written.
    if (state.quadCount + 1 >= quadCapacity)
        state = flush(state);
    float const x1 = quad.x;
    float const y1 = quad.y;
    float const x2 = quad.x + quad.width;
    float const y2 = quad.y + quad.height;
    // For example, column 3 gives s1 = 3 × 40 / 512 = 0.234375, and a 32-pixel width gives s2 =
    // 0.296875.
    float const s1 = static_cast<float>(quad.column) * cellStep;
    float const s2 = s1 + quad.width / sheetSize;
    float const t1 = static_cast<float>(quad.row) * cellStep;
    float const t2 = t1 + quad.height / sheetSize;
    // The sheet's top row is t = 0, so the lower corners take the larger t: sprites stand upright.
    std::array const positions{x1, y1, x2, y1, x1, y2, x2, y2};
    std::array const texCoords{s1, t2, s2, t2, s1, t1, s2, t1};
    std::ranges::copy(positions, state.vertexPtr);
    std::ranges::copy(texCoords, state.texCoordPtr);
    // Each array holds floatsPerQuad floats, so both pointers move just past what was copied.
    return {state.vertexPtr + floatsPerQuad, state.texCoordPtr + floatsPerQuad,
            state.quadCount + 1};
}

SpriteQuad tileQuad(float x, float y, std::int32_t column, std::int32_t row) {
    return {x, y, column, row, tileSize, tileSize};
}

// For example, a width of 640 puts icon 0 at 614 and icon 1 at 588.
float lifeIconX(std::int32_t viewWidth, std::int32_t index) {
    return static_cast<float>(viewWidth) - lifeIconWidth - lifeIconMargin -
           lifeIconPitch * static_cast<float>(index);
}

// A null description falls back to the hex text before showString formats it.
std::string glErrorLine(std::uint32_t code, char const* description) {
    return std::string("Error ") + errorWord(code).value_or("UnknownError") + " " +
           showString(description ? std::string(description) : unknownErrorText(code));
}
