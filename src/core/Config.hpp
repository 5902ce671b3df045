#pragma once

#include <cstdint>
#include <string>
#include <utility>

// The records that cross module borders: one frame's input, the extra-ball tunables and the
// geometry of the window and the play field.

using IntPair = std::pair<std::int32_t, std::int32_t>;

struct UserInput {
    IntPair mousePos; // window pixels as the pointer query reports them; never clamped
    bool leftMouseDown;
    bool spaceBarDown;
};

struct GameConfig {
    float spawnChance;
    std::int32_t spawnLimit;
};

struct ScreenConfig {
    IntPair windowSize;
    IntPair fieldSize;
    IntPair fieldOffset;
};

inline constexpr float paddleWidth = 112.0f;
inline constexpr float paddleHeight = 24.0f;
inline constexpr float ballSize = 16.0f;

// The compiled-in values; there is no configuration file.
inline constexpr GameConfig gameConfig{0.3f, 5};
inline constexpr ScreenConfig screenConfig{{800, 600}, {800, 568}, {0, 32}};

// Record syntax, e.g. UserInput {mousePos = (10,20), leftMouseDown = True, spaceBarDown = False};
// wrapped in parentheses at argument precedence (11 or more).
[[nodiscard]] std::string showUserInput(UserInput const& input, int precedence = 0);
