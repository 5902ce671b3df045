/*
 * Tests reading the level list and loading one level. LevelLists writes a list into a temporary
 * folder and captures standard error around loadLevels, so a test can check both the levels
 * returned and the lines the reader prints. caughtAs rethrows the exception inside a failure
 * answer and names the first handler that catches it. This separates LoadLevelsException from
 * other BricksException types and from plain std::exception failures. Further tests cover the
 * exception family, showLevel's text and loadLevel's failures.
 */
#include "LayerText.hpp"
#include "core/TextForm.hpp"
#include "levels/Levels.hpp"
#include "support/TempFolder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

using testing::HasSubstr;

namespace {

// The exception a failure answer holds, rethrown and caught by the handler a caller would use:
// "LoadLevelsException: ...", "BricksException: ..." or "std::exception: ...".
template <class T>
std::string caughtAs(OrFailure<T> const& answer) {
    auto const* failure = std::get_if<std::exception_ptr>(&answer);
    if (failure == nullptr)
        return "no failure";
    // LoadLevelsException is caught first because it is also caught through the BricksException
    // family, as IsCaughtByItsOwnTypeAndThroughTheFamily shows.
    try {
        std::rethrow_exception(*failure);
    } catch (LoadLevelsException const& e) {
        return std::string("LoadLevelsException: ") + e.what();
    } catch (BricksException const& e) {
        return std::string("BricksException: ") + e.what();
    } catch (std::exception const& e) {
        return std::string("std::exception: ") + e.what();
    }
}

class LevelLists : public testing::Test {
protected:
    TempFolder folder;
    std::string errors;

    OrFailure<std::vector<Level>> load(std::string const& path) {
        // Standard error is captured only for the loadLevels call, so errors holds exactly what
        // that load printed.
        testing::internal::CaptureStderr();
        auto answer = loadLevels(path);
        errors = testing::internal::GetCapturedStderr();
        return answer;
    }

    // Gives the level files of a successful load, or an empty vector when the answer is a failure.
    std::vector<std::string> files(std::string const& listText) {
        auto path = folder.write("levels.xml", listText).string();
        auto answer = load(path);
        std::vector<std::string> found;
        if (auto const* levels = std::get_if<std::vector<Level>>(&answer))
            for (auto const& level : *levels)
                found.push_back(level.levelFile);
        return found;
    }

    // The list's folder with a trailing slash, the prefix that relative level files receive.
    std::string folderText() const { return folder.path().string() + "/"; }
};

} // namespace

TEST_F(LevelLists, TheRootsLevelChildrenInOrderJoinedToTheListsFolder) {
    auto found = files(R"(<?xml version="1.0"?>
        <anything version="2">
          <level file="level3.tmx"/>
          <note>ignored <level file="nested.tmx"/></note>
          <level file="sub/level1.tmx" extra="x"/>
          <Level file="wrong-case.tmx"/>
          <level file="level2.tmx"></level>
        </anything>)");
    // Only direct children named exactly level count, in document order. The nested one and the
    // capitalised Level are skipped, extra attributes and the root's name do not matter, and each
    // file is joined to the list's folder.
    EXPECT_EQ(found, (std::vector<std::string>{folderText() + "level3.tmx",
                                               folderText() + "sub/level1.tmx",
                                               folderText() + "level2.tmx"}));
    EXPECT_EQ(errors, "");
}

TEST_F(LevelLists, FilesFromARootOrADriveAreTakenAsTheyAre) {
    auto found = files(R"(<levels>
          <level file="/abs/level.tmx"/>
          <level file="\maps\level.tmx"/>
          <level file="C:level.tmx"/>
          <level file="d:\games\level.tmx"/>
          <level file=""/>
          <level/>
        </levels>)");
    // A file that starts with a slash or a backslash, or with a letter and a colon, is kept as
    // written. An empty or missing file attribute leaves only the folder.
    EXPECT_EQ(found,
              (std::vector<std::string>{"/abs/level.tmx", "\\maps\\level.tmx", "C:level.tmx",
                                        "d:\\games\\level.tmx", folderText(), folderText()}));
}

TEST_F(LevelLists, AListPathWithoutAFolderUsesTheWorkingFolder) {
    folder.write("list.xml", "<levels><level file=\"one.tmx\"/></levels>");
    WorkingFolder inFolder(folder.path());
    auto answer = load("list.xml");
    ASSERT_TRUE(std::holds_alternative<std::vector<Level>>(answer));
    // With no folder in the list's path, the folder prefix is "./".
    EXPECT_EQ(std::get<std::vector<Level>>(answer), (std::vector<Level>{{"./one.tmx"}}));
}

TEST_F(LevelLists, ABackslashEndsTheListsFolderToo) {
    folder.write("sub\\list.xml", "<levels><level file=\"one.tmx\"/></levels>");
    WorkingFolder inFolder(folder.path());
    auto answer = load("sub\\list.xml"); // one file whose name holds a backslash
    ASSERT_TRUE(std::holds_alternative<std::vector<Level>>(answer));
    // The list's folder runs up to and including the backslash, so the level becomes sub\one.tmx.
    EXPECT_EQ(std::get<std::vector<Level>>(answer), (std::vector<Level>{{"sub\\one.tmx"}}));
}

TEST_F(LevelLists, AListWithoutLevelsIsTheFailureLevelsFileEmpty) {
    struct Row {
        char const* name;
        std::string content; // no file at all when empty
        char const* problem; // a piece of the reader's line, or "" for none
    };
    std::vector<Row> const rows{
        {"no level children", "<levels><stage file=\"a.tmx\"/></levels>", ""},
        {"only a nested level", "<levels><group><level file=\"a.tmx\"/></group></levels>", ""},
        {"missing file", "", "cannot open the file"},
        {"malformed", "<levels><level file=\"a.tmx\"></levels>", "levels.xml:1:"},
        {"empty file", " ", "no root element"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto path = folder.path() / "levels.xml";
        // Removing the file first keeps the previous row's file out of the missing-file row.
        std::filesystem::remove(path);
        if (!row.content.empty())
            folder.write("levels.xml", row.content);
        auto answer = load(path.string());
        // Every case, from a missing file to a list with no direct level child, ends as the same
        // LevelsFileEmpty failure. Only the printed lines tell them apart.
        EXPECT_EQ(caughtAs(answer), "LoadLevelsException: levels file empty");
        // An empty problem text means the reader must print nothing.
        if (*row.problem == 0)
            EXPECT_EQ(errors, "");
        else
            EXPECT_THAT(errors, HasSubstr(row.problem));
    }
}

TEST(LevelsFailure, IsCaughtByItsOwnTypeAndThroughTheFamily) {
    LoadLevelsException empty(LevelsFileEmpty{});
    // reason() holds a variant; this exception holds its LevelsFileEmpty alternative.
    EXPECT_TRUE(std::holds_alternative<LevelsFileEmpty>(empty.reason()));
    try {
        throw empty;
    } catch (BricksException const& e) {
        EXPECT_STREQ(e.what(), "levels file empty");
        EXPECT_EQ(showBricksException(e), "levels file empty");
        // bricksFromException matches the dynamic type, so the same object is a
        // LoadLevelsException but not a GenericException.
        EXPECT_TRUE(bricksFromException<LoadLevelsException>(e));
        EXPECT_FALSE(bricksFromException<GenericException>(e));
    }
    // The other alternative prints as the failure it holds; a plain failure is not this type.
    LoadLevelsException holding(std::make_exception_ptr(std::runtime_error("disk on fire")));
    // text() of the exception_ptr alternative is the held exception's message.
    EXPECT_EQ(holding.text(), "disk on fire");
    // returnLeft wraps an exception_ptr as a failure answer. A GenericException is caught as a
    // BricksException, and a success answer holds no failure.
    EXPECT_EQ(caughtAs(returnLeft<int>(std::make_exception_ptr(holding))),
              "LoadLevelsException: disk on fire");
    EXPECT_EQ(caughtAs(returnLeft<int>(std::make_exception_ptr(GenericException("missing x")))),
              "BricksException: missing x");
    EXPECT_EQ(caughtAs(OrFailure<int>(3)), "no failure");
}

TEST(LevelsText, RecordSyntax) {
    Level plain{"assets/levels/level1.tmx"};
    Level odd{"a \"b\"\\c"};
    EXPECT_EQ(showLevel(plain), "Level {levelFile = \"assets/levels/level1.tmx\"}");
    // argumentPrecedence wraps the same text in parentheses.
    EXPECT_EQ(showLevel(plain, argumentPrecedence),
              "(Level {levelFile = \"assets/levels/level1.tmx\"})");
    // Quotes and backslashes in the file name are escaped with a backslash, and showLevels joins
    // records with a comma and no blank.
    EXPECT_EQ(showLevel(odd), "Level {levelFile = \"a \\\"b\\\"\\\\c\"}");
    EXPECT_EQ(showLevels({plain, odd}), "[" + showLevel(plain) + "," + showLevel(odd) + "]");
    EXPECT_EQ(showLevels({}), "[]");
}

TEST(LoadingALevel, GivesTheMapOrTheFailureItsLoadThrew) {
    TempFolder folder;
    std::string const layerStart = "<layer width=\"1\" height=\"1\"><data encoding=\"";
    std::string const mapStart = "<map><tileset tilewidth=\"32\" tileheight=\"32\" spacing=\"8\">"
                                 "<image source=\"s.png\" width=\"512\" height=\"512\"/></tileset>";
    // The stored word 14 decodes to tile 13, since a cell holds the tile index plus one.
    auto good = folder.write("good.tmx", mapStart + layerStart + "base64\">" +
                                             base64(cellWords({14})) + "</data></layer></map>");
    auto csv = folder.write("csv.tmx", mapStart + layerStart + "csv\">14</data></layer></map>");

    auto loaded = loadLevel(Level{good.string()});
    ASSERT_TRUE(std::holds_alternative<TileMap>(loaded));
    EXPECT_EQ(std::get<TileMap>(loaded).tiles.tileAt(0, 0), (TileId{13, false, false, false}));

    // A layer encoded as csv fails with a plain std::exception, neither a LoadLevelsException nor
    // a BricksException, carrying the unknown-encoding text.
    EXPECT_EQ(caughtAs(loadLevel(Level{csv.string()})),
              "std::exception: src\\TileMap:109:1-52: Non-exhaustive patterns in function "
              "decodeTileIds");
    testing::internal::CaptureStderr();
    auto missing = loadLevel(Level{(folder.path() / "gone.tmx").string()});
    std::string errors = testing::internal::GetCapturedStderr();
    // A missing file gives a failure naming it, while the reader's own line goes to standard
    // error.
    EXPECT_THAT(caughtAs(missing), HasSubstr("gone.tmx: cannot be read as a tile map"));
    EXPECT_THAT(errors, HasSubstr("gone.tmx: cannot open the file"));
    // A level naming a device fails at once instead of reading it until memory runs out.
    testing::internal::CaptureStderr();
    auto device = loadLevel(Level{"/dev/zero"});
    errors = testing::internal::GetCapturedStderr();
    EXPECT_THAT(caughtAs(device), HasSubstr("/dev/zero: cannot be read as a tile map"));
    EXPECT_THAT(errors, HasSubstr("/dev/zero: cannot read it as a document"));
}
