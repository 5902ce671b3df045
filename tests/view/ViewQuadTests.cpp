/*
 * Tests the View's quad-building helpers, which need no window: corner indices, the writing of
 * sprite and brick quads into position and texture-coordinate buffers, batch flushing, life-icon
 * placement, GL error text and background texture sizing. FakeBuffers stands in for the mapped
 * buffers. Its flush records each batch's quad count and hands back a state that starts again at
 * the front of both arrays. Each writer takes a ViewUpdateState of two write pointers and a
 * pending count, and returns the advanced state. The tests chain these states just as the drawing
 * code would.
 */
#include "view/View.hpp"

#include <GL/gl.h>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Floats = std::array<float, 8>;

// Two sprite buffers of the real size, on the heap so that a write past their end is caught
// by the address sanitizer, and a flush that records every batch it would draw.
struct FakeBuffers {
    // Sized for quadCapacity quads of floatsPerQuad floats each. The tests below show these are 50
    // quads of 8 floats, one x, y pair per corner.
    std::vector<float> vertices = std::vector<float>(quadCapacity * floatsPerQuad);
    std::vector<float> texCoords = std::vector<float>(quadCapacity * floatsPerQuad);
    // Holds the quad count of each state passed to the flush, in order. An empty list means no
    // flush happened.
    std::vector<std::int32_t> batches;

    ViewUpdateState fresh() { return {vertices.data(), texCoords.data(), 0}; }

    QuadFlush flush() {
        // The flush captures this object, so it must not outlive it. Each call records the pending
        // count and restarts at the front of both buffers, as a real draw would.
        return [this](ViewUpdateState state) {
            batches.push_back(state.quadCount);
            return fresh();
        };
    }

    Floats quadVertices(int quad) const { return floatsAt(vertices, quad); }
    Floats quadTexCoords(int quad) const { return floatsAt(texCoords, quad); }

    static Floats floatsAt(std::vector<float> const& buffer, int quad) {
        Floats floats{};
        // Quad n starts at float n × floatsPerQuad, so quad 1 is floats 8 to 15.
        std::copy_n(buffer.begin() + quad * floatsPerQuad, floatsPerQuad, floats.begin());
        return floats;
    }
};

// Corners k to k+3 of each quad form triangles (k, k+1, k+2) and (k+2, k+1, k+3). A full capacity
// gives 300 indices, which is 50 quads, and its last quad starts at corner 196 = 4 × 49.
TEST(QuadIndices, JoinEachQuadIntoTwoTriangles) {
    EXPECT_TRUE(quadIndices(0).empty());
    EXPECT_EQ(quadIndices(1), (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(quadIndices(2), (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    auto const full = quadIndices(quadCapacity);
    ASSERT_EQ(full.size(), 300u);
    EXPECT_EQ(std::vector<std::uint16_t>(full.end() - 6, full.end()),
              (std::vector<std::uint16_t>{196, 197, 198, 198, 197, 199}));
}

TEST(AppendQuad, WritesCornersAndSheetCoordinates) {
    struct Case {
        std::string name;
        SpriteQuad quad;
        Floats positions;
        Floats texCoords;
    };
    // Corners run lower left, lower right, upper left, upper right. For the paddle, x goes from
    // 100 to 100 + 112 = 212 and y from 50 to 50 + 24 = 74. Texture t falls from the first pair of
    // corners to the second, and the paddle's s span of 0.21875 is 112 / 512. A width of 0 still
    // writes a quad, with both x values equal.
    std::vector<Case> const cases{
        {"paddle",
         {100, 50, 0, 6, 112, 24},
         {100, 50, 212, 50, 100, 74, 212, 74},
         {0, 0.515625f, 0.21875f, 0.515625f, 0, 0.46875f, 0.21875f, 0.46875f}},
        {"ball",
         {10, 20, 4, 5, 16, 16},
         {10, 20, 26, 20, 10, 36, 26, 36},
         {0.3125f, 0.421875f, 0.34375f, 0.421875f, 0.3125f, 0.390625f, 0.34375f, 0.390625f}},
        {"brick tile at the origin",
         tileQuad(0, 0, 0, 0),
         {0, 0, 32, 0, 0, 32, 32, 32},
         {0, 0.0625f, 0.0625f, 0.0625f, 0, 0, 0.0625f, 0}},
        {"brick tile of a wide brick",
         tileQuad(64, 500, 2, 3),
         {64, 500, 96, 500, 64, 532, 96, 532},
         {0.15625f, 0.296875f, 0.21875f, 0.296875f, 0.15625f, 0.234375f, 0.21875f, 0.234375f}},
        {"width 0",
         {5, 5, 1, 1, 0, 16},
         {5, 5, 5, 5, 5, 21, 5, 21},
         {0.078125f, 0.109375f, 0.078125f, 0.109375f, 0.078125f, 0.078125f, 0.078125f, 0.078125f}},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        FakeBuffers buffers;
        auto const start = buffers.fresh();
        // A single quad on an empty state must not call the flush.
        auto const next = appendQuad(row.quad, buffers.flush(), start);
        EXPECT_EQ(buffers.quadVertices(0), row.positions);
        EXPECT_EQ(buffers.quadTexCoords(0), row.texCoords);
        // The state moves both pointers on by one quad of 8 floats and counts 1.
        EXPECT_EQ(next, (ViewUpdateState{start.vertexPtr + 8, start.texCoordPtr + 8, 1}));
        EXPECT_TRUE(buffers.batches.empty());
    }
}

// Forty-nine quads fill a batch without drawing. The flush comes only when a fiftieth quad
// arrives, before it is written. The new quad therefore lands at the front of the fresh buffers
// with a count of 1.
TEST(AppendQuad, FlushesBeforeTheFiftiethQuad) {
    FakeBuffers buffers;
    auto state = buffers.fresh();
    for (int i = 0; i < 48; ++i)
        state = appendQuad({0, 0, 0, 0, 32, 32}, buffers.flush(), state);
    state = appendQuad({0, 0, 0, 0, 32, 32}, buffers.flush(), state);
    EXPECT_EQ(state.quadCount, 49);
    EXPECT_TRUE(buffers.batches.empty());

    state = appendQuad({7, 9, 4, 5, 16, 16}, buffers.flush(), state);
    EXPECT_EQ(buffers.batches, std::vector<std::int32_t>{49});
    EXPECT_EQ(state.quadCount, 1);
    // The new quad is the first of the fresh batch.
    EXPECT_EQ(buffers.quadVertices(0), (Floats{7, 9, 23, 9, 7, 25, 23, 25}));
}

// Both writers that batch, the one of single quads and the one of brick tiles, flush alike.
TEST(QuadWriters, ManyQuadsGoOutInBatchesOf49) {
    struct Writer {
        std::string name;
        std::function<ViewUpdateState(FakeBuffers&, int)> write;
    };
    std::vector<Writer> const writers{
        {"quads one at a time",
         [](FakeBuffers& buffers, int quads) {
             auto state = buffers.fresh();
             for (int i = 0; i < quads; ++i)
                 state = appendQuad(tileQuad(0, 0, 0, 0), buffers.flush(), state);
             return state;
         }},
        {"brick tiles",
         [](FakeBuffers& buffers, int quads) {
             std::vector<BrickTile> tiles;
             for (int i = 0; i < quads; ++i)
                 tiles.push_back({32.0f * i, 0, 0, 0});
             return appendBrickQuads(tiles, buffers.flush(), buffers.fresh());
         }},
    };
    struct Case {
        std::string name;
        int quads;
        std::vector<std::int32_t> flushed;
        std::int32_t pending;
    };
    // A batch goes out only when a quad arrives with 49 pending. So 49 stays pending, 63 = 49 +
    // 14, and 120 = 49 + 49 + 22.
    std::vector<Case> const cases{{"none", 0, {}, 0},
                                  {"one batch", 49, {}, 49},
                                  {"one past a batch", 50, {49}, 1},
                                  {"sixty bricks, paddle and two balls", 63, {49}, 14},
                                  {"a hundred", 100, {49, 49}, 2},
                                  {"a hundred and twenty", 120, {49, 49}, 22}};
    for (auto const& writer : writers)
        for (auto const& row : cases) {
            SCOPED_TRACE(writer.name + ", " + row.name);
            FakeBuffers buffers;
            auto const state = writer.write(buffers, row.quads);
            EXPECT_EQ(buffers.batches, row.flushed);
            EXPECT_EQ(state.quadCount, row.pending);
        }
}

TEST(AppendBrickQuads, ReadsPositionAndCellOfEachTile) {
    FakeBuffers buffers;
    auto const start = buffers.fresh();
    // Each tile is x, y followed by its cell pair. The first tile matches the wide-brick case
    // above, and the second follows it one quad later.
    auto const next = appendBrickQuads({{64, 500, 2, 3}, {0, 0, 0, 0}}, buffers.flush(), start);
    EXPECT_EQ(buffers.quadVertices(0), (Floats{64, 500, 96, 500, 64, 532, 96, 532}));
    EXPECT_EQ(buffers.quadTexCoords(0), (Floats{0.15625f, 0.296875f, 0.21875f, 0.296875f, 0.15625f,
                                                0.234375f, 0.21875f, 0.234375f}));
    EXPECT_EQ(buffers.quadVertices(1), (Floats{0, 0, 32, 0, 0, 32, 32, 32}));
    EXPECT_EQ(next, (ViewUpdateState{start.vertexPtr + 16, start.texCoordPtr + 16, 2}));
}

TEST(AppendBrickQuads, EmptyListLeavesTheStateAsItWas) {
    FakeBuffers buffers;
    // The state starts one quad into the buffers, so the test can show that an empty list gives
    // back this exact state.
    auto const start =
        ViewUpdateState{buffers.vertices.data() + 8, buffers.texCoords.data() + 8, 1};
    EXPECT_EQ(appendBrickQuads({}, buffers.flush(), start), start);
}

TEST(LifeIcons, LineUpFromTheRightEdge) {
    // Each icon sits 26 further left than the one before: x = 800 − 26 × (index + 1).
    EXPECT_EQ(lifeIconX(800, 0), 774.0f);
    EXPECT_EQ(lifeIconX(800, 1), 748.0f);
    EXPECT_EQ(lifeIconX(800, 2), 722.0f);
}

TEST(GlErrorLine, NamesTheCategoryAndQuotesTheDescription) {
    struct Case {
        std::string name;
        std::uint32_t code;
        char const* description;
        std::string line;
    };
    // The category name is written in CamelCase, then the description in quotes, with each quote
    // and backslash escaped. With no description, the text becomes "unknown error" followed by the
    // code as 0x and four hex digits. A code outside the list is named UnknownError.
    std::vector<Case> const cases{
        {"invalid enum", GL_INVALID_ENUM, "invalid enumerant",
         R"(Error InvalidEnum "invalid enumerant")"},
        {"invalid value", GL_INVALID_VALUE, "invalid value",
         R"(Error InvalidValue "invalid value")"},
        {"invalid operation", GL_INVALID_OPERATION, "invalid operation",
         R"(Error InvalidOperation "invalid operation")"},
        {"invalid framebuffer operation", 0x0506, "x", R"(Error InvalidFramebufferOperation "x")"},
        {"out of memory", GL_OUT_OF_MEMORY, "out of memory",
         R"(Error OutOfMemory "out of memory")"},
        {"stack overflow", GL_STACK_OVERFLOW, "x", R"(Error StackOverflow "x")"},
        {"stack underflow", GL_STACK_UNDERFLOW, "x", R"(Error StackUnderflow "x")"},
        {"table too large", 0x8031, "x", R"(Error TableTooLarge "x")"},
        {"quote and backslash escaped", GL_INVALID_VALUE, R"(say "a\b")",
         R"(Error InvalidValue "say \"a\\b\"")"},
        {"no description for a known code", GL_INVALID_ENUM, nullptr,
         R"(Error InvalidEnum "unknown error 0x0500")"},
        {"code nobody knows", 0x1234, nullptr, R"(Error UnknownError "unknown error 0x1234")"},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(glErrorLine(row.code, row.description), row.line);
    }
}

TEST(Background, TextureSidesArePowersOfTwoAndTheImageFillsTheirCorner) {
    struct Case {
        std::string name;
        IntPair image;
        IntPair sides;
        float s;
        float t;
    };
    // textureSide rounds up to a power of two, so 800 and 568 both give 1024. That makes s = 800 /
    // 1024 = 0.78125 and t = 568 / 1024 = 0.5546875. Sides that are already powers of two give 1,
    // and a side of 3 goes to 4 with t = 0.75.
    for (auto const& row :
         std::vector<Case>{{"play field", {800, 568}, {1024, 1024}, 0.78125f, 0.5546875f},
                           {"powers of two", {512, 256}, {512, 256}, 1, 1},
                           {"one pixel wide", {1, 3}, {1, 4}, 1, 0.75f}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(textureSide(row.image.first), row.sides.first);
        EXPECT_EQ(textureSide(row.image.second), row.sides.second);
        auto const s = row.s;
        auto const t = row.t;
        // Lower left, lower right, upper left, upper right: x, y, s, t each.
        EXPECT_EQ(backgroundVertices({800, 600}, row.image),
                  (std::array<float, 16>{0, 0, 0, t, 800, 0, s, t, 0, 568, 0, 0, 800, 568, s, 0}));
    }
}

} // namespace
