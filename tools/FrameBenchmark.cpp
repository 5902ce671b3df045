// Prints what a frame of the game costs: plays a level in the real window, with the game
// screen's GUI, for a fixed number of frames without sleeping, the paddle following the lowest
// ball, and prints the CPU and wall time per frame, the peak resident memory and the time from
// start to the first swapped frame.
//
//   frame_benchmark [frames; default 600] [level number, from 1; default 1]
//
// Run from the repository folder with an X display. The start counts from the process's start,
// or from VURN_START_NS (nanoseconds of the real-time clock) when the caller sets it just
// before starting the program, as tools/frame-benchmark-compare does for this program and for
// glxgears alike. The first 60 frames warm up and are not counted in the per-frame figures.

#include "CEGUI.hpp"
#include "LevelMap.hpp"
#include "View.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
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

struct Figures {
    double cpuPerFrame;
    double wallPerFrame;
    double firstFrame;
};

Figures play(View const& view, TileMap const& map, int frames, double start) {
    Gui::setGuiSheet(Gui::loadWindowLayout("gamescreen.layout"));
    auto* const score = Gui::getWindow("GameWindow/ChromePanel/Score");
    Gui::setMouseCursorVisible(false);
    auto level = levelWire(screenConfig, gameConfig, map, std::nullopt);
    auto render = renderWire(view);
    UserInput input{{400, 300}, false, false};
    std::int32_t shownScore = -1;
    double firstFrame = 0;
    double cpuFrom = 0;
    double wallFrom = 0;
    for (int frame = 0; frame < warmUpFrames + frames; ++frame) {
        if (frame == warmUpFrames) {
            cpuFrom = cpuSeconds();
            wallFrom = nowSeconds(CLOCK_MONOTONIC);
        }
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
        if (frame == 0)
            firstFrame = nowSeconds(CLOCK_REALTIME) - start;
        input = followLowestBall(world);
    }
    return {(cpuSeconds() - cpuFrom) / frames, (nowSeconds(CLOCK_MONOTONIC) - wallFrom) / frames,
            firstFrame};
}

} // namespace

int main(int argc, char** argv) {
    try {
        double const start = startSeconds();
        int const frames = argc > 1 ? std::max(1, std::stoi(argv[1])) : 600;
        auto const number = argc > 2 ? std::stoul(argv[2]) : 1ul;
        TileMap const map = levelMap(number);
        Figures const figures = withView(screenConfig, [&](View const& view, Window const&) {
            return play(view, map, frames, start);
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
