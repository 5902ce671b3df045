/*
 * Tests each stage of the level step on its own and then the whole level wire: one ball, the ball
 * list (resting, launching, extra balls, lost balls and lives), bricks built from tile properties,
 * scoring, and the level wire over maps built in code. Most tests build a StepContext from the
 * shared config, a World and an empty sound log, step a wire by a dt, and check what it produced,
 * what it wrote into the World and which sounds it logged. ListRun and LevelRun carry a wire from
 * step to step the way the game does: each step's `next` replaces the wire before the following
 * step.
 */
#include "GameFixtures.hpp"
#include "core/TextForm.hpp"
#include "game/Game.hpp"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// The stages of a level step: balls, bricks from tile properties, scoring, and the level wire
// over tile maps built in code.

namespace {

using testing::AllOf;
using testing::HasSubstr;

// Every StepContext in these tests is built on this pair of the screen and game configurations, so
// field sizes such as 800 pixels across and 568 high come from them.
Game::Config const config{screenConfig, gameConfig};

// A World in play with no balls, no bricks and score 0. Tests that check the generator afterwards
// pass their own, since only a known start lets them count the draws.
World worldWith(Vec2 paddle, std::int32_t lives = 3, RandomGen gen = RandomGen{1}) {
    return World{{}, paddle, {}, GameState::StatePlaying, 0, lives, gen};
}

// A result with no hit and no points. In these tests a hit whose points are nullopt stands for an
// unbreakable brick, and a hit with points stands for a breakable one.
BrickResult const nothingStruck{NoHit{}, std::nullopt};

// Writes "b" for each Bounce and "h" for any other sound, in logged order, so a row can give its
// expected sounds as a short string such as "bh".
std::string soundNames(SoundLog const& log) {
    std::string names;
    for (auto const sound : log)
        names += sound == GameSound::Bounce ? "b" : "h";
    return names;
}

// A generator whose first `count` draws over [0, 1] all fall below (or all at or above) the
// given chance.
RandomGen generatorDrawing(bool below, float chance, int count = 1) {
    // Tries seeds 0, 1, 2 and so on and keeps the first that passes. The loop has no bound, so the
    // asked side must be reachable: with `below` true and a chance of 0, no draw in [0, 1] can
    // pass.
    for (std::uint64_t seed = 0;; ++seed) {
        RandomGen gen{seed};
        bool all = true;
        for (int i = 0; i < count && all; ++i) {
            // Each draw advances the generator through the pair's second member, so the seed is
            // judged on the same sequence of draws the game would make from it.
            auto const [draw, next] = uniformFloat(gen, 0, 1);
            // `all` stays true only while each draw falls on the asked side; the loop condition
            // stops at the first miss.
            all = (draw < chance) == below;
            gen = next;
        }
        // A fresh generator of the seed, not the advanced one, so the game starts from the very
        // draws that were just checked.
        if (all)
            return RandomGen{seed};
    }
}

} // namespace

// --- One ball --------------------------------------------------------------------------------

TEST(BallWire, MovesBouncesAndAsksForTheBounceSoundOnWallsAndThePaddle) {
    // One single-step case: the ball before the step, the brick hit reported for it, the paddle,
    // whether the ball is lost, the ball expected after (nullopt skips the position check), and
    // the sounds expected.
    struct Row {
        char const* name;
        Ball ball;
        Hit brick;
        Vec2 paddle;
        bool lost;
        std::optional<Ball> after; // where it is checked
        std::string sounds;
    };
    // Most rows put their ball away from this paddle; the paddle rows put the ball at x 648 above
    // it. Free flight, for example: y 300 + 350 × 0.01 = 303.5. Left wall: x -3 - 1 = -4 is
    // mirrored to 4 and the x speed turns to 100.
    Vec2 const farPaddle{600, 5};
    std::vector<Row> const rows{
        {"free flight",
         {{100, 300}, {0, 350}},
         NoHit{},
         farPaddle,
         false,
         Ball{{100, 303.5f}, {0, 350}},
         ""},
        {"left wall",
         {{-3, 300}, {-100, 50}},
         NoHit{},
         farPaddle,
         false,
         Ball{{4, 300.5f}, {100, 50}},
         "b"},
        {"brick alone gives no sound",
         {{100, 300}, {0, 350}},
         HitTop{316},
         farPaddle,
         false,
         Ball{{100, 296.5f}, {0, -350}},
         ""},
        {"brick wins the motion, the wall still sounds",
         {{790, 390}, {100, -100}},
         HitBottom{400},
         farPaddle,
         false,
         Ball{{791, 411}, {100, 100}},
         "b"},
        {"paddle",
         {{648, 20}, {0, -350}},
         NoHit{},
         farPaddle,
         false,
         Ball{{648, 37.5f}, {0, 350}},
         "b"},
        {"paddle wins over a brick",
         {{648, 20}, {0, -350}},
         HitLeft{10},
         farPaddle,
         false,
         Ball{{648, 37.5f}, {0, 350}},
         "b"},
        {"paddle and wall sound once",
         {{-2, 10}, {0, -350}},
         NoHit{},
         {0, 5},
         false,
         std::nullopt,
         "b"},
        {"exactly at the bottom edge is in play",
         {{100, 0}, {0, -100}},
         NoHit{},
         farPaddle,
         false,
         Ball{{100, -1}, {0, -100}},
         ""},
        {"below the edge is lost, even over the paddle",
         {{648, -0.5f}, {0, -100}},
         NoHit{},
         farPaddle,
         true,
         std::nullopt,
         ""},
        {"lost beside a wall makes no sound",
         {{-3, -0.5f}, {0, -100}},
         NoHit{},
         farPaddle,
         true,
         std::nullopt,
         ""},
    };
    // Each row gets a fresh context and takes one 0.01 s step. `before` holds the World so the
    // last check can show that the ball wire wrote only into the log.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        StepContext step{config, worldWith(row.paddle), {}};
        World const before = step.world;
        // BallInput pairs the row's hit (with no points) with the paddle position.
        auto const [signal, next] =
            ballWire(row.ball).step(step, 0.01, BallInput{{row.brick, std::nullopt}, row.paddle});
        auto const* out = wire::produced(signal);
        // A lost ball produces nothing, so `produced` gives null; for example, y -0.5 is lost
        // while y 0 is still in play and moves to -1.
        EXPECT_EQ(out == nullptr, row.lost);
        // Rows with no expected ball check only the loss and the sounds.
        if (out && row.after) {
            EXPECT_NEAR(out->position.x, row.after->position.x, 1e-3);
            EXPECT_NEAR(out->position.y, row.after->position.y, 1e-3);
            EXPECT_NEAR(out->velocity.x, row.after->velocity.x, 1e-3);
            EXPECT_NEAR(out->velocity.y, row.after->velocity.y, 1e-3);
        }
        EXPECT_EQ(soundNames(step.log), row.sounds);
        EXPECT_EQ(step.world, before); // a ball never changes the World itself
    }
}

// The ball's position lives in the wire: four 0.01 s steps from y 300 at 350 per second give 300 +
// 4 × 3.5 = 314. If the loop did not keep `.next`, every step would start again at 300 and give
// 303.5.
TEST(BallWire, TheNextStepStartsWhereThisOneEnded) {
    StepContext step{config, worldWith({600, 5}), {}};
    auto w = ballWire({{100, 300}, {0, 350}});
    for (int i = 0; i < 3; ++i)
        w = w.step(step, 0.01, BallInput{nothingStruck, {600, 5}}).next;
    auto const last = w.step(step, 0.01, BallInput{nothingStruck, {600, 5}});
    EXPECT_NEAR(wire::produced(last.signal)->position.y, 314, 1e-3);
}

// --- The ball list ---------------------------------------------------------------------------

namespace {

// The mouse's height is fixed at 300; only x, the button and the space bar matter here. In these
// tests the paddle's x is the mouse's x less 56, so x 400 gives 344 and x 656 gives 600.
UserInput mouseAt(int x, bool button = false, bool space = false) {
    return UserInput{{x, 300}, button, space};
}

// A ball list wire and the context it writes into, both kept across steps.
struct ListRun {
    GameWire<BallListInput, std::vector<Ball>> wire;
    StepContext step;

    std::vector<Ball> stepWith(UserInput input, std::vector<BrickResult> results = {},
                               double dt = 0.01) {
        // The paddle goes into the World before the step, as the level puts it there, since the
        // resting ball is placed from it.
        Vec2 const paddle = paddlePosition(input, 800);
        step.world.paddle = paddle;
        // Cleared each step so that a step's sounds can be checked on their own.
        step.log.clear();
        auto [signal, next] = wire.step(step, dt, BallListInput{input, paddle, results});
        wire = next;
        // Dereferenced without a check; in these runs the list always produces a vector, even an
        // empty one when the last ball is lost.
        return *wire::produced(signal);
    }
};

} // namespace

// The resting ball sits at the paddle's x + 48, at y 28, and follows the paddle: mouse x 100 gives
// paddle 44 and ball 92.
TEST(BallList, ABallRestsOnThePaddleUntilLaunched) {
    ListRun run{ballListWire(), {config, worldWith({344, 5}), {}}};
    for (int x : {400, 100, 700}) {
        SCOPED_TRACE(x);
        auto const balls = run.stepWith(mouseAt(x));
        Vec2 const paddle = paddlePosition(mouseAt(x), 800);
        ASSERT_EQ(balls.size(), 1u);
        EXPECT_EQ(balls[0], (Ball{{paddle.x + 48, 28}, {0, 0}}));
        EXPECT_EQ(run.step.world.balls, (std::vector<Vec2>{{paddle.x + 48, 28}}));
    }
    // Button pressed with dt 0.02: the ball leaves from x 392 (paddle 344 + 48) at (0, 350) and
    // moves 350 × 0.02 = 7 up to y 35 in that same step.
    auto const launched = run.stepWith(mouseAt(400, true), {}, 0.02);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].velocity, (Vec2{0, 350}));
    EXPECT_NEAR(launched[0].position.x, 392, 1e-4);
    EXPECT_NEAR(launched[0].position.y, 28 + 350 * 0.02f, 1e-4);
    EXPECT_EQ(run.step.world.balls, (std::vector<Vec2>{launched[0].position}));
    // In play the ball no longer follows the paddle.
    auto const flying = run.stepWith(mouseAt(100), {nothingStruck});
    ASSERT_EQ(flying.size(), 1u);
    EXPECT_NEAR(flying[0].position.x, 392, 1e-4);
}

// The expected generator counts the draws made, not only the balls added. A breakable strike makes
// no draw. Five balls in play make no draw, while four balls with two unbreakable strikes end with
// six.
TEST(BallList, ExtraBallsComeOnlyFromUnbreakableStrikesBelowTheLimit) {
    float const chance = gameConfig.spawnChance;
    BrickResult const unbreakable{HitTop{400}, std::nullopt};
    BrickResult const breakable{HitTop{400}, 10};
    // `ballsInPlay` balls, one brick result for each of them, the starting generator, the ball
    // count after the step, and how many draws the step should have used.
    struct Row {
        char const* name;
        std::size_t ballsInPlay;
        std::vector<BrickResult> results;
        RandomGen gen;
        std::size_t ballsAfter;
        int draws;
    };
    std::vector<Row> const rows{
        {"a draw below the chance adds a ball",
         2,
         {nothingStruck, unbreakable},
         generatorDrawing(true, chance),
         3,
         1},
        {"a draw at or above the chance adds none",
         2,
         {unbreakable, nothingStruck},
         generatorDrawing(false, chance),
         2,
         1},
        {"a breakable brick never spawns",
         2,
         {breakable, breakable},
         generatorDrawing(true, chance),
         2,
         0},
        {"no draw at the limit", 5, std::vector<BrickResult>(5, unbreakable),
         generatorDrawing(true, chance), 5, 0},
        {"below the limit several may come in one step",
         4,
         {unbreakable, nothingStruck, unbreakable, nothingStruck},
         generatorDrawing(true, chance, 2),
         6,
         2},
    };
    // Each row gets its own balls, 50 pixels apart and all in flight, so that only the brick
    // results and the draws decide how many come out.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<GameWire<BallInput, Ball>> wires;
        for (std::size_t i = 0; i < row.ballsInPlay; ++i)
            wires.push_back(ballWire({{100.0f + 50 * i, 300}, {30, 200}}));
        StepContext step{config, worldWith({600, 5}, 3, row.gen), {}};
        auto const out = ballsWire(wires).step(step, 0.01, {mouseAt(656), {600, 5}, row.results});
        auto const& balls = *wire::produced(out.signal);
        EXPECT_EQ(balls.size(), row.ballsAfter);

        // Advances a copy of the starting generator exactly `draws` times, so an extra draw or a
        // missing one makes the comparison fail.
        RandomGen expected = row.gen;
        for (int i = 0; i < row.draws; ++i)
            expected = uniformFloat(expected, 0, 1).second;
        EXPECT_EQ(step.world.randomGen, expected);
    }
}

// Ball 1 (speed -40, 100) strikes HitLeft and turns to (40, 100). The extra ball is appended at
// the same position with the x speed mirrored: (-40, 100).
TEST(BallList, AnExtraBallFollowsTheBallThatSpawnedItMirrored) {
    std::vector<GameWire<BallInput, Ball>> const wires{ballWire({{100, 300}, {30, 200}}),
                                                       ballWire({{200, 300}, {-40, 100}})};
    StepContext step{config, worldWith({600, 5}, 3, generatorDrawing(true, 0.3f)), {}};
    std::vector<BrickResult> const results{nothingStruck, {HitLeft{180}, std::nullopt}};
    auto const out = ballsWire(wires).step(step, 0.01, {mouseAt(656), {600, 5}, results});
    auto const& balls = *wire::produced(out.signal);
    ASSERT_EQ(balls.size(), 3u);
    EXPECT_EQ(balls[2].position, balls[1].position);
    EXPECT_EQ(balls[1].velocity, (Vec2{40, 100}));
    EXPECT_EQ(balls[2].velocity, (Vec2{-40, 100}));
    EXPECT_EQ(soundNames(step.log), ""); // an extra ball makes no sound
    // The extra ball's own wire moves it from the next step on.
    auto const later = out.next.step(step, 0.01, {mouseAt(656), {600, 5}, {3, nothingStruck}});
    auto const& moved = *wire::produced(later.signal);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_NEAR(moved[2].position.x, balls[2].position.x - 0.4f, 1e-3);
}

// The struck ball at y -1 moving down is lost in this step: no extra ball, no draw (the generator
// is unchanged) and no life lost while another ball remains. The other ball moves to 300 + 30 ×
// 0.01 = 300.3.
TEST(BallList, ALostStruckBallDrawsNothing) {
    std::vector<GameWire<BallInput, Ball>> const wires{ballWire({{100, -1}, {30, -200}}),
                                                       ballWire({{300, 300}, {30, 200}})};
    RandomGen const gen = generatorDrawing(true, 0.3f);
    StepContext step{config, worldWith({600, 5}, 3, gen), {}};
    auto const out = ballsWire(wires).step(
        step, 0.01, {mouseAt(656), {600, 5}, {{HitTop{0}, std::nullopt}, nothingStruck}});
    auto const& balls = *wire::produced(out.signal);
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_NEAR(balls[0].position.x, 300.3f, 1e-3);
    EXPECT_EQ(step.world.randomGen, gen);
    EXPECT_EQ(step.world.lives, 3);
}

// Three balls, of which two touch a wall in this step; the log shows one "b" for each of those
// two.
TEST(BallList, EachBallThatTouchesAWallAsksForOneBounce) {
    std::vector<GameWire<BallInput, Ball>> const wires{ballWire({{-1, 300}, {-30, 200}}),
                                                       ballWire({{300, 300}, {30, 200}}),
                                                       ballWire({{785, 560}, {30, 200}})};
    StepContext step{config, worldWith({600, 5}), {}};
    (void)ballsWire(wires).step(step, 0.01, {mouseAt(656), {600, 5}, {3, nothingStruck}});
    EXPECT_EQ(soundNames(step.log), "bb");
}

namespace {

// Launches a ball, turns it down and steers the paddle away until the ball is gone; gives the
// balls output in the step it was lost and in the step after.
std::pair<std::vector<Ball>, std::vector<Ball>> loseTheBall(ListRun& run) {
    (void)run.stepWith(mouseAt(400, true));
    (void)run.stepWith(mouseAt(100), {{HitTop{40}, std::nullopt}});
    // Starts with one placeholder ball so that the loop runs at least once. It ends when the list
    // comes back empty, or after 100 steps of 0.02 s with the paddle at 44, away from the ball's x
    // of 392.
    std::vector<Ball> balls{Ball{}};
    for (int i = 0; i < 100 && !balls.empty(); ++i)
        balls = run.stepWith(mouseAt(100), {nothingStruck}, 0.02);
    return {balls, run.stepWith(mouseAt(100), {})};
}

} // namespace

// Two lives become one, and the new ball rests at paddle 44 + 48 = 92, y 28, in the very step that
// lost the old ball.
TEST(BallList, LosingTheLastBallCostsALifeAndPutsANewBallOnThePaddle) {
    ListRun run{ballListWire(), {config, worldWith({344, 5}, 2), {}}};
    auto const [lost, after] = loseTheBall(run);
    EXPECT_TRUE(lost.empty());
    // The World of the losing step: a new ball rests on the paddle, one life less.
    EXPECT_EQ(run.step.world.lives, 1);
    EXPECT_EQ(run.step.world.gameState, GameState::StatePlaying);
    EXPECT_EQ(run.step.world.balls, (std::vector<Vec2>{{44 + 48, 28}}));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], (Ball{{92, 28}, {0, 0}}));
}

// A launch by the space bar comes on its release after a press: up, then down, leaves the ball
// resting, and the next step with the bar up launches it.
TEST(BallList, ANewRestingBallWaitsForALaunchOfItsOwn) {
    ListRun run{ballListWire(), {config, worldWith({344, 5}), {}}};
    auto const resting = [](std::vector<Ball> const& balls) {
        return balls.size() == 1 && balls[0].velocity == Vec2{0, 0};
    };
    // Bar up at the start, pressed, released: the first ball goes.
    for (bool bar : {false, true})
        ASSERT_TRUE(resting(run.stepWith(mouseAt(400, false, bar))));
    // The release after the press in the step before launches the first ball.
    ASSERT_FALSE(resting(run.stepWith(mouseAt(400))));
    // It falls past the paddle while the bar is held again.
    (void)run.stepWith(mouseAt(100, false, true), {{HitTop{40}, std::nullopt}});
    std::vector<Ball> balls{Ball{}};
    for (int i = 0; i < 100 && !balls.empty(); ++i)
        balls = run.stepWith(mouseAt(100, false, true), {nothingStruck}, 0.02);
    ASSERT_TRUE(balls.empty());
    // The new ball's wait starts with the bar held, so its first release does not count.
    for (bool bar : {true, false, true})
        EXPECT_TRUE(resting(run.stepWith(mouseAt(100, false, bar)))) << "bar held: " << bar;
    EXPECT_FALSE(resting(run.stepWith(mouseAt(100))));
}

// With no life left, the lost ball ends the game and the lives stay at 0 rather than going below
// it.
TEST(BallList, LosingTheLastBallWithNoLifeLeftLosesTheGame) {
    ListRun run{ballListWire(), {config, worldWith({344, 5}, 0), {}}};
    auto const [lost, after] = loseTheBall(run);
    (void)after;
    EXPECT_TRUE(lost.empty());
    EXPECT_EQ(run.step.world.gameState, GameState::StateLose);
    EXPECT_EQ(run.step.world.lives, 0);
}

// One of two balls is lost (y -1, moving down); the list shrinks to one and the lives stay at 3.
TEST(BallList, LosingOneOfSeveralBallsCostsNothing) {
    std::vector<GameWire<BallInput, Ball>> const wires{ballWire({{100, -1}, {30, -200}}),
                                                       ballWire({{300, 300}, {30, 200}})};
    StepContext step{config, worldWith({600, 5}, 3), {}};
    auto const out =
        ballsWire(wires).step(step, 0.01, {mouseAt(656), {600, 5}, {2, nothingStruck}});
    EXPECT_EQ(wire::produced(out.signal)->size(), 1u);
    EXPECT_EQ(step.world.lives, 3);
}

// --- Bricks from tile properties -------------------------------------------------------------

namespace {

// Wraps the tile's number and its name and value pairs as the tile set's properties for that tile.
TileProperties tile(std::int32_t id, std::vector<TileProperty> properties) {
    return TileProperties{mapNumber(id), std::move(properties)};
}

// The project's tile set, with a few extra tiles for the combinations the levels do not use.
TileSet const projectTiles{
    "../sprites.png",
    {mapNumber(512), mapNumber(512)},
    {mapNumber(32), mapNumber(32)},
    mapNumber(8),
    {
        tile(13, {{"unbreakable", ""}}),
        tile(14, {{"hidden", ""}}),
        tile(15, {{"hitGoesTo", "16"}}),
        tile(16, {{"phantom", ""}}),
        tile(26, {{"hitGoesTo", "27"}}),
        tile(27, {{"phantom", ""}, {"hitGoesTo", "28"}}),
        tile(28, {{"phantom", ""}}),
        tile(39, {{"width", "2"}}),
        tile(40, {{"phantom", ""}}),
        tile(41, {{"width", "3"}}),
        tile(3, {{"hitGoesTo", "4"}}),
        tile(4, {{"hitGoesTo", "3"}}),
        tile(50, {{"unbreakable", ""}, {"hitGoesTo", "15"}}),
        tile(51, {{"unbreakable", ""}, {"hidden", ""}}),
        tile(52, {{"unbreakable", "false"}}),
        tile(53, {{"hitGoesTo", "13"}}),
        tile(54, {{"width", "wide"}}),
        tile(55, {{"hitGoesTo", "next"}}),
        tile(56, {{"hidden", ""}, {"hitGoesTo", "15"}}),
    },
};

// A 25 x 17 map with the given tiles at (row, column).
struct Placed {
    std::int32_t row;
    std::int32_t column;
    std::int32_t tileIndex;
};

// 25 columns by 17 rows, stored row by row at index row × 25 + column. makeTileGrid takes the rows
// first. Index -1 marks an empty cell; with 32-pixel tiles, 25 columns fill the 800-pixel field
// across.
TileMap mapWith(std::vector<Placed> const& placed) {
    std::vector<TileId> ids(25 * 17, TileId{-1, false, false, false});
    for (auto const& p : placed)
        ids[p.row * 25 + p.column] = TileId{p.tileIndex, false, false, false};
    return TileMap{{mapNumber(25), mapNumber(17)}, projectTiles, makeTileGrid(17, 25, ids)};
}

// The tile at row 0, column 0 of a field 568 high. The EXPECT records a failure when the tile
// makes no brick, and at() then throws.
Brick brickOfTile(std::int32_t tileIndex) {
    auto const bricks = levelBricks(568, mapWith({{0, 0, tileIndex}}));
    EXPECT_EQ(bricks.size(), 1u);
    return bricks.at(0);
}

} // namespace

// Rows count down from the top of the field and y grows upward: row 0 gives y 568 - 32 = 536, row
// 1 gives 504, and row 16 gives 568 - 17 × 32 = 24. Tile 41 is 3 wide, so its rectangle runs from
// x 64 to 64 + 96 = 160. Tiles 16 and 40 are phantoms and make no bricks.
TEST(LevelBricks, PlacedByRowAndColumnFromTheTopOfTheField) {
    auto const bricks =
        levelBricks(568, mapWith({{0, 0, 0}, {1, 2, 41}, {16, 24, 5}, {3, 3, 16}, {4, 4, 40}}));
    ASSERT_EQ(bricks.size(), 3u);
    EXPECT_EQ(bricks[0].brickPos, (Vec2{0, 536}));
    EXPECT_EQ(bricks[0].brickRect, (Rect{0, 536, 32, 568})) << showRect(bricks[0].brickRect);
    EXPECT_EQ(bricks[0].brickWidth, 1);
    EXPECT_EQ(bricks[1].brickPos, (Vec2{64, 504}));
    EXPECT_EQ(bricks[1].brickRect, (Rect{64, 504, 160, 536})) << showRect(bricks[1].brickRect);
    EXPECT_EQ(bricks[1].brickWidth, 3);
    EXPECT_EQ(bricks[1].brickCell, (IntPair{2, 3}));
    EXPECT_EQ(bricks[2].brickPos, (Vec2{768, 24}));
    EXPECT_EQ(bricks[2].brickCell, (IntPair{5, 0}));
    for (auto const& brick : bricks) {
        EXPECT_EQ(brick.brickPoints, 10);
        EXPECT_TRUE(brick.brickBreakable);
        EXPECT_FALSE(brick.brickHidden);
    }
    // A wide brick is drawn as consecutive tiles from its cell onward, here cells 2, 3 and 4 of
    // row 3, at x 64, 96 and 128.
    std::vector<BrickTile> const wide{{64, 504, 2, 3}, {96, 504, 3, 3}, {128, 504, 4, 3}};
    EXPECT_EQ(brickTiles({bricks[1]}), wide);
}

// Tiles 16, 28 and 40 carry "phantom", so none of them makes a brick.
TEST(LevelBricks, EmptyAndPhantomCellsMakeNoBricks) {
    EXPECT_TRUE(levelBricks(568, mapWith({})).empty());
    EXPECT_TRUE(levelBricks(568, mapWith({{0, 0, 16}, {5, 5, 28}, {9, 9, 40}})).empty());
}

// The tile width is read only while building a brick: a phantom alone passes, and tile 0 makes the
// unreadable width throw.
TEST(LevelBricks, AWrongTileSizeFailsOnlyWhenABrickNeedsIt) {
    auto const withWrongWidth = [](std::vector<Placed> const& placed) {
        TileMap map = mapWith(placed);
        map.tileSet.tileSize.first = MapNumber{"wide", "tilewidth"};
        return map;
    };
    EXPECT_TRUE(levelBricks(568, withWrongWidth({{0, 0, 16}})).empty());
    EXPECT_THROW((void)levelBricks(568, withWrongWidth({{0, 0, 0}})), TileMapError);
}

// Each crafted map's error must name both the file and the reason, such as a brick wider than the
// 800-pixel field or tiles taller than the 568-pixel field.
TEST(LevelBricks, AMapThatCannotBePlayedFailsNamingItsFile) {
    struct Row {
        char const* file;
        char const* says;
    };
    std::vector<Row> const rows{
        {"tests/fixtures/crafted-maps/wide-brick.tmx",
         "the \"width\" of tile 39, 3000000, is wider than the play field (800 pixels)"},
        {"tests/fixtures/crafted-maps/negative-width-brick.tmx",
         "the \"width\" of tile 39, -1, is less than 1: no ball could strike the brick"},
        {"tests/fixtures/crafted-maps/zero-width-brick.tmx",
         "the \"width\" of tile 39, 0, is less than 1: no ball could strike the brick"},
        {"tests/fixtures/crafted-maps/huge-tiles.tmx",
         "\"tilewidth\" of <tileset>: 2147483647 is larger than the play field (800 pixels)"},
        {"tests/fixtures/crafted-maps/tall-tiles.tmx",
         "\"tileheight\" of <tileset>: 100000 is larger than the play field (568 pixels)"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.file);
        TileMap const map = loadTileMap(row.file);
        // The level is built in the level wire's first step.
        auto const level = levelWire(screenConfig, gameConfig, map, std::nullopt);
        // A step that builds the level without throwing fails the row.
        try {
            (void)level.step(0.01, mouseAt(400));
            ADD_FAILURE() << "the level was built";
        } catch (TileMapError const& e) {
            EXPECT_THAT(e.what(), AllOf(HasSubstr(row.file), HasSubstr(row.says)));
        }
    }
}

// Without a bound, the last column's x would be 599999 × 4096 = 2,457,595,904, above the 32-bit
// limit of 2,147,483,647.
TEST(LevelBricks, PositionsAreExactForTilesFarBeyondTheField) {
    // Looked at without a limit across: a column this far out times the widest tile a tile set
    // may have lies beyond the 32-bit integers. No side may be taller than the field.
    constexpr std::int32_t columns = 600000;
    // Two rows: index columns - 1 is the last cell of row 0, and index columns is the first cell
    // of row 1. With 568-pixel tiles they land at y 568 - 568 = 0 and y -568.
    std::vector<TileId> ids(2 * columns, TileId{-1, false, false, false});
    ids[columns - 1] = TileId{0, false, false, false};
    ids[columns] = TileId{0, false, false, false};
    TileMap map{{mapNumber(columns), mapNumber(2)}, projectTiles, makeTileGrid(2, columns, ids)};
    map.tileSet.tileSize = {mapNumber(4096), mapNumber(568)};
    auto const bricks = levelBricks(568, map);
    ASSERT_EQ(bricks.size(), 2u);
    EXPECT_EQ(bricks[0].brickPos, (Vec2{(columns - 1) * 4096.0f, 0}));
    EXPECT_EQ(bricks[1].brickPos, (Vec2{0, -568}));
}

// In these rows a tile's cell reads as (index mod 13, index / 13): tile 56 shows at 4,4 and tile
// 41 at 2,3. Tile 56 is revealed by its first hit, then follows its chain to 15 (2,1) and then to
// 16 (3,1), and the next hit removes it.
TEST(LevelBricks, EachTilePropertyGivesItsReaction) {
    struct Row {
        char const* name;
        std::int32_t tile;
        bool breakable;
        bool hidden;
        std::vector<std::string> hits; // after each of up to four hits
    };
    // Tile 53 moves to the unbreakable tile 13 and then stays there. Tile 52 is unbreakable
    // although its value is "false", because only the property's name is checked.
    std::vector<Row> const rows{
        {"plain: one hit", 0, true, false, {"gone"}},
        {"unbreakable: never goes", 13, false, false, {"0,1", "0,1", "0,1", "0,1"}},
        {"hidden: shown, then gone", 14, true, true, {"1,1", "gone"}},
        {"two hits", 15, true, false, {"3,1", "gone"}},
        {"three hits", 26, true, false, {"1,2", "2,2", "gone"}},
        {"a chain back and forth never ends", 3, true, false, {"4,0", "3,0", "4,0", "3,0"}},
        {"unbreakable wins over hitGoesTo", 50, false, false, {"11,3", "11,3", "11,3", "11,3"}},
        {"unbreakable and hidden: never shown",
         51,
         false,
         true,
         {"12,3 hidden", "12,3 hidden", "12,3 hidden", "12,3 hidden"}},
        {"only the name counts", 52, false, false, {"0,4", "0,4", "0,4", "0,4"}},
        {"moved to an unbreakable tile", 53, true, false, {"0,1", "0,1", "0,1", "0,1"}},
        {"hidden with a chain follows it once shown",
         56,
         true,
         true,
         {"4,4", "2,1", "3,1", "gone"}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        Brick const brick = brickOfTile(row.tile);
        EXPECT_EQ(brick.brickBreakable, row.breakable);
        EXPECT_EQ(brick.brickHidden, row.hidden);
        EXPECT_EQ(hitsOn(brick, 4), row.hits);
    }
}

// With no hit, a hidden brick stays hidden, and the wire it hands on still counts its next hit as
// the first.
TEST(LevelBricks, AStepWithoutAHitChangesNothing) {
    Brick const brick = brickOfTile(14);
    auto const [signal, next] = brick.brickWire.step(0.01, {brick, false});
    auto const& [after, gone] = *wire::produced(signal);
    EXPECT_FALSE(gone);
    EXPECT_TRUE(after.brickHidden);
    // Still the first hit that reveals it.
    Brick kept = after;
    kept.brickWire = next;
    EXPECT_EQ(hitsOn(kept, 2), (std::vector<std::string>{"1,1", "gone"}));
}

// Gives the TileMapError message, or a fixed text when nothing was thrown, so that HasSubstr shows
// what actually came back.
TEST(LevelBricks, UnreadablePropertyValuesAreFatalNamingTheTile) {
    auto const failure = [](std::function<void()> const& use) -> std::string {
        try {
            use();
        } catch (TileMapError const& e) {
            return e.what();
        }
        return "no TileMapError";
    };
    // The unreadable width of tile 54 fails as soon as its brick is built. The chain target "next"
    // of tile 55 is read only when that brick is struck.
    EXPECT_THAT(failure([] {
                    (void)levelBricks(568, mapWith({{0, 0, 54}}));
                }),
                AllOf(HasSubstr("tile 54"), HasSubstr("\"wide\"")));
    // A chain target is read only when the brick is hit.
    Brick const brick = brickOfTile(55);
    EXPECT_THAT(failure([&] {
                    (void)brick.brickWire.step(0.01, {brick, true});
                }),
                AllOf(HasSubstr("tile 55"), HasSubstr("\"next\"")));
}

// --- Scoring and winning ---------------------------------------------------------------------

TEST(Scoring, OnlyTheFirstStruckBrickOfAStepScoresAndSounds) {
    // Every row starts at score 120. `bricksLeft` is what remains after the strikes: the state
    // turns to won when none of those bricks is breakable. Only the first struck result of a step
    // counts: a breakable brick adds its 10 points and an "h", while an unbreakable one gives only
    // a "b", and any strike after it in the same step is ignored.
    Brick const breakable = brickOfTile(0);
    Brick const unbreakable = brickOfTile(13);
    struct Row {
        char const* name;
        GameState before;
        std::vector<Brick> bricksLeft;
        std::vector<BrickResult> results;
        std::int32_t score;
        std::string sounds;
        GameState after;
    };
    std::vector<Row> const rows{
        {"no strike",
         GameState::StatePlaying,
         {breakable},
         {nothingStruck, nothingStruck},
         120,
         "",
         GameState::StatePlaying},
        {"a breakable brick",
         GameState::StatePlaying,
         {breakable},
         {{HitTop{400}, 10}},
         130,
         "h",
         GameState::StatePlaying},
        {"two balls, two breakable bricks",
         GameState::StatePlaying,
         {breakable},
         {nothingStruck, {HitTop{400}, 10}, {HitLeft{40}, 10}},
         130,
         "h",
         GameState::StatePlaying},
        {"an unbreakable brick bounces",
         GameState::StatePlaying,
         {breakable, unbreakable},
         {{HitTop{400}, std::nullopt}, {HitTop{200}, 10}},
         120,
         "b",
         GameState::StatePlaying},
        {"the last breakable brick wins at once",
         GameState::StatePlaying,
         {unbreakable},
         {{HitTop{400}, 10}},
         130,
         "h",
         GameState::StateWin},
        {"a lost game stays lost", GameState::StateLose, {}, {}, 120, "", GameState::StateLose},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        World world = worldWith({344, 5});
        world.score = 120;
        world.gameState = row.before;
        StepContext step{config, world, {}};
        settleHits(step, BrickCollisions{row.bricksLeft, row.results});
        EXPECT_EQ(step.world.score, row.score);
        EXPECT_EQ(soundNames(step.log), row.sounds);
        EXPECT_EQ(step.world.gameState, row.after);
    }
}

// --- The level wire --------------------------------------------------------------------------

namespace {

// Keeps every output so a test can compare one step with the step before it.
struct LevelRun {
    wire::Wire<UserInput, LevelOutput> level;
    std::vector<LevelOutput> outputs;

    LevelOutput const& stepWith(UserInput input, double dt = 0.01) {
        auto [signal, next] = level.step(dt, input);
        level = next;
        outputs.push_back(*wire::produced(signal));
        return outputs.back();
    }
};

LevelRun startLevel(TileMap const& map, std::optional<World> const& previous = std::nullopt) {
    // Seeded before each level is built, so every run of a test starts alike.
    seedProcessGenerator(5);
    return LevelRun{levelWire(screenConfig, gameConfig, map, previous), {}};
}

} // namespace

// The first step ignores the input: a mouse at 10 and a mouse at 700 with both buttons still give
// the paddle at 344 and the ball resting at 392, 28. The bricks come only in the next output.
TEST(LevelWire, ANewGameStartsWithThreeLivesAndABallOnThePaddle) {
    for (UserInput const& input : {mouseAt(10), mouseAt(700, true, true)}) {
        LevelRun run = startLevel(mapWith({{0, 0, 0}}));
        LevelOutput const first = run.stepWith(input);
        EXPECT_EQ(first.world.balls, (std::vector<Vec2>{{392, 28}}));
        EXPECT_EQ(first.world.paddle, (Vec2{344, 5}));
        EXPECT_TRUE(first.world.bricks.empty());
        EXPECT_EQ(first.world.gameState, GameState::StatePlaying);
        EXPECT_EQ(first.world.score, 0);
        EXPECT_EQ(first.world.lives, 3);
        EXPECT_TRUE(first.sounds.empty());
    }
}

// Each output shows the World before this step's input: the step with the mouse at 500 reports the
// paddle at 44 (mouse 100), and the step after it reports 444.
TEST(LevelWire, ItsOutputLagsOneStepBehindTheGame) {
    LevelRun run = startLevel(mapWith({{0, 0, 0}}));
    (void)run.stepWith(mouseAt(100));
    EXPECT_EQ(run.outputs[0].world.paddle, (Vec2{344, 5}));
    // The paddle of the step before, and the bricks as they were at its start.
    EXPECT_TRUE(run.outputs[0].world.bricks.empty());
    LevelOutput const second = run.stepWith(mouseAt(500));
    EXPECT_EQ(second.world.paddle, (Vec2{44, 5}));
    EXPECT_EQ(second.world.bricks, (std::vector<BrickTile>{{0, 536, 0, 0}}));
    EXPECT_EQ(run.stepWith(mouseAt(500)).world.paddle, (Vec2{444, 5}));
}

// The map's only brick is unbreakable (tile 13), so the first step already leaves no breakable
// brick; the win shows from the second output on.
TEST(LevelWire, AWonLevelIsSeenOneStepLaterAndStaysWon) {
    LevelRun run = startLevel(mapWith({{0, 0, 13}}));
    EXPECT_EQ(run.stepWith(mouseAt(400)).world.gameState, GameState::StatePlaying);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(run.stepWith(mouseAt(400)).world.gameState, GameState::StateWin);
}

// Row 10, column 12 puts the brick at x 384, y 568 - 11 × 32 = 216, where the ball at x 392 rises
// into it. The score goes to 10 with one "h", and the game is won, since only the unbreakable tile
// 13 remains.
TEST(LevelWire, TheHitSoundComesWithTheScoreOfItsStep) {
    // A brick straight above the resting ball.
    LevelRun run = startLevel(mapWith({{10, 12, 0}, {0, 0, 13}}));
    (void)run.stepWith(mouseAt(400, true));
    for (int i = 0; i < 200 && run.outputs.back().world.score == 0; ++i)
        (void)run.stepWith(mouseAt(400));
    LevelOutput const scored = run.outputs.back();
    EXPECT_EQ(scored.world.score, 10);
    EXPECT_EQ(soundNames(scored.sounds), "h");
    EXPECT_EQ(run.outputs[run.outputs.size() - 2].world.score, 0);
    EXPECT_EQ(scored.world.gameState, GameState::StateWin);
    // The step that destroyed the brick still draws it; the next one does not.
    BrickTile const wall{0, 536, 0, 1};
    EXPECT_EQ(scored.world.bricks, (std::vector<BrickTile>{wall, {384, 216, 0, 0}}));
    EXPECT_EQ(run.stepWith(mouseAt(400)).world.bricks, (std::vector<BrickTile>{wall}));
}

// The paddle comes from the mouse (656 - 56 = 600); score 1200, lives 2 and the generator pass on,
// and the old balls give way to one ball resting at 648, 28. The first output still shows the
// previous bricks; the new map's tile 5 at row 1, column 1 (x 32, y 504) shows in the second.
TEST(LevelWire, AContinuedGameKeepsScoreLivesPaddleAndGenerator) {
    World const previous{{{10, 10}, {20, 20}}, {600, 5}, {{0, 536, 0, 0}},
                         GameState::StateWin,  1200,     2,
                         RandomGen{77}};
    LevelRun run = startLevel(mapWith({{1, 1, 5}}), previous);
    LevelOutput const first = run.stepWith(mouseAt(656));
    World expected = previous;
    expected.balls = {{648, 28}};
    expected.gameState = GameState::StatePlaying;
    EXPECT_EQ(first.world, expected);
    LevelOutput const second = run.stepWith(mouseAt(656));
    EXPECT_EQ(second.world.bricks, (std::vector<BrickTile>{{32, 504, 5, 0}}));
    EXPECT_EQ(second.world.randomGen, RandomGen{77});
}

// A 5 s step is cut to 0.04 s: 350 × 0.04 = 14 above y 28. Because the output lags one step, the
// following step is the one that shows it.
TEST(LevelWire, LongStepsAreCutShort) {
    LevelRun run = startLevel(mapWith({{0, 0, 0}}));
    (void)run.stepWith(mouseAt(400, true), 5.0); // launches: moved 0.04 s, not 5 s
    LevelOutput const out = run.stepWith(mouseAt(400), 0.01);
    ASSERT_EQ(out.world.balls.size(), 1u);
    EXPECT_NEAR(out.world.balls[0].y, 28 + 350 * 0.04f, 1e-3);
    // Short steps are untouched.
    (void)run.stepWith(mouseAt(400), 0.03);
    // The 0.01 s step is reported by the 0.03 s step's output (+3.5), and the 0.03 s step by this
    // one (+10.5), so neither short step was cut.
    EXPECT_NEAR(run.stepWith(mouseAt(400)).world.balls[0].y, 28 + 350 * 0.04f + 3.5f + 10.5f, 1e-3);
}
