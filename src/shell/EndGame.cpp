#include "shell/Shell.hpp"

#include <string>
#include <utility>
#include <variant>

namespace Main {

namespace {

using wire::NoContext;

// The stored table as the entry rule sees it: a file that cannot be found or read counts as
// empty, and nothing is printed here (the score list has said so already).
[[nodiscard]] ScoreTable tableForTheRule() {
    auto stored = loadStoredScores();
    if (std::holds_alternative<ScoreError>(stored))
        return {};
    return std::get<ScoreTable>(std::move(stored));
}

void hideEndWindow(EndGameWindow const& window) {
    Gui::setProperty(present(window.endWindow), text::visible, text::hidden);
    Gui::setMouseCursorVisible(false);
}

// The screen PlayAgain or Exit asks for, when one of them was clicked: PlayAgain first, so
// that when both were, Exit's click waits for the next poll.
[[nodiscard]] std::optional<Screen> endScreenControl(ShellRef const& shell) {
    EndGameWindow const& window = shell->config.endGameWindow;
    if (window.playAgainClicked()) {
        hideEndWindow(window);
        return newGameWire(shell);
    }
    if (window.exitClicked()) {
        hideEndWindow(window);
        return menuWire(shell);
    }
    return std::nullopt;
}

// Runs in front of `inner` from now on: a click on PlayAgain or Exit replaces whatever screen
// runs, and the screen it asks for takes this very step.
[[nodiscard]] Screen controlled(ShellRef shell, Screen inner) {
    return Screen([shell, inner](NoContext& none, double dt, std::monostate) {
        Screen const current = endScreenControl(shell).value_or(inner);
        auto [signal, next] = current.step(none, dt, {});
        return ScreenStep{std::move(signal), controlled(shell, std::move(next))};
    });
}

// The level as it ended, behind the window, until a button is clicked.
[[nodiscard]] Screen endFrame(World world, RenderWire frame) {
    return Screen([world, frame](NoContext&, double dt, std::monostate) {
        return ScreenStep{false, endFrame(world, frame.step(dt, world).next)};
    });
}

void showEndWindow(Shell const& shell, std::string_view message, std::int32_t score) {
    EndGameWindow const& window = shell.config.endGameWindow;
    showEndGameScores();
    *window.lastScore = score;
    Gui::setProperty(present(window.addScoreGroup), text::visible,
                     scoreQualifies(score, tableForTheRule()) ? text::shownCapitalised
                                                              : text::hiddenCapitalised);
    // A failure of the last game's Add score is no news to this one.
    Gui::windowSetText(present(Gui::getWindow(names::saveFailure)), "");
    Gui::windowSetText(present(window.playerScoreWindow),
                       std::string(text::yourScore) + std::to_string(score));
    Gui::windowSetText(present(window.messageWindow), message);
    Gui::setProperty(present(window.endWindow), text::visible, text::shown);
    Gui::setMouseCursorVisible(true);
    auto const [width, height] = shell.config.screenConfig.windowSize;
    resetMousePosition(shell, width, height);
}

} // namespace

bool scoreQualifies(std::int32_t score, ScoreTable const& table) {
    if (score <= 0)
        return false;
    if (table.size() < scoreTableSize)
        return true;
    return score > table.back().score;
}

Screen endGameScreen(ShellRef shell, std::string_view message, World world) {
    return Screen(
        [shell, message = std::string(message), world](NoContext&, double, std::monostate) {
            showEndWindow(*shell, message, world.score);
            return ScreenStep{false, controlled(shell, endFrame(world, shell->newFrame()))};
        });
}

} // namespace Main
