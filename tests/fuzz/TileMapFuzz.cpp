// The tile-map loader on a map file and, after a separator line, the tile-set file "set.tsx"
// beside it; then the map is used as the level set-up uses it.
#include "FuzzFiles.hpp"
#include "levels/TileMap.hpp"

#include <algorithm>
#include <stdexcept>

namespace {

void useMap(TileMap const& map) {
    TileGrid const& tiles = map.tiles;
    // Every cell up to a bound: a map may declare a huge layer.
    std::int32_t const rows = std::min(tiles.rows(), 64);
    std::int32_t const columns = std::min(tiles.columns(), 64);
    for (std::int32_t row = 0; row < rows; ++row)
        for (std::int32_t column = 0; column < columns; ++column) {
            TileId const cell = tiles.tileAt(row, column);
            if (cell.tileIndex < 0)
                continue;
            try {
                static_cast<void>(tileImagePosition(map.tileSet, cell));
            } catch (TileMapError const&) {
            }
            try {
                static_cast<void>(tileProperty<std::int32_t>(map.tileSet, cell, "width"));
                if (auto next = tileProperty<TileId>(map.tileSet, cell, "hitGoesTo"))
                    static_cast<void>(tileImagePosition(map.tileSet, *next));
            } catch (TileMapError const&) {
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const [mapText, setText] = fuzz::splitInput(fuzz::text(data, size));
    fuzz::writeInput("set.tsx", setText);
    std::string const path = fuzz::writeInput("map.tmx", mapText);
    try {
        TileMap const map = loadTileMap(path);
        static_cast<void>(map.mapSize.first.value());
        useMap(map);
    } catch (TileMapError const&) {
    }
    return 0;
}
