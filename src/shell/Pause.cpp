/*
 * Pauses a level and resumes it. pauseScreen's first step frees the cursor and adds the pause
 * window to the current sheet. After that, pausedFrame keeps redrawing the frozen World until a
 * fresh Escape press. It then captures the cursor again, removes the window and returns to
 * playWire with the same levels and pipeline.
 */
#include "shell/Shell.hpp"

#include <utility>

namespace Main {

namespace {

using wire::NoContext;

// Both showing and hiding need the current sheet; throws AbsentWindow when there is none.
[[nodiscard]] Gui::GuiWindow currentSheet() {
    std::optional<Gui::GuiWindow> const sheet = Gui::getGuiSheet();
    if (!sheet)
        throw AbsentWindow();
    return *sheet;
}

void showPause(Shell const& shell) {
    captureCursor(shell, false);
    Gui::addChildWindow(currentSheet(), shell.config.pauseWindow);
}

void hidePause(Shell const& shell) {
    captureCursor(shell, true);
    Gui::removeChildWindow(currentSheet(), shell.config.pauseWindow);
}

// The still picture behind the pause window, until Escape is pressed again. The press that
// began the pause may still be held: the gate waits for its release first.
[[nodiscard]] Screen pausedFrame(ShellRef shell, std::vector<Level> levelsLeft,
                                 PlayPipeline pipeline, World frozen, RenderWire frame,
                                 bool released) {
    return Screen([=](NoContext&, double dt, std::monostate) {
        bool const escape = escapePressed(*shell);
        // Example: Escape held for frames 1 to 3 leaves released false; it is up on frame 4, so
        // released becomes true; pressed again on frame 6, it resumes.
        if (released && escape) {
            hidePause(*shell);
            // FirstAfterPause keeps the resumed play step from pausing again on this same press.
            return ScreenStep{false, playWire(shell, levelsLeft, pipeline, FirstAfterPause{})};
        }
        // The frame is stepped with the frozen World, so the still picture is redrawn while the
        // game does not advance.
        RenderWire const nextFrame = frame.step(dt, frozen).next;
        return ScreenStep{false, pausedFrame(shell, levelsLeft, pipeline, frozen, nextFrame,
                                             released || !escape)};
    });
}

} // namespace

Screen pauseScreen(ShellRef shell, std::vector<Level> levelsLeft, PlayPipeline pipeline,
                   World frozen) {
    return Screen([=](NoContext&, double, std::monostate) {
        showPause(*shell);
        return ScreenStep{
            false, pausedFrame(shell, levelsLeft, pipeline, frozen, shell->newFrame(), false)};
    });
}

} // namespace Main
