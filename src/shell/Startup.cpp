/*
 * Loads the GUI at start-up and gathers it into the Config that every screen reads. Buttons are
 * looked up and subscribed in a fixed order, and the AddScore handler is bound to the name box and
 * the shared last-score cell. Then the level list and the pause layout are loaded. Any throw stops
 * the start-up at that step, leaving the later steps undone.
 */
#include "shell/Shell.hpp"

#include <stdexcept>
#include <string>

namespace Main {

namespace {

// A layout that cannot be loaded stops the start-up with the GUI's own account of it.
Gui::GuiWindow loadLayout(std::string_view file) {
    // A null root means the GUI refused the file; its last error becomes the exception text.
    Gui::GuiWindow const root = Gui::loadWindowLayout(file);
    if (root == nullptr)
        throw std::runtime_error(Gui::lastGuiError());
    return root;
}

void subscribeAddScore(ScoreEntry entry) {
    // present throws AbsentWindow when the layout has no AddScore button.
    Gui::GuiWindow const addScore = present(Gui::getWindow(names::addScore));
    // Without a name box there is no length limit to set, but the handler is still subscribed.
    if (entry.nameWindow != nullptr)
        Gui::setProperty(entry.nameWindow, names::maxTextLength, std::to_string(nameLengthLimit));
    Gui::windowSubscribeEvent(addScore, Gui::eventClicked,
                              [entry](void const*) { return onAddScoreClicked(entry); });
}

} // namespace

Config startScreens(ScreenConfig const& screen, ShellSounds sounds,
                    std::function<std::vector<Level>()> const& loadLevelList) {
    // Its root is not kept. The layout is loaded before the look-ups of the GameWindow/… windows
    // below.
    loadLayout(names::gameLayout);
    Gui::GuiWindow const menuRoot = loadLayout(names::menuLayout);
    // Copied because sounds is moved into the Config at the end, and every button and the score
    // handler need the click.
    auto const playClick = sounds.playClick;
    MainMenu const menu{menuRoot, getButton(playClick, names::play),
                        getButton(playClick, names::scores), getButton(playClick, names::credits),
                        getButton(playClick, names::quit)};
    // These plain look-ups are not checked here and may be null; present catches that later, where
    // they are used.
    Gui::GuiWindow const endWindow = Gui::getWindow(names::endWindow);
    Poll const exitClicked = getButton(playClick, names::exit);
    Poll const playAgainClicked = getButton(playClick, names::playAgain);
    Gui::GuiWindow const playerScore = Gui::getWindow(names::playerScore);
    Gui::GuiWindow const addScoreGroup = Gui::getWindow(names::addScoreGroup);
    // One cell, shared by EndGameWindow and ScoreEntry, so the handler stores the points of the
    // last finished game.
    auto const lastScore = std::make_shared<std::int32_t>(0);
    Gui::GuiWindow const message = Gui::getWindow(names::endMessage);
    Gui::GuiWindow const name = Gui::getWindow(names::playerName);
    subscribeAddScore(ScoreEntry{playClick, addScoreGroup, lastScore, name});
    // A failing level list throws here, before the pause layout is loaded.
    std::vector<Level> levels = loadLevelList();
    Gui::GuiWindow const pauseWindow = loadLayout(names::pauseLayout);
    return Config{screen,
                  menu,
                  std::move(sounds),
                  EndGameWindow{endWindow, playAgainClicked, exitClicked, playerScore, message,
                                lastScore, addScoreGroup},
                  std::move(levels),
                  pauseWindow};
}

} // namespace Main
