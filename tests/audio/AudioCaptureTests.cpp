#include "AudioFixtures.hpp"
#include "WaveCapture.hpp"
#include "audio/RSound.hpp"
#include "audio/Sound.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <span>
#include <thread>
#include <vector>

// OpenAL Soft runs here on its wave backend; the game's music is played as the game plays it,
// and the file the backend writes shows what a player would have heard.

namespace {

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
        ASSERT_TRUE(alcIsExtensionPresent(currentDevice(), "ALC_SOFT_device_clock"));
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
    Capture const capture = heardBefore(wave, watchedUntil);
    ASSERT_GT(capture.rate, 0);
    ASSERT_FALSE(capture.samples.empty()) << "nothing was heard";
    std::span<std::int16_t const> const watched(capture.samples);
    double const heard = static_cast<double>(watched.size()) / capture.rate;
    EXPECT_GE(heard, 3 * pass);
    Silence const silence = longestSilence(watched);
    EXPECT_LE(static_cast<double>(silence.length) / capture.rate, 0.010)
        << "silent until " << static_cast<double>(silence.end) / capture.rate
        << " s after the music was first heard";
}
