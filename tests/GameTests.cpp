/*
 * Unit tests of the game's records and random draws. The text forms of Rect, hits and game states
 * must match exact strings, including the parentheses that argument precedence adds. Equality must
 * compare float fields with IEEE semantics, and firstHit must pick the first real hit. The random
 * generator carried in World must give equal draws from equal seeds and change nothing else in the
 * World. Draws must spread evenly over a range, split generators must differ, and reseeding the
 * process generator must repeat its splits.
 */
#include "Game.hpp"
#include "TextForm.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// A NaN field makes a record unequal even to an exact copy of itself.
float const notANumber = std::numeric_limits<float>::quiet_NaN();

// A fixed World that varies only in its generator, so draws can be compared and the rest of the
// World checked unchanged.
World someWorld(RandomGen gen) {
    return World{{{392, 28}}, {344, 5}, {{0, 536, 1, 0}}, GameState::StatePlaying, 120, 2, gen};
}

} // namespace

// --- Records --------------------------------------------------------------------------------

TEST(GameRecords, TextForms) {
    struct Row {
        std::string shown;
        char const* expected;
    };
    Rect const rect{16.0f, -8.5f, 32.0f, 0.0f};
    // Negative numbers are parenthesised like arguments, and argumentPrecedence wraps records that
    // have fields, but not NoHit or bare states.
    std::vector<Row> const rows{
        {showRect(rect), "Rect {left = 16.0, bottom = -8.5, right = 32.0, top = 0.0}"},
        {showRect(rect, argumentPrecedence),
         "(Rect {left = 16.0, bottom = -8.5, right = 32.0, top = 0.0})"},
        {showHit(HitLeft{0.0f}), "HitLeft 0.0"},
        {showHit(HitLeft{-0.0f}), "HitLeft (-0.0)"},
        {showHit(HitTop{-2.5f}), "HitTop (-2.5)"},
        {showHit(HitRight{800.0f}, argumentPrecedence), "(HitRight 800.0)"},
        {showHit(HitBottom{1.0e-2f}), "HitBottom 1.0e-2"},
        {showHit(NoHit{}), "NoHit"},
        {showHit(NoHit{}, argumentPrecedence), "NoHit"},
        {showGameState(GameState::StatePlaying), "StatePlaying"},
        {showGameState(GameState::StateWin, argumentPrecedence), "StateWin"},
        {showGameState(GameState::StateLose), "StateLose"},
        {showList(std::vector<Hit>{HitTop{568.0f}, NoHit{}},
                  [](Hit const& h) { return showHit(h); }),
         "[HitTop 568.0,NoHit]"},
        {showList(std::vector<Hit>{}, [](Hit const& h) { return showHit(h); }), "[]"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(row.shown, row.expected);
    }
}

TEST(GameRecords, EqualityComparesFloatsTheIeeeWay) {
    struct Row {
        char const* name;
        bool equal;
        bool expected;
    };
    // Each row pairs a comparison with its expected result; because floats compare with ==, 0.0
    // equals -0.0 while NaN equals nothing.
    std::vector<Row> const rows{
        {"zero equals negative zero", Hit(HitLeft{0.0f}) == Hit(HitLeft{-0.0f}), true},
        {"same coordinate, other side", Hit(HitLeft{3.0f}) == Hit(HitRight{3.0f}), false},
        {"other coordinate", Hit(HitTop{3.0f}) == Hit(HitTop{4.0f}), false},
        {"NaN equals nothing", Hit(HitTop{notANumber}) == Hit(HitTop{notANumber}), false},
        {"NoHit", Hit(NoHit{}) == Hit(NoHit{}), true},
        {"Rect field by field", Rect{0, 1, 2, 3} == Rect{-0.0f, 1, 2, 3}, true},
        {"Rect differs in top", Rect{0, 1, 2, 3} == Rect{0, 1, 2, 4}, false},
        {"Rect with NaN", Rect{notANumber, 1, 2, 3} == Rect{notANumber, 1, 2, 3}, false},
        {"inequality negates", Rect{notANumber, 1, 2, 3} != Rect{notANumber, 1, 2, 3}, true},
        {"states", GameState::StateWin == GameState::StateLose, false},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.equal, row.expected);
    }
}

// The second argument is taken only when the first is NoHit.
TEST(GameRecords, FirstHitTakesTheFirstThatIsAHit) {
    EXPECT_EQ(firstHit(NoHit{}, HitTop{568.0f}), Hit(HitTop{568.0f}));
    EXPECT_EQ(firstHit(HitLeft{0.0f}, HitRight{800.0f}), Hit(HitLeft{0.0f}));
    EXPECT_EQ(firstHit(NoHit{}, NoHit{}), Hit(NoHit{}));
}

// --- Random draws ---------------------------------------------------------------------------

TEST(RandomDraws, EqualGeneratorsGiveEqualDraws) {
    World a = someWorld(RandomGen{42});
    World b = someWorld(RandomGen{42});
    // Each pass feeds the returned generators back in, so five successive draws are compared, not
    // one draw repeated.
    for (int i = 0; i < 5; ++i) {
        auto [x, nextA] = drawInRange(a, 0.0f, 1.0f);
        auto [y, nextB] = drawInRange(b, 0.0f, 1.0f);
        EXPECT_EQ(x, y);
        EXPECT_EQ(nextA, nextB);
        a = nextA;
        b = nextB;
    }
}

TEST(RandomDraws, ADrawChangesOnlyTheGenerator) {
    World const before = someWorld(RandomGen{7});
    auto [value, after] = drawInRange(before, 0.0f, 1.0f);
    EXPECT_NE(after.randomGen, before.randomGen);
    // With the old generator restored the Worlds must be equal, proving that the draw touched
    // nothing else.
    after.randomGen = before.randomGen;
    EXPECT_EQ(after, before);
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
}

TEST(RandomDraws, DrawsSpreadOverTheRange) {
    RandomGen gen{1};
    int below = 0;
    int const draws = 10000;
    for (int i = 0; i < draws; ++i) {
        auto const [value, next] = uniformFloat(gen, 2.0f, 4.0f);
        ASSERT_GE(value, 2.0f);
        ASSERT_LE(value, 4.0f);
        // 2.6 marks the lowest 30 % of the range: (2.6 − 2) / (4 − 2) = 0.3.
        below += value < 2.6f ? 1 : 0;
        gen = next;
    }
    // About 30 % of the draws fall in the lowest 30 % of the range.
    EXPECT_NEAR(below / double(draws), 0.3, 0.02);
}

TEST(RandomDraws, SplitGeneratorsDiffer) {
    // Both halves of a split must give different first draws.
    auto const [fresh, next] = splitGen(RandomGen{3});
    EXPECT_NE(uniformFloat(fresh, 0, 1).first, uniformFloat(next, 0, 1).first);
    seedProcessGenerator(9);
    RandomGen const first = splitProcessGenerator();
    RandomGen const second = splitProcessGenerator();
    EXPECT_NE(first, second);
    // Reseeding with the same value restarts the sequence, so the first split repeats.
    seedProcessGenerator(9);
    EXPECT_EQ(splitProcessGenerator(), first);
}
