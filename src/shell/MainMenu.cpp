#include "audio/Sound.hpp"
#include "core/Errors.hpp"
#include "scores/HighScoreWindow.hpp"
#include "shell/Shell.hpp"

#include <string>
#include <utility>

namespace Main {

namespace {

bool onCreditsCloseClicked(std::function<void()> const& playClick, Gui::GuiWindow credits,
                           Gui::GuiWindow sheet) {
    playClick();
    // The sheet it was added to, whichever sheet is current now.
    Gui::removeChildWindow(sheet, credits);
    Gui::destroyWindow(names::creditsRoot);
    return true;
}

void openCreditsWindow(ShellRef const& shell) {
    // A second window of the same names could not be told apart from the first, whose Close
    // button would then stop working; one credits window is enough.
    if (Gui::getWindow(names::creditsRoot) != nullptr)
        return;
    Gui::GuiWindow const credits = Gui::loadWindowLayout(names::creditsLayout);
    std::optional<Gui::GuiWindow> const sheet = Gui::getGuiSheet();
    Gui::GuiWindow const close = Gui::getWindow(names::creditsClose);
    if (close == nullptr)
        throw UserError(std::string(text::noCreditsClose));
    if (!sheet)
        throw GenericException(std::string(text::missingRoot));
    Gui::windowSubscribeEvent(
        close, Gui::eventClicked,
        [playClick = shell->config.sounds.playClick, credits, sheet = *sheet](void const*) {
            return onCreditsCloseClicked(playClick, credits, sheet);
        });
    Gui::addChildWindow(*sheet, credits);
}

[[nodiscard]] Screen menuRunning(ShellRef shell, RenderWire frame) {
    return Screen([shell, frame](wire::NoContext&, double dt, std::monostate) {
        // The frame delivers this frame's clicks, so the polls below see them.
        RenderWire const nextFrame = frame.step(dt, std::nullopt).next;
        MainMenu const& menu = shell->config.mainMenu;
        bool const play = menu.playClicked();
        bool const scores = menu.scoresClicked();
        bool const credits = menu.creditsClicked();
        bool const quit = menu.quitClicked();
        bool const escape = escapePressed(*shell);
        if (scores)
            openScoreWindow(shell->config.sounds.playClick);
        if (credits)
            openCreditsWindow(shell);
        if (play)
            return ScreenStep{false, newGameWire(shell)};
        return ScreenStep{quit || escape, menuRunning(shell, nextFrame)};
    });
}

} // namespace

Screen menuWire(ShellRef shell) {
    return Screen([shell](wire::NoContext&, double, std::monostate) {
        Gui::setGuiSheet(shell->config.mainMenu.menuRoot);
        Gui::setMouseCursorVisible(true);
        Gui::signalRedraw();
        return ScreenStep{false, menuRunning(shell, shell->newFrame())};
    });
}

} // namespace Main
