#include "scores/HighScoreWindow.hpp"
#include "shell/Shell.hpp"
#include "utf8/Utf8.hpp"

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
    Gui::windowSetText(present(Gui::getWindow(names::saveFailure)), saveFailureText(error.errMsg));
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

std::string saveFailureText(std::string_view why) {
    // A long reason is mostly a deep path. Its start and its end (the file, what was being done
    // and the system's word for what went wrong) fit the entry group's four lines together with
    // the words before them; the group cuts whatever still does not fit at its end.
    constexpr std::size_t head = 50;
    constexpr std::size_t tail = 70;
    // A path need not be UTF-8. A byte that is not shows as U+FFFD rather than vanishing, so that
    // the window never names a folder that does not exist.
    std::u32string shown = utf8::decode(why, utf8::Malformed::Replace);
    if (shown.size() > head + 1 + tail)
        shown = shown.substr(0, head) + U'\u2026' + shown.substr(shown.size() - tail);
    return std::string(text::scoreNotSaved) + utf8::encode(shown);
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
