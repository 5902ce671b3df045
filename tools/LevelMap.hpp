#pragma once

#include "levels/Levels.hpp"

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

// The tile map of level `number` (from 1) of the game's level list, for the programs in tools/.
// A level that cannot be read throws its failure.
[[nodiscard]] inline TileMap levelMap(std::size_t number) {
    auto const levels = loadLevels("assets/levels/levels.xml");
    if (auto const* failure = std::get_if<std::exception_ptr>(&levels))
        std::rethrow_exception(*failure);
    auto const& list = std::get<std::vector<Level>>(levels);
    if (number < 1 || number > list.size())
        throw std::runtime_error("there are " + std::to_string(list.size()) + " levels");
    auto const map = loadLevel(list[number - 1]);
    if (auto const* failure = std::get_if<std::exception_ptr>(&map))
        std::rethrow_exception(*failure);
    return std::get<TileMap>(map);
}
