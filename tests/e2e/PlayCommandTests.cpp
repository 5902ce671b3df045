#include "GameSession.hpp"

#include <algorithm>
#include <string>
#include <string_view>

// The play command's start of the built game: with sound where a device opens, otherwise on
// OpenAL Soft's null output with one line that says so and why.

namespace e2e {
namespace {

namespace fs = std::filesystem;

// What OpenAL Soft 1.19 writes when ALSA finds no sound card, as the command tells it.
constexpr char const* noSoundCard =
    " (Could not open playback device 'default': No such file or directory)";

// What the command says when no device opened, `cause` being " (...)" or nothing.
std::string silentPlay(std::string const& cause) {
    return "vurn: no audio device could be opened" + cause + "; playing without sound\n";
}

class PlayCommand : public GameSession {
protected:
    // The game reaches the menu and quits cleanly, having been told once, with the cause OpenAL
    // Soft wrote where it wrote one, that it plays without sound.
    void expectSilentPlay(std::string const& cause) {
        ASSERT_TRUE(waitForMenu()) << "the command printed:\n" << errors();
        auto const ending = quitWithEscape();
        ASSERT_TRUE(ending.has_value()) << "the game is still running";
        EXPECT_FALSE(ending->signalled) << "ended by signal " << ending->code;
        EXPECT_EQ(ending->code, 0);
        EXPECT_EQ(errors(), silentPlay(cause));
    }
};

// The wave backend with no file to write stands for a machine without a sound device; OpenAL
// Soft only warns of it, so there is no cause to tell.
TEST_F(PlayCommand, WithoutADeviceTheGamePlaysSilentlyAndSaysSoOnce) {
    startThroughPlayCommand({{"ALSOFT_DRIVERS", "wave"}});
    expectSilentPlay("");
}

// As a player runs it: no backend named in the environment, so OpenAL Soft takes the machine's
// settings, here one without a device. The null output is then the play command's choice alone,
// and reaches the game only when the command hands it on.
TEST_F(PlayCommand, WithNoBackendNamedTheGameIsToldToPlaySilently) {
    auto const settings = scratch() / "alsoft.conf";
    writeFile(settings, "[general]\ndrivers = wave\n");
    startThroughPlayCommand({{"ALSOFT_DRIVERS", std::nullopt}, {"ALSOFT_CONF", settings.string()}});
    expectSilentPlay("");
}

// ALSA with settings that hold no device, as on a machine without a sound card: OpenAL's error
// code says "out of memory" there, and ALSA adds lines of its own before OpenAL Soft's error.
// The cause is the one OpenAL Soft 1.19 writes.
TEST_F(PlayCommand, WithoutASoundCardTheCauseIsOpenALSoftsOwn) {
    auto const alsaSettings = scratch() / "asound.conf";
    writeFile(alsaSettings, "");
    startThroughPlayCommand(
        {{"ALSOFT_DRIVERS", "alsa"}, {"ALSA_CONFIG_PATH", alsaSettings.string()}});
    expectSilentPlay(noSoundCard);
}

// A device that opens but gives no context is no more use to the game than none: it plays
// silently rather than stopping at start. The stand-in reaches the probe and the game alike, and
// gives a context on OpenAL Soft's null output only.
TEST_F(PlayCommand, ADeviceThatGivesNoContextIsTakenForNone) {
    auto environment = waveOutput();
    environment["LD_PRELOAD"] = VURN_CONTEXTLESS_DEVICE;
    startThroughPlayCommand(environment);
    expectSilentPlay("");
    // The wave backend makes its file on opening: what the probe could not have was the context.
    EXPECT_TRUE(fs::exists(mixFile())) << "the device never opened";
}

TEST_F(PlayCommand, ADeviceThatOpensIsPlayedOn) {
    startThroughPlayCommand(waveOutput());
    ASSERT_TRUE(waitForMenu());
    // The probe opens the device too, but plays nothing: music in the mix is the game's.
    ASSERT_TRUE(waitUntil("music in the mix", [&] {
        std::string const bytes = readFile(mixFile());
        return bytes.size() > waveHeader &&
               std::any_of(bytes.begin() + waveHeader, bytes.end(), [](char c) { return c != 0; });
    }));
    expectCleanEnd(quitWithEscape());
}

// How the play command reads the probe, with stand-ins for the probe and the game in a build
// folder of their own: the game only notes the audio backend it was told to use.
struct ProbeCase {
    char const* name;
    std::optional<std::string> probe; // the probe's script; nothing for no probe at all
    bool runnable;
    std::string errors; // what the command prints, the probe's path in place of "{probe}"
    int status;
    std::optional<std::string> gameBackend; // nothing when the game must not start
    Environment environment = {};
};

// Where the probe's path goes in what the command prints.
constexpr std::string_view probePlace = "{probe}";

// A probe that finds no device after writing `complaints` on its standard error.
std::string noDeviceProbe(std::string const& complaints) {
    return "#!/bin/sh\ncat >&2 <<'END'\n" + complaints + "END\nexit 69\n";
}

// What the command says of a broken probe, before `rest`.
std::string brokenProbe(std::string const& rest) {
    return "vurn: the audio probe " + std::string(probePlace) + " " + rest;
}

TEST(PlayCommandProbe, OnlyANoDeviceAnswerPlaysSilentlyAndAnyOtherFailureStopsTheStart) {
    std::string const missing =
        brokenProbe("is missing or cannot be run; scripts/play builds it\n");
    ProbeCase const cases[] = {
        {"no probe", std::nullopt, true, missing, 1, std::nullopt},
        {"a probe that cannot be run", "#!/bin/sh\n", false, missing, 1, std::nullopt},
        {"a probe that crashes", "#!/bin/sh\nkill -SEGV $$\n", true,
         brokenProbe("failed with status 139\n"), 1, std::nullopt},
        {"a probe that fails", "#!/bin/sh\necho 'probe: out of luck' >&2\nexit 1\n", true,
         brokenProbe("failed with status 1\nprobe: out of luck\n"), 1, std::nullopt},
        {"no device, OpenAL Soft 1.19's complaint",
         noDeviceProbe("AL lib: (EE) ALCplaybackAlsa_open: Could not open playback device "
                       "'default': No such file or directory\n"),
         true, silentPlay(noSoundCard), 0, "null"},
        {"no device, a newer OpenAL Soft's complaint, which names no function",
         noDeviceProbe("[ALSOFT] (EE) ALSA: could not open \"hw:0\": No such device\n"), true,
         silentPlay(" (ALSA: could not open \"hw:0\": No such device)"), 0, "null"},
        {"no device, the last of several errors among warnings and other lines",
         noDeviceProbe("AL lib: (EE) first_open: the first cause\n"
                       "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n"
                       "AL lib: (EE) second_open: the last cause\n"
                       "AL lib: (WW) alcSetError: Error generated on device (nil), code 0xa005\n"
                       "AL lib: (II) FreeDevice: 0x1\n"),
         true, silentPlay(" (the last cause)"), 0, "null"},
        {"no device, only warnings and other lines",
         noDeviceProbe("AL lib: (WW) alc_initconfig: No playback backend available!\n"
                       "[ALSOFT] (WW) Failed to open: nothing\n"
                       "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n"
                       "probe: (EE) not OpenAL Soft's\n"),
         true, silentPlay(""), 0, "null"},
        {"no device, warnings that quote an error line of either form",
         noDeviceProbe("AL lib: (WW) note: saw AL lib: (EE) quoted_open: not the cause\n"
                       "[ALSOFT] (WW) saw [ALSOFT] (EE) not the cause either\n"),
         true, silentPlay(""), 0, "null"},
        {"no device, an error line and then a warning that quotes another",
         noDeviceProbe("AL lib: (EE) device_open: the cause\n"
                       "AL lib: (WW) note: saw AL lib: (EE) quoted_open: not the cause\n"),
         true, silentPlay(" (the cause)"), 0, "null"},
        {"no device, no temporary folder", noDeviceProbe("[ALSOFT] (EE) a cause\n"), true,
         silentPlay(" (a cause)"), 0, "null",
         Environment{{"TMPDIR", "/nonexistent/vurn-temporary"}}},
        {"a device", "#!/bin/sh\necho 'AL lib: (EE) a complaint' >&2\n", true, "", 0, "unset"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder const scratch;
        fs::path const build = scratch.path() / "build";
        auto const game = scratch.write(
            "build/vurn", "#!/bin/sh\nprintf %s \"${ALSOFT_DRIVERS-unset}\" >\"$0.backend\"\n");
        fs::permissions(game, fs::perms::owner_exec, fs::perm_options::add);
        if (c.probe) {
            auto const probe = scratch.write("build/audio_probe", *c.probe);
            if (c.runnable)
                fs::permissions(probe, fs::perms::owner_exec, fs::perm_options::add);
        }
        Environment environment{{"ALSOFT_DRIVERS", std::nullopt}};
        environment.insert(c.environment.begin(), c.environment.end());
        ChildProcess launch({.program = fs::path(VURN_SOURCE_DIR) / "scripts" / "launch",
                             .arguments = {build.string()},
                             .folder = scratch.path(),
                             .environment = environment,
                             .errors = scratch.path() / "errors.txt"});
        auto const ending = launch.wait(30s);
        ASSERT_TRUE(ending.has_value()) << "the command is still running";
        EXPECT_FALSE(ending->signalled);
        EXPECT_EQ(ending->code, c.status);
        std::string expected = c.errors;
        if (auto const at = expected.find(probePlace); at != std::string::npos)
            expected.replace(at, probePlace.size(), (build / "audio_probe").string());
        EXPECT_EQ(readFile(scratch.path() / "errors.txt"), expected);
        if (c.gameBackend)
            EXPECT_EQ(readFile(build / "vurn.backend"), *c.gameBackend);
        else
            EXPECT_FALSE(fs::exists(build / "vurn.backend")) << "the game started";
    }
}

} // namespace
} // namespace e2e
