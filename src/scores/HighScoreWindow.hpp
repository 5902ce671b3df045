#pragma once

#include "gui/CEGUI.hpp"

#include <functional>
#include <string_view>

// The score window that the main menu opens from "scores.layout", and the filling of any
// two-column score list from the scores file. Nothing is kept: every window is found by name
// when it is needed.

// The window of this name; throws GenericException "missing <name>" when the GUI has none.
[[nodiscard]] Gui::GuiWindow getWindowOrFail(std::string_view name);

// Loads the score window, fills its list and attaches it to the current GUI sheet. Its Close
// button runs `click` (the click sound), then detaches and destroys the window. While a score
// window is open this does nothing. Throws GenericException when a window of the layout or the
// sheet is missing.
void openScoreWindow(std::function<void()> click);

// Replaces the rows of a two-column list by the stored table, best first: the name in column
// id 0, the points in column id 1. When the file cannot be located or read, the list stays
// empty and the ScoreError is printed as one line; no file yet is simply an empty list.
void fillScoreList(Gui::GuiWindow list);
