#include "Game.hpp"
#include "GameFixtures.hpp"
#include "Levels.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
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
    std::vector<LevelOutput> outputs;
    int hitSounds = 0;

    World const& world() const { return outputs.back().world; }
};

// Plays one level until `done` holds for the World shown, or the frames run out.
Playthrough play(TileMap const& map, Player const& player, std::function<bool(World const&)> done,
                 std::optional<World> const& previous = std::nullopt, int frames = 200000) {
    seedProcessGenerator(2024);
    auto level = levelWire(screenConfig, gameConfig, map, previous);
    Playthrough game;
    UserInput input{{400, 300}, false, false};
    for (int n = 0; n < frames; ++n) {
        auto [signal, next] = level.step(frame, input);
        level = next;
        game.outputs.push_back(*wire::produced(signal));
        for (auto const& sound : game.outputs.back().sounds)
            game.hitSounds += sound == GameSound::Hit ? 1 : 0;
        if (done(game.world()))
            break;
        input = player(game.world(), n);
    }
    return game;
}

bool ended(World const& world) {
    return world.gameState != GameState::StatePlaying;
}

// How many hits a brick of each tile takes, as the asset plan describes them; none: never goes.
std::map<std::int32_t, std::optional<int>> const hitsToBreak{
    {13, std::nullopt}, {14, 2}, {15, 2}, {26, 3}, {39, 1}, {41, 1},
};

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

TEST(GameScenarios, APaddleFollowingTheLowestBallClearsEachLevel) {
    auto const maps = projectLevels();
    ASSERT_FALSE(maps.empty());
    for (std::size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE("level " + std::to_string(i + 1));
        Playthrough const game = play(maps[i], followLowestBall, ended);
        EXPECT_EQ(game.world().gameState, GameState::StateWin);
        EXPECT_GT(game.world().score, 0);
        EXPECT_EQ(game.world().score, 10 * game.hitSounds);
    }
}

TEST(GameScenarios, APaddleParkedInACornerLosesFourBallsAndTheGame) {
    auto const maps = projectLevels();
    Playthrough const game = play(maps.front(), parkInTheCorner, ended);
    EXPECT_EQ(game.world().gameState, GameState::StateLose);
    EXPECT_EQ(game.world().lives, 0);
    std::vector<std::int32_t> lives;
    for (auto const& output : game.outputs)
        if (lives.empty() || lives.back() != output.world.lives)
            lives.push_back(output.world.lives);
    EXPECT_EQ(lives, (std::vector<std::int32_t>{3, 2, 1, 0}));
    EXPECT_EQ(game.world().score, 10 * game.hitSounds);
}

TEST(GameScenarios, TheSameSeedAndInputGiveTheSameGame) {
    auto const maps = projectLevels();
    // A level with bricks that cannot be broken, so that extra balls are drawn.
    TileMap const& map = maps.back();
    auto const endAfter = [count = 0](World const&) mutable { return ++count == 3000; };
    Playthrough const first = play(map, followLowestBall, endAfter);
    Playthrough const second = play(map, followLowestBall, endAfter);
    ASSERT_EQ(first.outputs.size(), second.outputs.size());
    EXPECT_TRUE(first.outputs == second.outputs);
    std::size_t most = 0;
    for (auto const& output : first.outputs)
        most = std::max(most, output.world.balls.size());
    EXPECT_GT(most, 1u) << "no extra ball was drawn";
}

TEST(GameScenarios, AClearedLevelsWorldStartsTheNextLevel) {
    auto const maps = projectLevels();
    ASSERT_GE(maps.size(), 2u);
    World const cleared = play(maps[0], followLowestBall, ended).world();
    ASSERT_EQ(cleared.gameState, GameState::StateWin);
    Playthrough const next = play(maps[1], followLowestBall, ended, cleared, 2);
    World const& first = next.outputs[0].world;
    EXPECT_EQ(first.score, cleared.score);
    EXPECT_EQ(first.lives, cleared.lives);
    EXPECT_EQ(first.paddle, cleared.paddle);
    EXPECT_EQ(first.randomGen, cleared.randomGen);
    EXPECT_EQ(first.gameState, GameState::StatePlaying);
    EXPECT_EQ(first.balls, (std::vector<Vec2>{cleared.paddle + Vec2{48, 23}}));
    // The first output still shows the cleared level's bricks; the next shows the new level's.
    EXPECT_EQ(first.bricks, cleared.bricks);
    EXPECT_EQ(next.outputs[1].world.bricks, brickTiles(levelBricks(568, maps[1])));
}
