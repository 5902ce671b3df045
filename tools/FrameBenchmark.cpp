// Prints what a frame of the game costs: plays a level in the real window, with the game
// screen's GUI, for a fixed number of frames without sleeping, the paddle following the lowest
// ball, and prints the CPU and wall time per frame, the peak resident memory and the time from
// start to the first swapped frame. With the screen "end" it measures the end-of-game window
// instead: the level as it stood at its start, never stepped, behind the window with a full score
// list and the name entry, as a player sees it after a game that earned a place.
//
//   frame_benchmark [frames; default 600] [level number, from 1; default 1] [play|end; default
//   play]
//
// Run from the repository folder with an X display. The start counts from the process's start,
// or from VURN_START_NS (nanoseconds of the real-time clock) when the caller sets it just
// before starting the program, as tools/frame-benchmark-compare does for this program and for
// glxgears alike. The first 60 frames warm up and are not counted in the per-frame figures.

#include "LevelMap.hpp"
#include "gui/CEGUI.hpp"
#include "view/View.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>

namespace {

constexpr double frameTime = 1.0 / 60.0;
constexpr int warmUpFrames = 60;

[[nodiscard]] double nowSeconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// CPU time of the whole process, all threads (the software renderer's included).
[[nodiscard]] double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto const seconds = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's start on the real-time clock: the caller's stamp, or the kernel's record.
[[nodiscard]] double startSeconds() {
    if (char const* stamp = std::getenv("VURN_START_NS"))
        return static_cast<double>(std::strtoll(stamp, nullptr, 10)) * 1e-9;
    std::ifstream stat("/proc/self/stat");
    std::string field;
    // Field 22 is the start time in clock ticks after boot.
    for (int i = 0; i < 22 && stat >> field; ++i) {
    }
    double const sinceBoot =
        static_cast<double>(std::stoll(field)) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return nowSeconds(CLOCK_REALTIME) - (nowSeconds(CLOCK_BOOTTIME) - sinceBoot);
}

[[nodiscard]] long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The paddle under the lowest ball, a little off its centre; the button held to launch.
[[nodiscard]] UserInput followLowestBall(World const& world) {
    if (world.balls.empty())
        return UserInput{{400, 300}, true, false};
    Vec2 const lowest = *std::min_element(world.balls.begin(), world.balls.end(),
                                          [](Vec2 a, Vec2 b) { return a.y < b.y; });
    return UserInput{{static_cast<int>(lowest.x) + 8 + 18, 300}, true, false};
}

// The end window as the game fills it when a game ends with a score for the table.
void showEndWindow(std::int32_t score) {
    auto* const list = Gui::getWindow("GameWindow/EndGameWindow/Scores");
    Gui::multilistReset(list);
    for (std::int32_t row = 0; row < 10; ++row) {
        auto* const name = Gui::listboxItemNewText("Player " + std::to_string(row + 1));
        auto* const points = Gui::listboxItemNewText(std::to_string(1000 - 90 * row));
        std::uint32_t const at = Gui::multilistAddRow(list, 0);
        Gui::multilistSetItem(list, name, 0, at);
        Gui::multilistSetItem(list, points, 1, at);
    }
    Gui::setProperty(Gui::getWindow("GameWindow/EndGameWindow/AddScoreGroup"), "Visible", "True");
    Gui::windowSetText(Gui::getWindow("GameWindow/EndGameWindow/PlayerScore"),
                       "Your score: " + std::to_string(score));
    Gui::windowSetText(Gui::getWindow("GameWindow/EndGameWindow/Text"), "You Win!");
    Gui::setProperty(Gui::getWindow("GameWindow/EndGameWindow"), "Visible", "true");
    Gui::setMouseCursorVisible(true);
}

struct Figures {
    double cpuPerFrame;
    double wallPerFrame;
    double firstFrame;
};

// Times `frames` frames drawn by `drawFrame`, after the warm-up frames.
Figures measure(int frames, double start, std::function<void()> const& drawFrame) {
    double firstFrame = 0;
    double cpuFrom = 0;
    double wallFrom = 0;
    for (int frame = 0; frame < warmUpFrames + frames; ++frame) {
        if (frame == warmUpFrames) {
            cpuFrom = cpuSeconds();
            wallFrom = nowSeconds(CLOCK_MONOTONIC);
        }
        drawFrame();
        if (frame == 0)
            firstFrame = nowSeconds(CLOCK_REALTIME) - start;
    }
    return {(cpuSeconds() - cpuFrom) / frames, (nowSeconds(CLOCK_MONOTONIC) - wallFrom) / frames,
            firstFrame};
}

Figures play(View const& view, TileMap const& map, int frames, double start) {
    Gui::setGuiSheet(Gui::loadWindowLayout("gamescreen.layout"));
    auto* const score = Gui::getWindow("GameWindow/ChromePanel/Score");
    Gui::setMouseCursorVisible(false);
    auto level = levelWire(screenConfig, gameConfig, map, std::nullopt);
    auto render = renderWire(view);
    UserInput input{{400, 300}, false, false};
    std::int32_t shownScore = -1;
    return measure(frames, start, [&] {
        auto [signal, next] = level.step(frameTime, input);
        World const& world = wire::outputOrThrow(signal).world;
        if (world.gameState != GameState::StatePlaying)
            level = levelWire(screenConfig, gameConfig, map, std::nullopt);
        else
            level = next;
        if (world.score != shownScore) {
            shownScore = world.score;
            Gui::windowSetText(score, std::to_string(shownScore));
        }
        render = render.step(frameTime, world).next;
        input = followLowestBall(world);
    });
}

// The end screen's frames: the world stays as it was, only the frame is drawn.
Figures endWindow(View const& view, TileMap const& map, int frames, double start) {
    Gui::setGuiSheet(Gui::loadWindowLayout("gamescreen.layout"));
    UserInput const still{{400, 300}, false, false};
    auto const first =
        levelWire(screenConfig, gameConfig, map, std::nullopt).step(frameTime, still);
    World const world = wire::outputOrThrow(first.signal).world;
    showEndWindow(950);
    auto render = renderWire(view);
    return measure(frames, start, [&] { render = render.step(frameTime, world).next; });
}

} // namespace

int main(int argc, char** argv) {
    try {
        double const start = startSeconds();
        int const frames = argc > 1 ? std::max(1, std::stoi(argv[1])) : 600;
        auto const number = argc > 2 ? std::stoul(argv[2]) : 1ul;
        std::string_view const screen = argc > 3 ? argv[3] : "play";
        if (screen != "play" && screen != "end")
            throw std::runtime_error("the screen is play or end, not " + std::string(screen));
        TileMap const map = levelMap(number);
        Figures const figures = withView(screenConfig, [&](View const& view, Window const&) {
            return screen == "end" ? endWindow(view, map, frames, start)
                                   : play(view, map, frames, start);
        });
        std::printf("frames %d\ncpu_ms_per_frame %.3f\nwall_ms_per_frame %.3f\n"
                    "peak_rss_mib %.1f\nfirst_frame_s %.3f\n",
                    frames, figures.cpuPerFrame * 1e3, figures.wallPerFrame * 1e3,
                    static_cast<double>(peakResidentKiB()) / 1024.0, figures.firstFrame);
        return EXIT_SUCCESS;
    } catch (std::exception const& failure) {
        std::cerr << failure.what() << "\n";
        return EXIT_FAILURE;
    }
}
