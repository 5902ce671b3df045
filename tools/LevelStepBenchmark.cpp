// Prints the cost of one level step: a level full of bricks with five balls in play.

#include "Game.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

constexpr std::int32_t columns = 25;
constexpr std::int32_t rows = 17;
constexpr std::int32_t brickRows = 13;
constexpr std::int32_t unbreakableTile = 13;

// Every brick row filled; the lowest one cannot be broken, so that the balls striking it add
// extra balls.
TileMap fullLevel() {
    std::vector<TileId> ids(columns * rows, TileId{-1, false, false, false});
    for (std::int32_t row = 0; row < brickRows; ++row)
        for (std::int32_t column = 0; column < columns; ++column)
            ids[row * columns + column] =
                TileId{row == brickRows - 1 ? unbreakableTile : column % 12, false, false, false};
    TileSet tileSet{"../sprites.png",
                    {mapNumber(512), mapNumber(512)},
                    {mapNumber(32), mapNumber(32)},
                    mapNumber(8),
                    {TileProperties{mapNumber(unbreakableTile), {{"unbreakable", ""}}}}};
    return TileMap{
        {mapNumber(columns), mapNumber(rows)}, tileSet, makeTileGrid(rows, columns, ids)};
}

// A level wire stepped until five balls are in play.
wire::Wire<UserInput, LevelOutput> levelWithFiveBalls() {
    seedProcessGenerator(1);
    auto level = levelWire(screenConfig, gameConfig, fullLevel(), std::nullopt);
    int mouseX = 400;
    for (int frame = 0; frame < 100000; ++frame) {
        auto [signal, next] = level.step(1.0 / 60, UserInput{{mouseX, 300}, true, false});
        level = next;
        auto const& world = wire::produced(signal)->world;
        if (world.balls.size() == 5)
            return level;
        // The paddle follows the lowest ball a little off centre, so that the balls leave it
        // at angles and spread out.
        if (!world.balls.empty()) {
            Vec2 lowest = world.balls.front();
            for (Vec2 ball : world.balls)
                lowest = ball.y < lowest.y ? ball : lowest;
            mouseX = static_cast<int>(lowest.x) + 8 + 20;
        }
    }
    std::cerr << "never had five balls in play\n";
    std::exit(1);
}

void oneLevelStep(benchmark::State& state) {
    auto const level = levelWithFiveBalls();
    UserInput const input{{400, 300}, false, false};
    std::size_t balls = 0;
    std::size_t tiles = 0;
    for (auto _ : state) {
        // Wires are values: every iteration steps the same level from the same state.
        auto step = level.step(1.0 / 60, input);
        benchmark::DoNotOptimize(step);
        auto const& world = wire::produced(step.signal)->world;
        balls = world.balls.size();
        tiles = world.bricks.size();
    }
    state.counters["balls"] = static_cast<double>(balls);
    state.counters["brickTiles"] = static_cast<double>(tiles);
}

} // namespace

BENCHMARK(oneLevelStep)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
