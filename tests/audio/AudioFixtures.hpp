#pragma once

#include "audio/Sound.hpp"
#include "audio/Vorbis.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vorbis/vorbisfile.h>

// The small Ogg files that tools/make-audio-fixtures writes; their names give the decoded size
// in bytes where the tests depend on it. Tests run from the repository folder.
inline std::string audioFixture(std::string const& name) {
    return "tests/fixtures/audio/" + name;
}

inline OggVorbisFile openFixture(std::string const& name) {
    OpenResult opened = openFile(audioFixture(name));
    if (auto const* failure = std::get_if<OggVorbisError>(&opened))
        throw *failure;
    return std::get<OggVorbisFile>(opened);
}

// Polls a condition of the real device, which mixes in real time, until it holds or time runs out.
inline bool eventually(std::function<bool()> const& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// The device of the current context.
inline ALCdevice* currentDevice() {
    return alcGetContextsDevice(alcGetCurrentContext());
}

inline ALint sourceInt(SourceName source, ALenum parameter) {
    ALint value = 0;
    alGetSourcei(source, parameter, &value);
    return value;
}

inline float sourceGain(SourceName source) {
    ALfloat gain = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    return gain;
}

// How far the stream's decoder has got, in sample frames.
inline ogg_int64_t decodedFrames(Sound const& sound) {
    return ov_pcm_tell(std::get<OggSound>(sound.soundData).file.decoder());
}

inline SoundManager unchanged(SoundManager manager) {
    return manager;
}

// The music as the game starts it: playing first, then the gain of the source it got; no gain
// is set when it got none.
inline SoundAction playAtHalfGain(Sound const& music) {
    auto const halfGain = [](PlayingSound const& entry, SoundManager manager) {
        alSourcef(entry.playingSource, AL_GAIN, 0.5f);
        return manager;
    };
    return inSequence({playSound(music), playSoundWith(unchanged, halfGain, music)});
}
