#include "scores/HighScoreWindow.hpp"
#include "shell/Shell.hpp"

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

// What kept the entry out of the scores file, if anything did. A file that exists but cannot be
// read gives its error and stays as it is: the player's scores in it must not be replaced by a
// table of one. A data folder that cannot be found is reported here, and then the save is tried
// all the same and reports its own failure.
[[nodiscard]] std::optional<ScoreError> storeScore(Score const& entry) {
    auto const path = scoresFilePath();
    if (auto const* error = std::get_if<ScoreError>(&path))
        printScoreError(*error);
    return addStoredScore(entry);
}

// The player sees in the entry group why the score is not in the table: the output line alone
// goes unseen by whoever plays from a desktop launcher.
void showSaveFailure(ScoreError const& error) {
    Gui::windowSetText(present(Gui::getWindow(names::saveFailure)),
                       std::string(text::scoreNotSaved) + error.errMsg);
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
    if (auto const failure = storeScore(Score{name, points})) {
        printScoreError(*failure);
        showSaveFailure(*failure);
    } else {
        Gui::setProperty(present(entry.addScoreGroup), text::visible, text::hiddenCapitalised);
    }
    showEndGameScores();
    return true;
}

void showEndGameScores() {
    fillScoreList(present(Gui::getWindow(names::endScores)));
}

} // namespace Main
