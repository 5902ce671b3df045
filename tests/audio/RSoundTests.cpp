#include "AudioFixtures.hpp"
#include "audio/RSound.hpp"
#include "support/TempFolder.hpp"

#include <AL/al.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string contents(char const* file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(GameSounds, LoadsTheFourInOrder) {
    SoundCell const cell(SoundManager{{}, {}, {}, 1});
    Sounds const sounds = runSound(cell, loadSounds());
    EXPECT_EQ(cell.current().nextSoundId, 5);
    struct Case {
        char const* name;
        Sound const& sound;
        std::int64_t id;
        bool streamed;
    };
    Case const cases[] = {
        {"bounce", sounds.bounce, 1, false},
        {"hit", sounds.hit, 2, false},
        {"click", sounds.click, 3, false},
        {"music", sounds.music, 4, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sound.soundId, c.id);
        EXPECT_EQ(std::holds_alternative<OggSound>(c.sound.soundData), c.streamed);
        EXPECT_EQ(c.sound.looping, c.streamed);
        EXPECT_EQ(c.sound.sampleRate, 44100);
    }
    // The effects are short; the music is a loop of some seconds.
    for (Sound const* effect : {&sounds.bounce, &sounds.hit, &sounds.click})
        EXPECT_LT(std::get<MemorySound>(effect->soundData).samples->size(), 44100u * 2);
    EXPECT_EQ(sounds.music.channelCount, 2);
}

TEST(GameSounds, StopsAtTheFirstFileThatFails) {
    struct Case {
        std::string name;
        std::vector<char const*> copied;
        std::vector<char const*> notSound;
        std::string message;
    };
    // Which file failed shows in the code: a missing file gives EUnknown (-1), one that is no
    // Ogg Vorbis ENotVorbis; so each case shows that no later file was opened first.
    std::vector<Case> const cases = {
        {"click missing",
         {bounceFile, hitFile},
         {musicFile},
         "OggVorbisError \"openFile\" (EUnknown (-1))"},
        {"bounce no sound", {}, {bounceFile}, "OggVorbisError \"openFile\" ENotVorbis"},
        {"no assets at all", {}, {}, "OggVorbisError \"openFile\" (EUnknown (-1))"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Run from a folder whose "assets" holds only what the case puts there.
        TempFolder const folder;
        for (char const* file : c.copied)
            folder.write(file, contents(file));
        for (char const* file : c.notSound)
            folder.write(file, "no sound in here\n");
        WorkingFolder const inside(folder.path());
        SoundCell const cell(SoundManager{{}, {}, {}, 1});
        try {
            (void)runSound(cell, loadSounds());
            FAIL() << "loaded";
        } catch (OggVorbisError const& failure) {
            EXPECT_EQ(failure.what(), c.message);
        }
        EXPECT_EQ(cell.current().nextSoundId, 1);
    }
}

TEST(GameMusic, StartsAtHalfGain) {
    AudioScope const audio;
    SoundCell const cell = newSoundManager();
    Sounds const sounds = runSound(cell, loadSounds());
    runSound(cell, playAtHalfGain(sounds.music));
    ASSERT_EQ(cell.current().playing.size(), 1u);
    EXPECT_FLOAT_EQ(sourceGain(cell.current().playing.front().playingSource), 0.5f);

    // Without a free source the music is not played, and setting its gain does nothing.
    SoundCell const none = newSoundManager(0, 10);
    testing::internal::CaptureStdout();
    runSound(none, playAtHalfGain(sounds.music));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out of sources\n");
    EXPECT_TRUE(none.current().playing.empty());
}
