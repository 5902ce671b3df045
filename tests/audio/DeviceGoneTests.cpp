#include "AudioFixtures.hpp"
#include "audio/Sound.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

// OpenAL Soft runs here on its wave backend, writing into a file that may not grow past half a
// second of sound. Its output then fails, as a sound card's does when it is unplugged, and the
// device reports that it has gone.

namespace {

using namespace std::chrono_literals;

// The process may write no file larger than the limit; a write past it fails rather than ending
// the process. Both are put back as they were when the guard goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit const limit{bytes, m_before.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(FileSizeLimit const&) = delete;
    FileSizeLimit& operator=(FileSizeLimit const&) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

bool deviceGone() {
    ALCdevice* const device = currentDevice();
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected == ALC_FALSE;
}

} // namespace

TEST(DeviceGone, TheMusicIsReleasedWithoutBeingStartedAgain) {
    char const* const wave = std::getenv("AUDIO_CAPTURE_FILE");
    ASSERT_NE(wave, nullptr);
    std::filesystem::remove(wave);
    FileSizeLimit const limit(44100); // half a second of mono 16-bit samples at 44.1 kHz

    withAudio([&](AudioScope const&) {
        ASSERT_TRUE(alcIsExtensionPresent(currentDevice(), "ALC_EXT_disconnect"));
        SoundCell const cell = newSoundManager();
        SoundManager const initial = cell.current();
        Sound const music = runSound(cell, loadSound(audioFixture("loop-96k.ogg"), true, true));
        runSound(cell, playAtHalfGain(music));
        SourceName const source = cell.current().playing.front().playingSource;
        ASSERT_TRUE(eventually(deviceGone, 60s));
        // The device stopped every source as it went; the stream still has samples to give.
        ASSERT_TRUE(
            eventually([&] { return sourceInt(source, AL_SOURCE_STATE) == AL_STOPPED; }, 60s));
        ogg_int64_t const decoded = decodedFrames(music);

        runSound(cell, updateSounds);
        SoundManager const after = cell.current();
        EXPECT_TRUE(after.playing.empty());
        EXPECT_EQ(after.sources, initial.sources);
        EXPECT_TRUE(std::ranges::is_permutation(after.buffers, initial.buffers));
        // Nothing was decoded for a source that a gone device cannot play.
        EXPECT_EQ(decodedFrames(music), decoded);
    });
}
