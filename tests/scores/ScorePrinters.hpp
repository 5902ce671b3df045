#pragma once

#include "scores/Scores.hpp"

#include <ostream>

// Entries and errors in GoogleTest's messages as a player would read them, not as bytes.
inline void PrintTo(Score const& score, std::ostream* out) {
    *out << "{" << score.name << ", " << score.score << "}";
}

inline void PrintTo(ScoreError const& error, std::ostream* out) {
    *out << showScoreError(error);
}
