/*
 * Tests the loop that drives the screens and the start-up's GUI wiring. The sound upkeep is
 * stepped by hand with chosen time deltas. The main loop is fed a scripted screen and fake devices
 * that record sleeps instead of waiting and report the window as open or closed. The start-up
 * tests run against the real headless GUI through the shell fixture. They check the windows it
 * looks up, the one-shot button polls, how the cursor is clamped and reset, and how a failing
 * level loader stops it.
 */
#include "ShellFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

// The loop that steps the screens: the sound upkeep's pace, the quit flag, the closed window,
// the pause between frames and failures; and the start-up's GUI side.

namespace {

using Main::Screen;
using Main::ScreenStep;

// The steps (counted from 1) in which the upkeep ran, for a run of time deltas.
std::vector<int> upkeepSteps(std::vector<double> const& deltas) {
    // A fresh shell per run, so no upkeep time carries over from another row.
    auto const shell = std::make_shared<Main::Shell>();
    int runs = 0;
    // The counter stands in for the sound update, so a rise in `runs` during a step marks an
    // upkeep in that step.
    shell->config.sounds.updateSounds = [&runs] { ++runs; };
    Screen upkeep = Main::soundUpkeepWire(shell);
    std::vector<int> steps;
    for (std::size_t n = 0; n < deltas.size(); ++n) {
        int const before = runs;
        // Empty input: the upkeep reads nothing but the delta.
        auto [signal, next] = upkeep.step(deltas[n], {});
        // The upkeep never asks the loop to quit, whatever the delta.
        EXPECT_EQ(*wire::produced(signal), false);
        // The screen returned by a step holds the time accumulated so far, so it must replace the
        // old one or every step would start from zero.
        upkeep = next;
        if (runs != before)
            steps.push_back(static_cast<int>(n) + 1);
        // Even a delta longer than several periods runs the upkeep at most once in its step.
        EXPECT_LE(runs - before, 1);
    }
    return steps;
}

TEST(SoundUpkeep, RunsOncePerHalfSecondOfStepTimeAndCarriesTheOvershoot) {
    struct Row {
        char const* name;
        std::vector<double> deltas;
        std::vector<int> expected;
    };
    // Worked example for the second row: the totals are 0, 0.375 and 0.75, so the upkeep runs in
    // step 3 and carries 0.25. Step 4 reaches 0.625 and carries 0.125, and step 5 reaches exactly
    // 0.5. The cycle then repeats from zero, giving steps 7, 8 and 9. In the last row, 1.2 runs it
    // once and 0.7 is left, so 0.01 more is enough in step 2.
    std::vector<Row> const rows = {
        {"quarter seconds: the period runs out exactly in the third step",
         {0, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25},
         {3, 5, 7}},
        {"three eighths: three upkeeps in every second and a half",
         {0, 0.375, 0.375, 0.375, 0.375, 0.375, 0.375, 0.375, 0.375, 0.375},
         {3, 4, 5, 7, 8, 9}},
        {"one long step runs it once and leaves the next step overdue", {1.2, 0.01}, {1, 2}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(upkeepSteps(row.deltas), row.expected);
    }
}

// A screen that outputs the flags in turn, counting its steps.
Screen scripted(std::vector<bool> flags, std::shared_ptr<int> steps, std::size_t at = 0) {
    // Each step builds the screen for the next flag, and only when stepped. A loop that steps past
    // the script's end makes `flags.at` throw `std::out_of_range`.
    return Screen([=](wire::NoContext&, double, std::monostate) {
        ++*steps;
        return ScreenStep{flags.at(at), scripted(flags, steps, at + 1)};
    });
}

struct LoopRun {
    int steps = 0;
    std::vector<double> sleeps;
};

LoopRun runLoop(std::vector<bool> flags, std::function<bool(int)> open) {
    auto const steps = std::make_shared<int>(0);
    LoopRun run;
    Main::Devices devices;
    // The window's state is asked with the number of steps taken so far, so a test can close it
    // after a chosen step.
    devices.windowOpen = [&] { return open(*steps); };
    // Sleeps are recorded, not taken, so the test runs at once and can check each requested pause.
    devices.sleep = [&](double seconds) { run.sleeps.push_back(seconds); };
    // Both lambdas capture locals by reference, which holds only because `mainLoop` returns before
    // this function does.
    Main::mainLoop(wire::Clock(), scripted(std::move(flags), steps), devices);
    run.steps = *steps;
    return run;
}

TEST(MainLoop, EndsAfterTheStepThatQuitsWithoutSleepingAndSleepsAFrameAfterEveryOther) {
    auto const run = runLoop({false, false, true}, [](int) { return true; });
    EXPECT_EQ(run.steps, 3);
    // Two sleeps for three steps: none follows the step whose flag is true.
    EXPECT_EQ(run.sleeps, std::vector<double>(2, 1.0 / 60));
    // The exact literal checks that the frame pause is the double nearest 1/60 and not a rounded
    // constant.
    EXPECT_EQ(run.sleeps.front(), 0.016666666666666666);
}

TEST(MainLoop, EndsWhenTheWindowWasClosedDuringAStep) {
    // After step 1 the window is open (1 < 2); after step 2 it is closed. The loop ends there and
    // skips the sleep it would otherwise take.
    auto const run = runLoop({false, false, false, false}, [](int steps) { return steps < 2; });
    EXPECT_EQ(run.steps, 2);
    EXPECT_EQ(run.sleeps.size(), 1u);
}

TEST(MainLoop, AnInhibitionEndsTheLoopWithItsFailureOrTheEmptySignalError) {
    Main::Devices devices;
    devices.windowOpen = [] { return true; };
    devices.sleep = [](double) {};
    auto const failing = wire::inhibit<std::monostate, bool>(
        std::make_exception_ptr(std::runtime_error("levels file empty")));
    // The inner handler checks the message and rethrows, so `EXPECT_THROW` still sees the
    // exception type.
    EXPECT_THROW(
        {
            try {
                Main::mainLoop(wire::Clock(), failing, devices);
            } catch (std::runtime_error const& failure) {
                EXPECT_STREQ(failure.what(), "levels file empty");
                throw;
            }
        },
        std::runtime_error);
    try {
        // An inhibition made without an error ends the loop with `wire::EmptyInhibition` instead.
        Main::mainLoop(wire::Clock(), wire::inhibit<std::monostate, bool>(), devices);
        ADD_FAILURE() << "no failure";
    } catch (wire::EmptyInhibition const& failure) {
        EXPECT_STREQ(failure.what(), "empty inhibition signal");
    }
}

// --- Start-up and buttons ------------------------------------------------------------------

TEST_F(ShellTest, TheStartUpFindsEveryWindowItNeedsInTheGamesLayouts) {
    start();
    auto const& config = m_shell->config;
    EXPECT_NE(config.mainMenu.menuRoot, nullptr);
    EXPECT_NE(config.pauseWindow, nullptr);
    auto const& end = config.endGameWindow;
    for (auto const window :
         {end.endWindow, end.playerScoreWindow, end.messageWindow, end.addScoreGroup})
        EXPECT_NE(window, nullptr);
    // The shared last score starts at zero before any game has ended.
    EXPECT_EQ(*end.lastScore, 0);
    // The name box is limited to 24 characters.
    EXPECT_EQ(Gui::getProperty(Gui::getWindow(Main::names::playerName), "MaxTextLength"), "24");
}

TEST_F(ShellTest, TwoClicksBetweenTwoPollsCountOnceAndAClickWaitsForItsPoll) {
    startGui();
    int clicks = 0;
    Gui::setGuiSheet(Gui::loadWindowLayout("mainmenu.layout"));
    // The callback runs on every click. The poll answers true once for any number of clicks since
    // the last poll, then false until a new click.
    Main::Poll const scores = Main::getButton([&] { ++clicks; }, "MainMenu/Scores");
    click("MainMenu/Scores");
    click("MainMenu/Scores");
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(scores());
    EXPECT_FALSE(scores());
    click("MainMenu/Scores");
    EXPECT_EQ(clicks, 3);
    EXPECT_TRUE(scores());
}

TEST_F(ShellTest, AMissingButtonStopsTheStartUpNamingIt) {
    startGui();
    Gui::loadWindowLayout("gamescreen.layout");
    try {
        // The game screen's layout is loaded but has no such button, so the lookup throws
        // `BricksException` naming the path it was asked for.
        static_cast<void>(Main::getButton([] {}, "MainMenu/Play"));
        ADD_FAILURE() << "no failure";
    } catch (BricksException const& failure) {
        EXPECT_EQ(failure.text(), "missing button MainMenu/Play");
    }
}

TEST_F(ShellTest, AnEmptyLevelListStopsTheStartUpAfterTheButtonsAreWired) {
    startGui();
    bool levelsAsked = false;
    // The loader throws to stand for an empty level list. Its unreachable `return` only gives the
    // lambda its return type.
    EXPECT_THROW(static_cast<void>(Main::startScreens(screenConfig, {},
                                                      [&] {
                                                          levelsAsked = true;
                                                          throw std::runtime_error(
                                                              "levels file empty");
                                                          return std::vector<Level>{};
                                                      })),
                 std::runtime_error);
    EXPECT_TRUE(levelsAsked);
    // The menu buttons already exist when the loader fails, but the pause layout, loaded after the
    // levels, does not.
    EXPECT_NE(Gui::getWindow("MainMenu/Quit"), nullptr);
    EXPECT_EQ(Gui::getWindow("Pause"), nullptr) << "the pause layout comes after the levels";
}

TEST_F(ShellTest, TheCapturedPointerIsHeldInsideTheWindow) {
    start();
    struct Row {
        IntPair reported;
        std::optional<IntPair> movedTo;
    };
    // The window is 800 × 600 here, so points are clamped to 0–799 across and 0–599 down. A point
    // already inside, such as (799, 599), is not moved at all.
    for (auto const& row : std::vector<Row>{{{400, 300}, std::nullopt},
                                            {{-40, 700}, IntPair{0, 599}},
                                            {{9000, -3}, IntPair{799, 0}},
                                            {{799, 599}, std::nullopt}}) {
        m_fake->cursorMoves.clear();
        m_fake->cursor = row.reported;
        Main::keepCursorInWindow(*m_shell);
        EXPECT_EQ(m_fake->cursorMoves.empty(), !row.movedTo);
        if (row.movedTo) {
            EXPECT_EQ(m_fake->cursor, *row.movedTo);
        }
    }
    // Once capture is released, the pointer is no longer held, even far outside the window.
    Main::captureCursor(*m_shell, false);
    m_fake->cursor = {-40, 700};
    Main::keepCursorInWindow(*m_shell);
    EXPECT_EQ(m_fake->cursor, IntPair(-40, 700)) << "a free pointer is the player's";
}

TEST_F(ShellTest, ResettingThePointerKeepsItsXWithinTheWindowAndPutsItAtMidHeight) {
    start();
    for (auto const& [x, expected] :
         std::vector<std::pair<int, int>>{{-5, 0}, {950, 800}, {123, 123}}) {
        m_fake->cursor = {x, 17};
        Main::resetMousePosition(*m_shell, 800, 600);
        EXPECT_EQ(m_fake->cursor, IntPair(expected, 300));
    }
    // The resets leave capture as it was; the only change recorded is the capture taken at
    // start-up.
    EXPECT_EQ(m_fake->captureChanges, std::vector<bool>{true}) << "moved while captured";
}

} // namespace
