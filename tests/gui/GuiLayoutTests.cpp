#include "gui/CEGUI.hpp"
#include "support/GuiFixture.hpp"

#include <gtest/gtest.h>
#include <string>

using namespace Gui;

namespace {

// The look each kind of window has in the OgreTray scheme ("" for a plain container).
constexpr char const* button = "OgreTray/PushButton";
constexpr char const* list = "OgreTray/MultiColumnList";
constexpr char const* textBox = "OgreTray/Editbox";
constexpr char const* label = "OgreTray/Label";
constexpr char const* panel = "OgreTray/Group";
constexpr char const* backing = "OgreTray/StaticText";
constexpr char const* container = "";

struct Expected {
    char const* window;
    char const* look;
    bool visible;
};

struct LayoutRow {
    char const* layout;
    std::vector<Expected> windows;
};

// Every window the game looks up by name, with its kind and whether it shows when loaded.
std::vector<LayoutRow> const layouts = {
    {"mainmenu.layout",
     {{"MainMenu", container, true},
      {"MainMenu/Play", button, true},
      {"MainMenu/Scores", button, true},
      {"MainMenu/Credits", button, true},
      {"MainMenu/Quit", button, true}}},
    {"gamescreen.layout",
     {{"GameWindow", container, true},
      {"GameWindow/ChromePanel/Score", label, true},
      {"GameWindow/StartMessage", panel, false},
      {"GameWindow/EndGameWindow", backing, false},
      {"GameWindow/EndGameWindow/Text", label, true},
      {"GameWindow/EndGameWindow/PlayerScore", label, true},
      {"GameWindow/EndGameWindow/Scores", list, true},
      {"GameWindow/EndGameWindow/AddScoreGroup", container, true},
      {"GameWindow/EndGameWindow/Name", textBox, true},
      {"GameWindow/EndGameWindow/AddScore", button, true},
      {"GameWindow/EndGameWindow/PlayAgain", button, true},
      {"GameWindow/EndGameWindow/Exit", button, true}}},
    {"credits.layout", {{"Credits", backing, true}, {"Credits/Close", button, true}}},
    {"scores.layout",
     {{"ScoreWindow", backing, true},
      {"ScoreWindow/Scores", list, true},
      {"ScoreWindow/Close", button, true}}},
    {"pause.layout", {}},
};

} // namespace

TEST_F(HeadlessGui, EveryLayoutHoldsTheWindowsTheGameLooksUp) {
    for (LayoutRow const& row : layouts) {
        SCOPED_TRACE(row.layout);
        GuiWindow const root = loadWindowLayout(row.layout);
        ASSERT_NE(root, nullptr) << lastGuiError();
        // The game shows a root by making it the sheet or attaching it, never by its property.
        EXPECT_EQ(getProperty(root, "Visible"), "true");
        if (!row.windows.empty()) {
            EXPECT_EQ(getWindow(row.windows.front().window), root);
        }
        for (Expected const& expected : row.windows) {
            SCOPED_TRACE(expected.window);
            GuiWindow const window = getWindow(expected.window);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(getProperty(window, "LookNFeel"), std::string(expected.look));
            EXPECT_EQ(getProperty(window, "Visible"), expected.visible ? "true" : "false");
        }
    }
}

TEST_F(HeadlessGui, BothScoreListsHaveTheNameAndPointsColumns) {
    loadWindowLayout("scores.layout");
    loadWindowLayout("gamescreen.layout");
    for (char const* name : {"ScoreWindow/Scores", "GameWindow/EndGameWindow/Scores"}) {
        SCOPED_TRACE(name);
        GuiWindow const scores = getWindow(name);
        // Nominating a column for selection reads back only for a column id the list has.
        for (char const* id : {"0", "1"}) {
            setProperty(scores, "NominatedSelectionColumnID", id);
            EXPECT_EQ(getProperty(scores, "NominatedSelectionColumnID"), id) << lastGuiError();
        }
    }
}

TEST_F(HeadlessGui, TheScreensCanAllBeLoadedSideBySide) {
    // The game loads the game screen, the menu and the pause window at start-up and opens the
    // credits and scores over the menu: none of their names may clash.
    GuiWindow const menu = loadWindowLayout("mainmenu.layout");
    ASSERT_NE(loadWindowLayout("gamescreen.layout"), nullptr);
    GuiWindow const pause = loadWindowLayout("pause.layout");
    setGuiSheet(menu);
    addChildWindow(menu, loadWindowLayout("credits.layout"));
    addChildWindow(menu, loadWindowLayout("scores.layout"));
    setGuiSheet(getWindow("GameWindow"));
    addChildWindow(getWindow("GameWindow"), pause);
    renderGui();
    for (LayoutRow const& row : layouts) {
        for (Expected const& expected : row.windows) {
            SCOPED_TRACE(expected.window);
            EXPECT_NE(getWindow(expected.window), nullptr);
        }
    }
}
