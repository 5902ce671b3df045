#pragma once

#include "Image.hpp"
#include "Process.hpp"
#include "TestLevels.hpp"
#include "VirtualDisplay.hpp"
#include "support/TempFolder.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The scenarios' fixture: the real program started in a scratch working folder, on a display
// of its own, with a scratch home and data folder, played with real input and judged by what
// it shows, prints, writes and how it ends. On failure the screenshots and the program's output
// are kept under build/<variant>/artifacts/e2e/<test>/.

namespace e2e {

using namespace std::chrono_literals;

// What the working folder holds: assets/ links to the real assets except where `assets`
// says otherwise (a path relative to assets/ with new content, or nothing to leave it out);
// assets/levels/ holds `levels` and a list of them, or `levelList` in its place.
struct PlayFolder {
    std::vector<TestLevel> levels{oneHitLevel()};
    std::optional<std::string> levelList{};
    std::map<std::string, std::optional<std::string>> assets{};
};

// Window regions of the game's 800 x 600 window (at 0,0 of the screen), from its layouts.
namespace area {
inline constexpr Rect window{0, 0, 800, 600};
inline constexpr Rect field{0, 0, 800, 568};
inline constexpr Rect menuTray{272, 162, 256, 276};
inline constexpr Rect creditsWindow{202, 132, 396, 336};
inline constexpr Rect scoreWindow{202, 142, 396, 316};
inline constexpr Rect startMessage{232, 257, 336, 86};
inline constexpr Rect pauseWindow{252, 252, 296, 96};
inline constexpr Rect endWindow{192, 42, 416, 506};
inline constexpr Rect endMessage{200, 64, 400, 28};
inline constexpr Rect addScoreGroup{204, 424, 392, 44};
// A row of a score list: the name and points columns, one text line high.
[[nodiscard]] constexpr Rect scoreWindowRow(int row) {
    return {226, 201 + 13 * row, 300, 13};
}
[[nodiscard]] constexpr Rect endListRow(int row) {
    return {216, 156 + 13 * row, 300, 13};
}
} // namespace area

// Button centres, from the layouts.
namespace button {
struct Point {
    int x;
    int y;
};
inline constexpr Point play{400, 213};
inline constexpr Point scores{400, 273};
inline constexpr Point credits{400, 333};
inline constexpr Point quit{400, 393};
inline constexpr Point creditsClose{400, 429};
inline constexpr Point scoresClose{400, 419};
inline constexpr Point nameBox{380, 445};
inline constexpr Point addScore{530, 445};
inline constexpr Point playAgain{302, 502};
inline constexpr Point exit{497, 502};
} // namespace button

// The life icons shown at the right end of the score strip.
[[nodiscard]] int lifeIcons(Image const& window);

// The header of the file OpenAL Soft's wave backend writes, before the samples.
inline constexpr std::size_t waveHeader = 44;

class GameSession : public testing::Test {
protected:
    void TearDown() override;

    // Builds the working folder; call before start().
    void prepare(PlayFolder const& setup);
    // Starts the display and the program. `environment` adds to or overrides the program's
    // own (DISPLAY, HOME, XDG_DATA_HOME, the audio driver).
    void start(Environment const& environment = {});
    // Starts the program with no display at all.
    void startWithoutDisplay();
    // Starts the display and the program as the play command does once the game is built
    // (scripts/launch): the audio probe first, then the game, without sound where need be.
    void startThroughPlayCommand(Environment const& environment = {});

    // The environment that points OpenAL Soft's wave backend at a file of the scratch folder,
    // `mixFile()`, which then holds what the program mixes (mono 16-bit samples at 44100 Hz after
    // a header of `waveHeader` bytes).
    [[nodiscard]] Environment waveOutput() const;
    [[nodiscard]] std::filesystem::path mixFile() const { return scratch() / "mix.wav"; }

    [[nodiscard]] std::filesystem::path const& scratch() const { return m_scratch.path(); }
    [[nodiscard]] std::filesystem::path playFolder() const { return scratch() / "play"; }
    [[nodiscard]] std::filesystem::path dataHome() const { return scratch() / "data"; }
    [[nodiscard]] std::filesystem::path scoresFile() const {
        return dataHome() / "vurn" / "scores.xml";
    }
    [[nodiscard]] VirtualDisplay const& display() const { return *m_display; }

    // The window as it is now, kept for the artifacts under `label`.
    Image shot(std::string const& label);
    // Polls the window about every 100 ms until `holds` is true of it; false (with the last
    // picture kept) when `limit` passes or the program ends first.
    bool waitFor(std::string const& label, std::function<bool(Image const&)> const& holds,
                 std::chrono::milliseconds limit = 20s);
    // Polls `holds` about every 100 ms; false when `limit` passes first.
    bool waitUntil(std::string const& what, std::function<bool()> const& holds,
                   std::chrono::milliseconds limit = 20s);
    // Waits for the region to look the same in two pictures in a row and to satisfy `holds`;
    // gives the window as it then is.
    std::optional<Image> waitForSteady(std::string const& label, Rect const& region,
                                       std::function<bool(Image const&)> const& holds,
                                       std::chrono::milliseconds limit = 20s);
    // The main menu drawn and still, with the pointer parked in the corner; its picture.
    std::optional<Image> waitForMenu();
    // The game screen: the play field with its three life icons.
    std::optional<Image> waitForGameScreen();

    // Waits until the game has taken in all input sent before and then drawn `frames` whole
    // frames; false when the game ends or stops answering within `limit`.
    bool waitForFrames(int frames, std::chrono::milliseconds limit = 20s);
    // Pointer moves while the game holds the pointer: it sees relative motion only, each
    // move within the window's half size, taken in before the next one is made.
    // Whether the screen showed the move.
    bool moveBy(int dx, int dy);
    void park();
    void pointAt(button::Point target);
    void clickAt(button::Point target);
    // Keys and the launch button are polled once a frame: they are held down while `meanwhile`
    // waits for what they do, and at least until the game has drawn a frame with them down.
    void withKeyHeld(unsigned long keySym, std::function<void()> const& meanwhile);
    // Launches the ball: the button held until the play field moves.
    bool launch();
    // Escape held in the main menu until the program ends.
    std::optional<Ending> quitWithEscape();
    // Waits for two pictures in a row that differ in the play field: the world is stepped.
    bool waitForMotion(std::string const& label);

    // The program's end, within `limit`; nothing when it is still running.
    std::optional<Ending> waitForEnd(std::chrono::milliseconds limit = 30s);
    // Exit status 0 with no sanitizer report and nothing on standard error.
    void expectCleanEnd(std::optional<Ending> const& ending);
    [[nodiscard]] std::string output() const;
    [[nodiscard]] std::string errors() const;
    [[nodiscard]] bool running();

private:
    std::optional<Image> poll(std::string const& label,
                              std::function<bool(Image const&)> const& holds,
                              std::optional<Rect> const& steady, std::chrono::milliseconds limit);
    void keep(std::string const& label, Image const& image);
    void startOnDisplay(Launch const& command, Environment const& environment);
    void launchGame(Launch const& command, Environment const& changes);
    void keepArtifacts();

    TempFolder m_scratch;
    std::unique_ptr<VirtualDisplay> m_display;
    std::unique_ptr<ChildProcess> m_game;
    std::vector<std::pair<std::string, Image>> m_shots;
};

// A sanitizer's report, a crash message or a failed assertion in a program's standard error.
[[nodiscard]] bool sanitizerReport(std::string const& errors);

} // namespace e2e
