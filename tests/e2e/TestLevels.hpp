#pragma once

#include <string>
#include <vector>

// Tile maps for the scenarios, written as the game's own maps are (25 x 17 tiles of 32 pixels,
// the sprite sheet as tile set, row 0 at the top), with only the bricks a scenario needs.

namespace e2e {

// One brick on the map: its row and column and its tile of the sprite sheet.
struct PlacedBrick {
    int row;
    int column;
    int tile;
};

struct TestLevel {
    std::string file; // its name in assets/levels/, such as "onehit.tmx"
    std::vector<PlacedBrick> bricks;
    int firstTileWidth = 1; // tiles side by side of a brick made of tile 0
};

// Won by one hit: a single breakable brick as wide as the field's top row, so that a ball
// launched from anywhere strikes it.
[[nodiscard]] TestLevel oneHitLevel();
// Not won quickly: a single brick in the top-right corner, out of the way of a ball launched
// straight up from the paddle at the left edge or in the middle.
[[nodiscard]] TestLevel cornerLevel();
// No breakable brick, only a metal one: won in its first step.
[[nodiscard]] TestLevel noBreakableLevel();
// Low bricks straight above the middle of the field, where the paddle waits after Play was
// clicked, so that a ball launched there soon hits them one by one and bounces between them
// and the paddle; the corner brick keeps the level from being won.
[[nodiscard]] TestLevel soundLevel();

// The text of the map file.
[[nodiscard]] std::string mapText(TestLevel const& level);
// The text of a levels.xml listing these files in order.
[[nodiscard]] std::string levelListText(std::vector<std::string> const& files);

} // namespace e2e
