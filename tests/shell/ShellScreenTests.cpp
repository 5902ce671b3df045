/*
 * Tests each screen against the real headless GUI, stepped by hand through the shell fixture, with
 * a fake recording frames, sounds, maps loaded, level inputs and cursor capture. The main menu is
 * checked for how it decides between its buttons and Escape. The game screen is checked for how it
 * starts levels, passes input, writes the score, chains cleared levels and fails on an unloadable
 * map. The pause is checked for how Escape opens and closes it. The end-of-game window is checked
 * for the score entry rule and its two buttons.
 */
#include "ShellFixture.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The screens over the real GUI: the main menu, the game screen and its level chain, the pause
// and the end-of-game window, each step judged by what it did to the GUI, the window system,
// the frame and the sounds.

namespace {

using namespace Main;

// Reads a window's text by its path; the window must exist.
[[nodiscard]] std::string textOf(std::string_view window) {
    return Gui::windowGetText(Gui::getWindow(window));
}

// --- Main menu -----------------------------------------------------------------------------

TEST_F(ShellTest, TheMenuEntersWithoutAFrameThenDrawsTheGuiAloneEveryStep) {
    // The cursor is hidden first so that the check below proves the menu shows it on entry.
    start();
    Gui::setMouseCursorVisible(false);
    m_screen = menuWire(m_shell);
    // The entering step returns false (no quit) and draws nothing.
    EXPECT_EQ(step(), false);
    EXPECT_EQ(sheetName(), "MainMenu");
    EXPECT_TRUE(Gui::mouseCursorIsVisible());
    EXPECT_TRUE(m_fake->frames.empty());
    steps(2);
    // Each later step draws a frame with no world, meaning the GUI alone.
    EXPECT_EQ(m_fake->frames, std::vector<std::optional<World>>(2, std::nullopt));
}

TEST_F(ShellTest, TheMenuDecidesScoresThenCreditsThenPlayThenQuitThenEscape) {
    struct Row {
        char const* name;
        std::vector<std::string_view> clicks;
        bool escape;
        bool quits;
        bool plays;
    };
    // Priority, read from the rows: Play beats Quit and Escape, and Scores and Credits never stop
    // it. Quit or a held Escape ends the loop in the deciding step. A click on Play shows the game
    // window one step later.
    std::vector<Row> const rows = {
        {"nothing", {}, false, false, false},
        {"Quit", {names::quit}, false, true, false},
        {"Escape held", {}, true, true, false},
        {"Play wins over Quit", {names::play, names::quit}, false, false, true},
        {"Play wins over Escape", {names::play}, true, false, true},
        {"Play with both windows",
         {names::play, names::scores, names::credits},
         false,
         false,
         true},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row restarts the shell, so clicks and Escape from earlier rows cannot leak in.
        start();
        m_screen = menuWire(m_shell);
        step();
        for (auto const button : row.clicks)
            click(button);
        m_fake->escape = row.escape;
        EXPECT_EQ(step(), row.quits);
        step();
        EXPECT_EQ(sheetName(), row.plays ? "GameWindow" : "MainMenu");
        // Every poll ran: no click is left for a later step.
        for (auto const& poll :
             {m_shell->config.mainMenu.playClicked, m_shell->config.mainMenu.quitClicked})
            EXPECT_FALSE(poll());
        // The windows opened by Scores and Credits are removed so the next row starts from the
        // bare menu.
        Gui::destroyWindow("ScoreWindow");
        Gui::destroyWindow("Credits");
        Gui::renderGui();
    }
}

TEST_F(ShellTest, ScoresAndCreditsOpenOnTheMenuAndStayThereWhileTheGameRuns) {
    start();
    m_screen = menuWire(m_shell);
    step();
    click(names::play);
    click(names::scores);
    click(names::credits);
    step();
    EXPECT_NE(Gui::getWindow("ScoreWindow"), nullptr);
    EXPECT_NE(Gui::getWindow("Credits"), nullptr);
    // Opened as children of the menu sheet, they stay with the menu and are not carried onto the
    // game window.
    EXPECT_EQ(Gui::getProperty(Gui::getWindow("Credits"), "NamePath"), "MainMenu/Credits")
        << "a child of the menu sheet";
    step();
    EXPECT_EQ(sheetName(), "GameWindow");
    // Every click reaches the fake's counter, even in the same step as Play.
    EXPECT_EQ(m_fake->clicks, 3);
}

TEST_F(ShellTest, CreditsOpenOnceAndCloseWithTheirButton) {
    start();
    m_screen = menuWire(m_shell);
    step();
    click(names::credits);
    click(names::credits);
    step();
    // Two clicks in one step open a single Credits window.
    EXPECT_EQ(m_fake->clicks, 2);
    // The open window covers the menu's button; moved aside, a click on it opens no second one.
    Gui::setProperty(Gui::getWindow("Credits"), "Visible", "false");
    click(names::credits);
    step();
    Gui::setProperty(Gui::getWindow("Credits"), "Visible", "true");
    // Still the same one window, under the menu.
    EXPECT_EQ(Gui::getProperty(Gui::getWindow("Credits"), "NamePath"), "MainMenu/Credits");
    click("Credits/Close");
    Gui::renderGui();
    // The close button removes the window once the GUI is rendered.
    EXPECT_EQ(Gui::getWindow("Credits"), nullptr);
    EXPECT_EQ(m_fake->clicks, 4);
    click(names::credits);
    step();
    EXPECT_NE(Gui::getWindow("Credits"), nullptr) << "opens again after closing";
}

// --- Game screen ---------------------------------------------------------------------------

TEST_F(ShellTest, ALevelStartsWithoutAFrameAndItsFirstPlayStepDrawsAndShowsTheScore) {
    // Starting with two maps lets the test check that only the first is loaded on entry.
    start({"first.tmx", "second.tmx"});
    intoPlay();
    EXPECT_EQ(sheetName(), "GameWindow");
    EXPECT_FALSE(Gui::mouseCursorIsVisible());
    EXPECT_TRUE(shown(names::startMessage));
    EXPECT_EQ(m_fake->mapsLoaded, std::vector<std::string>{"first.tmx"});
    EXPECT_EQ(m_fake->frames.size(), 1u) << "only the menu's frame so far";
    // The panel is blanked so that "0" below proves the first play step wrote it.
    Gui::windowSetText(Gui::getWindow(names::scorePanel), "");
    step();
    EXPECT_EQ(m_fake->frames.size(), 2u);
    EXPECT_EQ(m_fake->frames.back(), playingWorld());
    EXPECT_EQ(textOf(names::scorePanel), "0");
    // The first level starts with no world handed in.
    EXPECT_EQ(m_fake->levelStarts, std::vector<std::optional<World>>{std::nullopt});
}

TEST_F(ShellTest, TheGameCountsThePointersHeightFromTheWindowsBottom) {
    start();
    intoPlay();
    m_fake->cursor = {10, 100};
    m_fake->space = true;
    step();
    ASSERT_EQ(m_fake->levelInputs.size(), 1u);
    // The fake reports y = 100 down from the top; in a 600-high window that becomes 600 − 100 =
    // 500 up from the bottom.
    EXPECT_EQ(m_fake->levelInputs[0].mousePos, IntPair(10, 500));
    EXPECT_TRUE(m_fake->levelInputs[0].spaceBarDown);
    EXPECT_FALSE(m_fake->levelInputs[0].leftMouseDown);
}

TEST_F(ShellTest, TheStartMessageGoesAtTheFirstLaunchAndComesBackWithTheNextLevel) {
    start({"first.tmx", "second.tmx"});
    intoPlay();
    // The message stays through play steps until the left button launches.
    steps(2);
    EXPECT_TRUE(shown(names::startMessage));
    m_fake->leftButton = true;
    step();
    EXPECT_FALSE(shown(names::startMessage));
    m_fake->leftButton = false;
    m_fake->script = {LevelOutput{worldIn(GameState::StateWin, 30), {}}};
    // The step after the win loads the second level and brings the message back.
    step();
    step();
    EXPECT_TRUE(shown(names::startMessage)) << "the second level starts with it";
}

TEST_F(ShellTest, AStepsSoundsArePlayedTogetherInOrderAndAQuietStepPlaysNothing) {
    start();
    intoPlay();
    SoundLog const three{GameSound::Bounce, GameSound::Hit, GameSound::Bounce};
    m_fake->script = {LevelOutput{playingWorld(), {}}, LevelOutput{playingWorld(10), three}};
    steps(2);
    // The quiet first step adds nothing; the second step's three sounds are played as one batch,
    // in the order given.
    EXPECT_EQ(m_fake->soundSteps, std::vector<SoundLog>{three});
}

TEST_F(ShellTest, TheScorePanelIsWrittenOnlyWhenTheScoreChanges) {
    start();
    intoPlay();
    m_fake->script = {LevelOutput{playingWorld(40), {}}, LevelOutput{playingWorld(40), {}},
                      LevelOutput{playingWorld(50), {}}};
    step();
    EXPECT_EQ(textOf(names::scorePanel), "40");
    // A marker text shows whether the next step writes the panel again.
    Gui::windowSetText(Gui::getWindow(names::scorePanel), "untouched");
    step();
    // The same score of 40 leaves the panel alone.
    EXPECT_EQ(textOf(names::scorePanel), "untouched");
    step();
    EXPECT_EQ(textOf(names::scorePanel), "50");
}

TEST_F(ShellTest, AClearedLevelHandsItsWorldUnchangedToTheNextAndTheLastOneWins) {
    start({"first.tmx", "second.tmx"});
    intoPlay();
    World cleared = worldIn(GameState::StateWin, 70);
    cleared.lives = 2;
    cleared.balls = {{1, 2}, {3, 4}};
    m_fake->script = {LevelOutput{playingWorld(), {}}, LevelOutput{cleared, {}}};
    steps(2);
    // The win is seen in this step, but the next map loads only in the step after.
    EXPECT_EQ(m_fake->mapsLoaded.size(), 1u) << "the next level starts in the step after";
    step();
    EXPECT_EQ(m_fake->mapsLoaded, (std::vector<std::string>{"first.tmx", "second.tmx"}));
    m_fake->script = {LevelOutput{worldIn(GameState::StateWin, 90), {}}};
    step();
    ASSERT_EQ(m_fake->levelStarts.size(), 2u);
    // The second level starts from the cleared world exactly as it was: lives, balls and score.
    EXPECT_EQ(m_fake->levelStarts[1], cleared);
    step();
    EXPECT_TRUE(shown(names::endWindow));
    // A win on the last level opens the end window one step later, with the win message and the
    // final score.
    EXPECT_EQ(textOf(names::endMessage), "You Win!");
    EXPECT_EQ(textOf(names::playerScore), "Your score: 90");
}

TEST_F(ShellTest, AMapThatCannotBeLoadedEndsTheGameWithTheLoadersFailure) {
    start({"gone.tmx"});
    m_fake->missingMap = "gone.tmx";
    m_screen = menuWire(m_shell);
    step();
    click(names::play);
    step();
    auto const frames = m_fake->frames.size();
    // `std::nullopt` is the fixture's sign that the screen inhibited; the loader's error is kept
    // in `m_inhibition`.
    EXPECT_EQ(step(), std::nullopt);
    ASSERT_TRUE(m_inhibition && m_inhibition->error);
    try {
        std::rethrow_exception(m_inhibition->error);
    } catch (std::runtime_error const& failure) {
        EXPECT_STREQ(failure.what(), "gone.tmx: No such file or directory");
    }
    // The failing step draws nothing, though the level screen, with its start message, was already
    // shown.
    EXPECT_EQ(m_fake->frames.size(), frames);
    EXPECT_TRUE(shown(names::startMessage));
}

// Escape's state in each step from a level's first play step on, and what each step was: a
// play step (P), the pause shown (s), a still frame of the pause (f), the pause hidden (h).
TEST_F(ShellTest, EscapePausesAPlainLevelWhileHeldAndAfterAPauseOnlyOnANewPress) {
    struct Row {
        char const* name;
        std::string escape;
        std::string steps;
    };
    std::vector<Row> const rows = {
        {"never pressed", "000", "PPP"},
        {"held when the level starts, through the pause and after it", "11100111", "PsfffhPP"},
        {"tapped, and tapped again after the pause", "01001011", "PPsfhPPs"},
        {"the pause waits for the press that began it to end", "01111101", "PPsffffh"},
    };
    // A step counts as P when the fake got a level input. It counts as f when capture did not
    // change. Otherwise it is h or s, depending on whether capture was taken or given up. Trace of
    // the last row "01111101": the press in step 2 still plays, and step 3 shows the pause. The
    // held Escape and its release in step 7 change nothing, and only the new press in step 8 hides
    // the pause.
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        intoPlay();
        std::string seen;
        for (char const escape : row.escape) {
            m_fake->escape = escape == '1';
            auto const inputs = m_fake->levelInputs.size();
            auto const captures = m_fake->captureChanges.size();
            step();
            if (m_fake->levelInputs.size() > inputs)
                seen += 'P';
            else if (m_fake->captureChanges.size() == captures)
                seen += 'f';
            else
                seen += m_fake->captured ? 'h' : 's';
        }
        EXPECT_EQ(seen, row.steps);
    }
}

TEST_F(ShellTest, APauseFreezesTheWorldFreesTheCursorAndResumesWhereItStopped) {
    start();
    intoPlay();
    World const frozen = playingWorld(20);
    m_fake->script = {LevelOutput{frozen, {}}};
    m_fake->escape = true;
    // The step that sees Escape still plays and returns `frozen`; the pause is shown in the
    // following step.
    step();
    auto const inputs = m_fake->levelInputs.size();
    auto const frames = m_fake->frames.size();
    step();
    EXPECT_FALSE(m_fake->captured);
    // The pause window is shown as a child of the game window.
    EXPECT_EQ(Gui::getProperty(Gui::getWindow("Pause"), "NamePath"), "GameWindow/Pause");
    EXPECT_EQ(m_fake->frames.size(), frames) << "showing the pause draws nothing";
    steps(3); // Escape still held
    m_fake->escape = false;
    steps(2);
    // Five still frames, one per pause step after it was shown, all of the world as it stood.
    EXPECT_EQ(m_fake->frames.size(), frames + 5);
    EXPECT_EQ(m_fake->frames.back(), frozen);
    EXPECT_EQ(m_fake->levelInputs.size(), inputs) << "the game stands still";
    m_fake->escape = true;
    step();
    EXPECT_TRUE(m_fake->captured);
    EXPECT_EQ(m_fake->frames.size(), frames + 5) << "the step that ends the pause draws nothing";
    // Hiding the pause moves the window back off the game window.
    EXPECT_EQ(Gui::getProperty(Gui::getWindow("Pause"), "NamePath"), "Pause");
    // Capture taken at level start, given up for the pause, taken back after it.
    EXPECT_EQ(m_fake->captureChanges, (std::vector<bool>{true, false, true}));
    step(0.02);
    // Escape held from the press that ended the pause does not pause again.
    EXPECT_EQ(m_fake->levelInputs.size(), inputs + 1) << "play goes on, Escape still held";
    EXPECT_TRUE(m_fake->captured);
}

// --- End of a game -------------------------------------------------------------------------

TEST(ScoreQualifies, AScoreEntersAFullTableOnlyAboveItsLowestEntry) {
    // Builds a table whose entries all score 900 except the last, which holds the lowest score.
    auto table = [](std::size_t size, std::int32_t lowest) {
        ScoreTable scores(size, Score{"x", 900});
        if (size > 0)
            scores.back().score = lowest;
        return scores;
    };
    struct Row {
        std::int32_t score;
        ScoreTable table;
        bool qualifies;
    };
    // A score of zero or less never enters an empty table. A table of 9 accepts even 1. Tables of
    // 10 or more accept only a score above their last entry: 501 over 500, but not 500 itself.
    std::vector<Row> const rows = {
        {0, {}, false},
        {-5, {}, false},
        {1, table(9, 1), true},
        {500, table(10, 500), false},
        {501, table(10, 500), true},
        {80, table(12, 50), true},
        {50, table(12, 50), false},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(testing::Message() << row.score << " against " << row.table.size());
        EXPECT_EQ(scoreQualifies(row.score, row.table), row.qualifies);
    }
}

TEST_F(EndWindowTest, GameOverShowsTheScoreAndHidesTheEntryForNothingScored) {
    // Losing with nothing scored hides the name entry but still shows the score and the cursor.
    loseWith(0);
    EXPECT_TRUE(shown(names::endWindow));
    EXPECT_EQ(textOf(names::endMessage), "Game Over!");
    EXPECT_EQ(textOf(names::playerScore), "Your score: 0");
    EXPECT_EQ(Gui::getProperty(Gui::getWindow(names::addScoreGroup), "Visible"), "false");
    EXPECT_TRUE(Gui::mouseCursorIsVisible());
    // The pointer is put at mid-height of the 600-high window.
    EXPECT_EQ(m_fake->cursor.second, 300);
    auto const frames = m_fake->frames.size();
    steps(3);
    // The end window draws a frame every step, with the level's world as it ended.
    EXPECT_EQ(m_fake->frames.size(), frames + 3);
    EXPECT_EQ(m_fake->frames.back(), worldIn(GameState::StateLose, 0)) << "the level as it ended";
}

TEST_F(EndWindowTest, PlayAgainStartsANewGameInTheSameStep) {
    loseWith(30);
    EXPECT_EQ(*m_shell->config.endGameWindow.lastScore, 30);
    // A score above zero against the fixture's table shows the name entry.
    EXPECT_TRUE(shown(names::addScoreGroup));
    click(names::playAgain);
    step();
    EXPECT_FALSE(shown(names::endWindow));
    EXPECT_FALSE(Gui::mouseCursorIsVisible());
    EXPECT_TRUE(shown(names::startMessage));
    // The second map loaded is the new game's first level, loaded in the same step as the click.
    EXPECT_EQ(m_fake->mapsLoaded.size(), 2u);
    step();
    // The new game starts from no world, not from the lost game's.
    EXPECT_EQ(m_fake->levelStarts.back(), std::nullopt) << "a new game";
}

TEST_F(EndWindowTest, ExitReturnsToTheMenuInTheSameStep) {
    loseWith(30);
    click(names::exit);
    step();
    EXPECT_FALSE(shown(names::endWindow));
    EXPECT_EQ(sheetName(), "MainMenu");
    EXPECT_TRUE(Gui::mouseCursorIsVisible());
}

TEST_F(EndWindowTest, BothButtonsInOneFrameStartANewGameThenTakeExitInTheStepAfter) {
    loseWith(30);
    click(names::playAgain);
    click(names::exit);
    step();
    // Play Again is taken first, in the step of both clicks.
    EXPECT_EQ(sheetName(), "GameWindow");
    EXPECT_EQ(m_fake->mapsLoaded.size(), 2u);
    step();
    // Exit's click waits for its poll and is taken one step later, returning to the menu.
    EXPECT_EQ(sheetName(), "MainMenu");
    EXPECT_FALSE(shown(names::endWindow));
    // Exit is taken before the new game reaches a play step.
    EXPECT_EQ(m_fake->levelInputs.size(), 1u) << "the new game never played";
}

} // namespace
