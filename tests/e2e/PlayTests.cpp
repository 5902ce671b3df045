#include "GameSession.hpp"

#include <X11/keysym.h>
#include <filesystem>
#include <functional>
#include <pugixml.hpp>
#include <set>

namespace e2e {
namespace {

// The end window's message: "You Win!" is narrower than "Game Over!" in the same font.
constexpr int messageWidthBetween = 68;
// Frames enough for a moving ball to show its motion, or a click all that it does.
constexpr int stillFrames = 10;

struct Entry {
    std::string name;
    int score;
    bool operator==(Entry const&) const = default;
};

void PrintTo(Entry const& entry, std::ostream* out) {
    *out << '"' << entry.name << "\" " << entry.score;
}

// The entries of a scores file, read with the XML library itself.
std::vector<Entry> storedScores(std::filesystem::path const& file) {
    pugi::xml_document document;
    std::vector<Entry> entries;
    if (!document.load_file(file.c_str()))
        return entries;
    for (auto const& node : document.child("scores").children("score"))
        entries.push_back({node.attribute("name").value(), node.attribute("score").as_int()});
    return entries;
}

// Every file under a folder, but the program's output.
std::set<std::string> filesUnder(std::filesystem::path const& folder) {
    std::set<std::string> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
        auto const name = entry.path().filename().string();
        if (name != "stdout.txt" && name != "stderr.txt")
            files.insert(entry.path().lexically_relative(folder).string());
    }
    return files;
}

class Playing : public GameSession {
protected:
    // Play from the menu; the game screen's first picture.
    std::optional<Image> playFromMenu() {
        if (!waitForMenu())
            return std::nullopt;
        clickAt(button::play);
        return waitForGameScreen();
    }

    // Waits for the start message to go after a launch.
    bool startMessageGone(Image const& first) {
        Image const message = first.crop(area::startMessage);
        return waitFor("start-message-gone", [&](Image const& now) {
            return differingShare(now.crop(area::startMessage), message) > 0.3;
        });
    }

    // The end window over the level, steady.
    std::optional<Image> endWindow(Image const& field) {
        Image const before = field.crop(area::endWindow);
        return waitForSteady("end-window", area::endWindow, [&](Image const& now) {
            return differingShare(now.crop(area::endWindow), before) > 0.6;
        });
    }

    // Adds a score under `name` from the end window.
    void enterName(std::string const& name) {
        clickAt(button::nameBox);
        display().type(name);
        clickAt(button::addScore);
    }

    // A game of the one-hit level from the menu to the end window: the game screen's first
    // picture, and the end window's.
    struct Won {
        Image first;
        Image end;
    };
    std::optional<Won> winFromMenu() {
        auto const first = playFromMenu();
        if (!first)
            return std::nullopt;
        if (!launch() || !startMessageGone(*first))
            return std::nullopt;
        auto const end = endWindow(*first);
        if (!end)
            return std::nullopt;
        return Won{*first, *end};
    }

    static bool nameEntryShown(Image const& window) {
        return inkPixels(window.crop(area::addScoreGroup)) > 2000;
    }
    static bool youWin(Image const& window) {
        return inkWidth(window.crop(area::endMessage)) < messageWidthBetween;
    }
};

TEST_F(Playing, WinningStoresTheNameThenPlayAgainAndExit) {
    start();
    auto const game = winFromMenu();
    ASSERT_TRUE(game);
    Image const& first = game->first;
    Image const& won = game->end;
    EXPECT_TRUE(youWin(won)) << "message width " << inkWidth(won.crop(area::endMessage));
    ASSERT_TRUE(nameEntryShown(won)) << inkPixels(won.crop(area::addScoreGroup));
    EXPECT_EQ(inkPixels(won.crop(area::endListRow(0))), 0) << "no score stored yet";

    enterName("Zoé");
    auto const stored = waitForSteady("score-added", area::endWindow, [](Image const& now) {
        return !nameEntryShown(now) && inkPixels(now.crop(area::endListRow(0))) > 0;
    });
    ASSERT_TRUE(stored);
    EXPECT_EQ(inkPixels(stored->crop(area::endListRow(1))), 0) << "one row only";
    EXPECT_EQ(storedScores(scoresFile()), (std::vector<Entry>{{"Zoé", 10}}));

    clickAt(button::playAgain);
    ASSERT_TRUE(waitFor("played-again", [&](Image const& now) {
        return lifeIcons(now) == 3 &&
               alike(now.crop(area::startMessage), first.crop(area::startMessage));
    }));
    ASSERT_TRUE(launch());
    ASSERT_TRUE(startMessageGone(first));
    auto const again = endWindow(first);
    ASSERT_TRUE(again);
    EXPECT_TRUE(youWin(*again));
    EXPECT_TRUE(nameEntryShown(*again)) << "10 still earns a place in a table of one";

    clickAt(button::exit);
    ASSERT_TRUE(waitForMenu());
    expectCleanEnd(quitWithEscape());
    EXPECT_EQ(output(), "");
    EXPECT_EQ(storedScores(scoresFile()), (std::vector<Entry>{{"Zoé", 10}}));
}

// The lines of the entry group above the name box where a failed Add score is explained.
constexpr Rect saveFailure{204, 360, 392, 52};

// When the score cannot be stored, the window says so in the entry group, the scores file stays
// as it was, and the next game's window is clean.
TEST_F(Playing, AScoreThatCannotBeSavedIsExplainedInTheWindowAndTheFileIsKept) {
    prepare({});
    std::string const broken = "<?xml version=\"1.0\"?>\n<scores version=\"1\"><score name=\"Ada";
    writeFile(scoresFile(), broken);
    start();
    auto const game = winFromMenu();
    ASSERT_TRUE(game);
    EXPECT_EQ(inkPixels(game->end.crop(saveFailure)), 0) << "nothing to explain yet";
    EXPECT_TRUE(nameEntryShown(game->end)) << "the table counts as empty";

    enterName("Bob");
    auto const explained = waitForSteady("explained", area::endWindow, [](Image const& now) {
        return inkPixels(now.crop(saveFailure)) > 300;
    });
    ASSERT_TRUE(explained);
    EXPECT_TRUE(nameEntryShown(*explained)) << "the entry stays";
    EXPECT_EQ(readFile(scoresFile()), broken);
    // The list at the window's opening, then the click's load and its refreshed list.
    auto const lines = linesOf(output());
    EXPECT_EQ(lines.size(), 3u) << output();
    for (auto const& line : lines)
        EXPECT_EQ(line.rfind("ScoreError {", 0), 0u) << line;

    clickAt(button::playAgain);
    auto const field = waitForGameScreen();
    ASSERT_TRUE(field);
    ASSERT_TRUE(launch());
    auto const again = endWindow(*field);
    ASSERT_TRUE(again);
    EXPECT_EQ(inkPixels(again->crop(saveFailure)), 0) << "the last game's failure is gone";
    EXPECT_TRUE(nameEntryShown(*again));

    clickAt(button::exit);
    ASSERT_TRUE(waitForMenu());
    expectCleanEnd(quitWithEscape());
    EXPECT_EQ(readFile(scoresFile()), broken);
}

TEST_F(Playing, EscapePausesAndResumesWhereItStopped) {
    prepare({.levels = {cornerLevel()}});
    start();
    auto const first = playFromMenu();
    ASSERT_TRUE(first);
    ASSERT_TRUE(launch());
    ASSERT_TRUE(startMessageGone(*first));
    Image const playing = shot("playing");

    std::optional<Image> paused;
    withKeyHeld(XK_Escape, [&] {
        paused = waitForSteady("paused", area::field, [&](Image const& now) {
            return differingShare(now.crop(area::pauseWindow), playing.crop(area::pauseWindow)) >
                   0.5;
        });
    });
    ASSERT_TRUE(paused);
    // Frames go on being drawn; the world in them stands still.
    ASSERT_TRUE(waitForFrames(stillFrames));
    EXPECT_EQ(differingShare(shot("still-paused").crop(area::field), paused->crop(area::field), 0),
              0.0);
    // The pointer is free now; the paddle stays where it was.
    display().moveTo(700, 300);
    ASSERT_TRUE(waitForFrames(stillFrames));
    EXPECT_EQ(differingShare(shot("pointer-moved").crop(area::field), paused->crop(area::field), 0),
              0.0);
    // The paddle follows the pointer again once play resumes: put back under the ball, where
    // Play was clicked, it keeps the ball in flight.
    display().moveTo(button::play.x, 300);

    // Escape held on across the resume, for frames after it, must not pause the game again.
    auto const pauseShown = [&](Image const& now) {
        return differingShare(now.crop(area::pauseWindow), paused->crop(area::pauseWindow)) < 0.5;
    };
    bool resumed = false;
    withKeyHeld(XK_Escape, [&] {
        resumed = waitFor("resumed", [&](Image const& now) { return !pauseShown(now); }) &&
                  waitForFrames(stillFrames);
    });
    ASSERT_TRUE(resumed);
    // The world is stepped: the ball moves, or a ball lost is replaced and a life goes.
    std::optional<Image> before;
    EXPECT_TRUE(waitFor("moving-again", [&](Image const& now) {
        bool const moved = before && !pauseShown(*before) && !pauseShown(now) &&
                           differingShare(before->crop(area::field), now.crop(area::field), 8) > 0;
        before = now;
        return moved || lifeIcons(now) < lifeIcons(*paused);
    }));
    EXPECT_TRUE(running());
}

// The corner level's brick stays out of reach: a ball launched straight up from the paddle at
// the left edge or in the middle comes straight down again, where the paddle no longer is.
TEST_F(Playing, LosingEveryBallEndsTheGameWithoutAScore) {
    prepare({.levels = {cornerLevel()}});
    start();
    auto const first = playFromMenu();
    ASSERT_TRUE(first);
    bool middle = true; // Play was clicked in the middle of the window
    for (int lives = 3; lives > 0; --lives) {
        SCOPED_TRACE(testing::Message() << lives << " lives");
        ASSERT_TRUE(launch());
        if (middle)
            park();
        else
            pointAt({400, 300});
        middle = !middle;
        ASSERT_TRUE(waitFor("lives-" + std::to_string(lives - 1),
                            [&](Image const& now) { return lifeIcons(now) == lives - 1; }));
    }
    ASSERT_TRUE(launch());
    if (middle)
        park();
    else
        pointAt({400, 300});
    auto const over = endWindow(*first);
    ASSERT_TRUE(over);
    EXPECT_FALSE(youWin(*over)) << "message width " << inkWidth(over->crop(area::endMessage));
    EXPECT_FALSE(nameEntryShown(*over)) << "a score of 0 is never entered";
    EXPECT_EQ(lifeIcons(*over), 0);

    clickAt(button::exit);
    ASSERT_TRUE(waitForMenu());
    expectCleanEnd(quitWithEscape());
    EXPECT_EQ(output(), "");
    EXPECT_FALSE(std::filesystem::exists(scoresFile()));
    EXPECT_FALSE(std::filesystem::exists(dataHome())) << "nothing is written for a lost game";
}

TEST_F(Playing, LevelsArePlayedInTurnWithTheScoreCarriedThrough) {
    prepare({.levels = {noBreakableLevel(), oneHitLevel()}});
    start();
    auto const game = winFromMenu();
    ASSERT_TRUE(game);
    EXPECT_TRUE(youWin(game->end));
    ASSERT_TRUE(nameEntryShown(game->end));
    enterName("Ada");
    ASSERT_TRUE(waitFor("score-added", [](Image const& now) { return !nameEntryShown(now); }));
    EXPECT_EQ(storedScores(scoresFile()), (std::vector<Entry>{{"Ada", 10}}));
}

// A score that cannot be stored without losing what the data folder holds: nothing is written,
// one line says why, and the entry stays for another try.
enum class Obstacle { BrokenScoresFile, DataFolderUnderAFile };

char const* nameOf(Obstacle obstacle) {
    return obstacle == Obstacle::BrokenScoresFile ? "BrokenScoresFile" : "DataFolderUnderAFile";
}

void PrintTo(Obstacle obstacle, std::ostream* out) {
    *out << nameOf(obstacle);
}

class Unsaved : public Playing, public testing::WithParamInterface<Obstacle> {
protected:
    // Puts the obstacle in place; gives the file it wrote, which must stay as it is.
    std::filesystem::path arrange() const {
        if (GetParam() == Obstacle::BrokenScoresFile) {
            writeFile(scoresFile(),
                      "<?xml version=\"1.0\"?>\n<scores version=\"1\"><score name=\"Ada\" sco");
            return scoresFile();
        }
        // The suite runs as root, so no permission can make a save fail: the data folder lies
        // under a regular file instead.
        writeFile(dataHome(), "a file where the data folder should be\n");
        return dataHome();
    }
    // The lines the click prints: a broken file is reported by the entry and again by the
    // refreshed list; a failed save once.
    std::size_t linesPrinted() const { return GetParam() == Obstacle::BrokenScoresFile ? 2 : 1; }
};

TEST_P(Unsaved, AScoreThatCannotBeSavedKeepsTheEntryAndWritesNothing) {
    prepare({});
    auto const obstacle = arrange();
    std::string const obstacleBytes = readFile(obstacle);
    auto const filesBefore = filesUnder(scratch());
    start();
    auto const game = winFromMenu();
    ASSERT_TRUE(game);
    ASSERT_TRUE(nameEntryShown(game->end)) << "the table counts as empty";
    std::size_t const linesBefore = linesOf(output()).size();

    enterName("Bob");
    ASSERT_TRUE(waitUntil("a line for the score not saved",
                          [&] { return linesOf(output()).size() > linesBefore; }));
    ASSERT_TRUE(waitForFrames(stillFrames)) << "time for any further line";
    auto const lines = linesOf(output());
    EXPECT_EQ(lines.size(), linesBefore + linesPrinted()) << output();
    for (std::size_t i = linesBefore; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("ScoreError {errLevel = 3, ", 0), 0u) << lines[i];
    EXPECT_TRUE(nameEntryShown(shot("after-add-score")));
    EXPECT_EQ(readFile(obstacle), obstacleBytes);
    EXPECT_EQ(filesUnder(scratch()), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, Unsaved, testing::Values(Obstacle::BrokenScoresFile, Obstacle::DataFolderUnderAFile),
    [](testing::TestParamInfo<Obstacle> const& info) { return std::string(nameOf(info.param)); });

} // namespace
} // namespace e2e
