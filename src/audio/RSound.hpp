#pragma once

#include "audio/Sound.hpp"

// The game's four sounds, loaded once at start-up and kept for the whole run.

struct Sounds {
    Sound bounce; // a ball bounces off a wall or the paddle
    Sound hit;    // a ball strikes a brick
    Sound click;  // a GUI button is pressed
    Sound music;  // streamed and looping, from start-up on
};

inline constexpr char const* bounceFile = "assets/bounce.ogg";
inline constexpr char const* hitFile = "assets/hit.ogg";
inline constexpr char const* clickFile = "assets/click.ogg";
inline constexpr char const* musicFile = "assets/music.ogg";

// Loads the four in this order: the effects into memory, the music as a looping stream.
[[nodiscard]] SoundActionOf<Sounds> loadSounds();
