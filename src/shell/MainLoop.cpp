/*
 * Builds the top-level wire and runs it frame by frame. Each frame, topWire's wrapper steps the
 * sound upkeep, then holds the cursor in the window, then steps the current screen. It rebuilds
 * itself around both next wires, so the upkeep keeps running on every screen. mainLoop feeds it
 * the clock's time step, stops on a quit flag or a closed window, and sleeps between frames.
 */
#include "shell/Shell.hpp"

#include <utility>

namespace Main {

Screen soundUpkeepWire(ShellRef shell, double remaining) {
    return Screen([shell, remaining](wire::NoContext&, double dt, std::monostate) {
        double left = remaining - dt;
        // The overshoot carries over, so that the upkeep keeps its average pace; however long
        // the step was, it runs once.
        if (left <= 0) {
            shell->config.sounds.updateSounds();
            // Example: with 0.1 s left and a 0.3 s step, left is -0.2, the upkeep runs once and
            // the next countdown is 0.3 s.
            left += upkeepPeriod;
        }
        return ScreenStep{false, soundUpkeepWire(shell, left)};
    });
}

namespace {

[[nodiscard]] Screen withUpkeep(Screen upkeep, ShellRef shell, Screen screen) {
    return Screen([upkeep, shell, screen](wire::NoContext& none, double dt, std::monostate) {
        // Only the upkeep's next wire is kept. Its output is always false and is dropped, so only
        // the screen's signal reaches the loop.
        Screen const nextUpkeep = upkeep.step(none, dt, {}).next;
        keepCursorInWindow(*shell);
        auto [signal, next] = screen.step(none, dt, {});
        return ScreenStep{std::move(signal), withUpkeep(nextUpkeep, shell, std::move(next))};
    });
}

} // namespace

Screen topWire(ShellRef shell) {
    return withUpkeep(soundUpkeepWire(shell), shell, menuWire(shell));
}

void mainLoop(wire::Clock clock, Screen wire, Devices const& devices) {
    for (;;) {
        auto const [signal, next] = wire.step(clock.step(), {});
        bool const quit = wire::outputOrThrow(signal);
        bool const open = devices.windowOpen();
        if (quit || !open)
            return;
        devices.sleep(framePause);
        wire = next;
    }
}

} // namespace Main
