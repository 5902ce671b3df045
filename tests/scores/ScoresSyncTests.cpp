// The save's calls that make it durable, seen from the C library's side: this program is linked
// with fsync, rename and flock wrapped (-Wl,--wrap), so each call of the scores module is
// recorded, a folder flush can be made to fail, and locks can fail as they do on a file system
// without them.
#include "scores/Scores.hpp"
#include "support/DataHome.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int __real_fsync(int descriptor);
extern "C" int __real_rename(char const* from, char const* to);
extern "C" int __real_flock(int descriptor, int operation);

namespace {

std::vector<std::string> calls;
int folderFlushFailure = 0; // the errno a folder flush fails with, 0 for none
int lockFailure = 0;        // the errno the next locks fail with
int lockFailuresLeft = 0;   // how many locks fail: bounded, so that a save that retries ends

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
    return __real_rename(from, to);
}

extern "C" int __wrap_flock(int descriptor, int operation) {
    if (lockFailuresLeft > 0) {
        --lockFailuresLeft;
        errno = lockFailure;
        return -1;
    }
    return __real_flock(descriptor, operation);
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

// Without a lock a save cannot keep other saves from taking its file for a leftover, nor tell a
// leftover from a running save: it ends with the error and removes nothing but what it created.
TEST(SaveScoresLock, ALockThatFailsEndsTheSaveAndKeepsEveryFile) {
    DataHome dataHome;
    std::string const old = "<?xml version=\"1.0\"?>\n<scores version=\"1\"/>\n";
    writeFile(dataHome.scoresFile(), old);
    writeFile(dataHome.folder() / ".vurn-save-1.tmp", "maybe a save in progress");
    lockFailure = ENOLCK;
    lockFailuresLeft = 100;
    auto const error = saveScores(table);
    lockFailuresLeft = 0;
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errLevel, fatalLevel);
    EXPECT_THAT(error->errMsg, testing::StartsWith(dataHome.folder().string() + "/.vurn-save-"));
    EXPECT_THAT(error->errMsg, testing::HasSubstr(": lock: No locks available"));
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(dataHome.folder()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".vurn-save-1.tmp", "scores.xml"}));
    EXPECT_EQ(readFile(dataHome.scoresFile()), old);
}

} // namespace
