#pragma once

#include "AudioFixtures.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

// What OpenAL Soft's wave backend wrote: it mixes in real time into a mono 16-bit WAV file
// (ALSOFT_CONF names the settings, AUDIO_CAPTURE_FILE the file they write), and the file shows
// what a player would have heard.

struct Capture {
    std::int32_t rate;
    std::vector<std::int16_t> samples;
};

inline std::uint32_t littleEndian(std::vector<char> const& bytes, std::size_t at,
                                  std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

// The "fmt " and "data" chunks of a RIFF WAVE file of mono 16-bit samples.
inline Capture readWave(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> const bytes{std::istreambuf_iterator<char>(in), {}};
    Capture capture{0, {}};
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::string const id(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
        std::size_t size = littleEndian(bytes, at + 4, 4);
        size = std::min(size, bytes.size() - at - 8);
        if (id == "fmt ") {
            EXPECT_EQ(littleEndian(bytes, at + 10, 2), 1u) << "channels";
            EXPECT_EQ(littleEndian(bytes, at + 22, 2), 16u) << "bits per sample";
            capture.rate = static_cast<std::int32_t>(littleEndian(bytes, at + 12, 4));
        } else if (id == "data") {
            capture.samples.resize(size / 2);
            std::memcpy(capture.samples.data(), bytes.data() + at + 8, capture.samples.size() * 2);
        }
        at += 8 + size + size % 2;
    }
    return capture;
}

// How much the device has mixed so far. The wave backend writes every sample it mixes, so this
// is also how far the file reaches; on a busy machine it can fall behind the clock.
inline double mixedSeconds() {
    ALCdevice* const device = currentDevice();
    auto const deviceClock =
        reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    ALCint64SOFT nanoseconds = 0;
    deviceClock(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
    return static_cast<double>(nanoseconds) / 1e9;
}

// A sample a listener would hear.
inline bool audible(std::int16_t sample) {
    return std::abs(sample) > 8;
}

struct Silence {
    std::size_t length;
    std::size_t end;
};

// The longest run of samples a listener would hear as silence.
inline Silence longestSilence(std::span<std::int16_t const> samples) {
    Silence longest{0, 0};
    std::size_t run = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        run = audible(samples[i]) ? 0 : run + 1;
        if (run > longest.length)
            longest = {run, i};
    }
    return longest;
}

// The samples the device mixed in its first `until` seconds, from the first one a listener would
// hear on; none when nothing was heard. What it mixes after, as it closes, is not the game's
// doing.
inline Capture heardBefore(std::filesystem::path const& path, double until) {
    Capture capture = readWave(path);
    auto& samples = capture.samples;
    samples.resize(std::min(samples.size(), static_cast<std::size_t>(until * capture.rate)));
    samples.erase(samples.begin(), std::ranges::find_if(samples, audible));
    return capture;
}
