/*
 * Builds one sound action that loads the four sounds in turn. The manager returned by each load is
 * passed to the next, and the last one comes back with all four sounds.
 */
#include "audio/RSound.hpp"

SoundActionOf<Sounds> loadSounds() {
    return [](SoundManager manager) {
        // Each load registers its sound before the next file is opened.
        auto bounce = loadSound(bounceFile, false, false)(std::move(manager));
        auto hit = loadSound(hitFile, false, false)(std::move(bounce.manager));
        auto click = loadSound(clickFile, false, false)(std::move(hit.manager));
        // Music is both streamed and looping, since loadSound throws for a looping sound that is
        // not streamed.
        auto music = loadSound(musicFile, true, true)(std::move(click.manager));
        return SoundResult<Sounds>{Sounds{std::move(bounce.result), std::move(hit.result),
                                          std::move(click.result), std::move(music.result)},
                                   std::move(music.manager)};
    };
}
