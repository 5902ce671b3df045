/*
 * Drives the built game through its main menu: three ways of leaving it, the credits window opened
 * and closed repeatedly, and the score window showing either a seeded table or, for a broken file,
 * an empty list. A window counts as open once most of its region differs from the menu's first
 * picture. The menu counts as back once its tray matches that picture again. Every test ends
 * through expectCleanEnd and then checks what the program printed.
 */
#include "GameSession.hpp"

#include <X11/keysym.h>

namespace e2e {
namespace {

// Each way out of the main menu ends the program with status 0 and prints nothing.
enum class WayOut { EscapeHeld, QuitClicked, WindowClosed };

// Each WayOut value passed to INSTANTIATE_TEST_SUITE_P below runs EndsTheProgramCleanly once.
class LeavingTheMenu : public GameSession, public testing::WithParamInterface<WayOut> {};

// No way out is tried until the menu has been seen.
TEST_P(LeavingTheMenu, EndsTheProgramCleanly) {
    start();
    ASSERT_TRUE(waitForMenu());
    switch (GetParam()) {
    case WayOut::EscapeHeld:
        expectCleanEnd(quitWithEscape());
        break;
    case WayOut::QuitClicked:
        clickAt(button::quit);
        expectCleanEnd(waitForEnd());
        break;
    case WayOut::WindowClosed:
        // Exactly one window must have been closed.
        EXPECT_EQ(display().closeWindows(), 1);
        expectCleanEnd(waitForEnd());
        break;
    }
    // Whichever way was taken, nothing may have been printed.
    EXPECT_EQ(output(), "");
}

char const* nameOf(WayOut way) {
    switch (way) {
    case WayOut::EscapeHeld:
        return "EscapeHeld";
    case WayOut::QuitClicked:
        return "QuitClicked";
    case WayOut::WindowClosed:
        return "WindowClosed";
    }
    // Reached only for a value outside the enumerators, so every path still returns a string.
    return "";
}

// Lets googletest name the parameter in failure messages instead of printing its bytes.
void PrintTo(WayOut way, std::ostream* out) {
    *out << nameOf(way);
}

// The generator turns each value into a test name such as Scenario/LeavingTheMenu/QuitClicked.
INSTANTIATE_TEST_SUITE_P(Scenario, LeavingTheMenu,
                         testing::Values(WayOut::EscapeHeld, WayOut::QuitClicked,
                                         WayOut::WindowClosed),
                         [](testing::TestParamInfo<WayOut> const& info) {
                             return std::string(nameOf(info.param));
                         });

// A window opened over the menu covers most of the region it takes.
bool covers(Image const& now, Image const& menu, Rect const& region) {
    // Uses the default tolerance of 16. A 100x100 region needs at least 5001 differing pixels.
    return differingShare(now.crop(region), menu.crop(region)) > 0.5;
}

class MenuWindows : public GameSession {
protected:
    // The menu picture is the reference, so it has to be taken before the click that opens the
    // window.
    std::optional<Image> waitForWindow(std::string const& label, Image const& menu,
                                       Rect const& region) {
        return waitForSteady(label, region,
                             [&](Image const& now) { return covers(now, menu, region); });
    }
    // The score window opened from the menu: the menu's picture, and the window's.
    struct Opened {
        Image menu;
        Image window;
    };
    // Returns nothing at the first step that fails, so a test can check the whole sequence with a
    // single ASSERT.
    std::optional<Opened> openScores() {
        start();
        auto const menu = waitForMenu();
        if (!menu)
            return std::nullopt;
        clickAt(button::scores);
        auto const window = waitForWindow("scores", *menu, area::scoreWindow);
        if (!window)
            return std::nullopt;
        return Opened{*menu, *window};
    }
    bool waitForMenuAgain(Image const& menu) {
        park();
        // The tray must match the menu's picture within alike's default share.
        return waitFor("menu-again", [&](Image const& now) {
            return alike(now.crop(area::menuTray), menu.crop(area::menuTray));
        });
    }
};

TEST_F(MenuWindows, CreditsOpenAndCloseAgainAndAgain) {
    start();
    auto const menu = waitForMenu();
    ASSERT_TRUE(menu);
    clickAt(button::credits);
    ASSERT_TRUE(waitForWindow("credits", *menu, area::creditsWindow));
    clickAt(button::creditsClose);
    ASSERT_TRUE(waitForMenuAgain(*menu));

    // Two quick clicks: the second lands while the first is still being acted on, or on the
    // credits window that the first opened.
    pointAt(button::credits);
    // The pointer stays on the credits button for both clicks, with nothing between them.
    display().click();
    display().click();
    ASSERT_TRUE(waitForWindow("credits-twice", *menu, area::creditsWindow));
    // Both clicks taken in, and frames drawn after them.
    ASSERT_TRUE(waitForFrames(10));
    // The program must still be running after the double click.
    ASSERT_TRUE(running());
    clickAt(button::creditsClose);
    ASSERT_TRUE(waitForMenuAgain(*menu));

    expectCleanEnd(quitWithEscape());
    EXPECT_EQ(output(), "");
}

// Three entries in descending score order, one name holding a non-ASCII letter.
std::string const seededScores =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<scores version=\"1\"><score name=\"Ada\" score=\"300\"/>"
    "<score name=\"Zoé\" score=\"200\"/><score name=\"Bob\" score=\"100\"/></scores>\n";

TEST_F(MenuWindows, ScoresListsTheStoredTable) {
    writeFile(scoresFile(), seededScores);
    auto const scores = openScores();
    ASSERT_TRUE(scores);
    // Rows 0 to 2 each need more than 30 ink pixels. Row 3 must be blank, since only three entries
    // are stored.
    for (int row = 0; row < 3; ++row)
        EXPECT_GT(inkPixels(scores->window.crop(area::scoreWindowRow(row))), 30) << "row " << row;
    EXPECT_EQ(inkPixels(scores->window.crop(area::scoreWindowRow(3))), 0);

    clickAt(button::scoresClose);
    ASSERT_TRUE(waitForMenuAgain(scores->menu));
    expectCleanEnd(quitWithEscape());
    EXPECT_EQ(output(), "");
    // Opening and closing the score window must leave the file unchanged, byte for byte.
    EXPECT_EQ(readFile(scoresFile()), seededScores);
}

TEST_F(MenuWindows, ABrokenScoresFileIsReportedOnceAndLeftAlone) {
    // Cutting the text in half leaves the XML unterminated.
    std::string const broken = seededScores.substr(0, seededScores.size() / 2);
    writeFile(scoresFile(), broken);
    auto const scores = openScores();
    ASSERT_TRUE(scores);
    // A file that cannot be read shows as an empty list.
    EXPECT_EQ(inkPixels(scores->window.crop(area::scoreWindowRow(0))), 0) << "an empty list";

    expectCleanEnd(quitWithEscape());
    auto const lines = linesOf(output());
    // The broken file is reported in exactly one line.
    ASSERT_EQ(lines.size(), 1u) << output();
    // An rfind at position 0 that returns 0 tests whether the line starts with the prefix.
    EXPECT_EQ(lines[0].rfind("ScoreError {errLevel = 3, ", 0), 0u) << lines[0];
    EXPECT_EQ(readFile(scoresFile()), broken);
}

} // namespace
} // namespace e2e
