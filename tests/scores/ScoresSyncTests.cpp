// The save's calls that make it durable, seen from the C library's side: this program is linked
// with fsync, rename, flock and nanosleep wrapped (-Wl,--wrap), so each call of the scores module
// is recorded, a folder flush can be made to fail, locks can fail as they do on a file system
// without them, a rename can be slowed and a save's wait for the lock can be stepped through.
#include "ScorePrinters.hpp"
#include "scores/Scores.hpp"
#include "support/DataHome.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern "C" int __real_fsync(int descriptor);
extern "C" int __real_rename(char const* from, char const* to);
extern "C" int __real_flock(int descriptor, int operation);
extern "C" int __real_nanosleep(timespec const* span, timespec* left);

namespace {

std::vector<std::string> calls;
int folderFlushFailure = 0; // the errno a folder flush fails with, 0 for none
int lockFailure = 0;        // the errno the failing locks fail with
int locksPassing = 0;       // how many locks succeed before the failures begin
int lockFailuresLeft = 0;   // how many locks fail: bounded, so that a save that retries ends
long renameDelay = 0;       // nanoseconds each rename waits before it is done
// Runs in place of each sleep of a save that waits for the lock; none sleeps as usual.
std::function<void()> duringWait;
// Runs once, when the next lock is asked for.
std::function<void()> atNextLock;
int waits = 0; // the sleeps of saves waiting for the lock

} // namespace

extern "C" int __wrap_fsync(int descriptor) {
    struct stat status {};
    bool const folder = ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
    calls.push_back(folder ? "flush folder" : "flush file");
    if (folder && folderFlushFailure != 0) {
        errno = folderFlushFailure;
        return -1;
    }
    return __real_fsync(descriptor);
}

extern "C" int __wrap_rename(char const* from, char const* to) {
    calls.push_back("rename");
    timespec const delay{0, renameDelay};
    __real_nanosleep(&delay, nullptr);
    return __real_rename(from, to);
}

extern "C" int __wrap_flock(int descriptor, int operation) {
    if (atNextLock) {
        auto const step = std::move(atNextLock);
        atNextLock = nullptr;
        step();
    }
    if (lockFailuresLeft > 0 && locksPassing > 0) {
        --locksPassing;
    } else if (lockFailuresLeft > 0) {
        --lockFailuresLeft;
        errno = lockFailure;
        return -1;
    }
    return __real_flock(descriptor, operation);
}

extern "C" int __wrap_nanosleep(timespec const* span, timespec* left) {
    ++waits;
    if (!duringWait)
        return __real_nanosleep(span, left);
    duringWait();
    return 0;
}

namespace {

ScoreTable const table{{"Ann", 20}, {"Bob", 10}};

TEST(SaveScoresOrder, FlushesTheFileThenRenamesThenFlushesTheFolder) {
    DataHome dataHome;
    calls.clear();
    ASSERT_EQ(saveScores(table), std::nullopt);
    EXPECT_EQ(calls, (std::vector<std::string>{"flush file", "rename", "flush folder"}));
}

TEST(SaveScoresOrder, AFolderThatCannotBeFlushedDoesNotFailTheSave) {
    struct Row {
        int failure;
        char const* written; // on standard error; "" for nothing
    };
    std::vector<Row> const rows{
        {EINVAL, ""}, // a file system that cannot flush folders
        {EIO, "flush folder: Input/output error"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.failure);
        DataHome dataHome;
        folderFlushFailure = row.failure;
        testing::internal::CaptureStderr();
        auto const error = saveScores(table);
        std::string const written = testing::internal::GetCapturedStderr();
        folderFlushFailure = 0;
        EXPECT_EQ(error, std::nullopt);
        auto loaded = loadScores(dataHome.scoresFile());
        ASSERT_TRUE(std::holds_alternative<ScoreTable>(loaded));
        EXPECT_EQ(std::get<ScoreTable>(loaded), table);
        if (*row.written == 0) {
            EXPECT_EQ(written, "");
        } else {
            EXPECT_THAT(written, testing::StartsWith("warning: " + dataHome.folder().string()));
            EXPECT_THAT(written, testing::HasSubstr(row.written));
            EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
        }
    }
}

ScoreTable tableAt(std::filesystem::path const& file) {
    auto loaded = loadScores(file);
    if (auto const* error = std::get_if<ScoreError>(&loaded))
        ADD_FAILURE() << showScoreError(*error);
    return std::get_if<ScoreTable>(&loaded) ? std::get<ScoreTable>(loaded) : ScoreTable{};
}

ScoreTable storedTable(DataHome const& dataHome) {
    return tableAt(dataHome.scoresFile());
}

// On a file system without locks a save goes on without them, as saves did before games waited
// for one another; as it cannot tell a leftover from a running save's file, it removes none.
// Any other lock failure ends the save with its error and every file kept.
TEST(SaveScoresLock, WithoutLocksTheSaveGoesOnAndAnyOtherLockFailureEndsIt) {
    struct Row {
        int failure;
        int passing;        // locks that succeed first: 1 lets the folder's lock through
        int failing;        // locks that fail then: 1 fails the folder's lock alone
        char const* ending; // of the error's message; "" for a save that succeeds
        char const* within; // the file the message names, from the data folder
    };
    std::vector<Row> const rows{
        {ENOLCK, 0, 100, "", ""},
        {EOPNOTSUPP, 0, 100, "", ""},
        {ENOSYS, 0, 100, "", ""},
        {ENOLCK, 0, 1, "", ""},
        {EIO, 0, 1, ": lock: Input/output error", ""},
        {EIO, 0, 100, ": lock: Input/output error", ""},
        {EIO, 1, 100, ": lock: Input/output error", "/.vurn-save-"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(std::to_string(row.failure) + " after " + std::to_string(row.passing) + ", " +
                     std::to_string(row.failing) + " times");
        DataHome dataHome;
        std::string const old = "<?xml version=\"1.0\"?>\n<scores version=\"1\"/>\n";
        writeFile(dataHome.scoresFile(), old);
        writeFile(dataHome.folder() / ".vurn-save-1.tmp", "maybe a save in progress");
        lockFailure = row.failure;
        locksPassing = row.passing;
        lockFailuresLeft = row.failing;
        auto const error = addStoredScore({"Ann", 20});
        lockFailuresLeft = 0;
        EXPECT_EQ(folderNames(dataHome.folder()),
                  (std::vector<std::string>{".vurn-save-1.tmp", "scores.xml"}));
        if (*row.ending == 0) {
            EXPECT_EQ(error, std::nullopt);
            EXPECT_EQ(storedTable(dataHome), (ScoreTable{{"Ann", 20}}));
            continue;
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->errLevel, fatalLevel);
        EXPECT_THAT(error->errMsg, testing::StartsWith(dataHome.folder().string() + row.within));
        EXPECT_THAT(error->errMsg, testing::EndsWith(row.ending));
        EXPECT_EQ(readFile(dataHome.scoresFile()), old);
    }
}

// The lock another game's save holds on the data folder, for one scope.
class OtherGameSaving {
public:
    explicit OtherGameSaving(std::filesystem::path const& folder)
        : m_descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_EQ(__real_flock(m_descriptor, LOCK_EX | LOCK_NB), 0);
    }
    OtherGameSaving(OtherGameSaving const&) = delete;
    OtherGameSaving& operator=(OtherGameSaving const&) = delete;
    ~OtherGameSaving() { end(); }

    void end() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    int m_descriptor;
};

// A scope in which the sleeps of a save waiting for the lock run `step` instead.
class WaitsRun {
public:
    explicit WaitsRun(std::function<void()> step) {
        waits = 0;
        duringWait = std::move(step);
    }
    WaitsRun(WaitsRun const&) = delete;
    WaitsRun& operator=(WaitsRun const&) = delete;
    ~WaitsRun() { duringWait = nullptr; }
};

TEST(SaveScoresLock, ASecondSaveWaitsForTheFirstAndAddsToTheTableItWrote) {
    DataHome dataHome;
    ASSERT_EQ(saveScores({{"Ann", 20}}), std::nullopt);
    OtherGameSaving first(dataHome.folder());
    // The first game ends its save while the second waits: its table is on disk, then its
    // lock is let go.
    WaitsRun const firstEnds([&] {
        if (waits == 3) {
            writeFile(dataHome.scoresFile(), "<scores version=\"1\"><score name=\"Ann\" "
                                             "score=\"20\"/><score name=\"Bob\" score=\"10\"/>"
                                             "</scores>");
            first.end();
        }
    });
    ASSERT_EQ(addStoredScore({"Cy", 15}), std::nullopt);
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(storedTable(dataHome), (ScoreTable{{"Ann", 20}, {"Cy", 15}, {"Bob", 10}}));
}

TEST(SaveScoresLock, ASaveThatWaitsInVainGivesUpAndChangesNothing) {
    struct Row {
        char const* name;
        std::optional<ScoreError> (*save)();
    };
    std::vector<Row> const rows{
        {"adding a score",
         [] {
             return addStoredScore({"Cy", 15});
         }},
        {"saving a table",
         [] {
             return saveScores({{"Cy", 15}});
         }},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        DataHome dataHome;
        std::string const old = "<?xml version=\"1.0\"?>\n<scores version=\"1\"/>\n";
        writeFile(dataHome.scoresFile(), old);
        OtherGameSaving const other(dataHome.folder());
        WaitsRun const neverEnds([] {});
        auto const error = row.save();
        EXPECT_GT(waits, 0);
        EXPECT_EQ(error, (ScoreError{fatalLevel, dataHome.folder().string() +
                                                     ": lock: another game is saving the scores"}));
        EXPECT_EQ(readFile(dataHome.scoresFile()), old);
        EXPECT_EQ(folderNames(dataHome.folder()), std::vector<std::string>{"scores.xml"});
    }
}

// The document of a scores file holding `table`, written by hand.
std::string documentOf(ScoreTable const& table) {
    std::string text = "<scores version=\"1\">";
    for (Score const& entry : table)
        text +=
            "<score name=\"" + entry.name + "\" score=\"" + std::to_string(entry.score) + "\"/>";
    return text + "</scores>";
}

// The scores file is a link; the save replaces the file the link ends at and takes its lock in
// that file's folder, where other saves of that file take it too.
class SaveThroughALink : public testing::Test {
protected:
    SaveThroughALink() {
        writeFile(first, documentOf({{"Ann", 20}}));
        writeFile(second, documentOf({{"Bob", 10}}));
        std::filesystem::create_directories(dataHome.folder());
        std::filesystem::create_symlink(first, dataHome.scoresFile());
    }

    DataHome dataHome;
    std::filesystem::path const first = dataHome.root() / "first" / "scores.xml";
    std::filesystem::path const second = dataHome.root() / "second" / "scores.xml";
};

TEST_F(SaveThroughALink, ALinkPointedElsewhereAtTheLockMixesNoTwoTables) {
    atNextLock = [&] {
        std::filesystem::remove(dataHome.scoresFile());
        std::filesystem::create_symlink(second, dataHome.scoresFile());
    };
    ASSERT_EQ(addStoredScore({"Cy", 15}), std::nullopt);
    EXPECT_EQ(atNextLock, nullptr);
    EXPECT_EQ(tableAt(first), (ScoreTable{{"Ann", 20}, {"Cy", 15}}));
    EXPECT_EQ(readFile(second), documentOf({{"Bob", 10}}));
}

TEST_F(SaveThroughALink, WaitsForASaveInTheFolderOfTheLinksTarget) {
    OtherGameSaving other(first.parent_path());
    WaitsRun const otherEnds([&] {
        if (waits == 2)
            other.end();
    });
    ASSERT_EQ(addStoredScore({"Cy", 15}), std::nullopt);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(tableAt(first), (ScoreTable{{"Ann", 20}, {"Cy", 15}}));
}

// Blocks until no save holds `folder`: a save then waits as long as the one before it takes,
// however slow the machine, rather than a span of time.
void untilFree(std::filesystem::path const& folder) {
    int const descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    __real_flock(descriptor, LOCK_EX);
    ::close(descriptor);
}

TEST(SaveScoresLock, EightGamesAddingAScoreAtOnceKeepAllEight) {
    constexpr int games = 8; // fewer than ten, so that the table keeps every one
    DataHome dataHome;
    std::filesystem::create_directories(dataHome.folder());
    // Each save is slowed between its load and its rename, so that without the lock every
    // game reads the table before any other has written it.
    renameDelay = 50'000'000;
    WaitsRun const waitsForTheHolder([&] { untilFree(dataHome.folder()); });
    // The games start together once the gate closes.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int game = 0; game < games; ++game) {
        pid_t const child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char ignored = 0;
            static_cast<void>(::read(gate[0], &ignored, 1));
            auto const error = addStoredScore({"game " + std::to_string(game), 100 + game});
            std::_Exit(error ? 1 : 0);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t const child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    renameDelay = 0;
    ScoreTable expected;
    for (int game = games - 1; game >= 0; --game)
        expected.push_back({"game " + std::to_string(game), 100 + game});
    EXPECT_EQ(storedTable(dataHome), expected);
    EXPECT_EQ(folderNames(dataHome.folder()), std::vector<std::string>{"scores.xml"});
}

} // namespace
