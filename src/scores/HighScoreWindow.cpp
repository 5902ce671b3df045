/*
 * Builds the score window from a layout file and fills a two-column list from the stored scores.
 * openScoreWindow loads the layout, subscribes the Close button to closeScoreWindow, fills the
 * list, then attaches the window to the current sheet; Close plays the click, then detaches and
 * destroys the window. No handle is kept: each step finds its window by name, so all of them rely
 * on the layout's names below.
 */
#include "scores/HighScoreWindow.hpp"

#include "core/Errors.hpp"
#include "scores/Scores.hpp"

#include <string>
#include <utility>
#include <variant>

namespace {

constexpr std::string_view layoutFile = "scores.layout";
constexpr std::string_view windowName = "ScoreWindow";
constexpr std::string_view listName = "ScoreWindow/Scores";
constexpr std::string_view closeName = "ScoreWindow/Close";
constexpr std::int64_t nameColumn = 0;
constexpr std::int64_t pointsColumn = 1;

Gui::GuiWindow sheetOrFail() {
    std::optional<Gui::GuiWindow> sheet = Gui::getGuiSheet();
    if (!sheet)
        throw GenericException("missing CEGUI root");
    return *sheet;
}

bool closeScoreWindow(std::function<void()> const& click) {
    click();
    // Looked up again at click time, since the subscription captures only `click`, not the window.
    Gui::GuiWindow window = getWindowOrFail(windowName);
    Gui::removeChildWindow(sheetOrFail(), window);
    Gui::destroyWindow(windowName);
    return true;
}

void addRow(Gui::GuiWindow list, Score const& entry) {
    Gui::GuiListItem name = Gui::listboxItemNewText(entry.name);
    Gui::GuiListItem points = Gui::listboxItemNewText(std::to_string(entry.score));
    // The returned row index is where both items of the entry go, keeping name and points on one
    // row.
    std::uint32_t row = Gui::multilistAddRow(list, 0);
    Gui::multilistSetItem(list, name, nameColumn, row);
    Gui::multilistSetItem(list, points, pointsColumn, row);
}

} // namespace

Gui::GuiWindow getWindowOrFail(std::string_view name) {
    Gui::GuiWindow window = Gui::getWindow(name);
    if (window == nullptr)
        throw GenericException("missing " + std::string(name));
    return window;
}

void openScoreWindow(std::function<void()> click) {
    // A second set of windows with the same names could not be attached to the sheet and
    // would leave the first one without a working Close button.
    if (Gui::getWindow(windowName) != nullptr)
        return;
    Gui::loadWindowLayout(layoutFile);
    Gui::windowSubscribeEvent(
        getWindowOrFail(closeName), Gui::eventClicked,
        [click = std::move(click)](void const*) { return closeScoreWindow(click); });
    fillScoreList(getWindowOrFail(listName));
    // Attached only after the list is filled, so the window shows its rows from the start.
    Gui::GuiWindow window = getWindowOrFail(windowName);
    Gui::addChildWindow(sheetOrFail(), window);
}

void fillScoreList(Gui::GuiWindow list) {
    // First, so that the list is empty whatever goes wrong below.
    Gui::multilistReset(list);
    std::variant<ScoreError, ScoreTable> stored = loadStoredScores();
    // A load error is printed rather than thrown, leaving the list as reset above.
    if (auto const* error = std::get_if<ScoreError>(&stored)) {
        printScoreError(*error);
        return;
    }
    for (Score const& entry : std::get<ScoreTable>(stored))
        addRow(list, entry);
}
