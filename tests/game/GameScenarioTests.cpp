#include "GameFixtures.hpp"
#include "game/Game.hpp"
#include "levels/Levels.hpp"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

// Whole levels of this project's level files, played by scripted input with a fixed seed.

namespace {

double const frame = 1.0 / 60;

std::vector<TileMap> projectLevels() {
    auto const levels = loadLevels("assets/levels/levels.xml");
    if (auto const* failure = std::get_if<std::exception_ptr>(&levels))
        std::rethrow_exception(*failure);
    std::vector<TileMap> maps;
    for (auto const& level : std::get<std::vector<Level>>(levels)) {
        auto const map = loadLevel(level);
        if (auto const* failure = std::get_if<std::exception_ptr>(&map))
            std::rethrow_exception(*failure);
        maps.push_back(std::get<TileMap>(map));
    }
    return maps;
}

// The numbers of the project's levels, from 1; none when the list cannot be read (the tests of
// the level files say why).
std::vector<std::size_t> projectLevelNumbers() {
    auto const levels = loadLevels("assets/levels/levels.xml");
    auto const* list = std::get_if<std::vector<Level>>(&levels);
    std::vector<std::size_t> numbers(list ? list->size() : 0);
    std::iota(numbers.begin(), numbers.end(), 1);
    return numbers;
}

// The player's hand: where the pointer is and what is pressed, given what the screen shows.
using Player = std::function<UserInput(World const&, int frameNumber)>;

// Keeps the paddle under the lowest ball, a little off its centre (the side changes slowly),
// so that the balls leave the paddle at changing angles; the button is held to launch.
UserInput followLowestBall(World const& world, int frameNumber) {
    if (world.balls.empty())
        return UserInput{{400, 300}, true, false};
    Vec2 const lowest = *std::min_element(world.balls.begin(), world.balls.end(),
                                          [](Vec2 a, Vec2 b) { return a.y < b.y; });
    int const offsets[] = {-30, -12, 18, 35, -22, 8};
    int const offset = offsets[(frameNumber / 500) % 6];
    return UserInput{{static_cast<int>(lowest.x) + 8 + offset, 300}, true, false};
}

// Launches each new ball from the middle and then parks the paddle in the left corner.
UserInput parkInTheCorner(World const& world, int) {
    bool const resting = world.balls.size() == 1 && world.balls[0].y == world.paddle.y + 23 &&
                         world.balls[0].x == world.paddle.x + 48;
    if (resting && world.paddle.x != 344)
        return UserInput{{400, 300}, false, false};
    if (resting)
        return UserInput{{400, 300}, true, false};
    return UserInput{{0, 300}, false, false};
}

struct Playthrough {
    World world; // the last World shown
    int frames = 0;
    int hitSounds = 0;
};

// Sees every output of a level, in order; answers true when the game has gone far enough.
using Watch = std::function<bool(LevelOutput const&)>;

// Plays one level until `done` holds for an output, or the frames run out. The outputs are not
// kept: long games would hold a World per frame.
Playthrough play(TileMap const& map, Player const& player, Watch const& done,
                 std::optional<World> const& previous = std::nullopt, int frames = 200000) {
    seedProcessGenerator(2024);
    auto level = levelWire(screenConfig, gameConfig, map, previous);
    Playthrough game;
    UserInput input{{400, 300}, false, false};
    while (game.frames < frames) {
        auto [signal, next] = level.step(frame, input);
        level = std::move(next);
        LevelOutput const& output = *wire::produced(signal);
        ++game.frames;
        game.hitSounds += static_cast<int>(std::ranges::count(output.sounds, GameSound::Hit));
        if (done(output) || game.frames == frames) {
            game.world = output.world;
            break;
        }
        input = player(output.world, game.frames - 1);
    }
    return game;
}

bool ended(LevelOutput const& output) {
    return output.world.gameState != GameState::StatePlaying;
}

// Keeps the first `count` outputs, and then ends the game.
Watch keeping(std::vector<LevelOutput>& outputs, std::size_t count) {
    return [&outputs, count](LevelOutput const& output) {
        outputs.push_back(output);
        return outputs.size() == count;
    };
}

// Which cells of the level's grid show a brick tile, row by row from the top.
constexpr std::int32_t columns = 25;
constexpr std::size_t cellCount = 25 * 17;
using DrawnCells = std::array<bool, cellCount>;

std::size_t cellOf(Vec2 corner) {
    auto const row = (568 - static_cast<std::int32_t>(corner.y)) / 32 - 1;
    auto const column = static_cast<std::int32_t>(corner.x) / 32;
    return static_cast<std::size_t>(row * columns + column);
}

DrawnCells drawnCells(std::vector<BrickTile> const& tiles) {
    DrawnCells cells{};
    for (BrickTile const& tile : tiles)
        cells[cellOf({tile.tileX, tile.tileY})] = true;
    return cells;
}

// How many hits a brick of each tile takes, as the asset plan describes them; none: never goes.
std::map<std::int32_t, std::optional<int>> const hitsToBreak{
    {13, std::nullopt}, {14, 2}, {15, 2}, {26, 3}, {39, 1}, {41, 1},
};

// Plays the level with a paddle that follows the lowest ball until it is won, and checks that
// no breakable brick is left. Returns the frames the win took, or none.
std::optional<int> expectCleared(TileMap const& map, int frameLimit) {
    // Hidden bricks are drawn only once revealed, so a breakable brick counts as cleared when it
    // was drawn at some time and is drawn no more.
    DrawnCells everDrawn{};
    std::optional<int> endedAt;
    int frames = 0;
    auto const watch = [&](LevelOutput const& output) {
        ++frames;
        for (BrickTile const& tile : output.world.bricks)
            everDrawn[cellOf({tile.tileX, tile.tileY})] = true;
        // The World lags a step behind the strikes in its bricks: the frame after the end shows
        // what the last strike left.
        if (endedAt)
            return true;
        if (ended(output))
            endedAt = frames;
        return false;
    };
    Playthrough const game = play(map, followLowestBall, watch, std::nullopt, frameLimit + 1);
    EXPECT_TRUE(endedAt) << "not over after " << frameLimit << " frames";
    EXPECT_EQ(game.world.gameState, GameState::StateWin);
    EXPECT_GT(game.world.score, 0);
    EXPECT_EQ(game.world.score, 10 * game.hitSounds);
    DrawnCells const drawnAtEnd = drawnCells(game.world.bricks);
    for (Brick const& brick : levelBricks(568, map)) {
        if (!brick.brickBreakable)
            continue;
        std::size_t const cell = cellOf(brick.brickPos);
        SCOPED_TRACE(testing::Message()
                     << "row " << cell / columns << ", column " << cell % columns);
        EXPECT_TRUE(everDrawn[cell]) << "a breakable brick was never revealed";
        EXPECT_FALSE(drawnAtEnd[cell]) << "a breakable brick is left at the win";
    }
    return endedAt;
}

} // namespace

TEST(GameScenarios, EveryBrickOfTheLevelFilesBehavesAsPlanned) {
    for (auto const& map : projectLevels()) {
        for (Brick const& brick : levelBricks(568, map)) {
            std::int32_t const tile = brick.brickCell.first + 13 * brick.brickCell.second;
            SCOPED_TRACE("tile " + std::to_string(tile));
            bool const plain = tile >= 0 && tile <= 11;
            ASSERT_TRUE(plain || hitsToBreak.contains(tile));
            std::optional<int> const expected = plain ? 1 : hitsToBreak.at(tile);
            EXPECT_EQ(brick.brickBreakable, expected.has_value());
            EXPECT_EQ(brick.brickHidden, tile == 14);
            EXPECT_EQ(brick.brickWidth, tile == 39 ? 2 : tile == 41 ? 3 : 1);
            auto const states = hitsOn(brick, 5, frame);
            std::optional<int> const took = states.back() == "gone"
                                                ? std::optional(static_cast<int>(states.size()))
                                                : std::nullopt;
            EXPECT_EQ(took, expected);
        }
    }
}

// Each level is a case of its own, so that they run side by side.
class EachLevel : public testing::TestWithParam<std::size_t> {};

TEST_P(EachLevel, APaddleFollowingTheLowestBallClearsIt) {
    auto const maps = projectLevels();
    ASSERT_LE(GetParam(), maps.size());
    // A level that takes this tireless paddle longer than this wears a player out.
    if (auto const frames = expectCleared(maps[GetParam() - 1], 60000))
        std::cout << "won after " << *frames << " frames\n";
}

INSTANTIATE_TEST_SUITE_P(GameScenarios, EachLevel, testing::ValuesIn(projectLevelNumbers()),
                         [](auto const& info) { return "level" + std::to_string(info.param); });

TEST(GameScenarios, AHiddenBrickStillStandingKeepsTheLevelGoing) {
    // The ball's first flight breaks the only visible brick, a wide one over the paddle; the
    // hidden ones are met later.
    TileMap map = projectLevels().front();
    std::vector<TileId> cells(cellCount, TileId{-1, false, false, false});
    for (std::int32_t piece = 0; piece < 3; ++piece)
        cells[8 * columns + 11 + piece] = TileId{41 + piece, false, false, false};
    for (std::int32_t column = 10; column <= 14; ++column)
        cells[column] = TileId{14, false, false, false};
    map.tiles = makeTileGrid(17, columns, cells);
    expectCleared(map, 60000);
}

TEST(GameScenarios, APaddleParkedInACornerLosesFourBallsAndTheGame) {
    auto const maps = projectLevels();
    std::vector<std::int32_t> lives;
    auto const watch = [&](LevelOutput const& output) {
        if (lives.empty() || lives.back() != output.world.lives)
            lives.push_back(output.world.lives);
        return ended(output);
    };
    Playthrough const game = play(maps.front(), parkInTheCorner, watch);
    EXPECT_EQ(game.world.gameState, GameState::StateLose);
    EXPECT_EQ(game.world.lives, 0);
    EXPECT_EQ(lives, (std::vector<std::int32_t>{3, 2, 1, 0}));
    EXPECT_EQ(game.world.score, 10 * game.hitSounds);
}

TEST(GameScenarios, TheSameSeedAndInputGiveTheSameGame) {
    auto const maps = projectLevels();
    // A level with bricks that cannot be broken, so that extra balls are drawn.
    TileMap const& map = maps.back();
    std::vector<LevelOutput> first;
    std::vector<LevelOutput> second;
    play(map, followLowestBall, keeping(first, 3000));
    play(map, followLowestBall, keeping(second, 3000));
    ASSERT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second);
    std::size_t most = 0;
    for (auto const& output : first)
        most = std::max(most, output.world.balls.size());
    EXPECT_GT(most, 1u) << "no extra ball was drawn";
}

TEST(GameScenarios, AClearedLevelsWorldStartsTheNextLevel) {
    auto const maps = projectLevels();
    ASSERT_GE(maps.size(), 2u);
    World const cleared = play(maps[0], followLowestBall, ended).world;
    ASSERT_EQ(cleared.gameState, GameState::StateWin);
    std::vector<LevelOutput> next;
    play(maps[1], followLowestBall, keeping(next, 2), cleared);
    World const& first = next[0].world;
    EXPECT_EQ(first.score, cleared.score);
    EXPECT_EQ(first.lives, cleared.lives);
    EXPECT_EQ(first.paddle, cleared.paddle);
    EXPECT_EQ(first.randomGen, cleared.randomGen);
    EXPECT_EQ(first.gameState, GameState::StatePlaying);
    EXPECT_EQ(first.balls, (std::vector<Vec2>{cleared.paddle + Vec2{48, 23}}));
    // The first output still shows the cleared level's bricks; the next shows the new level's.
    EXPECT_EQ(first.bricks, cleared.bricks);
    EXPECT_EQ(next[1].world.bricks, brickTiles(levelBricks(568, maps[1])));
}
