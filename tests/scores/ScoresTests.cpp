/*
 * Tests of the scores module through its public calls: showing an error, ranking and inserting
 * entries into the ten-place table, locating the file, writing and reading the XML document, and
 * adding a score to the stored table. Most tests make a DataHome, a fresh data home whose
 * scoresFile() is where scoresFilePath() points while it lives, so every file read or written
 * stays inside it. Small scope classes lower a process limit or set the creation mask so that a
 * save can be made to fail in ways that hold for root too. Tests that must break a save part way,
 * or run it as another user, do it in forked children and then check that the scores file holds
 * the old table or the new one and that no temporary file is left.
 */
#include "ScorePrinters.hpp"
#include "scores/Scores.hpp"
#include "support/DataHome.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A table of `count` entries named "p<points>", points falling from `top` in steps of 10.
ScoreTable falling(int count, int top) {
    // Example: falling(3, 30) is {p30, 30}, {p20, 20}, {p10, 10}, best first, the order a loaded
    // table has.
    ScoreTable table;
    for (int i = 0; i < count; ++i)
        table.push_back({"p" + std::to_string(top - 10 * i), top - 10 * i});
    return table;
}

// A control character shows as its name (\SOH, \SO, \DEL), a character beyond ASCII as one decimal
// escape for the whole character, and \& follows an escape wherever the next character would
// otherwise be read as part of it, as H after \SO or 9 after a decimal escape.
TEST(ScoreErrorText, IsTheRecordWithTheMessageQuoted) {
    struct Row {
        ScoreError error;
        char const* text;
    };
    std::vector<Row> const rows{
        {{3, "\n\""}, R"(ScoreError {errLevel = 3, errMsg = "\n\""})"},
        {{1, "no such file"}, R"(ScoreError {errLevel = 1, errMsg = "no such file"})"},
        {{-2, ""}, R"(ScoreError {errLevel = -2, errMsg = ""})"},
        {{2, "C:\\x\t\x01"}, R"(ScoreError {errLevel = 2, errMsg = "C:\\x\t\SOH"})"},
        {{3, "\x0eH\x7f"}, R"(ScoreError {errLevel = 3, errMsg = "\SO\&H\DEL"})"},
        {{3, "J\xc3\xb6rg 1"}, R"(ScoreError {errLevel = 3, errMsg = "J\246rg 1"})"},
        {{3, "\xc3\xa9"
             "9"},
         R"(ScoreError {errLevel = 3, errMsg = "\233\&9"})"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(showScoreError(row.error), row.text);
    }
}

// compareScores gives less for the entry that ranks higher, so more points mean less; names never
// break a tie, which leaves the order of equal entries to the caller, and negative points order
// the same way.
TEST(ScoreOrder, MorePointsRankFirstAndNamesDoNotCount) {
    EXPECT_EQ(compareScores({"a", 10}, {"b", 5}), std::strong_ordering::less);
    EXPECT_EQ(compareScores({"a", 5}, {"b", 10}), std::strong_ordering::greater);
    EXPECT_EQ(compareScores({"a", 7}, {"z", 7}), std::strong_ordering::equal);
    EXPECT_EQ(compareScores({"a", -1}, {"b", -2}), std::strong_ordering::less);
}

// Each row gives the entry, the table it goes into and the whole table expected back, so the tests
// check both where the entry lands and the length of the result.
TEST(InsertScore, PlacesTheEntryAboveEqualPointsAndKeepsTen) {
    Score const fresh{"new", 60};
    struct Row {
        char const* name;
        Score entry;
        ScoreTable table;
        ScoreTable expected;
    };
    ScoreTable const full = falling(10, 100); // 100 .. 10
    ScoreTable withNew = full;
    // full runs 100, 90, 80, 70, 60, ...; index 4 holds p60, so the fresh 60 goes in ahead of it,
    // and pop_back then drops p10 to bring the table back to ten.
    withNew.insert(withNew.begin() + 4, fresh);
    withNew.pop_back();
    ScoreTable tenthReplaced = full;
    // An entry equal to the tenth still goes in above it, which pushes p10 out: the result is full
    // with its last place taken by the new entry.
    tenthReplaced.back() = {"tie", 10};
    std::vector<Row> const rows{
        {"into the empty table", fresh, {}, {fresh}},
        {"at the end of a short table",
         {"low", 1},
         falling(3, 30),
         {{"p30", 30}, {"p20", 20}, {"p10", 10}, {"low", 1}}},
        {"before every equal entry",
         {"tie", 20},
         {{"a", 30}, {"b", 20}, {"c", 20}, {"d", 10}},
         {{"a", 30}, {"tie", 20}, {"b", 20}, {"c", 20}, {"d", 10}}},
        {"on top", {"best", 500}, falling(2, 20), {{"best", 500}, {"p20", 20}, {"p10", 10}}},
        {"into a full table, dropping the last", fresh, full, withNew},
        {"equal to the tenth takes the tenth place", {"tie", 10}, full, tenthReplaced},
        {"below all ten of a full table", {"low", 5}, full, full},
        {"into more than ten from a hand-made file",
         {"top", 1000},
         falling(15, 150),
         [] {
             // falling(15, 150) holds fifteen entries, 150 down to 10; the result is the new top
             // followed by the nine best of them, so inserting trims a table that was already
             // longer than ten.
             ScoreTable table = falling(9, 150);
             table.insert(table.begin(), {"top", 1000});
             return table;
         }()},
        {"negative points",
         {"neg", -5},
         {{"a", 0}, {"b", -10}},
         {{"a", 0}, {"neg", -5}, {"b", -10}}},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(insertScore(row.entry, row.table), row.expected);
    }
}

// The path comes back as a variant, so a failure to locate the file is a value the test can check
// rather than an exception.
TEST(ScoresFilePath, IsTheFileInTheGamesDataFolder) {
    DataHome dataHome;
    auto path = scoresFilePath();
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(path));
    EXPECT_EQ(std::get<std::filesystem::path>(path), dataHome.scoresFile());
}

// With both variables unset for this scope, saveScores returns exactly the error that locating the
// file gives, so a save locates its file before it touches anything.
TEST(ScoresFilePath, WithoutAnyHomeIsAFatalScoreError) {
    ScopedVariable xdg("XDG_DATA_HOME", std::nullopt);
    ScopedVariable home("HOME", std::nullopt);
    auto path = scoresFilePath();
    ASSERT_TRUE(std::holds_alternative<ScoreError>(path));
    EXPECT_EQ(std::get<ScoreError>(path).errLevel, fatalLevel);
    auto saved = saveScores({{"a", 1}});
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(*saved, std::get<ScoreError>(path));
}

// The expected text pins the escaping down: <, & and " inside a name become entities while > and '
// stay as written. No whitespace goes between entries, the document ends with one newline, and an
// empty name and negative points are written as they are.
TEST(SaveScores, WritesTheDocumentExactly) {
    DataHome dataHome;
    ScoreTable const table{{"Ann", 1250}, {"<B&b> \"q\" 'a'", 300}, {"", -5}};
    ASSERT_EQ(saveScores(table), std::nullopt);
    EXPECT_EQ(readFile(dataHome.scoresFile()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<scores version=\"1\">"
              "<score name=\"Ann\" score=\"1250\"/>"
              "<score name=\"&lt;B&amp;b> &quot;q&quot; 'a'\" score=\"300\"/>"
              "<score name=\"\" score=\"-5\"/>"
              "</scores>\n");
    // Only scores.xml remains, so the temporary file the save wrote through was renamed into place
    // and nothing else was left behind.
    EXPECT_EQ(folderNames(dataHome.folder()), std::vector<std::string>{"scores.xml"});
}

// An empty table is still a full document: the XML declaration and a self-closing root that
// carries the version.
TEST(SaveScores, AnEmptyTableIsAnEmptyRoot) {
    DataHome dataHome;
    ASSERT_EQ(saveScores({}), std::nullopt);
    EXPECT_EQ(readFile(dataHome.scoresFile()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scores version=\"1\"/>\n");
}

// An old file that is not XML at all is replaced without being read, since saveScores is handed
// the whole table.
TEST(SaveScores, ReplacesTheOldFile) {
    DataHome dataHome;
    writeFile(dataHome.scoresFile(), "old");
    ASSERT_EQ(saveScores({{"a", 1}}), std::nullopt);
    EXPECT_NE(readFile(dataHome.scoresFile()).find("<score name=\"a\" score=\"1\"/>"),
              std::string::npos);
    EXPECT_EQ(folderNames(dataHome.folder()), std::vector<std::string>{"scores.xml"});
}

// Lowers the largest file this process may write for one scope. Writing past it fails with
// EFBIG for every user, root included, which lets a test break a save half way.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first: when its default action is in place, writing past the limit ends
    // the process instead of making write fail with EFBIG.
    explicit FileSizeLimit(rlim_t bytes) : m_oldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        // Only the soft limit is lowered, so the destructor can raise it back to the saved value
        // without any privilege.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    FileSizeLimit(FileSizeLimit const&) = delete;
    FileSizeLimit& operator=(FileSizeLimit const&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    void (*m_oldHandler)(int);
    // The limits in force before this scope, put back by the destructor along with the old signal
    // handler.
    rlimit m_old{};
};

// Each row breaks the data home in a way that no permission check can get round, and names the
// operation the error message must mention.
TEST(SaveScores, AFailedSaveKeepsWhatWasThereAndLeavesNoTemporaryFile) {
    struct Row {
        char const* name;
        void (*breakIt)(DataHome const&); // makes the save fail for root as well
        char const* operation;            // named in the message
    };
    std::vector<Row> const rows{
        {"the data home is a regular file",
         [](DataHome const& home) {
             // With the data home a regular file, the vurn folder cannot be made under it, so the
             // save fails at creating its folder.
             std::filesystem::remove_all(home.root());
             writeFile(home.root(), "not a folder");
         },
         "create folder"},
        {"the folder vurn is a regular file",
         [](DataHome const& home) { writeFile(home.folder(), "not a folder"); }, "create folder"},
        {"scores.xml is a folder",
         [](DataHome const& home) {
             // A folder that is not empty cannot be replaced by a rename, so the save gets as far
             // as the rename and fails there.
             std::filesystem::create_directories(home.scoresFile());
             writeFile(home.scoresFile() / "keep", "kept");
         },
         "replace"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        DataHome dataHome;
        row.breakIt(dataHome);
        // The folder's names are taken only when it exists; a save that fails must leave exactly
        // these names, with no temporary file among them.
        auto before = std::filesystem::is_directory(dataHome.folder())
                          ? folderNames(dataHome.folder())
                          : std::vector<std::string>{};
        auto error = saveScores(falling(3, 30));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->errLevel, fatalLevel);
        EXPECT_NE(error->errMsg.find(row.operation), std::string::npos) << error->errMsg;
        if (std::filesystem::is_directory(dataHome.folder())) {
            EXPECT_EQ(folderNames(dataHome.folder()), before);
        }
    }
}

// 16 bytes is less than the XML declaration the save writes first, so the save's first write
// already fails; the old file was written before the limit was set, so the limit does not affect
// it.
TEST(SaveScores, AWriteThatFailsHalfWayKeepsTheOldFile) {
    DataHome dataHome;
    std::string const old = "<?xml version=\"1.0\"?>\n<scores version=\"1\"/>\n";
    writeFile(dataHome.scoresFile(), old);
    std::optional<ScoreError> error;
    {
        // The block ends the limit before any assertion runs, so GoogleTest's own output is not
        // cut short by it.
        FileSizeLimit limit(16);
        error = saveScores(falling(10, 100));
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errLevel, fatalLevel);
    EXPECT_NE(error->errMsg.find("write"), std::string::npos) << error->errMsg;
    EXPECT_EQ(readFile(dataHome.scoresFile()), old);
    EXPECT_EQ(folderNames(dataHome.folder()), std::vector<std::string>{"scores.xml"});
}

// Lets this process hold no more descriptors than it holds now, for one scope, so that the next
// one it opens fails with EMFILE, for root as well.
class NoFreeDescriptor {
public:
    // Opening /dev/null takes the lowest free number, say 6 when 0 to 5 are taken; setting the
    // soft limit to 6 lets no new number through, while descriptors already open above it stay
    // open.
    NoFreeDescriptor() {
        ::getrlimit(RLIMIT_NOFILE, &m_old);
        // A new descriptor takes the lowest free number: every number below it is taken.
        int const lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowest);
        rlimit lowered = m_old;
        lowered.rlim_cur = static_cast<rlim_t>(lowest);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    NoFreeDescriptor(NoFreeDescriptor const&) = delete;
    NoFreeDescriptor& operator=(NoFreeDescriptor const&) = delete;
    // Puts the old limit back, so the descriptors the test needs after the save can be opened
    // again.
    ~NoFreeDescriptor() { ::setrlimit(RLIMIT_NOFILE, &m_old); }

private:
    rlimit m_old{};
};

// Only a folder the player may write to but not read goes without the lock. Any other folder
// that cannot be opened ends the save with the folder's name before a file is made: a folder
// that is not there would otherwise be reported as a temporary file the player never named, and
// a save out of descriptors would go on unguarded.
TEST(SaveScores, AFolderThatCannotBeOpenedForTheLockEndsTheSave) {
    struct Row {
        char const* name;
        char const* link;   // what scores.xml links to, from the data home; "" for no link
        char const* folder; // the folder the message names, from the data home
        std::optional<ScoreError> (*save)();
        char const* reason; // the system's message
    };
    // The plain rows save a two-entry table; only the last row needs a different call, because it
    // must run under NoFreeDescriptor.
    auto const save = [] { return saveScores(falling(2, 20)); };
    std::vector<Row> const rows{
        {"a link into a folder that does not exist", "missing/scores.xml", "missing", save,
         "No such file or directory"},
        {"a link through a file that is not a folder", "notes.txt/scores.xml", "notes.txt", save,
         "Not a directory"},
        {"no descriptor left", "", "vurn",
         [] {
             // The limit lasts only for this call, so the test's own reads and listings that
             // follow can open files again.
             NoFreeDescriptor const none;
             return saveScores(falling(2, 20));
         },
         "Too many open files"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        DataHome dataHome;
        // This regular file is what the second row's link goes through, which gives "Not a
        // directory", and the test checks afterwards that the save left its content alone.
        writeFile(dataHome.root() / "notes.txt", "the player's notes");
        if (*row.link == 0) {
            writeFile(dataHome.scoresFile(), "old");
        } else {
            std::filesystem::create_directories(dataHome.folder());
            std::filesystem::create_symlink(dataHome.root() / row.link, dataHome.scoresFile());
        }
        // The names in the data home before the save: a save that made the missing folder, or any
        // other entry, would change this list.
        auto const before = folderNames(dataHome.root());
        auto const error = row.save();
        EXPECT_EQ(error, (ScoreError{fatalLevel, (dataHome.root() / row.folder).string() +
                                                     ": open folder: " + row.reason}));
        EXPECT_EQ(folderNames(dataHome.root()), before);
        // The data folder holds only scores.xml, whether that is the link or the old file, so no
        // temporary file was created before the save failed.
        EXPECT_EQ(folderNames(dataHome.folder()), std::vector<std::string>{"scores.xml"});
        EXPECT_EQ(readFile(dataHome.root() / "notes.txt"), "the player's notes");
        if (*row.link == 0) {
            EXPECT_EQ(readFile(dataHome.scoresFile()), "old");
        }
    }
}

} // namespace

namespace {

// Writes `text` as the scores file of a fresh data home and loads it; the home is gone once this
// returns, but the loaded table or error is kept by value.
std::variant<ScoreError, ScoreTable> loadFile(std::string const& text) {
    DataHome dataHome;
    writeFile(dataHome.scoresFile(), text);
    return loadScores(dataHome.scoresFile());
}

// Wraps entries in the declaration and a version-1 root without a final newline, a form the loader
// must accept as well.
std::string document(std::string const& inside) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<scores version=\"1\">" + inside +
           "</scores>";
}

// Covers a file whose folder does not exist yet and one outside the data folder; loading creates
// neither the folder nor the file.
TEST(LoadScores, NoFileIsTheEmptyTableAndCreatesNothing) {
    DataHome dataHome;
    for (auto const& path : {dataHome.scoresFile(), dataHome.root() / "scores.xml"}) {
        SCOPED_TRACE(path.string());
        auto loaded = loadScores(path);
        ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded));
        EXPECT_TRUE(std::get<ScoreTable>(loaded).empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dataHome.folder()));
}

// Attributes may come in either order, an element may be closed with an end tag, leading zeros are
// read ("0050" is 50), and blanks and comments between entries are skipped. The two entries of 50
// keep their file order, so the loader's sort is stable.
TEST(LoadScores, SortsBestFirstKeepingTheFileOrderOfEqualPoints) {
    auto loaded = loadFile("<?xml version=\"1.0\"?>\n"
                           "<scores version=\"1\">\n"
                           "  <score name=\"low\" score=\"-3\"/>\n"
                           "  <score name=\"first 50\" score=\"50\"/>\n"
                           "  <score score=\"900\" name=\"top\"></score>\n"
                           "  <score name=\"second 50\" score=\"0050\"/>\n"
                           "  <!-- a comment -->\n"
                           "</scores>\n");
    ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded)) << std::get<ScoreError>(loaded).errMsg;
    EXPECT_EQ(std::get<ScoreTable>(loaded),
              (ScoreTable{{"top", 900}, {"first 50", 50}, {"second 50", 50}, {"low", -3}}));
}

// Loading does not trim the table to ten: all fifteen entries come back, and only insertScore
// brings the table down to scoreTableSize.
TEST(LoadScores, KeepsEveryEntryOfALongFile) {
    std::string entries;
    for (int i = 0; i < 15; ++i)
        entries += "<score name=\"n\" score=\"" + std::to_string(i) + "\"/>";
    auto loaded = loadFile(document(entries));
    ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded));
    EXPECT_EQ(std::get<ScoreTable>(loaded).size(), 15u);
    EXPECT_EQ(insertScore({"x", 3}, std::get<ScoreTable>(loaded)).size(), scoreTableSize);
}

TEST(LoadScores, KeepsTheFileOrderOfEqualPointsInALongFile) {
    // Beyond sixteen entries, where a sort that is not stable stops keeping the order.
    std::string entries;
    ScoreTable expected;
    // 24 entries in the file order 10, 30, 20, eight of each; the expected table puts the groups
    // best first and keeps each group in its file order, which an unstable sort may not do at this
    // length.
    for (int points : {10, 30, 20}) {
        for (int i = 0; i < 8; ++i) {
            std::string name = std::to_string(points) + "-" + std::to_string(i);
            entries += "<score name=\"" + name + "\" score=\"" + std::to_string(points) + "\"/>";
        }
    }
    for (int points : {30, 20, 10})
        for (int i = 0; i < 8; ++i)
            expected.push_back({std::to_string(points) + "-" + std::to_string(i), points});
    auto loaded = loadFile(document(entries));
    ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded));
    EXPECT_EQ(std::get<ScoreTable>(loaded), expected);
}

// Each row holds a document the loader must refuse as a whole, with no partial table, and a piece
// of the message; an empty piece only requires that the load fails.
TEST(LoadScores, AMalformedFileIsOneFatalScoreErrorAndNoTable) {
    struct Row {
        char const* name;
        std::string text;
        char const* message; // a piece of the error's text
    };
    std::string const good = "<score name=\"kept\" score=\"10\"/>";
    std::vector<Row> const rows{
        {"empty file", "", "no root element"},
        {"not XML", "scores: 1, 2, 3", "no root element"},
        {"cut short", "<scores version=\"1\"><score name=\"a\" score=\"1\"/>", ""},
        {"other root", "<highscores version=\"1\"/>", "<highscores>"},
        {"no version", "<scores/>", "version"},
        {"version 2", "<scores version=\"2\"/>", "\"2\""},
        {"version 1.0", "<scores version=\"1.0\"/>", "\"1.0\""},
        {"extra attribute on the root", "<scores version=\"1\" owner=\"me\"/>", "owner"},
        {"other element after the entries", document(good + "<note/>"), "<note>"},
        {"text in the root", document(good + "hello"), "text"},
        {"entry after another child", document("<x/>" + good), "<x>"},
        {"entry without name", document(good + "<score score=\"1\"/>"), "name"},
        {"entry without score", document(good + "<score name=\"a\"/>"), "score"},
        {"extra attribute on an entry",
         document(good + "<score name=\"a\" score=\"1\" date=\"today\"/>"), "date"},
        {"content in an entry", document("<score name=\"a\" score=\"1\">x</score>"), "text"},
        {"child in an entry", document("<score name=\"a\" score=\"1\"><b/></score>"), "<b>"},
        {"a word for points", document(good + "<score name=\"a\" score=\"ten\"/>"), "\"ten\""},
        {"points with a tail", document(good + "<score name=\"a\" score=\"12abc\"/>"), "12abc"},
        {"points with a plus", document("<score name=\"a\" score=\"+5\"/>"), "+5"},
        {"points with blanks", document("<score name=\"a\" score=\" 5\"/>"), " 5"},
        {"empty points", document("<score name=\"a\" score=\"\"/>"), "\"\""},
        {"points beyond 32 bits", document("<score name=\"a\" score=\"2147483648\"/>"),
         "2147483648"},
        {"a second root", "<scores version=\"1\"/><scores version=\"1\"/>", ""},
        {"text after the root", document(good) + "\nleft over", "text outside the root"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        auto loaded = loadFile(row.text);
        ASSERT_TRUE(std::holds_alternative<ScoreError>(loaded));
        ScoreError const& error = std::get<ScoreError>(loaded);
        EXPECT_EQ(error.errLevel, fatalLevel);
        // Points are accepted as digits with at most a leading minus and within 32 bits: a word, a
        // tail, a plus sign, a blank, an empty value and 2147483648 are each refused.
        EXPECT_NE(error.errMsg.find(row.message), std::string::npos) << error.errMsg;
        // Every message names the file, so a player can tell which file to fix.
        EXPECT_NE(error.errMsg.find("scores.xml"), std::string::npos) << error.errMsg;
    }
}

// Both ends of a 32-bit int load back exactly, so the reader's range is that of int.
TEST(LoadScores, PointsAtTheEdgesOf32BitsReadBack) {
    auto loaded = loadFile(document("<score name=\"a\" score=\"2147483647\"/>"
                                    "<score name=\"b\" score=\"-2147483648\"/>"));
    ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded));
    EXPECT_EQ(std::get<ScoreTable>(loaded),
              (ScoreTable{{"a", 2147483647}, {"b", -2147483647 - 1}}));
}

TEST(LoadScores, AFileWhoseExistenceCannotBeCheckedIsAScoreError) {
    DataHome dataHome;
    std::filesystem::create_directories(dataHome.folder());
    // A link to itself cannot be followed, whoever asks: not "no file", so not an empty table.
    std::filesystem::create_symlink("scores.xml", dataHome.scoresFile());
    // Following the link fails with a loop error, which is neither a file nor "no file", so it
    // must come back as an error and not as an empty table.
    auto loaded = loadScores(dataHome.scoresFile());
    ASSERT_TRUE(std::holds_alternative<ScoreError>(loaded));
    EXPECT_EQ(std::get<ScoreError>(loaded).errLevel, fatalLevel);
    EXPECT_NE(std::get<ScoreError>(loaded).errMsg.find("scores.xml"), std::string::npos);
}

// A folder at the file's place loads like a missing file, as an empty table; saving over it is the
// step that fails, as the test above with a folder named scores.xml shows.
TEST(LoadScores, AFolderInPlaceOfTheFileIsTheEmptyTable) {
    DataHome dataHome;
    std::filesystem::create_directories(dataHome.scoresFile());
    auto loaded = loadScores(dataHome.scoresFile());
    ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded));
    EXPECT_TRUE(std::get<ScoreTable>(loaded).empty());
}

// Names with markup characters, text that looks like entities or a CDATA end, multi-byte UTF-8,
// doubled blanks, tabs, line breaks and carriage returns must all come back unchanged. XML
// attribute-value normalisation would turn literal tabs, line feeds and carriage returns into
// blanks, so the writer has to keep them as character references.
TEST(ScoresFile, NamesAndPointsSurviveASaveAndALoad) {
    std::vector<std::string> const names{
        "",
        "<tag> & \"quoted\" 'single'",
        "J\xc3\xb6rg M\xc3\xbcller",
        "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae",
        "  two  blanks  ",
        "tab\there",
        "line\nbreak\r\n",
        "&amp; &#65; ]]>",
    };
    for (auto const& name : names) {
        SCOPED_TRACE(name);
        DataHome dataHome;
        ScoreTable const table{{name, 42}, {"other", -7}};
        ASSERT_EQ(saveScores(table), std::nullopt);
        auto loaded = loadScores(dataHome.scoresFile());
        ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded))
            << std::get<ScoreError>(loaded).errMsg;
        EXPECT_EQ(std::get<ScoreTable>(loaded), table);
    }
}

} // namespace

namespace {

// symlink_status does not follow a link, so the permissions reported are those of the entry named,
// not of a file it might point to.
std::filesystem::file_status linkStatus(std::filesystem::path const& path) {
    return std::filesystem::symlink_status(path);
}

// Each row sets the old file's mode and gives the mode the replacement must have: the permission
// bits are carried over, while set-user-ID, set-group-ID and sticky are dropped.
TEST(SaveScores, KeepsThePermissionBitsOfTheOldFileButNotItsSpecialBits) {
    using std::filesystem::perms;
    struct Row {
        char const* name;
        perms old;
        perms kept;
    };
    auto const readWrite = perms::owner_read | perms::owner_write | perms::group_read;
    auto const runnable = perms::owner_all | perms::group_read | perms::group_exec |
                          perms::others_read | perms::others_exec;
    std::vector<Row> const rows{
        {"read and write bits", readWrite, readWrite},
        {"set-user-ID, set-group-ID and sticky",
         runnable | perms::set_uid | perms::set_gid | perms::sticky_bit, runnable},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        DataHome dataHome;
        writeFile(dataHome.scoresFile(), "old");
        std::filesystem::permissions(dataHome.scoresFile(), row.old);
        // Checks that the mode really was set before the save, so a file system that ignored
        // permissions(...) cannot make the test pass for the wrong reason.
        ASSERT_EQ(linkStatus(dataHome.scoresFile()).permissions(), row.old);
        ASSERT_EQ(saveScores(falling(2, 20)), std::nullopt);
        EXPECT_EQ(linkStatus(dataHome.scoresFile()).permissions(), row.kept);
    }
}

// Sets the process's file mode creation mask for one scope.
class ScopedUmask {
public:
    // umask returns the mask it replaces, which the destructor puts back.
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ScopedUmask(ScopedUmask const&) = delete;
    ScopedUmask& operator=(ScopedUmask const&) = delete;
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

// With mask 022 a folder made as usual would be 755; every folder the save creates, from new down
// to vurn, must be 700, while kept, which existed before, keeps its 755.
TEST(SaveScores, MakesTheFoldersItCreatesPrivateAndLeavesTheOthersAlone) {
    using std::filesystem::perms;
    ScopedUmask mask(022);
    TempFolder root;
    auto const open = perms::owner_all | perms::group_read | perms::group_exec |
                      perms::others_read | perms::others_exec;
    std::filesystem::create_directories(root.path() / "kept");
    std::filesystem::permissions(root.path() / "kept", open);
    auto const home = root.path() / "kept" / "new" / "share";
    ScopedVariable xdg("XDG_DATA_HOME", home.string());
    ASSERT_EQ(saveScores(falling(1, 10)), std::nullopt);
    for (auto const& folder : {home.parent_path(), home, home / "vurn"}) {
        SCOPED_TRACE(folder.string());
        EXPECT_EQ(linkStatus(folder).permissions(), perms::owner_all);
    }
    EXPECT_EQ(linkStatus(root.path() / "kept").permissions(), open);
    // A folder the player made keeps the mode the player gave it.
    std::filesystem::permissions(home / "vurn", open);
    ASSERT_EQ(saveScores(falling(1, 10)), std::nullopt);
    EXPECT_EQ(linkStatus(home / "vurn").permissions(), open);
}

// A relative link is resolved from the link's own folder; after the save the link is still a link
// and the folder of its target holds only the target, so the temporary file was made and renamed
// in that folder.
TEST(SaveScores, ReplacesTheFileALinkPointsToAndKeepsTheLink) {
    DataHome dataHome;
    auto const real = dataHome.root() / "elsewhere" / "my-scores.xml";
    writeFile(real, "old");
    std::filesystem::create_directories(dataHome.folder());
    std::filesystem::create_symlink("../elsewhere/my-scores.xml", dataHome.scoresFile());
    ASSERT_EQ(saveScores(falling(2, 20)), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(linkStatus(dataHome.scoresFile())));
    auto loaded = loadScores(real);
    ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded));
    EXPECT_EQ(std::get<ScoreTable>(loaded), falling(2, 20));
    EXPECT_EQ(folderNames(real.parent_path()), std::vector<std::string>{"my-scores.xml"});
}

// Leftovers named .vurn-save-<digits>.tmp are removed unless some process holds a lock on them.
TEST(SaveScores, RemovesTheTemporaryFilesThatNoRunningSaveOwns) {
    DataHome dataHome;
    auto const folder = dataHome.folder();
    writeFile(folder / ".vurn-save-999999991.tmp", "left by a save that was killed");
    writeFile(folder / ".vurn-save-12.tmp", "left as well");
    // A save in progress elsewhere holds its file locked.
    auto const running = folder / ".vurn-save-999999992.tmp";
    writeFile(running, "being written");
    int const held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock locks belong to the open file description, so this lock conflicts with one the save
    // takes through a descriptor of its own, even though both are in this one process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_EQ(saveScores(falling(1, 10)), std::nullopt);
    ::close(held);
    EXPECT_EQ(folderNames(folder),
              (std::vector<std::string>{".vurn-save-999999992.tmp", "scores.xml"}));
}

// In a folder anyone may write to, a leftover of the player's own is removed while one owned by
// another user stays, content included.
TEST(SaveScores, LeavesAnotherUsersTemporaryFileAlone) {
    DataHome dataHome;
    auto const folder = dataHome.folder();
    std::filesystem::create_directories(folder);
    // A folder anyone may write to, without the sticky bit that would keep others' files safe.
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    auto const theirs = folder / ".vurn-save-5.tmp";
    writeFile(theirs, "another user's");
    std::filesystem::permissions(
        theirs, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    // The other owner is 65534, or 65533 when the test itself runs as 65534, so the file never
    // ends up owned by the user running the save.
    uid_t const other = ::geteuid() == 65534 ? 65533 : 65534;
    // Only root can give a file away, so without root the test is skipped rather than run on a
    // file that is still the player's own.
    if (::chown(theirs.c_str(), other, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    writeFile(folder / ".vurn-save-6.tmp", "the player's own leftover");
    ASSERT_EQ(saveScores(falling(1, 10)), std::nullopt);
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{".vurn-save-5.tmp", "scores.xml"}));
    EXPECT_EQ(readFile(theirs), "another user's");
}

// What `save` gives when a player for whom permission bits count runs it: "" for success, the
// error's text otherwise. Root passes the bits by, so as root the save runs in a child process as
// the user nobody, who is given the data folder and what it holds first.
std::string savedByAPlayer(DataHome const& dataHome, std::optional<ScoreError> (*save)()) {
    if (::geteuid() != 0) {
        auto const error = save();
        return error ? showScoreError(*error) : "";
    }
    // lchown changes a link itself and not the file it points to; the iterator does not list the
    // folder it starts from, which is why the folder is given to nobody on its own just below.
    uid_t const nobody = 65534;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(dataHome.folder()))
        EXPECT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
    EXPECT_EQ(::chown(dataHome.folder().c_str(), nobody, nobody), 0);
    int answer[2];
    EXPECT_EQ(::pipe(answer), 0);
    pid_t const child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        // The group is changed first because a process that has already become nobody may no
        // longer change its group; exit status 2 reports that failure to the waitpid check below.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            std::_Exit(2);
        auto const error = save();
        std::string const text = error ? showScoreError(*error) : "";
        static_cast<void>(::write(answer[1], text.data(), text.size()));
        std::_Exit(0);
    }
    ::close(answer[1]);
    std::string text;
    char block[256];
    for (ssize_t got; (got = ::read(answer[0], block, sizeof block)) > 0;)
        text.append(block, static_cast<std::size_t>(got));
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return text;
}

// A folder the player may write to but not read cannot be opened to be locked; its save goes on
// without the lock, as on a file system without locks, and without flushing the folder it holds
// no descriptor of, so it has nothing to warn about.
TEST(AddStoredScore, AFolderThatCanBeWrittenButNotReadStillSaves) {
    // After this save the folder holds scores.xml; its mode is then set to 300, write and search
    // for the owner only, so the folder can take new entries but cannot be opened to read or lock.
    DataHome dataHome;
    ASSERT_EQ(saveScores(falling(2, 20)), std::nullopt);
    std::filesystem::permissions(dataHome.folder(), std::filesystem::perms::owner_write |
                                                        std::filesystem::perms::owner_exec);
    // A child that saves as another user writes to the captured standard error too.
    testing::internal::CaptureStderr();
    std::string const error = savedByAPlayer(dataHome, [] { return addStoredScore({"new", 15}); });
    std::string const written = testing::internal::GetCapturedStderr();
    // Gives the owner all bits back before the checks, so the file can be loaded and the test's
    // home removed afterwards.
    std::filesystem::permissions(dataHome.folder(), std::filesystem::perms::owner_all);
    EXPECT_EQ(error, "");
    EXPECT_EQ(written, "");
    auto loaded = loadScores(dataHome.scoresFile());
    ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded));
    // The new 15 lands between p20 and p10, and the folder holds no leftover temporary file.
    EXPECT_EQ(std::get<ScoreTable>(loaded), (ScoreTable{{"p20", 20}, {"new", 15}, {"p10", 10}}));
    EXPECT_EQ(folderNames(dataHome.folder()), std::vector<std::string>{"scores.xml"});
}

// Folders take the names .vurn-save-<n>.tmp for the thousand numbers from this process's ID up;
// the save must report create failing with "File exists" and leave the old file as it was.
TEST(SaveScores, AFolderWhoseTemporaryNamesAreAllTakenEndsTheSave) {
    DataHome dataHome;
    auto const folder = dataHome.folder();
    writeFile(dataHome.scoresFile(), "old");
    // Folders are no save's leftovers, so no clean-up frees their names.
    for (long number = ::getpid(); number < ::getpid() + 1000; ++number)
        std::filesystem::create_directories(folder /
                                            (".vurn-save-" + std::to_string(number) + ".tmp"));
    auto const error = saveScores(falling(1, 10));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->errMsg.find(": create: File exists"), std::string::npos) << error->errMsg;
    EXPECT_EQ(readFile(dataHome.scoresFile()), "old");
}

// In the full table 100 to 10, the new 55 goes in at index 5, after p60 and before p50, and p10
// drops off the end.
TEST(AddStoredScore, PutsTheEntryIntoTheStoredTable) {
    struct Row {
        char const* name;
        std::optional<ScoreTable> stored; // none for no file yet
        ScoreTable expected;
    };
    Score const entry{"new", 55};
    ScoreTable const full = falling(10, 100);
    ScoreTable withEntry = full;
    withEntry.insert(withEntry.begin() + 5, entry);
    withEntry.pop_back();
    std::vector<Row> const rows{
        {"no file yet", std::nullopt, {entry}},
        {"a full table, which keeps ten", full, withEntry},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        DataHome dataHome;
        if (row.stored) {
            ASSERT_EQ(saveScores(*row.stored), std::nullopt);
        }
        ASSERT_EQ(addStoredScore(entry), std::nullopt);
        auto loaded = loadScores(dataHome.scoresFile());
        ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded));
        EXPECT_EQ(std::get<ScoreTable>(loaded), row.expected);
        EXPECT_EQ(folderNames(dataHome.folder()), std::vector<std::string>{"scores.xml"});
    }
}

// The file is cut short inside an attribute, so it cannot be parsed; adding a score returns
// exactly the load's error and writes nothing, so an unreadable table is never replaced by one
// holding only the new entry.
TEST(AddStoredScore, AFileThatCannotBeReadGivesItsErrorAndStaysAsItIs) {
    DataHome dataHome;
    std::string const unreadable = "<scores version=\"1\"><score name=\"Ada\" score=\"9";
    writeFile(dataHome.scoresFile(), unreadable);
    auto const loaded = loadScores(dataHome.scoresFile());
    ASSERT_TRUE(std::holds_alternative<ScoreError>(loaded));
    EXPECT_EQ(addStoredScore({"new", 55}), std::get<ScoreError>(loaded));
    EXPECT_EQ(readFile(dataHome.scoresFile()), unreadable);
    EXPECT_EQ(folderNames(dataHome.folder()), std::vector<std::string>{"scores.xml"});
}

// Adding a score needs the file's path before anything else, so its error is the same one
// scoresFilePath gives.
TEST(AddStoredScore, WithoutAnyHomeIsTheErrorOfLocatingTheFile) {
    ScopedVariable xdg("XDG_DATA_HOME", std::nullopt);
    ScopedVariable home("HOME", std::nullopt);
    auto const path = scoresFilePath();
    ASSERT_TRUE(std::holds_alternative<ScoreError>(path));
    EXPECT_EQ(addStoredScore({"new", 55}), std::get<ScoreError>(path));
}

// Every file in `folder` with its content.
std::map<std::string, std::string> folderFiles(std::filesystem::path const& folder) {
    std::map<std::string, std::string> files;
    for (auto const& name : folderNames(folder))
        files[name] = readFile(folder / name);
    return files;
}

// In the second row the save replaces docs/notes.txt through the link, so the names placed beside
// the target are built from whichever file is being replaced.
TEST(SaveScores, TouchesNoFileBesideTheScoresThatIsNotItsOwn) {
    struct Row {
        char const* name;
        char const* link;   // what "scores.xml" links to, from the data folder; "" for no link
        char const* target; // the file that the save replaces, from the data home
    };
    std::vector<Row> const rows{
        {"a plain scores file", "", "vurn/scores.xml"},
        {"scores.xml linking to a file of the player's", "../docs/notes.txt", "docs/notes.txt"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        DataHome dataHome;
        auto const target = dataHome.root() / row.target;
        std::string const targetName = target.filename().string();
        std::map<std::string, std::string> others;
        // Names like the game's temporary files, in the forms other programs use.
        std::vector<std::string> const names{
            targetName + ".1.tmp",       targetName + ".20240101.tmp",
            "." + targetName + ".7.tmp", "vurn-save-12.tmp",
            ".vurn-save-.tmp",           ".vurn-save-1a.tmp",
            ".vurn-save-12.tmp~",        "x.vurn-save-12.tmp"};
        for (std::string const& name : names)
            others[name] = "not the game's: " + name;
        for (auto const& [name, content] : others)
            writeFile(target.parent_path() / name, content);
        writeFile(target, "old");
        if (*row.link != 0) {
            std::filesystem::create_directories(dataHome.folder());
            std::filesystem::create_symlink(row.link, dataHome.scoresFile());
        }
        ASSERT_EQ(saveScores(falling(2, 20)), std::nullopt);
        auto files = folderFiles(target.parent_path());
        // The target read directly must equal scores.xml read through the path the game uses, so
        // in the link row the link now leads to the new document.
        EXPECT_EQ(files[targetName], readFile(dataHome.scoresFile()));
        EXPECT_NE(files[targetName], "old");
        files.erase(targetName);
        EXPECT_EQ(files, others);
    }
}

// A child process saving `table`, killed with SIGKILL after `delay`; true when it ran to its end
// before the kill.
bool saveKilledAfter(ScoreTable const& table, std::chrono::nanoseconds delay) {
    pid_t const child = ::fork();
    if (child == 0) {
        // _Exit ends the child without running exit handlers or destructors, so nothing the child
        // inherited from the test process is flushed or torn down twice.
        static_cast<void>(saveScores(table));
        std::_Exit(0);
    }
    auto const until = std::chrono::steady_clock::now() + delay;
    int status = 0;
    while (std::chrono::steady_clock::now() < until)
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return WIFEXITED(status);
}

// Under the sanitizers a fork costs many times more: fewer rounds there, but as many on a slow
// machine as on a fast one.
#if defined(__SANITIZE_ADDRESS__)
constexpr int killRounds = 100;
#else
// The round count; each round forks one child and kills it or lets it finish.
constexpr int killRounds = 300;
#endif

// Whatever instant a save is killed at, loading must give the table from before that save or the
// one it was writing, never a mix, a damaged file or an error.
TEST(SaveScores, AKilledSaveLeavesTheOldTableOrTheNewOne) {
    DataHome dataHome;
    ScoreTable current = falling(10, 1000);
    ASSERT_EQ(saveScores(current), std::nullopt);
    // One whole save in a child gives the first span over which the kills are spread; the span
    // then follows the machine's load, shrinking when a save ends before its kill. The first
    // kill only stops a save that hangs.
    auto const start = std::chrono::steady_clock::now();
    ASSERT_TRUE(saveKilledAfter(current, std::chrono::minutes(2)));
    auto span = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - start);
    // A fixed seed gives the same sequence of draws on every run; the delays still follow the
    // span, which depends on the machine.
    std::mt19937 random(12);
    int killedOld = 0;
    int killedNew = 0;
    for (int round = 0; round < killRounds; ++round) {
        // Round r adds an entry of 995 + r, so every round's next table differs from the current
        // one and the two can be told apart.
        ScoreTable const next = insertScore({"r" + std::to_string(round), 995 + round}, current);
        auto const delay = std::chrono::nanoseconds(
            std::uniform_int_distribution<std::int64_t>(0, span.count())(random));
        bool const finished = saveKilledAfter(next, delay);
        auto loaded = loadScores(dataHome.scoresFile());
        ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded))
            << "round " << round << ": " << std::get<ScoreError>(loaded).errMsg;
        ScoreTable const& table = std::get<ScoreTable>(loaded);
        // Only the table before the save or the one it was writing is accepted; a save that ran to
        // its end must have left the new one.
        ASSERT_TRUE(table == current || table == next) << "round " << round;
        if (finished) {
            ASSERT_EQ(table, next) << "round " << round;
        }
        (table == current ? killedOld : killedNew) += finished ? 0 : 1;
        // A finished save shortens the span by a quarter and a killed one lengthens it by an
        // eighth: from 8 ms, a finish gives 6 ms and a kill 9 ms, so kills keep landing across the
        // whole save.
        span = finished ? span * 3 / 4 : span * 9 / 8;
        current = table;
    }
    // Kills hit before and after the commit alike, or the test proves little.
    RecordProperty("killsBeforeTheCommit", killedOld);
    // RecordProperty adds both counts to GoogleTest's report, so the balance of a run can be read
    // there.
    RecordProperty("killsAfterTheCommit", killedNew);
    EXPECT_GT(killedOld, 0);
    EXPECT_GT(killedNew, 0);
    // More than a quarter of the rounds must end in a kill, or the span has drifted past the
    // length of a save.
    EXPECT_GT(killedNew + killedOld, killRounds / 4);
    // The next save clears what the killed ones left.
    ASSERT_EQ(saveScores(current), std::nullopt);
    // A whole save after the killed ones removes every temporary file they left, since no running
    // save holds a lock on any of them.
    EXPECT_EQ(folderNames(dataHome.folder()), std::vector<std::string>{"scores.xml"});
}

} // namespace
