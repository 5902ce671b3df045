#include "game/Game.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// What the level step does, frozen: six levels played for thousands of steps by two scripted
// players with a fixed seed, every step's World and sounds folded into one checksum per level
// and player. Any change to the step that a player could see or hear changes a checksum.
//
// The maps are copies kept beside the test (tests/fixtures/digest-levels/), so that the game's
// own levels can change without touching these figures. When the step's behaviour is meant to
// change, print the new checksums with VURN_PRINT_DIGESTS=1 and replace the table.

namespace {

constexpr double frameTime = 1.0 / 60;
constexpr int steps = 6000;

// FNV-1a over 64 bits, fed field by field with the exact bits of every number.
class Digest {
public:
    void add(std::uint64_t word) {
        for (int byte = 0; byte < 8; ++byte) {
            m_hash ^= (word >> (8 * byte)) & 0xff;
            m_hash *= 0x100000001b3ULL;
        }
    }
    void add(float value) { add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(value))); }
    void add(std::int32_t value) {
        add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)));
    }
    void add(Vec2 v) {
        add(v.x);
        add(v.y);
    }
    void add(World const& world) {
        add(static_cast<std::uint64_t>(world.balls.size()));
        for (Vec2 const ball : world.balls)
            add(ball);
        add(world.paddle);
        add(static_cast<std::uint64_t>(world.bricks.size()));
        for (auto const& tile : world.bricks) {
            add(tile.tileX);
            add(tile.tileY);
            add(tile.cellColumn);
            add(tile.cellRow);
        }
        add(static_cast<std::uint64_t>(world.gameState));
        add(world.score);
        add(world.lives);
        add(world.randomGen.state);
    }
    void add(SoundLog const& sounds) {
        add(static_cast<std::uint64_t>(sounds.size()));
        for (auto const sound : sounds)
            add(static_cast<std::uint64_t>(sound));
    }
    [[nodiscard]] std::uint64_t value() const { return m_hash; }

private:
    std::uint64_t m_hash = 0xcbf29ce484222325ULL;
};

using Player = std::function<UserInput(World const&, int step)>;

// Keeps the paddle under the lowest ball, a little off its centre (the side changes slowly), so
// that the balls leave at changing angles and strike every kind of brick; the button is held.
UserInput followLowestBall(World const& world, int step) {
    if (world.balls.empty())
        return UserInput{{400, 300}, true, false};
    Vec2 const lowest = *std::min_element(world.balls.begin(), world.balls.end(),
                                          [](Vec2 a, Vec2 b) { return a.y < b.y; });
    int const offsets[] = {-30, -12, 18, 35, -22, 8};
    return UserInput{
        {static_cast<int>(lowest.x) + 8 + offsets[(step / 500) % 6], 300}, true, false};
}

// Launches with the space bar now and then and sweeps the paddle back and forth, missing most
// balls: lost balls, lost lives and a lost game, with a stalled frame every so often that the
// step cuts short.
UserInput sweepAndMiss(World const&, int step) {
    int const sweep = step % 400 < 200 ? step % 400 : 400 - step % 400;
    return UserInput{{sweep * 5 - 100, 300}, false, step % 90 < 45};
}

double deltaOf(int step) {
    return step % 97 == 96 ? 0.07 : frameTime;
}

std::uint64_t digestOf(std::string const& level, Player const& player) {
    TileMap const map = loadTileMap("tests/fixtures/digest-levels/" + level);
    seedProcessGenerator(2024);
    auto wire = levelWire(screenConfig, gameConfig, map, std::nullopt);
    Digest digest;
    UserInput input{{400, 300}, false, false};
    std::size_t mostBalls = 0;
    World last{};
    for (int step = 0; step < steps; ++step) {
        auto [signal, next] = wire.step(deltaOf(step), input);
        wire = next;
        auto const& output = wire::outputOrThrow(signal);
        digest.add(output.world);
        digest.add(output.sounds);
        mostBalls = std::max(mostBalls, output.world.balls.size());
        last = output.world;
        input = player(output.world, step);
    }
    // What the run went through, to judge what the checksum covers.
    if (std::getenv("VURN_PRINT_DIGESTS"))
        std::printf("%s: %s, score %d, lives %d, tiles left %zu, at most %zu balls\n",
                    level.c_str(), showGameState(last.gameState).c_str(), last.score, last.lives,
                    last.bricks.size(), mostBalls);
    return digest.value();
}

struct Recorded {
    char const* level;
    std::uint64_t following; // followLowestBall
    std::uint64_t sweeping;  // sweepAndMiss
};

std::vector<Recorded> const recorded{
    {"level1.tmx", 0xcc66c4b95ceff8f3ULL, 0x664614c570a296d7ULL},
    {"level2.tmx", 0x6b607a8a9bb212f0ULL, 0x86a7334a00c6e16bULL},
    {"level3.tmx", 0x3478ed11d337848bULL, 0x4d28d26b3e981e9fULL},
    {"level4.tmx", 0xe64f3c3ed58e32c8ULL, 0x1bd31fd049109dbaULL},
    {"level5.tmx", 0x1af483b507925e78ULL, 0xa4a1fb7a77e9f3ddULL},
    {"level6.tmx", 0xaead22fe691a8b20ULL, 0x7e0f472443e7de6fULL},
};

} // namespace

TEST(GameDigest, EveryStepOfSixLevelsIsAsRecorded) {
    bool const print = std::getenv("VURN_PRINT_DIGESTS") != nullptr;
    for (auto const& row : recorded) {
        SCOPED_TRACE(row.level);
        std::uint64_t const following = digestOf(row.level, followLowestBall);
        std::uint64_t const sweeping = digestOf(row.level, sweepAndMiss);
        if (print)
            std::printf("    {\"%s\", 0x%016llxULL, 0x%016llxULL},\n", row.level,
                        static_cast<unsigned long long>(following),
                        static_cast<unsigned long long>(sweeping));
        EXPECT_EQ(following, row.following);
        EXPECT_EQ(sweeping, row.sweeping);
    }
}
