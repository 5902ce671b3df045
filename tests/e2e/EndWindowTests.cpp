#include "GameSession.hpp"

#include <string>

// The end-of-game window as a player meets it when the score cannot be stored: the window says
// so in the entry group, the scores file stays as it was, and the next game's window is clean.

namespace e2e {
namespace {

// The line of the entry group above the name box where a failed Add score is explained.
constexpr Rect saveFailure{204, 366, 392, 52};

class EndWindow : public GameSession {
protected:
    // From the menu through a won game of the one-hit level to the end window; its picture.
    std::optional<Image> winAGame() {
        auto const field = waitForGameScreen();
        if (!field || !launch())
            return std::nullopt;
        Image const before = field->crop(area::endWindow);
        return waitForSteady("end-window", area::endWindow, [&](Image const& now) {
            return differingShare(now.crop(area::endWindow), before) > 0.6;
        });
    }
};

TEST_F(EndWindow, AScoreThatCannotBeSavedIsExplainedInTheWindowAndTheFileIsKept) {
    prepare({});
    std::string const broken = "<?xml version=\"1.0\"?>\n<scores version=\"1\"><score name=\"Ada";
    writeFile(scoresFile(), broken);
    start();
    ASSERT_TRUE(waitForMenu());
    clickAt(button::play);
    auto const end = winAGame();
    ASSERT_TRUE(end);
    EXPECT_EQ(inkPixels(end->crop(saveFailure)), 0) << "nothing to explain yet";
    EXPECT_GT(inkPixels(end->crop(area::addScoreGroup)), 2000) << "the table counts as empty";

    clickAt(button::nameBox);
    display().type("Bob");
    clickAt(button::addScore);
    auto const explained = waitForSteady("explained", area::endWindow, [](Image const& now) {
        return inkPixels(now.crop(saveFailure)) > 300;
    });
    ASSERT_TRUE(explained);
    EXPECT_GT(inkPixels(explained->crop(area::addScoreGroup)), 2000) << "the entry stays";
    EXPECT_EQ(readFile(scoresFile()), broken);
    // The list at the window's opening, then the click's load and its refreshed list.
    auto const lines = linesOf(output());
    EXPECT_EQ(lines.size(), 3u) << output();
    for (auto const& line : lines)
        EXPECT_EQ(line.rfind("ScoreError {", 0), 0u) << line;

    clickAt(button::playAgain);
    auto const again = winAGame();
    ASSERT_TRUE(again);
    EXPECT_EQ(inkPixels(again->crop(saveFailure)), 0) << "the last game's failure is gone";
    EXPECT_GT(inkPixels(again->crop(area::addScoreGroup)), 2000);

    clickAt(button::exit);
    ASSERT_TRUE(waitForMenu());
    expectCleanEnd(quitWithEscape());
    EXPECT_EQ(readFile(scoresFile()), broken);
}

} // namespace
} // namespace e2e
