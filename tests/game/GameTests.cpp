/*
 * Exercises the game's model: text forms and float equality of its records, reproducible random
 * draws that advance only the world's generator, paddle placement, ball reflection off walls,
 * bricks and the paddle, launch input, brick collision through per-brick wires, and world updates
 * for lost balls and wins. Most cases are tables of rows checked in a loop under SCOPED_TRACE, so
 * a failure names its row. Wire-based parts are driven by calling step with a time delta and an
 * input and carrying the returned next wire forward. wire::produced gives a pointer to the output,
 * or null for a step that produced nothing.
 */
#include "core/TextForm.hpp"
#include "game/Game.hpp"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// Needed wherever a row checks a value that compares unequal to itself.
float const notANumber = std::numeric_limits<float>::quiet_NaN();

// Builds the same playing world every time except for its generator, so worlds from equal
// generators compare equal and any difference after a draw comes from the generator alone.
World someWorld(RandomGen gen) {
    // The ball at x 392 sits 48 right of the paddle at 344, at y 28, the same place loseBall puts
    // a new ball (600 → 648).
    return World{{{392, 28}}, {344, 5}, {{0, 536, 1, 0}}, GameState::StatePlaying, 120, 2, gen};
}

} // namespace

// --- Records ---------------------------------------------------------------------------------

TEST(GameRecords, TextForms) {
    struct Row {
        std::string shown;
        char const* expected;
    };
    // A negative bottom and a zero top check that showRect prints signs plainly inside the braces,
    // unlike showHit below, which wraps negative numbers in parentheses.
    Rect const rect{16.0f, -8.5f, 32.0f, 0.0f};
    // argumentPrecedence wraps a form that has arguments in parentheses, while NoHit and the
    // states stay bare. -0.0 counts as negative and is wrapped, and small magnitudes print in
    // exponent form, as 1.0e-2 shows.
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
        // The expected text is the trace, so a failing row shows what it should have printed.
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
    // Equality follows float ==, not the bits: 0.0 equals -0.0, NaN equals nothing, and so a Rect
    // holding NaN is unequal even to an identical copy, with != true for it.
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

TEST(GameRecords, FirstHitTakesTheFirstThatIsAHit) {
    // firstHit returns its first argument unless that is NoHit, in which case it returns the
    // second; two NoHits give NoHit.
    EXPECT_EQ(firstHit(NoHit{}, HitTop{568.0f}), Hit(HitTop{568.0f}));
    EXPECT_EQ(firstHit(HitLeft{0.0f}, HitRight{800.0f}), Hit(HitLeft{0.0f}));
    EXPECT_EQ(firstHit(NoHit{}, NoHit{}), Hit(NoHit{}));
}

// --- Random draws ----------------------------------------------------------------------------

TEST(RandomDraws, EqualGeneratorsGiveEqualDraws) {
    // Equal seeds must give the same value and the same successor world at every draw. Carrying
    // each successor forward checks a run of five draws, not just the first.
    World a = someWorld(RandomGen{42});
    World b = someWorld(RandomGen{42});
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
    // drawInRange returns the drawn value together with a world whose only change is the advanced
    // generator.
    auto [value, after] = drawInRange(before, 0.0f, 1.0f);
    EXPECT_NE(after.randomGen, before.randomGen);
    // Restoring the old generator must make the worlds equal again, which proves nothing else
    // moved.
    after.randomGen = before.randomGen;
    EXPECT_EQ(after, before);
    // Both bounds are inclusive.
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
}

TEST(RandomDraws, DrawsSpreadOverTheRange) {
    RandomGen gen{1};
    int below = 0;
    int const draws = 10000;
    for (int i = 0; i < draws; ++i) {
        // uniformFloat works on a bare generator and returns the value and the next generator as a
        // pair.
        auto const [value, next] = uniformFloat(gen, 2.0f, 4.0f);
        ASSERT_GE(value, 2.0f);
        ASSERT_LE(value, 4.0f);
        // 2.6 lies 30 % into [2, 4]: (2.6 − 2) / 2 = 0.3. Over 10000 draws the standard deviation
        // of the share is about 0.0046, so the 0.02 tolerance holds for a uniform generator.
        below += value < 2.6f ? 1 : 0;
        gen = next;
    }
    // About 30 % of the draws fall in the lowest 30 % of the range.
    EXPECT_NEAR(below / double(draws), 0.3, 0.02);
}

TEST(RandomDraws, SplitGeneratorsDiffer) {
    // The two halves of a split must start different streams.
    auto const [fresh, next] = splitGen(RandomGen{3});
    EXPECT_NE(uniformFloat(fresh, 0, 1).first, uniformFloat(next, 0, 1).first);
    // The process-wide generator is shared state, so reseeding it with the same seed must replay
    // the same sequence of splits: the first split after the second seeding equals first.
    seedProcessGenerator(9);
    RandomGen const first = splitProcessGenerator();
    RandomGen const second = splitProcessGenerator();
    EXPECT_NE(first, second);
    seedProcessGenerator(9);
    EXPECT_EQ(splitProcessGenerator(), first);
}

// --- Paddle ----------------------------------------------------------------------------------

TEST(Paddle, FollowsThePointerWithinTheField) {
    struct Row {
        int mouseX;
        float paddleX;
    };
    // The rows fit x = mouseX − 56 clamped to 0..800 − 112: 400 → 344, 56 → 0, 744 → 688, and
    // anything past 744 stays at 688. For every pointer height tried, y stays 5.
    std::vector<Row> const rows{{400, 344}, {56, 0},    {10, 0},    {-30, 0},
                                {744, 688}, {790, 688}, {900, 688}, {100, 44}};
    for (auto const& row : rows) {
        SCOPED_TRACE(row.mouseX);
        for (int mouseY : {0, 300, 5000}) {
            UserInput const input{{row.mouseX, mouseY}, false, false};
            EXPECT_EQ(paddlePosition(input, 800), (Vec2{row.paddleX, 5}));
        }
    }
    // The limit follows the field the level was set up with.
    EXPECT_EQ(paddlePosition(UserInput{{900, 0}, false, false}, 400), (Vec2{288, 5}));
    // paddleWire applies the same placement for its field width (pointer 400 → 344), whatever the
    // time step and button state.
    auto const step = paddleWire(800).step(0.5, UserInput{{400, 1}, true, true});
    EXPECT_EQ(*wire::produced(step.signal), (Vec2{344, 5}));
}

// --- Ball motion -----------------------------------------------------------------------------

TEST(BallMotion, WallsAndCeilingReflectTheBall) {
    struct Row {
        char const* name;
        Ball ball;
        Hit wall;
        Ball after; // after 0.01 s
    };
    // The ball box is 16 square with the position as its bottom-left corner: at x 784 its right
    // edge only touches 800, at 790 it reaches 806. A hit mirrors the box about the wall (806 →
    // 794, so x 778), flips that velocity component, then moves by velocity × 0.01 (778 − 1 =
    // 777). Only the left, right and top walls are checked; the floor is open. A wall hit flips
    // the velocity whatever its sign: x −2 mirrors to 2, velocity becomes −100, x ends at 1.
    std::vector<Row> const rows{
        {"free flight", {{100, 300}, {0, 350}}, NoHit{}, {{100, 303.5f}, {0, 350}}},
        {"left wall", {{-3, 300}, {-100, 50}}, HitLeft{0}, {{4, 300.5f}, {100, 50}}},
        {"right wall", {{790, 300}, {100, 50}}, HitRight{800}, {{777, 300.5f}, {-100, 50}}},
        {"ceiling", {{400, 556}, {0, 200}}, HitTop{568}, {{400, 546}, {0, -200}}},
        {"touching the left wall", {{0, 300}, {-100, 0}}, NoHit{}, {{-1, 300}, {-100, 0}}},
        {"touching the right wall", {{784, 300}, {100, 0}}, NoHit{}, {{785, 300}, {100, 0}}},
        {"touching the ceiling", {{400, 552}, {0, 100}}, NoHit{}, {{400, 553}, {0, 100}}},
        {"left before the ceiling", {{-2, 560}, {-100, 100}}, HitLeft{0}, {{3, 561}, {100, 100}}},
        {"the floor is open", {{400, -8}, {0, -100}}, NoHit{}, {{400, -9}, {0, -100}}},
        {"moving away is still flipped", {{-2, 300}, {100, 0}}, HitLeft{0}, {{1, 300}, {-100, 0}}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        Rect const box = ballRect(row.ball.position);
        // The field is 800 wide and 568 high.
        Hit const wall = wallHit(box, {800, 568});
        EXPECT_EQ(wall, row.wall) << showHit(wall);
        // No paddle offset is given, so only the wall hit acts.
        Ball const after = bounceBall(row.ball, wall, std::nullopt, 0.01f);
        EXPECT_NEAR(after.position.x, row.after.position.x, 1e-3);
        EXPECT_NEAR(after.position.y, row.after.position.y, 1e-3);
        EXPECT_EQ(after.velocity, row.after.velocity);
    }
}

TEST(BallMotion, BrickHitsMirrorAboutTheTouchedFace) {
    struct Row {
        Hit hit;
        Ball after;
    };
    Ball const ball{{100, 200}, {50, -50}};
    // Each face mirrors the ball's matching side about the face and flips one velocity component
    // before the 0.01 s move. HitLeft 96 takes the left edge 100 to 92, then −0.5 gives 91.5.
    // HitRight 118 takes the right edge 116 to 120, so x 104 and then 103.5. HitTop 214 takes the
    // top 216 to 212, so y 196 and then 196.5.
    std::vector<Row> const rows{
        {HitLeft{96}, {{91.5f, 199.5f}, {-50, -50}}},
        {HitRight{118}, {{103.5f, 199.5f}, {-50, -50}}},
        {HitTop{214}, {{100.5f, 196.5f}, {50, 50}}},
        {HitBottom{202}, {{100.5f, 204.5f}, {50, 50}}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(showHit(row.hit));
        Ball const after = bounceBall(ball, row.hit, std::nullopt, 0.01f);
        EXPECT_NEAR(after.position.x, row.after.position.x, 1e-3);
        EXPECT_NEAR(after.position.y, row.after.position.y, 1e-3);
        EXPECT_EQ(after.velocity, row.after.velocity);
    }
}

TEST(BallMotion, ThePaddleCountsWhileTheBallOverlapsItsWidthAndTop) {
    struct Row {
        char const* name;
        Vec2 ball;
        std::optional<float> offset;
    };
    Vec2 const paddle{300, 5};
    // For a paddle at (300, 5) the offset is the ball centre's x minus the paddle centre's 356. A
    // ball at x 348 has its centre at 356 and gives 0, one at 284 gives 292 − 356 = −64, and one
    // at 412 gives 64. The rows show an offset only from −64 to 64 inclusive and only while the
    // ball's bottom is at most 27, with no lower limit.
    std::vector<Row> const rows{
        {"centre over centre", {348, 20}, 0.0f},
        {"bottom exactly at the hit line", {348, 27}, 0.0f},
        {"bottom just above the hit line", {348, 27.01f}, std::nullopt},
        {"touching the left end", {284, 20}, -64.0f},
        {"left of the paddle", {283.9f, 20}, std::nullopt},
        {"touching the right end", {412, 20}, 64.0f},
        {"right of the paddle", {412.1f, 20}, std::nullopt},
        {"far below still counts", {348, -0.0f}, 0.0f},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(paddleHitOffset(paddle, ballRect(row.ball)), row.offset);
    }
}

TEST(BallMotion, PaddleBouncesLeaveUpwardsWithinTheAngleLimits) {
    float const pi = std::numbers::pi_v<float>;
    float const diagonal = std::sqrt(80000.0f);
    struct Row {
        char const* name;
        Vec2 velocity;
        float offset;
        Vec2 expected;
    };
    // The ball keeps its speed and always leaves upwards. At the right end it leaves pi/2 −
    // asin(64/112), about 55 degrees from the x axis. The rows also show a clamp to 45..135
    // degrees that depends on the incoming direction: a flat ball at the right end and a rising
    // ball at the centre both leave at 45 degrees.
    std::vector<Row> const rows{
        {"straight down at the centre", {0, -350}, 0, {0, 350}},
        {"down and right at the centre",
         {200, -200},
         0,
         {diagonal * std::cos(pi / 4), diagonal * std::sin(pi / 4)}},
        {"right end",
         {0, -350},
         64,
         {350 * std::cos(pi / 2 - std::asin(64.0f / 112)),
          350 * std::sin(pi / 2 - std::asin(64.0f / 112))}},
        {"right end, flat: held at 45 degrees",
         {300, -100},
         64,
         {std::sqrt(100000.0f) * std::cos(pi / 4), std::sqrt(100000.0f) * std::sin(pi / 4)}},
        {"left end, flat: held at 135 degrees",
         {-300, -100},
         -64,
         {std::sqrt(100000.0f) * std::cos(3 * pi / 4),
          std::sqrt(100000.0f) * std::sin(3 * pi / 4)}},
        {"rising ball hit from below still leaves upwards",
         {0, 350},
         0,
         {350 * std::cos(pi / 4), 350 * std::sin(pi / 4)}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        Vec2 const v = paddleBounceVelocity(row.velocity, row.offset);
        EXPECT_NEAR(v.x, row.expected.x, 1e-3);
        EXPECT_NEAR(v.y, row.expected.y, 1e-3);
        // The speed check uses a looser tolerance, since the float trigonometry rounds the
        // magnitude more than each component.
        EXPECT_NEAR(std::hypot(v.x, v.y), std::hypot(row.velocity.x, row.velocity.y), 1e-2);
    }
}

TEST(BallMotion, APaddleHitMirrorsAboutTheFixedLineAndWinsOverOtherHits) {
    Ball const ball{{348, 20}, {0, -350}};
    for (Hit const& hit : std::vector<Hit>{NoHit{}, HitBottom{400}, HitLeft{0}}) {
        SCOPED_TRACE(showHit(hit));
        // With a paddle offset given, the other hit is ignored: the bottom at 20 mirrors about y
        // 27 to 34, then rises 350 × 0.01 = 3.5 to 37.5, and the velocity turns straight up.
        Ball const after = bounceBall(ball, hit, 0.0f, 0.01f);
        EXPECT_NEAR(after.position.x, 348, 1e-3);
        EXPECT_NEAR(after.position.y, 34 + 3.5f, 1e-3);
        EXPECT_NEAR(after.velocity.x, 0, 1e-3);
        EXPECT_NEAR(after.velocity.y, 350, 1e-3);
    }
}

// --- Launch input ----------------------------------------------------------------------------

namespace {

// 'b' button held, 's' space held, '-' neither, '+' both.
std::vector<bool> launches(std::string const& script) {
    // The launch event is a wire stepped once per script character with a 16 ms delta. Each step's
    // next wire replaces event, so whatever the space part remembers from earlier steps carries
    // over.
    auto event = clickOrSpaceEvent();
    std::vector<bool> fired;
    for (char c : script) {
        UserInput const input{{0, 0}, c == 'b' || c == '+', c == 's' || c == '+'};
        auto step = event.step(0.016, input);
        if (auto const* out = wire::produced(step.signal)) {
            // Whenever it fires, the produced input must report the same button state as the input
            // given.
            EXPECT_EQ(out->leftMouseDown, input.leftMouseDown);
        }
        fired.push_back(wire::produced(step.signal) != nullptr);
        event = step.next;
    }
    return fired;
}

} // namespace

TEST(LaunchInput, ButtonHeldOrSpaceReleased) {
    struct Row {
        char const* name;
        std::string script;
        std::vector<bool> fired;
    };
    // The rows show the rule: a held button fires on every step it is held, and the bar fires on
    // the step after it is released. The first firing the space part would make is swallowed,
    // whether that comes at the first step with nothing pressed or at the first release of a bar
    // held from the start.
    std::vector<Row> const rows{
        {"nothing pressed: the first firing is swallowed", "----", {0, 0, 0, 0}},
        {"bar up at the start; pressed in step 3, released in step 5",
         "--ss--",
         {0, 0, 0, 0, 1, 0}},
        {"bar held at the start: its first release is swallowed", "s--ss-", {0, 0, 0, 0, 0, 1}},
        {"button held fires every step", "bbb-", {1, 1, 1, 0}},
        {"button with the bar held", "+++", {1, 1, 1}},
        {"holding the bar never fires", "ssss", {0, 0, 0, 0}},
        // The space part keeps watching while the button is held: the release after a held
        // button still counts, because the swallowed firing happened in the first step.
        {"bar pressed and released under a held button", "b+b-", {1, 1, 1, 0}},
        {"bar released while the button is held, then nothing", "-+b-", {0, 1, 1, 0}},
        {"the release after the button counts", "-+--", {0, 1, 1, 0}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(launches(row.script), row.fired);
    }
}

// --- Brick collision -------------------------------------------------------------------------

namespace {

// A brick wire that removes the brick on its `hitsToBreak`-th hit and moves it one sprite
// column to the right on each hit before.
BrickWire crumbling(int hitsToBreak) {
    using Step = wire::Step<BrickStrike, BrickAnswer>;
    // Each step returns the answer and the wire to use for the next hit. A step without a strike
    // keeps the brick and the count. A strike shifts the sprite column by one and reports removal
    // once the count reaches 1, so crumbling(3) survives two hits (columns 1 and 2) and goes on
    // the third.
    return BrickWire([hitsToBreak](wire::NoContext&, double, BrickStrike const& in) {
        if (!in.struck)
            return Step{BrickAnswer{in.brick, false}, crumbling(hitsToBreak)};
        Brick moved = in.brick;
        moved.brickCell.first += 1;
        return Step{BrickAnswer{moved, hitsToBreak <= 1}, crumbling(hitsToBreak - 1)};
    });
}

// The width in sprite columns is the box width over 32, so a 96-wide box gives 3. The last field,
// 10, is the points that show up in the results of broken breakable bricks.
Brick brickAt(Rect box, int hitsToBreak = 1, bool breakable = true) {
    return Brick{{box.left, box.bottom},
                 box,
                 {0, 0},
                 static_cast<std::int32_t>((box.right - box.left) / 32),
                 crumbling(hitsToBreak),
                 breakable,
                 false,
                 10};
}

} // namespace

TEST(BrickCollision, TheShallowestFaceTheBallMovesIntoIsHit) {
    Rect const box{100, 200, 196, 232};
    struct Row {
        char const* name;
        Ball ball;
        Hit hit;
    };
    // The box spans x 100..196 and y 200..232, and the ball is 16 square. The rows fit this rule:
    // a face counts when the ball moves into it, overlaps it by more than 0 and at most 16, and
    // has its centre within the face's extent, ends included. The shallowest such face wins, and a
    // tie goes to the left face over the bottom one. At (93, 194) the left face is 109 − 100 = 9
    // deep and the bottom face 210 − 200 = 10, so HitRight 100. At (94, 192) they are 10 and 8, so
    // HitTop 200.
    std::vector<Row> const rows{
        {"right side into the left face", {{93, 194}, {100, 100}}, HitRight{100}},
        {"equal depths: the table order wins", {{94, 194}, {100, 100}}, HitRight{100}},
        {"top into the bottom face", {{94, 192}, {100, 100}}, HitTop{200}},
        {"left side into the right face", {{190, 210}, {-50, 0}}, HitLeft{196}},
        {"bottom into the top face", {{150, 228}, {0, -50}}, HitBottom{232}},
        {"touching the left face is no overlap", {{84, 210}, {100, 0}}, NoHit{}},
        {"touching the bottom face is no overlap", {{150, 184}, {0, 100}}, NoHit{}},
        {"moving away from the only face it overlaps", {{93, 210}, {-100, 0}}, NoHit{}},
        {"standing still never hits", {{150, 210}, {0, 0}}, NoHit{}},
        {"no sideways speed: only top or bottom", {{90, 210}, {0, 100}}, NoHit{}},
        {"corner overlapped less than 8 both ways", {{90, 190}, {100, 100}}, NoHit{}},
        {"corner with the centre beside the face", {{92, 192}, {100, 100}}, HitRight{100}},
        {"16 deep still counts", {{100, 210}, {100, 0}}, HitRight{100}},
        {"just over 16 deep on every side", {{100.5f, 210}, {100, 0}}, NoHit{}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        Hit const hit = brickHit(row.ball, brickAt(box));
        EXPECT_EQ(hit, row.hit) << showHit(hit);
    }
}

TEST(BrickCollision, OnlyTheFirstStruckBrickCountsAndItsWireIsStepped) {
    // The second and third bricks overlap in x (100..132 and 116..148). The third needs two hits,
    // and the last is unbreakable with a hit count it never reaches.
    std::vector<Brick> const bricks{brickAt({0, 400, 32, 432}), brickAt({100, 400, 132, 432}),
                                    brickAt({116, 400, 148, 432}, 2),
                                    brickAt({300, 400, 332, 432}, 1000, false)};
    struct Row {
        char const* name;
        Ball ball;
        BrickResult result;
        std::vector<float> leftEdges; // of the bricks after the collision
        std::vector<int> cellColumns;
    };
    // A ball at x 110 (box 110..126) touches both overlapping bricks, but only the first in the
    // list is stepped and removed. One at x 140 reaches only the third brick, which survives with
    // its column moved to 1. The unbreakable brick is still stepped, so its column moves too, but
    // it stays and gives no points.
    std::vector<Row> const rows{
        {"nothing struck",
         {{200, 300}, {0, 350}},
         {NoHit{}, std::nullopt},
         {0, 100, 116, 300},
         {0, 0, 0, 0}},
        {"overlapping two bricks: the first in sequence breaks",
         {{110, 390}, {0, 350}},
         {HitTop{400}, 10},
         {0, 116, 300},
         {0, 0, 0}},
        {"a brick that takes two hits is replaced in place",
         {{140, 390}, {0, 350}},
         {HitTop{400}, 10},
         {0, 100, 116, 300},
         {0, 0, 1, 0}},
        {"an unbreakable brick gives no points",
         {{310, 390}, {0, 350}},
         {HitTop{400}, std::nullopt},
         {0, 100, 116, 300},
         {0, 0, 0, 1}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto const [after, result] = collideBall(0.01, bricks, row.ball);
        EXPECT_EQ(result, row.result) << showHit(result.hit);
        std::vector<float> lefts;
        std::vector<int> columns;
        for (auto const& brick : after) {
            lefts.push_back(brick.brickRect.left);
            columns.push_back(brick.brickCell.first);
        }
        EXPECT_EQ(lefts, row.leftEdges);
        EXPECT_EQ(columns, row.cellColumns);
    }
}

TEST(BrickCollision, ABrickStruckTwiceInAStepSeesItsReplacement) {
    std::vector<Brick> const bricks{brickAt({100, 400, 132, 432}, 3)};
    Ball const ball{{110, 390}, {0, 350}};
    auto const first = collideBall(0.01, bricks, ball);
    // The second call is given the bricks returned by the first, so it steps the successor wire
    // the first strike stored.
    auto const second = collideBall(0.01, first.bricks, ball);
    ASSERT_EQ(second.bricks.size(), 1u);
    // Stepped twice: its stored successor is the one after the second hit.
    EXPECT_EQ(second.bricks[0].brickCell.first, 2);
    auto const third = collideBall(0.01, second.bricks, ball);
    EXPECT_TRUE(third.bricks.empty());
    // A removed brick lets the next ball through.
    auto const fourth = collideBall(0.01, third.bricks, ball);
    EXPECT_EQ(fourth.result, (BrickResult{NoHit{}, std::nullopt}));
}

TEST(BrickCollision, AStruckBrickWhoseWireInhibitsStopsTheStep) {
    Brick broken = brickAt({100, 400, 132, 432});
    // The inhibit wire produces nothing when stepped.
    broken.brickWire = wire::inhibit<BrickStrike, BrickAnswer>();
    Ball const ball{{110, 390}, {0, 350}};
    // collideBall turns a struck brick's empty step into a std::logic_error instead of a result;
    // the check looks for the location text in its message.
    try {
        (void)collideBall(0.01, {broken}, ball);
        FAIL() << "the step went on";
    } catch (std::logic_error const& e) {
        EXPECT_THAT(e.what(), HasSubstr("src\\Game:(460,15)-(461,70)"));
    }
    // A brick that is not struck is never stepped.
    EXPECT_EQ(collideBall(0.01, {broken}, Ball{{300, 390}, {0, 350}}).result.hit, Hit(NoHit{}));
}

TEST(BrickCollision, TilesOfVisibleBricksLeftToRight) {
    Brick wide = brickAt({64, 500, 160, 532});
    wide.brickCell = {2, 1};
    Brick hidden = brickAt({0, 400, 32, 432});
    hidden.brickHidden = true;
    Brick empty = brickAt({200, 400, 232, 432});
    empty.brickWidth = 0;
    Brick single = brickAt({300, 400, 332, 432});
    single.brickCell = {5, 0};
    // A brick gives one tile per sprite column of its width, 32 apart, with the column index
    // counting up from brickCell. The 96-wide brick at 64 gives tiles at 64, 96 and 128 with
    // columns 2, 3 and 4. Hidden bricks and zero-width bricks give none.
    std::vector<BrickTile> const expected{
        {64, 500, 2, 1}, {96, 500, 3, 1}, {128, 500, 4, 1}, {300, 400, 5, 0}};
    EXPECT_EQ(brickTiles({wide, hidden, empty, single}), expected);
    EXPECT_TRUE(brickTiles({}).empty());
}

// --- World updates ---------------------------------------------------------------------------

TEST(WorldUpdates, LosingTheLastBallCostsALifeOrTheGame) {
    World const world{{}, {600, 5}, {}, GameState::StatePlaying, 50, 2, RandomGen{1}};
    // With no balls left and lives to spare, loseBall takes a life and puts a new ball 48 right of
    // the paddle at y 28 (600 → 648).
    World const lost = loseBall(world);
    EXPECT_EQ(lost.lives, 1);
    EXPECT_EQ(lost.balls, (std::vector<Vec2>{{648, 28}}));
    EXPECT_EQ(lost.gameState, GameState::StatePlaying);

    World last = world;
    last.lives = 0;
    // At zero lives the game is lost instead, lives stay at 0 and no ball is added.
    World const over = loseBall(last);
    EXPECT_EQ(over.gameState, GameState::StateLose);
    EXPECT_EQ(over.lives, 0);
    EXPECT_TRUE(over.balls.empty());
}

TEST(WorldUpdates, ALevelIsWonWhenNoBreakableBrickIsLeft) {
    World const playing{{}, {0, 5}, {}, GameState::StatePlaying, 0, 3, RandomGen{1}};
    Brick const breakable = brickAt({0, 400, 32, 432});
    Brick const unbreakable = brickAt({0, 400, 32, 432}, 1, false);
    Brick hidden = breakable;
    hidden.brickHidden = true;
    struct Row {
        char const* name;
        GameState before;
        std::vector<Brick> bricks;
        GameState after;
    };
    // Hidden breakable bricks still count as left. Only StatePlaying can turn into StateWin; a
    // finished game keeps its state whatever the bricks.
    std::vector<Row> const rows{
        {"no bricks", GameState::StatePlaying, {}, GameState::StateWin},
        {"only unbreakable bricks", GameState::StatePlaying, {unbreakable}, GameState::StateWin},
        {"a breakable brick left",
         GameState::StatePlaying,
         {unbreakable, breakable},
         GameState::StatePlaying},
        {"a hidden breakable brick left",
         GameState::StatePlaying,
         {hidden},
         GameState::StatePlaying},
        {"a lost game stays lost", GameState::StateLose, {}, GameState::StateLose},
        {"a won game stays won", GameState::StateWin, {breakable}, GameState::StateWin},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        World before = playing;
        before.gameState = row.before;
        EXPECT_EQ(checkWin(before, row.bricks).gameState, row.after);
    }
    // setBalls keeps only each ball's position; the velocities passed in do not show in
    // world.balls.
    World const moved = setBalls(playing, {{{10, 20}, {1, 2}}, {{30, 40}, {3, 4}}});
    EXPECT_EQ(moved.balls, (std::vector<Vec2>{{10, 20}, {30, 40}}));
}
