#include "AudioFixtures.hpp"
#include "WaveCapture.hpp"
#include "audio/Sound.hpp"

#include <AL/al.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <span>
#include <thread>
#include <vector>

// OpenAL Soft runs here on its wave backend. A stream goes without its upkeep for longer than
// its queue lasts, as it does when the game's main loop stalls, and the file the backend wrote
// shows what a player heard once the upkeep came again.

namespace {

using namespace std::chrono_literals;

// 10 ms of the capture: short beside the two seconds of the test, long beside a period of the
// fixture's 440 Hz tone.
constexpr std::size_t levelWindow = 441;

// How loud each whole window of the samples is: the largest magnitude in it.
std::vector<int> levels(std::span<std::int16_t const> samples) {
    std::vector<int> result;
    for (std::size_t at = 0; at + levelWindow <= samples.size(); at += levelWindow) {
        auto const window = samples.subspan(at, levelWindow);
        auto const loudest =
            std::ranges::max(window, {}, [](std::int16_t s) { return std::abs(s); });
        result.push_back(std::abs(loudest));
    }
    return result;
}

} // namespace

TEST(StallCapture, StreamGoesOnFromWhereItStoppedAfterTheGap) {
    char const* const wave = std::getenv("AUDIO_CAPTURE_FILE");
    ASSERT_NE(wave, nullptr);
    std::filesystem::remove(wave);
    double heardUntil = 0; // what the device had mixed when the test stopped listening

    withAudio([&](AudioScope const&) {
        SoundCell const cell = newSoundManager();
        // Looping, as the music is. Its level rises all through the first of its four-second
        // passes, and the test does not leave that pass.
        Sound const ramp = runSound(cell, loadSound(audioFixture("ramp-96k.ogg"), true, true));
        runSound(cell, playAtHalfGain(ramp));
        SourceName const source = cell.current().playing.front().playingSource;
        // No upkeep until the queue has run out, and a while after, so the gap is plain to hear.
        ASSERT_TRUE(
            eventually([&] { return sourceInt(source, AL_SOURCE_STATE) == AL_STOPPED; }, 60s));
        std::this_thread::sleep_for(200ms);
        runSound(cell, updateSounds);
        ASSERT_FALSE(cell.current().playing.empty()) << "the stream was released";
        // Listen to two portions of what follows, 0.68 s of the stream.
        ASSERT_TRUE(eventually([&] { return sourceInt(source, AL_BUFFERS_PROCESSED) >= 2; }, 60s));
        heardUntil = mixedSeconds();
    });
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    Capture const capture = heardBefore(wave, heardUntil);
    ASSERT_GT(capture.rate, 0);
    ASSERT_FALSE(capture.samples.empty()) << "nothing was heard";
    std::span<std::int16_t const> const heard(capture.samples);
    Silence const gap = longestSilence(heard);
    ASSERT_GE(static_cast<double>(gap.length) / capture.rate, 0.15) << "no gap was heard";
    std::size_t const gapStart = gap.end + 1 - gap.length;
    std::vector<int> const before = levels(heard.first(gapStart));
    std::vector<int> const after = levels(heard.subspan(gap.end + 1));
    ASSERT_GE(after.size(), 50u) << "the stream was not heard again";

    // Heard once and in order, the stream never gets quieter: a passage heard again would start
    // as quiet as it was the first time. The level rises by about 19 a window at half gain.
    constexpr int tolerance = 150;
    std::vector<int> heardLevels = before;
    heardLevels.insert(heardLevels.end(), after.begin(), after.end());
    int loudest = 0;
    for (std::size_t i = 0; i < heardLevels.size(); ++i) {
        ASSERT_GE(heardLevels[i], loudest - tolerance)
            << "window " << i << " of " << heardLevels.size() << ", " << before.size()
            << " before the gap";
        loudest = std::max(loudest, heardLevels[i]);
    }
    // Nor does it jump ahead: after the gap it is as loud as it was before it.
    EXPECT_LE(after.front(), before.back() + tolerance);
    std::cout << "gap " << static_cast<double>(gap.length) / capture.rate << " s; level "
              << before.back() << " before it, " << after.front() << " after\n";
}
