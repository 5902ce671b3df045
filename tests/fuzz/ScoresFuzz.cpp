// The scores file as the score window loads it.
#include "FuzzFiles.hpp"
#include "scores/Scores.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    auto const loaded = loadScores(fuzz::writeInput("scores.xml", fuzz::text(data, size)));
    if (auto const* table = std::get_if<ScoreTable>(&loaded))
        static_cast<void>(insertScore({"fuzz", 0}, *table));
    else
        static_cast<void>(showScoreError(std::get<ScoreError>(loaded)));
    return 0;
}
