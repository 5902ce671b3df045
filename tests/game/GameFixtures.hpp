#pragma once

#include "game/Game.hpp"

#include <cstdint>
#include <string>
#include <vector>

// What the game tests share: a brick's reactions to a run of hits.

// What each of up to `hits` hits leaves: "column,row" of the brick's cell (with " hidden" while it
// is not drawn), or "gone" for the hit that removes it, after which nothing more is hit.
inline std::vector<std::string> hitsOn(Brick brick, int hits, double dt = 0.01) {
    std::vector<std::string> states;
    for (int i = 0; i < hits; ++i) {
        auto const [signal, next] = brick.brickWire.step(dt, {brick, true});
        auto const& [after, gone] = *wire::produced(signal);
        if (gone) {
            states.push_back("gone");
            break;
        }
        brick = after;
        brick.brickWire = next;
        states.push_back(std::to_string(brick.brickCell.first) + "," +
                         std::to_string(brick.brickCell.second) +
                         (brick.brickHidden ? " hidden" : ""));
    }
    return states;
}
