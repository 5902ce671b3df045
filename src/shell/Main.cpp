// The game's entry point: the audio scope, the window scope inside it, the start-up and the main
// loop.

#include "audio/RSound.hpp"
#include "audio/Sound.hpp"
#include "core/Errors.hpp"
#include "shell/Shell.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace {

using namespace Main;

constexpr float musicGain = 0.5f;

// Printed after the failure's own text when no audio device could be opened.
constexpr std::string_view noAudioHint =
    "no audio device could be opened; ALSOFT_DRIVERS=null plays the game without sound";
constexpr std::string_view noWindowHint = "the game window could not be opened";
// Printed after a failure when the working folder holds no assets: the game was started from
// somewhere else, and the missing file it names says little about why.
constexpr std::string_view assetsFolder = "assets";
constexpr std::string_view noAssetsHint =
    "the game reads its data from assets/ in the working folder: start it from the folder that "
    "holds assets/, or with scripts/play";

[[nodiscard]] Sound const& soundFor(Sounds const& sounds, GameSound name) {
    switch (name) {
    case GameSound::Bounce:
        return sounds.bounce;
    case GameSound::Hit:
        return sounds.hit;
    }
    std::terminate();
}

[[nodiscard]] ShellSounds bindSounds(SoundCell const& cell, Sounds const& sounds) {
    return ShellSounds{
        [cell, click = sounds.click] { runSound(cell, playSound(click)); },
        [cell, sounds](SoundLog const& log) {
            std::vector<SoundAction> actions;
            for (GameSound const name : log)
                actions.push_back(playSound(soundFor(sounds, name)));
            runSound(cell, inSequence(std::move(actions)));
        },
        [cell] { runSound(cell, updateSounds); },
    };
}

[[nodiscard]] Devices bindDevices(Window window) {
    return Devices{
        [window] { return window.cursorPosition(); },
        [window](IntPair position) { window.setCursorPosition(position); },
        [window](bool captured) { window.captureCursor(captured); },
        [window](PolledKey key) { return window.keyDown(key); },
        [window] { return window.leftButtonDown(); },
        [window] { return window.open(); },
        [](double seconds) { Window::sleep(seconds); },
    };
}

// Why a sound file did not open. The decoder says EUnknown alike for a missing file and an
// unreadable one, so where the file does not open at all the system's reason leads.
[[nodiscard]] std::string openFailure(char const* file, OggVorbisError const& failure) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> const stream(std::fopen(file, "rb"),
                                                                 std::fclose);
    if (stream == nullptr)
        return std::generic_category().message(errno) + " (" + failure.what() + ')';
    return failure.what();
}

// The four sounds. A file that cannot be opened is named in the failure: the decoder's own
// error does not say which file it was.
[[nodiscard]] Sounds loadGameSounds(SoundCell const& soundManager) {
    try {
        return runSound(soundManager, loadSounds());
    } catch (OggVorbisError const& failure) {
        for (char const* file : {bounceFile, hitFile, clickFile, musicFile})
            if (std::holds_alternative<OggVorbisError>(openFile(file)))
                throw std::runtime_error(std::string(file) + ": " + openFailure(file, failure));
        throw;
    }
}

[[nodiscard]] std::vector<Level> levelsOrThrow() {
    auto levels = loadLevels(std::string(names::levelList));
    if (auto const* failure = std::get_if<std::exception_ptr>(&levels))
        std::rethrow_exception(*failure);
    return std::get<std::vector<Level>>(std::move(levels));
}

[[nodiscard]] TileMap tileMapOf(Level const& level) {
    auto map = loadLevel(level);
    if (auto const* failure = std::get_if<std::exception_ptr>(&map))
        std::rethrow_exception(*failure);
    return std::get<TileMap>(std::move(map));
}

void setupAndRun(View const& view, Window window) {
    auto shell = std::make_shared<Shell>();
    shell->devices = bindDevices(window);
    captureCursor(*shell, true);
    // Events queued across the capture would otherwise arrive later as a jump of the pointer.
    window.pollEvents();
    SoundCell const soundManager = newSoundManager(defaultSourceCount, defaultBufferCount);
    Sounds const sounds = loadGameSounds(soundManager);
    shell->config = startScreens(screenConfig, bindSounds(soundManager, sounds), levelsOrThrow);
    auto const [width, height] = screenConfig.windowSize;
    resetMousePosition(*shell, width, height);
    runSound(soundManager,
             inSequence({playSound(sounds.music), setSoundGain(sounds.music, musicGain)}));
    shell->newFrame = [view] { return renderWire(view); };
    shell->loadTileMap = tileMapOf;
    shell->levelWire = [](TileMap const& map, std::optional<World> const& previous) {
        return levelWire(screenConfig, gameConfig, map, previous);
    };
    mainLoop(wire::Clock(), topWire(shell), shell->devices);
}

void printFailure(std::string_view message, std::string_view hint = {}) {
    std::cout.flush();
    std::cerr << "vurn: " << message;
    if (!hint.empty())
        std::cerr << " (" << hint << ')';
    std::cerr << std::endl;
}

[[nodiscard]] bool assetsHere() {
    std::error_code unreadable;
    return std::filesystem::is_directory(assetsFolder, unreadable);
}

// What to add to a failure that is neither the window's nor the audio device's.
[[nodiscard]] std::string_view hintAfterStart(bool audioOpen) {
    if (!audioOpen)
        return noAudioHint;
    return assetsHere() ? std::string_view{} : noAssetsHint;
}

} // namespace

int main() {
    bool audioOpen = false;
    try {
        withAudio([&](AudioScope const&) {
            audioOpen = true;
            withView(screenConfig, setupAndRun);
        });
        return 0;
    } catch (WindowSetupError const& failure) {
        std::string hint(noWindowHint);
        if (!failure.reason().empty())
            hint += ": " + failure.reason();
        printFailure(failure.what(), hint);
    } catch (std::exception const& failure) {
        printFailure(failure.what(), hintAfterStart(audioOpen));
    }
    return 1;
}
