#include "AudioFixtures.hpp"
#include "audio/RSound.hpp"
#include "audio/Sound.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <span>
#include <thread>
#include <vector>

// OpenAL Soft runs here on its wave backend, which mixes in real time into a mono 16-bit WAV
// file (ALSOFT_CONF names the settings, AUDIO_CAPTURE_FILE the file they write). The game's
// music is played as the game plays it, and the file shows what a player would have heard.

namespace {

struct Capture {
    std::int32_t rate;
    std::vector<std::int16_t> samples;
};

std::uint32_t littleEndian(std::vector<char> const& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

// The "fmt " and "data" chunks of a RIFF WAVE file of mono 16-bit samples.
Capture readWave(std::filesystem::path const& path) {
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

// The length of one pass of the music, from its decoded size.
double musicSeconds() {
    OggVorbisFile const file = std::get<OggVorbisFile>(openFile(musicFile));
    VorbisInfo const info = vorbisInfo(file, -1);
    std::vector<std::byte> block(1 << 16);
    double bytes = 0;
    while (std::int32_t const n = readData(file, block))
        bytes += n;
    return bytes / (2.0 * info.channels * info.rate);
}

// How much the device has mixed so far. The wave backend writes every sample it mixes, so this
// is also how far the file reaches; on a busy machine it can fall behind the clock.
double mixedSeconds() {
    ALCdevice* const device = alcGetContextsDevice(alcGetCurrentContext());
    auto const deviceClock =
        reinterpret_cast<LPALCGETINTEGER64VSOFT>(alcGetProcAddress(device, "alcGetInteger64vSOFT"));
    ALCint64SOFT nanoseconds = 0;
    deviceClock(device, ALC_DEVICE_CLOCK_SOFT, 1, &nanoseconds);
    return static_cast<double>(nanoseconds) / 1e9;
}

// A sample a listener would hear.
bool audible(std::int16_t sample) {
    return std::abs(sample) > 8;
}

struct Silence {
    std::size_t length;
    std::size_t end;
};

// The longest run of samples a listener would hear as silence.
Silence longestSilence(std::span<std::int16_t const> samples, std::size_t from) {
    Silence longest{0, from};
    std::size_t run = 0;
    for (std::size_t i = from; i < samples.size(); ++i) {
        run = audible(samples[i]) ? 0 : run + 1;
        if (run > longest.length)
            longest = {run, i};
    }
    return longest;
}

} // namespace

TEST(MusicCapture, LoopsWithoutAGapUnderTheEffects) {
    char const* const wave = std::getenv("AUDIO_CAPTURE_FILE");
    ASSERT_NE(wave, nullptr);
    std::filesystem::remove(wave);
    double const pass = musicSeconds();
    ASSERT_GT(pass, 2.0);
    auto const period = std::chrono::milliseconds(500);
    // Three passes and one upkeep more, counted in what the device has mixed rather than by the
    // clock, so that a mixer a busy machine has left behind still gets to the third pass.
    double const wanted = 3 * pass + 0.5;
    auto const deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(2 * wanted + 10);
    double musicFrom = 0;    // what the device had mixed when the music started
    double watchedUntil = 0; // what it had mixed at the last upkeep that found the music playing

    withAudio([&](AudioScope const&) {
        ASSERT_TRUE(alcIsExtensionPresent(alcGetContextsDevice(alcGetCurrentContext()),
                                          "ALC_SOFT_device_clock"));
        SoundCell const cell = newSoundManager();
        Sounds const sounds = runSound(cell, loadSounds());
        runSound(cell, playAtHalfGain(sounds.music));
        musicFrom = mixedSeconds();
        watchedUntil = musicFrom;
        std::vector<Sound> const effects{sounds.bounce, sounds.hit, sounds.click};
        // The game's upkeep comes every 0.5 s of its own clock; a machine too busy to keep that
        // pace would starve the music, so the longest wait shows in every failure message.
        auto previous = std::chrono::steady_clock::now();
        std::chrono::duration<double> longestWait{0};
        for (std::size_t upkeep = 0; watchedUntil - musicFrom < wanted; ++upkeep) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "the device mixed only " << watchedUntil - musicFrom << " s of music";
            std::this_thread::sleep_until(previous + period);
            longestWait = std::max<std::chrono::duration<double>>(
                longestWait, std::chrono::steady_clock::now() - previous);
            previous = std::chrono::steady_clock::now();
            runSound(cell, updateSounds);
            runSound(cell, playSound(effects[upkeep % effects.size()]));
            SoundManager const now = cell.current();
            ASSERT_FALSE(now.playing.empty());
            ASSERT_EQ(now.playing.back().playingSound, sounds.music)
                << "the music stopped by upkeep " << upkeep << "; longest wait "
                << longestWait.count() << " s";
            SourceName const music = now.playing.back().playingSource;
            ASSERT_EQ(sourceInt(music, AL_BUFFERS_QUEUED), 5)
                << "after upkeep " << upkeep << "; longest wait " << longestWait.count() << " s";
            watchedUntil = mixedSeconds();
        }
        std::cout << "longest wait between upkeeps: " << longestWait.count() << " s\n";
    });
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    // Only what was mixed while the upkeeps watched the music counts: what the device mixes as
    // it closes is not the game's doing.
    Capture const capture = readWave(wave);
    ASSERT_GT(capture.rate, 0);
    std::span<std::int16_t const> const watched(
        capture.samples.data(),
        std::min(capture.samples.size(), static_cast<std::size_t>(watchedUntil * capture.rate)));
    auto const start = std::ranges::find_if(watched, audible);
    ASSERT_NE(start, watched.end()) << "nothing was heard";
    auto const from = static_cast<std::size_t>(start - watched.begin());
    double const heard = static_cast<double>(watched.size() - from) / capture.rate;
    EXPECT_GE(heard, 3 * pass);
    Silence const silence = longestSilence(watched, from);
    EXPECT_LE(static_cast<double>(silence.length) / capture.rate, 0.010)
        << "silent until " << static_cast<double>(silence.end) / capture.rate << " s";
}
