#include "AudioFixtures.hpp"
#include "audio/Sound.hpp"
#include "support/TempFolder.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

// These run on OpenAL Soft's null backend: a real device that mixes in real time into nothing.

namespace {

ALint bufferSize(BufferName buffer) {
    ALint size = 0;
    alGetBufferi(buffer, AL_SIZE, &size);
    return size;
}

template <class T>
std::vector<T> sorted(std::vector<T> names) {
    std::ranges::sort(names);
    return names;
}

// An action that yields the manager it was given, for looking at it through runSound.
struct ManagerOf {
    SoundResult<SoundManager> operator()(SoundManager manager) const { return {manager, manager}; }
};

class SoundTest : public testing::Test {
protected:
    AudioScope m_audio;
    SoundCell m_cell = newSoundManager();
    SoundManager const m_initial = m_cell.current();

    Sound load(std::string const& fixture, bool stream, bool loop) {
        return runSound(m_cell, loadSound(audioFixture(fixture), stream, loop));
    }

    void play(Sound const& sound) { runSound(m_cell, playSound(sound)); }

    void update() { runSound(m_cell, updateSounds); }

    [[nodiscard]] SoundManager manager() const { return m_cell.current(); }

    [[nodiscard]] SourceName sourceOf(Sound const& sound) const {
        auto const playing = manager().playing;
        auto const found = std::ranges::find(playing, sound, &PlayingSound::playingSound);
        if (found == playing.end())
            throw std::logic_error("the sound is not playing");
        return found->playingSource;
    }

    // Every source and buffer is free again, none lost and none twice.
    void expectPoolsWhole() const {
        SoundManager const now = manager();
        EXPECT_TRUE(now.playing.empty());
        EXPECT_EQ(sorted(now.sources), sorted(m_initial.sources));
        auto buffers = sorted(now.buffers);
        EXPECT_EQ(std::ranges::adjacent_find(buffers), buffers.end());
        EXPECT_TRUE(std::ranges::includes(buffers, sorted(m_initial.buffers)));
    }

    [[nodiscard]] bool isPlaying(Sound const& sound) const {
        return std::ranges::any_of(manager().playing, [&](PlayingSound const& entry) {
            return entry.playingSound == sound;
        });
    }

    // Waits until the source has stopped; the limit only guards against a hang.
    static bool waitUntilStopped(SourceName source) {
        return eventually([&] { return sourceInt(source, AL_SOURCE_STATE) == AL_STOPPED; },
                          std::chrono::seconds(60));
    }

    // Waits until the source has played at least one buffer of its queue.
    static bool waitUntilProcessed(SourceName source) {
        return eventually([&] { return sourceInt(source, AL_BUFFERS_PROCESSED) >= 1; },
                          std::chrono::seconds(60));
    }

    // Runs the upkeep every `period` until the sound is released or time runs out.
    bool upkeepUntilReleased(Sound const& sound, std::chrono::milliseconds period) {
        return eventually([&] {
            std::this_thread::sleep_for(period);
            update();
            return !isPlaying(sound);
        });
    }

    // While the device does not mix, sources keep their state and offset: a test can look at a
    // source an action has just started however long it takes to get there.
    static void pauseMixing() { deviceCall("alcDevicePauseSOFT"); }
    static void resumeMixing() { deviceCall("alcDeviceResumeSOFT"); }

private:
    static void deviceCall(char const* name) {
        ALCdevice* const device = currentDevice();
        reinterpret_cast<LPALCDEVICEPAUSESOFT>(alcGetProcAddress(device, name))(device);
    }
};

} // namespace

TEST(AudioScope, OpensAroundItsBodyAndClosesAfter) {
    int const result = withAudio([](AudioScope const&) {
        EXPECT_NE(alcGetCurrentContext(), nullptr);
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
}

TEST(AudioScope, ClosesWhenItsBodyThrows) {
    struct Thrown {
        int value;
    };
    try {
        withAudio([](AudioScope const&) -> int { throw Thrown{3}; });
        FAIL() << "the failure was swallowed";
    } catch (Thrown const& thrown) {
        EXPECT_EQ(thrown.value, 3);
    }
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    // The device was closed too: a new scope opens it again.
    withAudio([](AudioScope const&) { EXPECT_NE(alcGetCurrentContext(), nullptr); });
}

TEST(AudioScope, ReleasesTheContextCurrentAtTheEnd) {
    withAudio([](AudioScope const&) {
        // A body that leaves no context current: the device is still closed.
        alcMakeContextCurrent(nullptr);
    });
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    withAudio([](AudioScope const&) { EXPECT_NE(alcGetCurrentContext(), nullptr); });
}

TEST_F(SoundTest, NewManagerHoldsFreshPools) {
    EXPECT_EQ(m_initial.sources.size(), 20u);
    EXPECT_EQ(m_initial.buffers.size(), 100u);
    EXPECT_TRUE(m_initial.playing.empty());
    EXPECT_EQ(m_initial.nextSoundId, 1);
    for (SourceName source : m_initial.sources)
        EXPECT_TRUE(alIsSource(source));
    for (BufferName buffer : m_initial.buffers)
        EXPECT_TRUE(alIsBuffer(buffer));

    SoundManager const small = newSoundManager(5, 7).current();
    EXPECT_EQ(small.sources.size(), 5u);
    EXPECT_EQ(small.buffers.size(), 7u);
}

TEST(SoundRecords, EqualExactlyByTheirId) {
    Sound const a{MemorySound{}, 44100, 1, false, 4};
    Sound const sameId{OggSound{openFixture("mono-65536.ogg")}, 8000, 2, true, 4};
    Sound const otherId{MemorySound{}, 44100, 1, false, 5};
    EXPECT_EQ(a, sameId);
    EXPECT_NE(a, otherId);
    EXPECT_EQ((PlayingSound{a, 1}), (PlayingSound{sameId, 2}));
}

TEST(SoundFormat, FromTheChannelCount) {
    EXPECT_EQ(soundFormat(1, Upload::MemorySound), AL_FORMAT_MONO16);
    EXPECT_EQ(soundFormat(2, Upload::StreamBuffer), AL_FORMAT_STEREO16);
    struct Case {
        std::int32_t channels;
        Upload upload;
        std::string message;
    };
    Case const cases[] = {
        {6, Upload::MemorySound, "src\\Sound:(207,14)-(209,31): Non-exhaustive patterns in case"},
        {0, Upload::StreamBuffer, "src\\Sound:(245,16)-(247,33): Non-exhaustive patterns in case"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            (void)soundFormat(c.channels, c.upload);
            FAIL() << "no failure";
        } catch (std::runtime_error const& failure) {
            EXPECT_EQ(failure.what(), c.message);
        }
    }
}

TEST_F(SoundTest, FailedActionLeavesTheManagerItFound) {
    Sound const first = load("mono-65536.ogg", false, false);
    SoundManager const before = manager();
    EXPECT_THROW(runSound(m_cell,
                          [](SoundManager changed) -> SoundManager {
                              changed.sources.clear();
                              changed.nextSoundId = 99;
                              throw std::runtime_error("midway");
                          }),
                 std::runtime_error);
    EXPECT_EQ(manager().sources, before.sources);
    EXPECT_EQ(manager().nextSoundId, before.nextSoundId);
    // The cell works on as before.
    EXPECT_EQ(load("mono-65536.ogg", false, false).soundId, first.soundId + 1);
}

TEST_F(SoundTest, AnActionCannotReachItsOwnCell) {
    auto const nested = [this](SoundManager manager) {
        update();
        return manager;
    };
    EXPECT_THROW(runSound(m_cell, nested), std::logic_error);
    EXPECT_EQ(manager().sources, m_initial.sources);
}

TEST_F(SoundTest, ActionsInSequenceSeeEachOthersManagers) {
    Sound const a = load("mono-65536.ogg", false, false);
    Sound const b = load("stereo-40000.ogg", false, false);
    runSound(m_cell, inSequence({playSound(a), playSound(b)}));
    ASSERT_EQ(manager().playing.size(), 2u);
    EXPECT_EQ(manager().playing[0].playingSound, b);
    EXPECT_EQ(manager().playing[1].playingSound, a);
    EXPECT_EQ(manager().sources.size(), 18u);
}

TEST_F(SoundTest, LoadingGivesIdsInOrderAndKeepsSamples) {
    struct Case {
        std::string fixture;
        bool stream;
        std::size_t bytes;
        std::int32_t channels;
    };
    Case const cases[] = {
        {"mono-65536.ogg", false, 65536, 1},
        {"stereo-40000.ogg", false, 40000, 2},
        {"empty.ogg", false, 0, 1},
        {"mono-100000.ogg", true, 100000, 1},
    };
    std::int64_t id = 1;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.fixture);
        Sound const sound = load(c.fixture, c.stream, false);
        EXPECT_EQ(sound.soundId, id++);
        EXPECT_EQ(sound.sampleRate, 44100);
        EXPECT_EQ(sound.channelCount, c.channels);
        EXPECT_FALSE(sound.looping);
        if (c.stream) {
            // Nothing was decoded yet: the whole stream is still to come.
            auto const& file = std::get<OggSound>(sound.soundData).file;
            std::vector<std::byte> all(c.bytes + 1);
            EXPECT_EQ(readData(file, all), static_cast<std::int32_t>(c.bytes));
        } else {
            EXPECT_EQ(std::get<MemorySound>(sound.soundData).samples->size(), c.bytes);
        }
    }
    EXPECT_EQ(manager().nextSoundId, 5);
    // Loading touches no pool.
    EXPECT_EQ(manager().sources, m_initial.sources);
    EXPECT_EQ(manager().buffers, m_initial.buffers);
}

TEST_F(SoundTest, MemorySamplesAreTheDecodedFile) {
    Sound const sound = load("stereo-40000.ogg", false, false);
    OggVorbisFile const file = openFixture("stereo-40000.ogg");
    std::vector<std::byte> decoded(40000);
    ASSERT_EQ(readData(file, decoded), 40000);
    EXPECT_EQ(*std::get<MemorySound>(sound.soundData).samples, decoded);
}

TEST_F(SoundTest, FailedLoadsUseNoId) {
    TempFolder const folder;
    struct Case {
        std::string name;
        std::string path;
        bool stream;
        bool loop;
        std::string message;
    };
    Case const cases[] = {
        {"looping in memory", (folder.path() / "none.ogg").string(), false, true,
         "looping a buffered sound NYI"},
        {"missing", (folder.path() / "none.ogg").string(), true, true,
         "OggVorbisError \"openFile\" (EUnknown (-1))"},
        {"damaged", audioFixture("damaged.ogg"), false, false, "OggVorbisError \"readData\" Hole"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)runSound(m_cell, loadSound(c.path, c.stream, c.loop));
            FAIL() << "loaded";
        } catch (std::exception const& failure) {
            EXPECT_EQ(failure.what(), c.message);
        }
        EXPECT_EQ(manager().nextSoundId, 1);
    }
    EXPECT_THROW((void)runSound(m_cell, loadSound("none.ogg", true, false)), OggVorbisError);
    EXPECT_EQ(load("mono-65536.ogg", false, false).soundId, 1);
}

TEST_F(SoundTest, MemorySoundStartsOnTheFirstFreeSource) {
    Sound const sound = load("mono-65536.ogg", false, false);
    play(sound);
    SoundManager const now = manager();
    ASSERT_EQ(now.playing.size(), 1u);
    SourceName const source = now.playing.front().playingSource;
    EXPECT_EQ(source, m_initial.sources.front());
    EXPECT_EQ(now.sources, std::vector(m_initial.sources.begin() + 1, m_initial.sources.end()));
    EXPECT_EQ(now.buffers, std::vector(m_initial.buffers.begin() + 1, m_initial.buffers.end()));
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceInt(source, AL_LOOPING), AL_FALSE);
    auto const buffer = static_cast<BufferName>(sourceInt(source, AL_BUFFER));
    EXPECT_EQ(buffer, m_initial.buffers.front());
    EXPECT_EQ(bufferSize(buffer), 65536);
}

TEST_F(SoundTest, PlayingAgainRestartsOnTheSameSource) {
    // An effect played again before the upkeep has given its source back, whether still playing
    // or ended, as bounces and hits come far more often than the upkeep: it starts over at once,
    // on the source and buffer it has, from its first sample.
    struct Case {
        std::string name;
        std::function<bool(SourceName)> reached;
    };
    Case const cases[] = {
        {"while it plays",
         [](SourceName source) {
             return sourceInt(source, AL_SOURCE_STATE) == AL_PLAYING &&
                    sourceInt(source, AL_SAMPLE_OFFSET) > 0;
         }},
        {"after it ended",
         [](SourceName source) { return sourceInt(source, AL_SOURCE_STATE) == AL_STOPPED; }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Sound const sound = load("mono-65536.ogg", false, false);
        play(sound);
        SourceName const source = sourceOf(sound);
        auto const buffer = sourceInt(source, AL_BUFFER);
        ASSERT_TRUE(eventually([&] { return c.reached(source); }, std::chrono::seconds(60)));
        pauseMixing();
        ASSERT_TRUE(c.reached(source));
        SoundManager const before = manager();
        play(sound);
        EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
        EXPECT_EQ(sourceInt(source, AL_SAMPLE_OFFSET), 0);
        EXPECT_EQ(sourceInt(source, AL_BUFFER), buffer);
        EXPECT_EQ(sourceOf(sound), source);
        EXPECT_EQ(manager().sources, before.sources);
        EXPECT_EQ(manager().buffers, before.buffers);
        EXPECT_EQ(manager().playing.size(), 1u);
        // The upkeep keeps it until it has played to its end again.
        update();
        EXPECT_TRUE(isPlaying(sound));
        resumeMixing();
        ASSERT_TRUE(waitUntilStopped(source));
        update();
        expectPoolsWhole();
    }
}

TEST_F(SoundTest, LoopingFlagOfTheSource) {
    // A looping sound held in memory cannot be loaded, but can be played when built by hand.
    Sound const memory{MemorySound{std::make_shared<std::vector<std::byte> const>(2000)}, 44100, 1,
                       true, 50};
    Sound const stream = load("mono-100000.ogg", true, true);
    play(memory);
    play(stream);
    EXPECT_EQ(sourceInt(sourceOf(memory), AL_LOOPING), AL_TRUE);
    EXPECT_EQ(sourceInt(sourceOf(stream), AL_LOOPING), AL_FALSE);
}

TEST_F(SoundTest, OutOfSourcesWithAPoolOfOne) {
    SoundCell const cell = newSoundManager(1, 100);
    Sound const a = runSound(cell, loadSound(audioFixture("mono-100000.ogg"), false, false));
    Sound const b = runSound(cell, loadSound(audioFixture("mono-65536.ogg"), false, false));
    runSound(cell, playSound(a));
    SoundManager const before = cell.current();
    testing::internal::CaptureStdout();
    runSound(cell, playSound(b));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out of sources\n");
    EXPECT_EQ(cell.current().buffers, before.buffers);
    EXPECT_TRUE(cell.current().sources.empty());
    ASSERT_EQ(cell.current().playing.size(), 1u);
    EXPECT_EQ(cell.current().playing.front().playingSound, a);
    // The sound that has the source still restarts.
    testing::internal::CaptureStdout();
    runSound(cell, playSound(a));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SoundTest, BufferPoolGrowsFiftyAtATime) {
    // A memory sound started with no free buffer.
    SoundCell const empty = newSoundManager(2, 0);
    Sound const effect = runSound(empty, loadSound(audioFixture("mono-65536.ogg"), false, false));
    runSound(empty, playSound(effect));
    EXPECT_EQ(empty.current().buffers.size(), 49u);

    // A stream started with three: the three old ones first, then two new ones.
    SoundCell const few = newSoundManager(2, 3);
    std::vector<BufferName> const old = few.current().buffers;
    auto taken = takeBuffers(5, few.current());
    ASSERT_EQ(taken.result.size(), 5u);
    EXPECT_EQ(std::vector(taken.result.begin(), taken.result.begin() + 3), old);
    EXPECT_EQ(taken.manager.buffers.size(), 48u);
    EXPECT_EQ(std::ranges::find_first_of(taken.manager.buffers, taken.result),
              taken.manager.buffers.end());
}

TEST_F(SoundTest, ShortStreamGivesBackTheBuffersItCannotFill) {
    Sound const sound = load("mono-100000.ogg", true, false);
    play(sound);
    SourceName const source = sourceOf(sound);
    EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 2);
    auto const& initial = m_initial.buffers;
    EXPECT_EQ(bufferSize(initial[0]), 65536);
    EXPECT_EQ(bufferSize(initial[1]), 34464);
    // The three it did not fill are back at the front, in order.
    std::vector<BufferName> expected(initial.begin() + 2, initial.end());
    EXPECT_EQ(manager().buffers, expected);
}

TEST_F(SoundTest, UnsupportedChannelCountFailsWhenPlayed) {
    struct Case {
        bool stream;
        std::string message;
    };
    Case const cases[] = {
        {false, "src\\Sound:(207,14)-(209,31): Non-exhaustive patterns in case"},
        {true, "src\\Sound:(245,16)-(247,33): Non-exhaustive patterns in case"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.message);
        Sound const sound = load("six-channels.ogg", c.stream, false);
        SoundManager const before = manager();
        try {
            play(sound);
            FAIL() << "played";
        } catch (std::runtime_error const& failure) {
            EXPECT_EQ(failure.what(), c.message);
        }
        EXPECT_EQ(manager().sources, before.sources);
        EXPECT_EQ(manager().buffers, before.buffers);
        EXPECT_TRUE(manager().playing.empty());
    }
}

TEST_F(SoundTest, SourceActionsOnlyTouchPlayingSounds) {
    Sound const playing = load("mono-100000.ogg", false, false);
    Sound const silent = load("mono-65536.ogg", false, false);
    play(playing);
    SourceName const source = sourceOf(playing);
    for (auto const& action : {stopSound(silent), pauseSound(silent), setSoundGain(silent, 0.1f)})
        runSound(m_cell, action);
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FLOAT_EQ(sourceGain(source), 1.0f);
    EXPECT_EQ(sourceInt(m_initial.sources[1], AL_SOURCE_STATE), AL_INITIAL);

    runSound(m_cell, setSoundGain(playing, 0.5f));
    EXPECT_FLOAT_EQ(sourceGain(source), 0.5f);
    runSound(m_cell, pauseSound(playing));
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
    runSound(m_cell, stopSound(playing));
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
    // None of them changes the manager; the upkeep releases the stopped source.
    EXPECT_EQ(manager().playing.size(), 1u);
    update();
    expectPoolsWhole();
}

TEST_F(SoundTest, PlaySoundWithPicksTheActionByWhetherItPlays) {
    Sound const sound = load("mono-65536.ogg", false, false);
    std::vector<std::string> ran;
    auto const probe = playSoundWith(
        [&](SoundManager manager) {
            ran.push_back("not playing");
            return manager;
        },
        [&](PlayingSound const& entry, SoundManager manager) {
            ran.push_back("playing on " + std::to_string(entry.playingSource));
            return manager;
        },
        sound);
    runSound(m_cell, probe);
    play(sound);
    runSound(m_cell, probe);
    EXPECT_EQ(ran, (std::vector<std::string>{"not playing",
                                             "playing on " + std::to_string(sourceOf(sound))}));
}

TEST_F(SoundTest, UpkeepWithNothingPlayingChangesNothing) {
    update();
    EXPECT_EQ(manager().sources, m_initial.sources);
    EXPECT_EQ(manager().buffers, m_initial.buffers);
}

TEST_F(SoundTest, FinishedMemorySoundsAreReleased) {
    Sound const first = load("mono-65536.ogg", false, false);   // 0.74 s
    Sound const second = load("mono-100000.ogg", false, false); // 1.13 s
    play(first);
    play(second);
    SourceName const firstSource = sourceOf(first);
    SourceName const secondSource = sourceOf(second);
    update();
    EXPECT_EQ(manager().playing.size(), 2u);
    ASSERT_TRUE(eventually([&] {
        return sourceInt(firstSource, AL_SOURCE_STATE) == AL_STOPPED &&
               sourceInt(secondSource, AL_SOURCE_STATE) == AL_STOPPED;
    }));
    update();
    // One upkeep releases both, newest first, each source and buffer going to the front of its
    // pool: so the pools are back in the order they were made.
    EXPECT_TRUE(manager().playing.empty());
    EXPECT_EQ(manager().sources, m_initial.sources);
    EXPECT_EQ(manager().buffers, m_initial.buffers);
    EXPECT_EQ(sourceInt(secondSource, AL_BUFFER), 0);
}

TEST_F(SoundTest, PausedSoundsAreNeitherRefilledNorReleased) {
    // Each is paused early on, well short of its end.
    struct Case {
        std::string name;
        std::string fixture;
        bool stream;
    };
    Case const cases[] = {{"effect", "mono-100000.ogg", false}, {"stream", "loop-96k.ogg", true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Sound const sound = load(c.fixture, c.stream, false);
        play(sound);
        SourceName const source = sourceOf(sound);
        ASSERT_TRUE(eventually([&] { return sourceInt(source, AL_SAMPLE_OFFSET) > 0; }));
        runSound(m_cell, pauseSound(sound));
        ALint const offset = sourceInt(source, AL_SAMPLE_OFFSET);
        SoundManager const paused = manager();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        update();
        ASSERT_TRUE(isPlaying(sound));
        EXPECT_EQ(sourceOf(sound), source);
        EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PAUSED);
        EXPECT_EQ(sourceInt(source, AL_SAMPLE_OFFSET), offset);
        EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), c.stream ? 5 : 1);
        EXPECT_EQ(manager().sources, paused.sources);
        EXPECT_EQ(manager().buffers, paused.buffers);
        // Played again, it resumes where it was paused, on the same source.
        pauseMixing();
        play(sound);
        EXPECT_EQ(sourceOf(sound), source);
        EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
        EXPECT_EQ(sourceInt(source, AL_SAMPLE_OFFSET), offset);
        // And it is paused no longer: once its source stops, the upkeep releases the effect and
        // starts the stream again, as it would any other.
        resumeMixing();
        ASSERT_TRUE(waitUntilStopped(source));
        update();
        EXPECT_EQ(isPlaying(sound), c.stream);
        if (c.stream) {
            EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
        }
    }
}

TEST_F(SoundTest, StreamPlaysToItsEndAndIsReleased) {
    // 384000 bytes: five buffers at the start, the sixth by the upkeep, then the end.
    Sound const sound = load("loop-96k.ogg", true, false);
    play(sound);
    SourceName const source = sourceOf(sound);
    auto const started = std::chrono::steady_clock::now();
    ASSERT_TRUE(upkeepUntilReleased(sound, std::chrono::milliseconds(100)));
    // The whole second of sound was heard: the refill kept the source going.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    expectPoolsWhole();
    EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 0);
}

TEST_F(SoundTest, StreamOfOneBufferGivesItBackWhenReleased) {
    // 65536 bytes fill exactly one stream buffer, so the stopped source has one queued: a
    // stopped streaming source need not name it as its AL_BUFFER.
    Sound const sound = load("mono-65536.ogg", true, false);
    play(sound);
    SourceName const source = sourceOf(sound);
    ASSERT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 1);
    ASSERT_TRUE(eventually([&] { return sourceInt(source, AL_SOURCE_STATE) == AL_STOPPED; }));
    update();
    EXPECT_EQ(manager().sources, m_initial.sources);
    EXPECT_EQ(manager().buffers, m_initial.buffers);
    EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 0);
}

TEST_F(SoundTest, LoopingStreamKeepsItsQueueOverManyPasses) {
    Sound const sound = load("loop-96k.ogg", true, true);
    play(sound);
    SourceName const source = sourceOf(sound);
    // Over three and a half passes of the one-second file.
    auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        update();
        ASSERT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
        ASSERT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 5);
        ASSERT_EQ(manager().buffers.size(), 95u);
    }
    runSound(m_cell, stopSound(sound));
    update();
    expectPoolsWhole();
}

TEST_F(SoundTest, StreamAtItsEndStartsWithNothingQueued) {
    // Starting never rewinds, not even a looping stream; and a stream with nothing queued has
    // nothing to keep its source for, paused or not.
    struct Case {
        std::string name;
        bool loop;
        bool paused;
    };
    Case const cases[] = {
        {"once", false, false}, {"looping", true, false}, {"paused", false, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Sound const sound = load("mono-65536.ogg", true, c.loop);
        std::vector<std::byte> all(65536);
        ASSERT_EQ(readData(std::get<OggSound>(sound.soundData).file, all), 65536);
        play(sound);
        if (c.paused)
            runSound(m_cell, pauseSound(sound));
        SourceName const source = sourceOf(sound);
        EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 0);
        EXPECT_EQ(manager().buffers, m_initial.buffers);
        update();
        expectPoolsWhole();
    }
}

namespace {

// The sample frames the stream's decoder has read since it stood at `before`, counting on through
// the start of the file where a looping stream has started over.
ogg_int64_t framesDecodedSince(Sound const& sound, ogg_int64_t before) {
    ogg_int64_t const pass = ov_pcm_total(std::get<OggSound>(sound.soundData).file.decoder(), -1);
    return (decodedFrames(sound) - before + pass) % pass;
}

// The sample frames the buffers hold.
ogg_int64_t framesIn(std::span<BufferName const> buffers, Sound const& sound) {
    ogg_int64_t bytes = 0;
    for (BufferName buffer : buffers)
        bytes += bufferSize(buffer);
    return bytes / (2 * sound.channelCount);
}

// One pass of loop-96k is five full stream portions and 56320 bytes more; the five are queued
// when it starts, and the source stops 0.85 s later when no upkeep comes meanwhile, as when the
// game's main loop stalls.
class StalledStreamTest : public SoundTest {
protected:
    static constexpr ALint lastPortion = 56320;

    // Starts the stream as the game starts its music and waits, without an upkeep, until its
    // queue has run out.
    SourceName playAndStall(Sound const& sound) {
        runSound(m_cell, playAtHalfGain(sound));
        SourceName const source = sourceOf(sound);
        EXPECT_TRUE(waitUntilStopped(source));
        return source;
    }

    // The upkeep that comes after the stall, looked at with the device paused.
    SourceName upkeepAfterStall(Sound const& sound) {
        SourceName const source = playAndStall(sound);
        pauseMixing();
        update();
        return source;
    }

    // The music, started again with the device paused, plays at its gain with a full queue of
    // its `buffers`, which hold just what was decoded since the decoder stood at `decoded`:
    // nothing heard is on the queue again.
    static void expectGoesOnWithFreshPortions(Sound const& music, SourceName source,
                                              std::span<BufferName const> buffers,
                                              ogg_int64_t decoded) {
        EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
        EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 5);
        EXPECT_EQ(framesIn(buffers, music), framesDecodedSince(music, decoded));
        EXPECT_FLOAT_EQ(sourceGain(source), 0.5f);
    }

    // Lets the stream, playing, run dry again and shows that the upkeep starts it again, with
    // the device paused from then on. Callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void expectStartedAgainOnceDry(Sound const& music, SourceName source) {
        resumeMixing();
        ASSERT_TRUE(waitUntilStopped(source));
        pauseMixing();
        update();
        ASSERT_TRUE(isPlaying(music));
        EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    }
};

// Where the first page of an Ogg file that reaches past `frames` sample frames starts: what
// comes before it holds fewer frames than that.
std::size_t pageReachingPast(std::string const& file, std::int64_t frames) {
    std::size_t at = 0;
    while (at + 27 <= file.size()) {
        std::int64_t granule = 0;
        for (std::size_t i = 0; i < 8; ++i)
            granule |= std::int64_t{static_cast<unsigned char>(file[at + 6 + i])} << (8 * i);
        if (granule > frames)
            return at;
        std::size_t const segments = static_cast<unsigned char>(file[at + 26]);
        std::size_t size = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i)
            size += static_cast<unsigned char>(file[at + 27 + i]);
        at += size;
    }
    return file.size();
}

// A stream read through a pipe whose writer holds back the tail of the file, from the page that
// completes its sixth portion, until `release` returns: the upkeep that wants that portion waits
// meanwhile, as a slow disk or a busy machine can make it wait.
class HeldBackStream {
public:
    HeldBackStream(std::string const& fixture, std::function<void()> release)
        : m_pipe(makePipe(m_folder.path() / "stream.ogg")),
          m_writer([this, file = readFile(audioFixture(fixture)), release = std::move(release)] {
              std::size_t const held = pageReachingPast(file, 6 * 16384); // 16384 frames a portion
              std::ofstream out(m_pipe, std::ios::binary);
              out.write(file.data(), static_cast<std::streamsize>(held)).flush();
              release();
              m_released = true;
              out.write(file.data() + held, static_cast<std::streamsize>(file.size() - held));
          }) {}

    // Opens the pipe as a stream that does not loop; the copy kept here holds the pipe's reading
    // end open until the writer is done.
    Sound load(SoundCell const& cell) {
        m_reader = runSound(cell, loadSound(m_pipe.string(), true, false));
        return *m_reader;
    }

    [[nodiscard]] bool released() const { return m_released; }

private:
    static std::filesystem::path makePipe(std::filesystem::path path) {
        if (::mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("no pipe at " + path.string());
        return path;
    }

    TempFolder const m_folder;
    std::filesystem::path const m_pipe;
    std::optional<Sound> m_reader;
    std::atomic<bool> m_released = false;
    std::jthread const m_writer;
};

} // namespace

TEST_F(StalledStreamTest, LoopingStreamPlaysOnWhereItStopped) {
    Sound const music = load("loop-96k.ogg", true, true);
    SourceName const source = upkeepAfterStall(music);
    ASSERT_TRUE(isPlaying(music));
    EXPECT_EQ(sourceOf(music), source);
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_FLOAT_EQ(sourceGain(source), 0.5f);
    // Nothing heard is queued again: the head of the queue, the buffer that held the first
    // portion, now holds the rest of the pass, and the others the start of the next one.
    EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 5);
    EXPECT_EQ(bufferSize(m_initial.buffers[0]), lastPortion);
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(bufferSize(m_initial.buffers[i]), 65536) << "buffer " << i;
    EXPECT_EQ(manager().buffers.size(), 95u);
    // And the upkeep keeps it going as before.
    resumeMixing();
    for (int upkeep = 0; upkeep < 3; ++upkeep) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        update();
        ASSERT_TRUE(isPlaying(music));
        EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 5);
    }
}

TEST_F(StalledStreamTest, StreamNearItsEndPlaysWhatIsLeftAndIsReleased) {
    Sound const sound = load("loop-96k.ogg", true, false);
    SourceName const source = upkeepAfterStall(sound);
    // Only the last portion is queued: the four played buffers that it could not fill are back
    // in the pool rather than played a second time.
    ASSERT_TRUE(isPlaying(sound));
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 1);
    EXPECT_EQ(bufferSize(m_initial.buffers[0]), lastPortion);
    EXPECT_EQ(manager().buffers.size(), 99u);
    // Once that has played, the stream is at its end and is released.
    resumeMixing();
    ASSERT_TRUE(waitUntilStopped(source));
    update();
    expectPoolsWhole();
    EXPECT_FLOAT_EQ(sourceGain(source), 1.0f);
}

TEST_F(StalledStreamTest, StreamStoppedOnRequestIsReleasedUnlessPlayedAgain) {
    Sound const music = load("loop-96k.ogg", true, true);
    SourceName const source = playAndStall(music);
    ogg_int64_t const decoded = decodedFrames(music);
    // Played again before the upkeep, it replays the portions its source holds: nothing more is
    // decoded and no buffer changes hands.
    runSound(m_cell, stopSound(music));
    SoundManager const stopped = manager();
    pauseMixing();
    play(music);
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceInt(source, AL_SAMPLE_OFFSET), 0);
    EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 5);
    EXPECT_EQ(decodedFrames(music), decoded);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(bufferSize(m_initial.buffers[i]), 65536) << "buffer " << i;
    EXPECT_EQ(manager().buffers, stopped.buffers);
    // And it may run dry like any other.
    ASSERT_NO_FATAL_FAILURE(expectStartedAgainOnceDry(music, source));
    // Stopped on request, it is released though it still has samples to give.
    runSound(m_cell, stopSound(music));
    update();
    expectPoolsWhole();
}

TEST_F(SoundTest, SourceTheMusicHadComesBackAtFullGain) {
    Sound const music = load("loop-96k.ogg", true, true);
    Sound const effect = load("mono-65536.ogg", false, false);
    runSound(m_cell, playAtHalfGain(music));
    SourceName const source = sourceOf(music);
    runSound(m_cell, stopSound(music));
    update();
    play(effect);
    ASSERT_EQ(sourceOf(effect), source);
    EXPECT_FLOAT_EQ(sourceGain(source), 1.0f);
}

TEST_F(StalledStreamTest, StreamThatRunsDryDuringTheUpkeepReplaysNothing) {
    SourceName const source = m_initial.sources.front();
    HeldBackStream held("tone-then-noise-96k.ogg", [&] {
        (void)waitUntilStopped(source);
        pauseMixing();
    });
    play(held.load(m_cell));
    ASSERT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 5);
    ASSERT_TRUE(waitUntilProcessed(source));
    update();
    ASSERT_TRUE(held.released()) << "the upkeep did not wait for the sixth portion";
    // Only the two fresh portions are queued: the played buffers, and those that were heard
    // while the upkeep waited, are back in the pool rather than played again.
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 2);
    EXPECT_EQ(manager().buffers.size(), 98u);
    resumeMixing();
    ASSERT_TRUE(waitUntilStopped(source));
    update();
    expectPoolsWhole();
}

namespace {

// The upkeep held up after the music's step, by an older stream whose step waits for its next
// portion until the music's source has run dry: the music's step found nothing played yet and
// queued nothing, or queued fresh portions for what had been played.
class HeldUpUpkeepTest : public StalledStreamTest, public testing::WithParamInterface<bool> {
protected:
    [[nodiscard]] static bool portionPlayedFirst() { return GetParam(); }
};

} // namespace

TEST_P(HeldUpUpkeepTest, MusicThatRunsDryMeanwhileKeepsItsSourceAndPlaysOnAfter) {
    SourceName const older = m_initial.sources[0];
    SourceName const source = m_initial.sources[1];
    std::atomic<bool> upkeepBegun = false;
    HeldBackStream held("tone-then-noise-96k.ogg", [&] {
        // The older stream's step has begun taking its played buffers off: the music's is done.
        (void)eventually([&] { return upkeepBegun && sourceInt(older, AL_BUFFERS_QUEUED) < 5; },
                         std::chrono::seconds(60));
        resumeMixing();
        (void)waitUntilStopped(source);
        pauseMixing();
    });
    Sound const stream = held.load(m_cell);
    play(stream);
    ASSERT_TRUE(waitUntilProcessed(older));
    Sound const music = load("loop-96k.ogg", true, true);
    if (!portionPlayedFirst())
        pauseMixing();
    runSound(m_cell, playAtHalfGain(music));
    ASSERT_EQ(sourceOf(music), source);
    if (portionPlayedFirst()) {
        ASSERT_TRUE(waitUntilProcessed(source));
        pauseMixing();
    }
    upkeepBegun = true;
    update();
    ASSERT_TRUE(held.released()) << "the upkeep did not wait for the older stream's portion";
    // The music stopped with samples still to give: it keeps its source.
    ASSERT_TRUE(isPlaying(music));
    EXPECT_EQ(sourceOf(music), source);
    EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
    // The next upkeep starts it again with nothing on its queue but what it decodes then.
    ogg_int64_t const decoded = decodedFrames(music);
    update();
    expectGoesOnWithFreshPortions(music, source, std::span(m_initial.buffers).subspan(5, 5),
                                  decoded);
    resumeMixing();
    runSound(m_cell, inSequence({stopSound(music), stopSound(stream)}));
    update();
    expectPoolsWhole();
}

INSTANTIATE_TEST_SUITE_P(Hold, HeldUpUpkeepTest, testing::Bool(),
                         [](testing::TestParamInfo<bool> const& info) {
                             return info.param ? "AfterItsLastQueue" : "WithNothingToQueue";
                         });

namespace {

// A stream whose source ran out, paused since or not, played again before an upkeep started it.
class DryStreamPlayedAgainTest : public StalledStreamTest,
                                 public testing::WithParamInterface<bool> {
protected:
    [[nodiscard]] static bool pausedMeanwhile() { return GetParam(); }
};

} // namespace

TEST_P(DryStreamPlayedAgainTest, GoesOnFromWhereItStoppedAndThenLikeAnyOther) {
    Sound const music = load("loop-96k.ogg", true, true);
    SourceName const source = playAndStall(music);
    ogg_int64_t const decoded = decodedFrames(music);
    if (pausedMeanwhile()) {
        runSound(m_cell, pauseSound(music));
        for (int upkeep = 0; upkeep < 3; ++upkeep) {
            update();
            ASSERT_TRUE(isPlaying(music));
            EXPECT_EQ(sourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
            EXPECT_EQ(sourceInt(source, AL_BUFFERS_QUEUED), 5);
            EXPECT_EQ(decodedFrames(music), decoded);
            EXPECT_EQ(manager().buffers.size(), 95u);
        }
    }
    // Played again, it goes on from where it stopped, with none of the heard portions.
    pauseMixing();
    play(music);
    expectGoesOnWithFreshPortions(music, source, std::span(m_initial.buffers).first(5), decoded);
    // It is paused no longer: when its queue runs out again, the upkeep starts it again.
    ASSERT_NO_FATAL_FAILURE(expectStartedAgainOnceDry(music, source));
}

INSTANTIATE_TEST_SUITE_P(Dry, DryStreamPlayedAgainTest, testing::Bool(),
                         [](testing::TestParamInfo<bool> const& info) {
                             return info.param ? "PausedMeanwhile" : "NotPaused";
                         });

TEST_F(StalledStreamTest, StreamPausedAfterItRanDryIsReleasedWhenStopped) {
    Sound const music = load("loop-96k.ogg", true, true);
    (void)playAndStall(music);
    runSound(m_cell, inSequence({pauseSound(music), stopSound(music)}));
    update();
    expectPoolsWhole();
}
