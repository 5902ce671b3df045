#pragma once

#include "core/Errors.hpp"
#include "levels/TileMap.hpp"

#include <exception>
#include <string>
#include <variant>
#include <vector>

// The level list: which tile-map files make up the game, in playing order.

struct Level {
    std::string levelFile; // the map's path, already joined with the list's folder
    bool operator==(Level const&) const = default;
};

// Level {levelFile = "assets/levels/level1.tmx"}, wrapped in parentheses at argument precedence.
[[nodiscard]] std::string showLevel(Level const& level, int precedence = 0);
// [Level {...},Level {...}]
[[nodiscard]] std::string showLevels(std::vector<Level> const& levels);

// A loader's answer: its value, or the exception that stopped it. The loader itself never throws
// it; a caller that cannot go on rethrows it (std::rethrow_exception).
template <class T>
using OrFailure = std::variant<std::exception_ptr, T>;

// The failure answer holding `failure`: the handler that turns a caught exception into a value.
template <class T>
[[nodiscard]] OrFailure<T> returnLeft(std::exception_ptr failure) {
    return OrFailure<T>(std::in_place_index<0>, std::move(failure));
}

// The list holds no level (or could not be read at all).
struct LevelsFileEmpty {
    bool operator==(LevelsFileEmpty const&) const = default;
};

// The level list's failure: the list is empty, or another failure that it carries.
class LoadLevelsException final : public BricksException {
public:
    using Reason = std::variant<LevelsFileEmpty, std::exception_ptr>;
    explicit LoadLevelsException(Reason reason) : m_reason(std::move(reason)) {}
    [[nodiscard]] Reason const& reason() const { return m_reason; }
    // "levels file empty", or exactly the text of the failure carried.
    [[nodiscard]] std::string text() const override;

private:
    Reason m_reason;
};

// Reads the list at `path`: a root element of any name whose "level" children name the maps in
// their "file" attributes, relative to the list's folder. Problems of the XML reader go to
// standard error as lines; a list that gives no level is the failure LevelsFileEmpty.
[[nodiscard]] OrFailure<std::vector<Level>> loadLevels(std::string const& path);

// The level's tile map, or the exception its load threw.
[[nodiscard]] OrFailure<TileMap> loadLevel(Level const& level);
