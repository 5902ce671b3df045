/*
 * Checks the shipped level files against the layout that the sprite sheet and the game expect.
 * shippedLevels reads assets/levels/levels.xml relative to the working folder, and loadShipped
 * turns each Level into a TileMap. Both rethrow a failure answer, so the test stops with that
 * error. Tiles wraps a tile set for property lookups by tile index. The tests check the list's
 * file names, each map's geometry, the properties and cells of every level, and that each brick
 * kind appears in at least three levels.
 */
#include "levels/Levels.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>

// The shipped levels keep the promises the sprite sheet, the renderer and the game rely on.

namespace {

constexpr std::int32_t columns = 25;
constexpr std::int32_t rows = 17;
constexpr std::int32_t brickRows = 13; // rows 13-16 stay free for the paddle and the ball

// The tiles that have a brick picture on the sprite sheet. The ball (69) and the paddle
// (78-80) are not among them.
std::set<std::int32_t> const brickTiles{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                        13, 14, 15, 16, 26, 27, 28, 39, 40, 41, 42, 43};

struct Tiles {
    TileSet const& set;
    // has asks only whether the property is present, so an empty value counts. number gives
    // nullopt when the tile lacks the property, and tileProperty throws a TileMapError on text
    // that is not an integer.
    bool has(std::int32_t tile, char const* name) const {
        return propertyValue(propertiesOfTile(set, tile), name).has_value();
    }
    std::optional<std::int32_t> number(std::int32_t tile, char const* name) const {
        return tileProperty<std::int32_t>(set, TileId{tile, false, false, false}, name);
    }
};

std::vector<Level> shippedLevels() {
    auto answer = loadLevels("assets/levels/levels.xml");
    if (auto const* failure = std::get_if<std::exception_ptr>(&answer))
        std::rethrow_exception(*failure);
    return std::get<std::vector<Level>>(answer);
}

TileMap loadShipped(Level const& level) {
    auto answer = loadLevel(level);
    if (auto const* failure = std::get_if<std::exception_ptr>(&answer))
        std::rethrow_exception(*failure);
    return std::get<TileMap>(std::move(answer));
}

} // namespace

TEST(LevelAssets, TheListNamesTwentyLevelsInTheLevelsFolder) {
    auto levels = shippedLevels();
    ASSERT_GE(levels.size(), 20u);
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(levels[i].levelFile, "assets/levels/level" + std::to_string(i + 1) + ".tmx");
}

TEST(LevelAssets, EveryLevelKeepsThePlan) {
    std::set<std::string> propertiesInPlay;
    for (auto const& level : shippedLevels()) {
        SCOPED_TRACE(level.levelFile);
        TileMap map = loadShipped(level);
        Tiles tiles{map.tileSet};
        EXPECT_EQ(map.mapSize.first.value(), columns);
        EXPECT_EQ(map.mapSize.second.value(), rows);
        // These sizes give a 40-pixel pitch (32 plus 8 spacing) on a 512-pixel image, the geometry
        // that the position check below relies on.
        EXPECT_EQ(map.tileSet.tileSize.first.value(), 32);
        EXPECT_EQ(map.tileSet.tileSize.second.value(), 32);
        EXPECT_EQ(map.tileSet.tileSpacing.value(), 8);
        EXPECT_EQ(map.tileSet.imageSize.first.value(), 512);
        EXPECT_EQ(map.tileSet.imageSize.second.value(), 512);
        // ASSERT, so that the cell loops below never call tileAt outside the grid, which throws.
        ASSERT_EQ(map.tiles.rows(), rows);
        ASSERT_EQ(map.tiles.columns(), columns);

        // Every tile with properties is a brick picture, sits where the sheet has it, and its
        // chain of hits ends.
        for (auto const& entry : map.tileSet.tileProperties) {
            std::int32_t tile = entry.tileId.value();
            SCOPED_TRACE(tile);
            EXPECT_TRUE(brickTiles.contains(tile));
            // Thirteen columns fit the sheet, so tile 15 is expected at (80, 40): column 2, row 1.
            EXPECT_EQ(tileImagePosition(map.tileSet, tile),
                      IntPair(40 * (tile % 13), 40 * (tile / 13)));
            // seen catches a hitGoesTo chain that returns to an earlier tile, and the ASSERT ends
            // the loop there instead of following it forever. A chain ends at a tile without
            // hitGoesTo.
            std::set<std::int32_t> seen;
            for (auto at = std::optional<std::int32_t>(tile); at;
                 at = tiles.number(*at, "hitGoesTo")) {
                ASSERT_TRUE(seen.insert(*at).second) << "the chain of hits returns to " << *at;
                EXPECT_TRUE(brickTiles.contains(*at));
            }
        }

        int breakable = 0;
        for (std::int32_t row = 0; row < rows; ++row)
            for (std::int32_t column = 0; column < columns; ++column) {
                TileId cell = map.tiles.tileAt(row, column);
                SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
                EXPECT_FALSE(cell.flipHorizontal || cell.flipVertical || cell.flipDiagonal);
                // -1 is an empty cell.
                if (cell.tileIndex == -1)
                    continue;
                EXPECT_LT(row, brickRows);
                EXPECT_TRUE(brickTiles.contains(cell.tileIndex));
                // Phantom cells are checked from the wide brick that covers them, so they skip the
                // width, count and property checks.
                if (tiles.has(cell.tileIndex, "phantom"))
                    continue;
                // A wide brick fits its row and covers only phantom halves.
                std::int32_t width = tiles.number(cell.tileIndex, "width").value_or(1);
                EXPECT_GE(width, 1);
                // Example: a width-2 brick in column 23 ends at 25 and passes; in column 24 it
                // fails.
                EXPECT_LE(column + width, columns);
                // std::min keeps tileAt inside the row even after the check above has failed.
                for (std::int32_t covered = column + 1; covered < std::min(column + width, columns);
                     ++covered)
                    EXPECT_TRUE(tiles.has(map.tiles.tileAt(row, covered).tileIndex, "phantom"));
                if (!tiles.has(cell.tileIndex, "unbreakable"))
                    ++breakable;
                for (char const* name : {"unbreakable", "hidden", "hitGoesTo", "width"})
                    if (tiles.has(cell.tileIndex, name))
                        propertiesInPlay.insert(name);
                // Phantom cells are skipped above, so phantom counts as in play when a placed
                // brick's hitGoesTo target has it.
                if (auto next = tiles.number(cell.tileIndex, "hitGoesTo");
                    next && tiles.has(*next, "phantom"))
                    propertiesInPlay.insert("phantom");
            }
        EXPECT_GT(breakable, 0);
    }
    // Across all levels, each of the five properties must show up.
    EXPECT_EQ(propertiesInPlay,
              (std::set<std::string>{"unbreakable", "phantom", "hidden", "hitGoesTo", "width"}));
}

TEST(LevelAssets, EveryKindOfBrickStandsInSeveralLevels) {
    // Each kind by the tile of its first (or only) cell.
    struct Kind {
        char const* name;
        std::set<std::int32_t> tiles;
    };
    std::vector<Kind> const kinds{
        {"plain", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"metal", {13}},
        {"hidden", {14}},
        {"two-hit", {15}},
        {"three-hit", {26}},
        {"two wide", {39}},
        {"three wide", {41}},
    };
    std::map<std::string, int> levelsWith;
    for (auto const& level : shippedLevels()) {
        TileMap map = loadShipped(level);
        for (auto const& kind : kinds) {
            bool found = false;
            // The !found conditions stop the scan at the first matching cell.
            for (std::int32_t row = 0; row < rows && !found; ++row)
                for (std::int32_t column = 0; column < columns && !found; ++column)
                    found = kind.tiles.contains(map.tiles.tileAt(row, column).tileIndex);
            // Adding 0 still creates the entry, so a kind seen in no level is reported as 0 below.
            levelsWith[kind.name] += found ? 1 : 0;
        }
    }
    for (auto const& kind : kinds) {
        SCOPED_TRACE(kind.name);
        EXPECT_GE(levelsWith[kind.name], 3);
    }
}
