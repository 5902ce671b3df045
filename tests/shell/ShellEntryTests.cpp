#include "ShellFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

// The score entry of the end-of-game window: the AddScore button with the real scores file in a
// data folder of the test's own.

namespace {

using namespace Main;
using testing::StartsWith;

std::string const corruptFile = "<scores version=\"1\"><score name=\"Ada\" score=\"9";

TEST(StorableName, ControlCharactersAreLeftOutAndEverythingElseKept) {
    struct Row {
        std::string typed;
        std::string stored;
    };
    std::vector<Row> const rows = {
        {"Ada", "Ada"},
        {"", ""},
        {"Zo\xc3\xab  \xe6\x97\xa5", "Zo\xc3\xab  \xe6\x97\xa5"},
        {std::string("A\0B", 3), "AB"},
        {"tab\there\nline\x7f", "tabhereline"},
        {"next\xc2\x85line \xc2\xa0nbsp", "nextline \xc2\xa0nbsp"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(storableName(row.typed), row.stored);
    }
}

class ScoreEntryTest : public EndWindowTest {
protected:
    // Types the name into the box and clicks AddScore; gives what was printed.
    std::string addScore(std::string const& name) {
        Gui::windowSetText(Gui::getWindow(names::playerName), name);
        testing::internal::CaptureStdout();
        click(names::addScore);
        return testing::internal::GetCapturedStdout();
    }

    [[nodiscard]] static std::string groupVisible() {
        return Gui::getProperty(Gui::getWindow(names::addScoreGroup), "Visible").value_or("?");
    }

    [[nodiscard]] static std::vector<ListRow> listed() { return rowsOf(names::endScores); }

    // What the entry group says about the last Add score.
    [[nodiscard]] static std::string failureShown() {
        return Gui::windowGetText(Gui::getWindow(names::saveFailure));
    }
    // The window's account of a failure: the line printed for it, in the player's words.
    [[nodiscard]] static std::string failureText(std::string const& printedLine) {
        std::string const shown = failureShown();
        std::string const prefix(text::scoreNotSaved);
        if (shown.rfind(prefix, 0) != 0) {
            ADD_FAILURE() << "no failure shown, but: " << shown;
            return shown;
        }
        EXPECT_EQ(printedLine, showScoreError(ScoreError{fatalLevel, shown.substr(prefix.size())}));
        return shown.substr(prefix.size());
    }
};

TEST_F(ScoreEntryTest, TheScoreIsStoredUnderTheTypedNameAndTheGroupHides) {
    struct Row {
        char const* name;
        std::string typed;
        std::string stored;
    };
    for (auto const& row : std::vector<Row>{{"a name", "Zo\xc3\xab", "Zo\xc3\xab"},
                                            {"an empty name", "", ""},
                                            {"a name with a tab", "Ad\ta", "Ada"}}) {
        SCOPED_TRACE(row.name);
        DataHome const home;
        loseWith(30);
        EXPECT_EQ(addScore(row.typed), "");
        auto const stored = loadScores(home.scoresFile());
        ASSERT_TRUE(std::holds_alternative<ScoreTable>(stored));
        EXPECT_EQ(std::get<ScoreTable>(stored), (ScoreTable{{row.stored, 30}}));
        EXPECT_EQ(groupVisible(), "false");
        EXPECT_EQ(listed(), (std::vector<ListRow>{{row.stored, "30"}}));
        EXPECT_EQ(m_fake->clicks, 2) << "Play, then AddScore";
    }
}

TEST_F(ScoreEntryTest, AScoreGoesIntoTheStoredTableInItsPlace) {
    writeFile(m_dataHome.scoresFile(), "<scores version=\"1\"><score name=\"Ada\" score=\"50\"/>"
                                       "<score name=\"Bo\" score=\"10\"/></scores>");
    loseWith(30);
    EXPECT_EQ(addScore("Cy"), "");
    auto const stored = loadScores(m_dataHome.scoresFile());
    EXPECT_EQ(std::get<ScoreTable>(stored), (ScoreTable{{"Ada", 50}, {"Cy", 30}, {"Bo", 10}}));
    EXPECT_EQ(listed(), (std::vector<ListRow>{{"Ada", "50"}, {"Cy", "30"}, {"Bo", "10"}}));
}

TEST_F(ScoreEntryTest, AFailedSaveKeepsTheGroupAndWritesNothingThenTheNextClickStoresItOnce) {
    TempFolder const scratch;
    auto const blocker = scratch.write("a-file", "");
    {
        ScopedVariable const underAFile("XDG_DATA_HOME", blocker.string());
        loseWith(30);
        auto const printed = linesOf(addScore("Ada"));
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_THAT(printed[0], StartsWith("ScoreError {errLevel = 3, errMsg = "));
        EXPECT_THAT(failureText(printed[0]), testing::HasSubstr(blocker.string()));
        EXPECT_EQ(groupVisible(), "true");
        EXPECT_EQ(readFile(blocker), "");
    }
    EXPECT_EQ(addScore("Ada"), "");
    EXPECT_EQ(groupVisible(), "false");
    EXPECT_EQ(std::get<ScoreTable>(loadScores(m_dataHome.scoresFile())), (ScoreTable{{"Ada", 30}}));
}

TEST_F(ScoreEntryTest, AFileThatCannotBeReadIsLeftByteForByteAndNothingIsStored) {
    writeFile(m_dataHome.scoresFile(), corruptFile);
    loseWith(30);
    EXPECT_EQ(groupVisible(), "true") << "an unreadable table counts as empty for the rule";
    auto const printed = linesOf(addScore("Ada"));
    ASSERT_EQ(printed.size(), 2u) << "the entry's line and the list's";
    for (auto const& line : printed)
        EXPECT_THAT(line, StartsWith("ScoreError {"));
    auto const unreadable = std::get<ScoreError>(loadScores(m_dataHome.scoresFile()));
    EXPECT_EQ(failureText(printed[0]), unreadable.errMsg);
    EXPECT_EQ(readFile(m_dataHome.scoresFile()), corruptFile);
    EXPECT_EQ(groupVisible(), "true");
    EXPECT_TRUE(listed().empty());
}

TEST_F(ScoreEntryTest, TheNextEndWindowShowsNoFailureOfTheGameBefore) {
    writeFile(m_dataHome.scoresFile(), corruptFile);
    loseWith(30);
    EXPECT_EQ(failureShown(), "") << "before any click";
    testing::internal::CaptureStdout();
    click(names::addScore);
    EXPECT_NE(failureShown(), "");
    click(names::playAgain);
    step();
    m_fake->script = {LevelOutput{worldIn(GameState::StateLose, 40), {}}};
    step();
    step();
    static_cast<void>(testing::internal::GetCapturedStdout());
    ASSERT_TRUE(shown(names::endWindow));
    EXPECT_EQ(groupVisible(), "true");
    EXPECT_EQ(failureShown(), "");
}

TEST_F(ScoreEntryTest, NoDataFolderIsReportedAndTheSaveStillTriedAndReported) {
    ScopedVariable const relative("XDG_DATA_HOME", "relative");
    ScopedVariable const noHome("HOME", std::nullopt);
    loseWith(30);
    EXPECT_EQ(groupVisible(), "true");
    auto const printed = linesOf(addScore("Ada"));
    ASSERT_EQ(printed.size(), 3u) << "locating, the save and the list";
    for (auto const& line : printed)
        EXPECT_THAT(line, StartsWith("ScoreError {errLevel = 3, errMsg = "));
    // The save's failure is the one that kept the score out.
    static_cast<void>(failureText(printed[1]));
    EXPECT_EQ(groupVisible(), "true");
}

TEST_F(ScoreEntryTest, TypedCharactersReachTheNameBoxUpToItsLimit) {
    loseWith(30);
    click(names::playerName);
    for (char32_t const letter : std::u32string(U"J\u00f6rg") + std::u32string(30, U'x'))
        Gui::injectChar(static_cast<std::uint32_t>(letter));
    testing::internal::CaptureStdout();
    click(names::addScore);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    auto const stored = std::get<ScoreTable>(loadScores(m_dataHome.scoresFile()));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, "J\xc3\xb6rg" + std::string(20, 'x'));
}

} // namespace
