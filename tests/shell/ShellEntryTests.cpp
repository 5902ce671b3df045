/*
 * Tests the end-of-game score entry through the real GUI. storableName and saveFailureText are
 * checked as pure functions against tables of rows. ScoreEntryTest then plays into the end window
 * with loseWith, types a name and clicks AddScore, and compares the captured stdout, the scores
 * file reread with loadScores, the list rows and the group's Visible property. Saves are made to
 * fail by pointing XDG_DATA_HOME at an ordinary file, by writing a scores file that cannot be
 * parsed, or by leaving no data folder at all. The window shows a shortened form of the failure
 * reason with replacement characters, while the printed ScoreError keeps the raw bytes, so some
 * tests map one back onto the other.
 */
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

// The text stops inside an attribute value and the scores element is never closed, so loading this
// file gives a ScoreError instead of a table.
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
        // The empty row shows that an empty name is stored as empty, not refused.
        EXPECT_EQ(storableName(row.typed), row.stored);
    }
}

TEST(SaveFailureText, ABadByteShowsAsAReplacementCharacterAndALongReasonLosesItsMiddle) {
    std::string const prefix(text::scoreNotSaved);
    std::string const ellipsis = "\xe2\x80\xa6";
    std::string const replacement = "\xef\xbf\xbd";
    std::string const deep =
        "/" + std::string(300, 'd') + "/vurn: create folder: Permission denied";
    // The reason is 50 plus 71, so 121 characters, the longest reason shown whole; the next row
    // adds one '+', which makes it 122 characters, so it keeps the first 50 and the last 70 around
    // the ellipsis.
    std::string const wide = std::string(50, 'x') + std::string(71, '+');
    // The reason is 200 two-byte letters, or 400 bytes; 100 bytes are the first 50 letters and 140
    // bytes are the last 70, which checks that the cut counts characters.
    std::string longAccented;
    for (int letter = 0; letter < 200; ++letter)
        longAccented += "\xc3\xa9";
    struct Row {
        char const* name;
        std::string why;
        std::string shown;
    };
    std::vector<Row> const rows = {
        {"a short reason", "/home/ada/.local/share/vurn: create folder: Permission denied",
         prefix + "/home/ada/.local/share/vurn: create folder: Permission denied"},
        {"a Latin-1 folder", "/home/caf\xe9/vurn: create folder: Not a directory",
         prefix + "/home/caf" + replacement + "/vurn: create folder: Not a directory"},
        {"a deep folder", deep,
         prefix + deep.substr(0, 50) + ellipsis + deep.substr(deep.size() - 70)},
        {"as long as is shown whole", wide, prefix + wide},
        {"one character longer", wide + "+",
         prefix + std::string(50, 'x') + ellipsis + std::string(70, '+')},
        {"characters, not bytes", longAccented,
         prefix + longAccented.substr(0, 100) + ellipsis + longAccented.substr(0, 140)},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(saveFailureText(row.why), row.shown);
    }
}

class ScoreEntryTest : public EndWindowTest {
protected:
    // Types the name into the box and clicks AddScore; gives what was printed.
    std::string addScore(std::string const& name) {
        // The text is set directly on the box, so it skips the box's typing limit;
        // TypedCharactersReachTheNameBoxUpToItsLimit tests that limit through injected keys
        // instead.
        Gui::windowSetText(Gui::getWindow(names::playerName), name);
        testing::internal::CaptureStdout();
        click(names::addScore);
        return testing::internal::GetCapturedStdout();
    }

    // Adds a score with the data folder at `blocker`, a file, so that the save fails; gives the
    // one line printed for it.
    std::string failedSaveUnder(std::filesystem::path const& blocker) {
        // An empty ordinary file used as the data folder makes creating the scores folder beneath
        // it fail.
        writeFile(blocker, "");
        ScopedVariable const underAFile("XDG_DATA_HOME", blocker.string());
        loseWith(30);
        auto const printed = linesOf(addScore("Ada"));
        // This uses EXPECT rather than ASSERT because the helper must return a string; when
        // nothing was printed it gives "", so the caller's checks fail instead of indexing an
        // empty vector.
        EXPECT_EQ(printed.size(), 1u);
        return printed.empty() ? "" : printed.front();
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
        // rfind from position 0 is a starts-with test.
        if (shown.rfind(prefix, 0) != 0) {
            ADD_FAILURE() << "no failure shown, but: " << shown;
            return shown;
        }
        // The printed line must be exactly the ScoreError built from the window's reason, so only
        // use this where the window shows the reason unshortened and with no replaced bytes.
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
        // Each row gets its own DataHome and, through loseWith, a fresh GUI and FakeWorld, so
        // scores and click counts do not carry over between rows.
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
    // A score of 30 is placed between 50 and 10, so the table stays in descending order of score.
    EXPECT_EQ(std::get<ScoreTable>(stored), (ScoreTable{{"Ada", 50}, {"Cy", 30}, {"Bo", 10}}));
    EXPECT_EQ(listed(), (std::vector<ListRow>{{"Ada", "50"}, {"Cy", "30"}, {"Bo", "10"}}));
}

TEST_F(ScoreEntryTest, AFailedSaveKeepsTheGroupAndWritesNothingThenTheNextClickStoresItOnce) {
    TempFolder const scratch;
    auto const blocker = scratch.write("a-file", "");
    {
        // The data folder is the blocking file only inside this block. The store checked on the
        // last line goes into m_dataHome's file.
        ScopedVariable const underAFile("XDG_DATA_HOME", blocker.string());
        loseWith(30);
        auto const printed = linesOf(addScore("Ada"));
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_THAT(printed[0], StartsWith("ScoreError {errLevel = 3, errMsg = "));
        EXPECT_THAT(failureText(printed[0]), testing::HasSubstr(blocker.string()));
        EXPECT_EQ(groupVisible(), "true");
        // The blocker is still empty, so the failed save wrote nothing into it.
        EXPECT_EQ(readFile(blocker), "");
    }
    EXPECT_EQ(addScore("Ada"), "");
    EXPECT_EQ(groupVisible(), "false");
    EXPECT_EQ(std::get<ScoreTable>(loadScores(m_dataHome.scoresFile())), (ScoreTable{{"Ada", 30}}));
}

// A data folder whose name is not UTF-8 (a Latin-1 "café"): the window shows U+FFFD for the
// byte and the printed line keeps the byte itself.
TEST_F(ScoreEntryTest, AFolderNameThatIsNotUtf8ShowsAReplacementCharacterInTheWindow) {
    TempFolder const scratch;
    // The folder holding the blocker has a name ending in one byte that is not valid UTF-8.
    std::string const printed = failedSaveUnder(scratch.path() / "caf\xe9" / "a-file");
    std::string const shown = failureShown();
    std::string const replaced = "caf\xef\xbf\xbd/a-file";
    auto const at = shown.find(replaced);
    ASSERT_NE(at, std::string::npos) << shown;
    std::string const prefix(text::scoreNotSaved);
    ASSERT_EQ(shown.rfind(prefix, 0), 0u) << shown;
    std::string why = shown.substr(prefix.size());
    // The offset `at` counts from the start of the shown text, so the prefix length is subtracted
    // to place it inside `why`. The raw byte is then put back, which should rebuild the reason
    // exactly as it was printed.
    why.replace(at - prefix.size(), replaced.size(), "caf\xe9/a-file");
    EXPECT_EQ(printed, showScoreError(ScoreError{fatalLevel, why}));
}

// A data folder 300 characters deep: the window begins with the first words and the start of
// the path and ends as the printed reason ends; the printed line keeps the whole path.
TEST_F(ScoreEntryTest, ADeepDataFolderIsShortenedInTheWindowButPrintedWhole) {
    TempFolder const scratch;
    // The two components of 150 characters each push the reason well past the 121 characters that
    // are shown whole.
    auto const deep = scratch.path() / std::string(150, 'd') / std::string(150, 'e');
    auto const blocker = deep / "a-file";
    std::string const printed = failedSaveUnder(blocker);
    EXPECT_THAT(printed, testing::HasSubstr(blocker.string()));
    std::string const shown = failureShown();
    std::string const ellipsis = "\xe2\x80\xa6";
    auto const cut = shown.find(ellipsis);
    ASSERT_NE(cut, std::string::npos) << shown;
    // The window's reason begins with the path itself, so its first 50 characters are the first 50
    // of the blocker path.
    EXPECT_EQ(shown.substr(0, cut),
              std::string(text::scoreNotSaved) + blocker.string().substr(0, 50));
    std::string const shownEnd = shown.substr(cut + ellipsis.size());
    EXPECT_EQ(shownEnd.size(), 70u);
    // The printed line closes the errMsg string and the record with `"}`, so the 70 characters
    // kept from the end must come just before it.
    EXPECT_TRUE(printed.ends_with(shownEnd + "\"}")) << printed << "\n" << shown;
}

TEST_F(ScoreEntryTest, AFileThatCannotBeReadIsLeftByteForByteAndNothingIsStored) {
    writeFile(m_dataHome.scoresFile(), corruptFile);
    loseWith(30);
    // The group is visible because a table that cannot be read counts as empty when deciding
    // whether a score of 30 may be entered.
    EXPECT_EQ(groupVisible(), "true") << "an unreadable table counts as empty for the rule";
    auto const printed = linesOf(addScore("Ada"));
    ASSERT_EQ(printed.size(), 2u) << "the entry's line and the list's";
    for (auto const& line : printed)
        EXPECT_THAT(line, StartsWith("ScoreError {"));
    auto const unreadable = std::get<ScoreError>(loadScores(m_dataHome.scoresFile()));
    // printed[0] is the entry's line, and the reason it gives must be the same message that
    // loadScores reports for the file.
    EXPECT_EQ(failureText(printed[0]), unreadable.errMsg);
    // The corrupt file is not overwritten; the new score is not merged into it or into an empty
    // table.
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
    // The script is set after the step that takes the Play again click, so it is the new game's
    // first level output.
    m_fake->script = {LevelOutput{worldIn(GameState::StateLose, 40), {}}};
    step();
    step();
    static_cast<void>(testing::internal::GetCapturedStdout());
    ASSERT_TRUE(shown(names::endWindow));
    EXPECT_EQ(groupVisible(), "true");
    EXPECT_EQ(failureShown(), "");
}

TEST_F(ScoreEntryTest, NoDataFolderIsReportedAndTheSaveStillTriedAndReported) {
    // A relative XDG_DATA_HOME together with no HOME leaves no data folder that can be located.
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
    // Each char32_t is a whole code point, so the accented letter is injected as one character and
    // not as two bytes.
    for (char32_t const letter : std::u32string(U"J\u00f6rg") + std::u32string(30, U'x'))
        Gui::injectChar(static_cast<std::uint32_t>(letter));
    testing::internal::CaptureStdout();
    click(names::addScore);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    auto const stored = std::get<ScoreTable>(loadScores(m_dataHome.scoresFile()));
    ASSERT_EQ(stored.size(), 1u);
    // The box kept 24 characters: the four-letter name plus 20 of the 30 x's. The stored name
    // holds 25 bytes because the accented letter takes two.
    EXPECT_EQ(stored[0].name, "J\xc3\xb6rg" + std::string(20, 'x'));
}

} // namespace
