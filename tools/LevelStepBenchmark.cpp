// Prints the cost of one level step, and the heap allocations it makes: a level full of bricks
// with five balls in play, stepped as it comes (strikes and extra balls included), and the same
// level in a quiet step: no ball strikes anything in it or in the step before, whose sounds it
// outputs.

#include "game/Game.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <iostream>
#include <new>
#include <vector>

// Every allocation of the program is counted: the counters below read how many a step makes.
namespace {
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> allocatedBytes{0};
} // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
// The compiler cannot see that this delete belongs to the malloc in the new above.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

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

UserInput const stillInput{{400, 300}, false, false};

// The game step a level wire runs when stepped: the sounds it asks for come out one step later.
SoundLog soundsOfStep(wire::Wire<UserInput, LevelOutput> const& level) {
    auto const next = level.step(1.0 / 60, stillInput).next;
    return wire::outputOrThrow(next.step(1.0 / 60, stillInput).signal).sounds;
}

// From five balls on, the first level wire whose step asks for no sound, and which outputs no
// sound of the step before: no ball strikes a brick, a wall or the paddle in either step, and no
// extra ball can come.
wire::Wire<UserInput, LevelOutput> quietLevel() {
    auto level = levelWithFiveBalls();
    for (int frame = 0; frame < 10000; ++frame) {
        auto const [signal, next] = level.step(1.0 / 60, stillInput);
        auto const* output = wire::produced(signal);
        if (soundsOfStep(level).empty() && output->sounds.empty() &&
            output->world.balls.size() == 5)
            return level;
        level = next;
    }
    std::cerr << "never had a quiet step\n";
    std::exit(1);
}

// Steps the same level over and over (wires are values: each iteration starts from the same
// state) and reports the balls, the tiles drawn and the allocations per step.
void measureSteps(benchmark::State& state, wire::Wire<UserInput, LevelOutput> const& level) {
    std::size_t balls = 0;
    std::size_t tiles = 0;
    std::size_t const allocationsBefore = allocations.load();
    std::size_t const bytesBefore = allocatedBytes.load();
    for (auto _ : state) {
        auto step = level.step(1.0 / 60, stillInput);
        benchmark::DoNotOptimize(step);
        auto const& world = wire::produced(step.signal)->world;
        balls = world.balls.size();
        tiles = world.bricks.size();
    }
    auto const steps = static_cast<double>(state.iterations());
    state.counters["balls"] = static_cast<double>(balls);
    state.counters["brickTiles"] = static_cast<double>(tiles);
    state.counters["allocsPerStep"] =
        static_cast<double>(allocations.load() - allocationsBefore) / steps;
    state.counters["bytesPerStep"] =
        static_cast<double>(allocatedBytes.load() - bytesBefore) / steps;
}

void oneLevelStep(benchmark::State& state) {
    measureSteps(state, levelWithFiveBalls());
}

void quietLevelStep(benchmark::State& state) {
    measureSteps(state, quietLevel());
}

} // namespace

BENCHMARK(oneLevelStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(quietLevelStep)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
