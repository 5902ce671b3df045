#include "HighScoreWindow.hpp"
#include "Shell.hpp"

#include <variant>

namespace Main {

namespace {

[[nodiscard]] bool isControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7f;
}

// U+0080 to U+009F, the second set of control characters, in their two-byte UTF-8 form.
[[nodiscard]] bool isSecondControlSet(std::string_view text, std::size_t at) {
    return static_cast<unsigned char>(text[at]) == 0xc2 && at + 1 < text.size() &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

// The table the new entry goes into. A file that exists but cannot be read gives none: the
// player's scores in it must not be replaced by a table of one.
[[nodiscard]] std::optional<ScoreTable> storedTable() {
    auto const path = scoresFilePath();
    if (auto const* error = std::get_if<ScoreError>(&path)) {
        printScoreError(*error);
        return ScoreTable{};
    }
    auto loaded = loadScores(std::get<std::filesystem::path>(path));
    if (auto const* error = std::get_if<ScoreError>(&loaded)) {
        printScoreError(*error);
        return std::nullopt;
    }
    return std::get<ScoreTable>(std::move(loaded));
}

} // namespace

std::string storableName(std::string_view typed) {
    std::string name;
    for (std::size_t at = 0; at < typed.size(); ++at) {
        if (isSecondControlSet(typed, at)) {
            ++at;
            continue;
        }
        if (!isControlByte(static_cast<unsigned char>(typed[at])))
            name += typed[at];
    }
    return name;
}

bool onAddScoreClicked(ScoreEntry const& entry) {
    entry.playClick();
    std::int32_t const points = *entry.lastScore;
    std::string const name = storableName(Gui::windowGetText(present(entry.nameWindow)));
    if (auto const table = storedTable()) {
        if (auto const failure = saveScores(insertScore(Score{name, points}, *table)))
            printScoreError(*failure);
        else
            Gui::setProperty(present(entry.addScoreGroup), text::visible, text::hiddenCapitalised);
    }
    showEndGameScores();
    return true;
}

void showEndGameScores() {
    fillScoreList(present(Gui::getWindow(names::endScores)));
}

} // namespace Main
