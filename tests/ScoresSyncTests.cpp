// The save's calls that make it durable, seen from the C library's side: this program is linked
// with fsync and rename wrapped (-Wl,--wrap), so each call of the scores module is recorded and
// a folder flush can be made to fail.
#include "DataHome.hpp"
#include "Scores.hpp"

#include <algorithm>
#include <cerrno>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int __real_fsync(int descriptor);
extern "C" int __real_rename(char const* from, char const* to);

namespace {

std::vector<std::string> calls;
int folderFlushFailure = 0; // the errno a folder flush fails with, 0 for none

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

} // namespace
