#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The table of the best scores and its file, "scores.xml" in the player's data folder. Nothing
// is kept in memory: every load reads the file and every save replaces it whole.

// One entry of the table: the name the player typed (any text, possibly empty) and the points.
struct Score {
    std::string name;
    std::int32_t score;
    bool operator==(Score const&) const = default;
};

// Best first. A table read from the file keeps every entry it holds; only insertScore trims.
using ScoreTable = std::vector<Score>;

// The severity of a fatal error on the XML reader's scale (1 warning, 2 error, 3 fatal error).
inline constexpr int fatalLevel = 3;

// Why the scores file could not be located, read or written. Input/output failures outside the
// XML reading always carry fatalLevel.
struct ScoreError {
    int errLevel;
    std::string errMsg;
    bool operator==(ScoreError const&) const = default;
};

// The size the table is trimmed to when a score is inserted.
inline constexpr std::size_t scoreTableSize = 10;

// ScoreError {errLevel = 3, errMsg = "..."}: the line printed when the file fails.
[[nodiscard]] std::string showScoreError(ScoreError const& error);

// Less means that `a` ranks above `b`: more points rank higher; names play no part.
[[nodiscard]] std::strong_ordering compareScores(Score const& a, Score const& b);

// Places `entry` above every entry with the same or fewer points and keeps the best ten.
[[nodiscard]] ScoreTable insertScore(Score const& entry, ScoreTable const& table);

// The full path of "scores.xml"; a failure to find the data folder as a fatal ScoreError.
[[nodiscard]] std::variant<ScoreError, std::filesystem::path> scoresFilePath();

// Reads the table at `path`, best first (equal points keep their order in the file). A file that
// does not exist yet is the empty table; any other failure is a ScoreError and no table at all.
[[nodiscard]] std::variant<ScoreError, ScoreTable> loadScores(std::filesystem::path const& path);

// The table in the scores file wherever it lives now: scoresFilePath, then loadScores.
[[nodiscard]] std::variant<ScoreError, ScoreTable> loadStoredScores();

// Writes the text form of `error` as one line on standard output, the way every failure of the
// scores file is shown to the player.
void printScoreError(ScoreError const& error);

// Replaces the scores file by `table`; the error when it could not. The old file stays whole
// until the new one is complete on disk, and no temporary file is left behind. A save that
// finds another game saving waits a few seconds for it to end, then gives up with a ScoreError.
[[nodiscard]] std::optional<ScoreError> saveScores(ScoreTable const& table);

// Adds `entry` to the table in the scores file, as saveScores writes it: the table is read and
// replaced with no other save in between, so two games adding a score at once both keep it. A
// file that cannot be read gives its error and is left as it is; a missing one is the empty table.
[[nodiscard]] std::optional<ScoreError> addStoredScore(Score const& entry);
