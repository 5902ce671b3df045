#include "GameSession.hpp"
#include "audio/Vorbis.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <thread>

// The sound as a player hears it: OpenAL Soft's wave backend writes what it mixes into a file,
// in real time. The music loops every six seconds exactly, so the mix minus the mix one loop
// earlier leaves only the sounds that came on top of the music; each of those is recognised by
// its likeness to the game's own effect.

namespace e2e {
namespace {

using Samples = std::vector<float>;

constexpr std::size_t rate = 44100;
constexpr std::size_t musicLoop = 6 * rate;
// Loud enough to hear; the music alone is far above it, what is left of it a loop later far
// below (a sample of rounding).
constexpr float audible = 300;

std::size_t mixedLength(std::filesystem::path const& file) {
    std::error_code error;
    auto const size = std::filesystem::file_size(file, error);
    return error || size < waveHeader ? 0 : (size - waveHeader) / 2;
}

// The 16-bit mono samples of the file the wave backend wrote.
Samples mixed(std::filesystem::path const& file) {
    std::string const bytes = readFile(file);
    std::vector<std::int16_t> raw(bytes.size() > waveHeader ? (bytes.size() - waveHeader) / 2 : 0);
    std::memcpy(raw.data(), bytes.data() + waveHeader, raw.size() * 2);
    return {raw.begin(), raw.end()};
}

// An effect of the game as decoded from its file (mono).
Samples effect(std::string const& name) {
    auto const opened =
        openFile((std::filesystem::path(VURN_SOURCE_DIR) / "assets" / name).string());
    auto const& file = std::get<OggVorbisFile>(opened);
    std::vector<std::byte> bytes(1 << 20);
    auto const size = readData(file, bytes);
    std::vector<std::int16_t> raw(static_cast<std::size_t>(size) / 2);
    std::memcpy(raw.data(), bytes.data(), raw.size() * 2);
    return {raw.begin(), raw.end()};
}

double loudness(std::span<float const> samples) {
    double sum = 0;
    for (float const s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// The mix minus the mix one music loop earlier, over [from, to).
Samples aboveTheMusic(Samples const& mix, std::size_t from, std::size_t to) {
    Samples out;
    for (std::size_t n = from; n < to; ++n)
        out.push_back(mix[n] - mix[n - musicLoop]);
    return out;
}

// Where the sounds begin: the first audible sample after at least 0.2 s of quiet.
std::vector<std::size_t> onsets(Samples const& samples) {
    std::vector<std::size_t> out;
    std::size_t quiet = rate;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        if (std::abs(samples[n]) < audible) {
            ++quiet;
            continue;
        }
        if (quiet > rate / 5)
            out.push_back(n);
        quiet = 0;
    }
    return out;
}

// The normalised correlation of `sound` with the samples starting near `onset`, at its best.
double likeness(Samples const& samples, std::size_t onset, Samples const& sound) {
    double const soundNorm =
        std::sqrt(std::inner_product(sound.begin(), sound.end(), sound.begin(), 0.0));
    double best = 0;
    for (std::size_t start = onset > 1000 ? onset - 1000 : 0; start <= onset + 200; ++start) {
        if (start + sound.size() > samples.size())
            break;
        double dot = 0;
        double norm = 0;
        for (std::size_t i = 0; i < sound.size(); ++i) {
            dot += double(samples[start + i]) * sound[i];
            norm += double(samples[start + i]) * samples[start + i];
        }
        if (norm > 0)
            best = std::max(best, dot / (std::sqrt(norm) * soundNorm));
    }
    return best;
}

class Sound : public GameSession {};

TEST_F(Sound, TheMusicPlaysAndAPlayedLevelAddsItsBouncesAndHits) {
    prepare({.levels = {soundLevel()}});
    start(waveOutput());
    auto const mix = mixFile();
    ASSERT_TRUE(waitForMenu());
    ASSERT_TRUE(waitUntil(
        "two seconds of mixed sound", [&] { return mixedLength(mix) > 2 * rate; }, 30s));
    pointAt(button::play);
    std::size_t const menuEnd = mixedLength(mix);
    display().click();
    ASSERT_TRUE(waitForGameScreen());
    // The click's sound started before the game screen showed. After it, a whole loop of the
    // music alone goes by before the launch, so that all of the play can be set against the
    // music one loop earlier, however late the game screen came.
    std::size_t const clickHeard = mixedLength(mix) + effect("click.ogg").size() + rate / 2;
    ASSERT_TRUE(waitUntil(
        "a loop of the music after the click",
        [&] { return mixedLength(mix) > clickHeard + musicLoop; }, 30s));
    std::size_t const playStart = mixedLength(mix);
    ASSERT_TRUE(launch());
    // The ball rises into the lowest brick, falls back onto the paddle, rises into the next.
    std::size_t const playEnd = playStart + musicLoop;
    ASSERT_TRUE(waitUntil("the play's sound", [&] { return mixedLength(mix) > playEnd; }));
    display().closeWindows();
    expectCleanEnd(waitForEnd());
    EXPECT_EQ(output(), "");

    Samples const all = mixed(mix);
    ASSERT_GE(all.size(), playEnd);
    EXPECT_GT(loudness(std::span(all).subspan(menuEnd - 2 * rate, 2 * rate)), 10 * audible)
        << "the menu's music";

    Samples const effects = aboveTheMusic(all, playStart, playEnd);
    Samples const hit = effect("hit.ogg");
    Samples const bounce = effect("bounce.ogg");
    // Each sound judged whole: those that the window cuts off are left out.
    auto starts = onsets(effects);
    std::erase_if(starts, [&](std::size_t onset) {
        return onset + std::max(hit.size(), bounce.size()) > effects.size();
    });
    double bestHit = 0;
    double bestBounce = 0;
    testing::Message heard;
    for (std::size_t const onset : starts) {
        double const asHit = likeness(effects, onset, hit);
        double const asBounce = likeness(effects, onset, bounce);
        heard << "\n  at " << double(onset) / rate << " s: like the hit " << asHit
              << ", like the bounce " << asBounce;
        bestHit = std::max(bestHit, asHit);
        bestBounce = std::max(bestBounce, asBounce);
    }
    EXPECT_GT(bestHit, 0.9) << "sounds above the music:" << heard;
    EXPECT_GT(bestBounce, 0.9) << "sounds above the music:" << heard;
}

} // namespace
} // namespace e2e
