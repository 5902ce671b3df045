// The level list, and the first few levels it names; after a separator line comes the map file
// "level.tmx" beside the list.
#include "FuzzFiles.hpp"
#include "levels/Levels.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const [listText, mapText] = fuzz::splitInput(fuzz::text(data, size));
    fuzz::writeInput("level.tmx", mapText);
    auto const levels = loadLevels(fuzz::writeInput("levels.xml", listText));
    if (auto const* list = std::get_if<std::vector<Level>>(&levels)) {
        std::size_t loaded = 0;
        for (Level const& level : *list) {
            if (++loaded > 4)
                break;
            auto const map = loadLevel(level);
            if (auto const* tileMap = std::get_if<TileMap>(&map)) {
                try {
                    static_cast<void>(tileMap->tiles.rows());
                } catch (TileMapError const&) {
                }
            }
        }
        static_cast<void>(showLevels(*list));
    }
    return 0;
}
