/*
 * Tests, on a headless CEGUI system with a data home of each test's own, that the score list is
 * filled from the scores file best first and emptied when the file cannot be used. They also check
 * that the score window opens filled over the current sheet and closes through its Close button
 * and callback, and that it fails with a message naming what is missing when the sheet or the
 * button is absent. Most tests first write the scores file, then load a layout or open the window.
 * They then check the list rows through rowsOf and the standard output through printedBy.
 */
#include "core/Errors.hpp"
#include "scores/HighScoreWindow.hpp"
#include "scores/Scores.hpp"
#include "support/DataHome.hpp"
#include "support/GuiFixture.hpp"
#include "support/GuiLists.hpp"

#include <CEGUI/CEGUI.h>
#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace Gui;

namespace {

// Whether the score window hangs on the current GUI sheet, where the player can see it.
bool scoreWindowIsOnTheSheet() {
    // A null root, as after setGuiSheet(nullptr), counts as not on the sheet instead of being
    // dereferenced.
    CEGUI::Window const* sheet =
        CEGUI::System::getSingleton().getDefaultGUIContext().getRootWindow();
    return sheet != nullptr && sheet->isChild("ScoreWindow");
}

// The list inside gamescreen.layout that most fill tests point fillScoreList at.
constexpr std::string_view endGameList = "GameWindow/EndGameWindow/Scores";

// A file holding these entries in this order, as a person might have edited it.
std::string scoresText(std::vector<ListRow> const& entries) {
    // Names and points go in unescaped, so a test can put entities such as &amp; or a non-number
    // straight into the file.
    std::string text = "<?xml version=\"1.0\"?>\n<scores version=\"1\">\n";
    for (auto const& [name, points] : entries)
        text += "  <score name=\"" + name + "\" score=\"" + points + "\"/>\n";
    return text + "</scores>\n";
}

// Runs `action` and gives what it wrote on standard output.
std::string printedBy(std::function<void()> const& action) {
    // Capture is process-wide and not nested; when action throws, GetCapturedStdout below is
    // skipped and the caller must end the capture itself.
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

void clickAt(int x, int y) {
    injectMousePosition(x, y);
    injectMouseButton(MouseButton::LeftButton, true);
    injectMouseButton(MouseButton::LeftButton, false);
}

// The real GUI on the NullRenderer with the main menu as the sheet, and a data home of the
// test's own.
class ScoreWindowTest : public HeadlessGui {
protected:
    ScoreWindowTest() { setGuiSheet(loadWindowLayout("mainmenu.layout")); }

    // Clicks the open score window's Close button, spread over the display first so that the
    // click lands on it whatever the look's margins are.
    static void clickClose() {
        for (std::string_view name : {"ScoreWindow", "ScoreWindow/Close"}) {
            setProperty(getWindow(name), "Area", "{{0,0},{0,0},{1,0},{1,0}}");
            setProperty(getWindow(name), "AlwaysOnTop", "true");
        }
        clickAt(400, 300);
    }

    // Gives scoresFile() a location of this test's own, so tests neither read nor change each
    // other's scores.
    DataHome m_dataHome;
};

TEST_F(ScoreWindowTest, FillsTheListBestFirstWithNamesAndPoints) {
    writeFile(m_dataHome.scoresFile(),
              scoresText({{"Grace", "700"}, {"Ada &amp; co", "900"}, {"J\xc3\xb6rg", "-5"}}));
    loadWindowLayout("gamescreen.layout");
    GuiWindow list = getWindow(endGameList);
    std::string printed = printedBy([&] { fillScoreList(list); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(rowsOf(endGameList),
              (std::vector<ListRow>{{"Ada & co", "900"}, {"Grace", "700"}, {"J\xc3\xb6rg", "-5"}}));
}

TEST_F(ScoreWindowTest, EachFillReplacesTheRows) {
    loadWindowLayout("gamescreen.layout");
    GuiWindow list = getWindow(endGameList);
    writeFile(m_dataHome.scoresFile(), scoresText({{"a", "2"}, {"b", "1"}}));
    fillScoreList(list);
    // Two fills from one two-entry file still give two rows, not four.
    fillScoreList(list);
    EXPECT_EQ(rowsOf(endGameList), (std::vector<ListRow>{{"a", "2"}, {"b", "1"}}));
    // std::nullopt means the save succeeded; the next fill must show only the new file's single
    // entry.
    ASSERT_EQ(saveScores({{"c", 3}}), std::nullopt);
    fillScoreList(list);
    EXPECT_EQ(rowsOf(endGameList), (std::vector<ListRow>{{"c", "3"}}));
}

TEST_F(ScoreWindowTest, AFileThatCannotBeUsedLeavesTheListEmpty) {
    struct Case {
        char const* name;
        std::function<void(DataHome const&)> prepare;
        char const* printed; // the start of the one line, or "" for nothing at all
    };
    std::vector<Case> const cases{
        {"no file yet", [](DataHome const& home) { std::filesystem::remove(home.scoresFile()); },
         ""},
        {"a broken file",
         [](DataHome const& home) {
             writeFile(home.scoresFile(), scoresText({{"a", "ten"}}));
         },
         "ScoreError {errLevel = 3, errMsg = \""},
        {"not XML", [](DataHome const& home) { writeFile(home.scoresFile(), "<scores"); },
         "ScoreError {errLevel = 3, errMsg = \""},
        {"no data folder can be found",
         [](DataHome const&) {
             ::unsetenv("XDG_DATA_HOME");
             ::unsetenv("HOME");
         },
         "ScoreError {errLevel = 3, errMsg = \"the home folder is unknown"},
    };
    loadWindowLayout("gamescreen.layout");
    GuiWindow list = getWindow(endGameList);
    for (auto const& row : cases) {
        SCOPED_TRACE(row.name);
        DataHome dataHome;
        // Restores HOME after each case, so the unsetting in the last case does not leak into
        // later tests.
        ScopedVariable home("HOME", "/nonexistent");
        writeFile(dataHome.scoresFile(), scoresText({{"old", "1"}}));
        fillScoreList(list);
        // The list has a row before the failing fill, so an empty list afterwards proves the fill
        // cleared it.
        ASSERT_EQ(rowsOf(endGameList).size(), 1u); // rows from before, which must go
        row.prepare(dataHome);
        std::string printed = printedBy([&] { fillScoreList(list); });
        EXPECT_TRUE(rowsOf(endGameList).empty());
        if (std::string_view(row.printed).empty()) {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_THAT(printed, testing::StartsWith(row.printed));
            EXPECT_THAT(printed, testing::EndsWith("\"}\n"));
            // The error is exactly one line, ending with the closing quote and brace.
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
        }
    }
}

TEST_F(ScoreWindowTest, OpensFilledOverTheSheetAndCloses) {
    writeFile(m_dataHome.scoresFile(), scoresText({{"b", "10"}, {"a", "20"}}));
    int clicks = 0;
    openScoreWindow([&] { ++clicks; });
    ASSERT_NE(getWindow("ScoreWindow"), nullptr);
    EXPECT_EQ(rowsOf("ScoreWindow/Scores"), (std::vector<ListRow>{{"a", "20"}, {"b", "10"}}));
    EXPECT_TRUE(scoreWindowIsOnTheSheet());
    clickClose();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(getWindow("ScoreWindow"), nullptr);
    // Rendering after the window is gone must not touch the destroyed window.
    renderGui();

    // Again, as every Scores click of the menu does: a new window with a working Close.
    openScoreWindow([&] { clicks += 10; });
    ASSERT_NE(getWindow("ScoreWindow"), nullptr);
    clickClose();
    // 1 + 10 = 11 shows that only the second window's callback ran, once.
    EXPECT_EQ(clicks, 11);
    EXPECT_EQ(getWindow("ScoreWindow"), nullptr);
}

TEST_F(ScoreWindowTest, OpeningWhileOpenDoesNothing) {
    writeFile(m_dataHome.scoresFile(), scoresText({{"a", "1"}}));
    int clicks = 0;
    openScoreWindow([&] { ++clicks; });
    GuiWindow first = getWindow("ScoreWindow");
    // The second call prints nothing, keeps the first window and never connects its callback, so
    // clicks stays at 1 below.
    std::string printed = printedBy([&] { openScoreWindow([&] { clicks += 10; }); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(getWindow("ScoreWindow"), first);
    EXPECT_EQ(rowsOf("ScoreWindow/Scores").size(), 1u);
    clickClose();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(getWindow("ScoreWindow"), nullptr); // no second copy left behind
}

TEST_F(ScoreWindowTest, WithoutASheetItFailsAndStaysDetached) {
    setGuiSheet(nullptr);
    try {
        openScoreWindow([] {});
        FAIL() << "no failure";
    } catch (GenericException const& failure) {
        EXPECT_EQ(failure.message(), "missing CEGUI root");
    }
}

TEST_F(ScoreWindowTest, ALayoutWithoutItsCloseButtonFailsBeforeTheListIsFilled) {
    TempFolder layouts;
    std::string text = readFile("assets/gui/layouts/scores.layout");
    auto close = text.find("<Window type=\"OgreTray/Button\" name=\"ScoreWindow/Close\">");
    ASSERT_NE(close, std::string::npos);
    // Erases from the button's opening tag through the first following "</Window>", whose 9
    // characters the +9 covers.
    text.erase(close, text.find("</Window>", close) + 9 - close);
    layouts.write("scores.layout", text);
    // Makes the layouts group read the edited copy.
    setResourceGroupDirectory("layouts", layouts.path().string() + "/");
    // A fill would print a ScoreError line, so empty output shows the lookup failed before any
    // fill.
    writeFile(m_dataHome.scoresFile(), "broken"); // a fill would print its line
    std::string printed;
    try {
        printed = printedBy([] { openScoreWindow([] {}); });
        FAIL() << "no failure";
    } catch (GenericException const& failure) {
        // The throw skipped GetCapturedStdout in printedBy, so the capture is still running and is
        // ended here.
        printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(failure.message(), "missing ScoreWindow/Close");
    }
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(scoreWindowIsOnTheSheet());
}

TEST(GetWindowOrFail, NamesTheMissingWindow) {
    // A bare GUI system with no layout loaded, so the named window cannot exist.
    HeadlessGuiSystem system(800, 600);
    try {
        (void)getWindowOrFail("ScoreWindow/Close");
        FAIL() << "no failure";
    } catch (GenericException const& failure) {
        EXPECT_EQ(failure.message(), "missing ScoreWindow/Close");
    }
}

} // namespace
