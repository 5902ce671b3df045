#include "GameSession.hpp"

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace e2e {
namespace {

std::string menuWithoutQuit() {
    std::string layout =
        readFile(std::filesystem::path(VURN_SOURCE_DIR) / "assets/gui/layouts/mainmenu.layout");
    auto const start = layout.find("<Window type=\"OgreTray/Button\" name=\"MainMenu/Quit\">");
    std::string_view const close = "</Window>";
    auto const end = layout.find(close, start);
    if (start == std::string::npos || end == std::string::npos)
        throw std::runtime_error("mainmenu.layout has no Quit button to take out");
    return layout.erase(start, end + close.size() - start);
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

namespace fs = std::filesystem;

// Said after a failure of a game started away from its data.
constexpr std::string_view noAssetsHint = "the game reads its data from assets/ in the working "
                                          "folder: start it from the folder that holds assets/, "
                                          "or with scripts/play";

// A sound file that no one can open, root included: a link to itself.
void hitSoundLinkedToItself(fs::path const& play) {
    fs::remove(play / "assets" / "hit.ogg");
    fs::create_symlink("hit.ogg", play / "assets" / "hit.ogg");
}

// The game started from a folder without its data.
void noAssets(fs::path const& play) {
    fs::remove_all(play / "assets");
}

// A line of the file readers' own about a file they met.
bool readerLine(std::string const& line) {
    return line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0 ||
           line.rfind("fatal error: ", 0) == 0;
}

// A start that fails: the program ends with status 1 and one line of its own on standard error
// that says why (case aside), after whatever lines the file readers printed about the file they
// met, without a crash or a sanitizer's report. The line tells where the game reads its data
// exactly when the working folder holds none.
struct Failure {
    char const* name;
    PlayFolder folder;
    char const* says;
    bool afterPlay = false;
    bool noDisplay = false;
    // Changes the prepared working folder where PlayFolder cannot say it.
    std::function<void(fs::path const&)> alter{};
};

void PrintTo(Failure const& failure, std::ostream* out) {
    *out << failure.name;
}

class FailingStart : public GameSession, public testing::WithParamInterface<Failure> {};

TEST_P(FailingStart, EndsWithStatusOneAndSaysWhy) {
    Failure const& failure = GetParam();
    prepare(failure.folder);
    if (failure.alter)
        failure.alter(playFolder());
    bool const dataHere = fs::exists(playFolder() / "assets");
    if (failure.noDisplay) {
        startWithoutDisplay();
    } else {
        start();
        if (failure.afterPlay) {
            ASSERT_TRUE(waitForMenu());
            clickAt(button::play);
        }
    }
    auto const ending = waitForEnd();
    ASSERT_TRUE(ending) << "still running";
    EXPECT_FALSE(ending->signalled) << "signal " << ending->code;
    EXPECT_EQ(ending->code, 1);
    EXPECT_FALSE(sanitizerReport(errors())) << errors();
    auto const lines = linesOf(errors());
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(readerLine(lines[i])) << lines[i];
    EXPECT_EQ(lines.back().rfind("vurn: ", 0), 0u) << lines.back();
    EXPECT_NE(lowerCase(lines.back()).find(lowerCase(failure.says)), std::string::npos)
        << lines.back();
    EXPECT_EQ(lines.back().find(noAssetsHint) == std::string::npos, dataHere) << lines.back();
    EXPECT_EQ(output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, FailingStart,
    testing::Values(Failure{"NoLevels",
                            {.levels = {}, .levelList = "<levels>\n</levels>\n"},
                            "levels file empty"},
                    Failure{"NoClickSound",
                            {.assets = {{"click.ogg", std::nullopt}}},
                            "assets/click.ogg: No such file or directory"},
                    Failure{"UnopenableHitSound",
                            {},
                            "assets/hit.ogg: Too many levels of symbolic links",
                            false,
                            false,
                            hitSoundLinkedToItself},
                    // A file that opens but is no Ogg Vorbis stream is told in the decoder's words.
                    Failure{"HitSoundNotOggVorbis",
                            {.assets = {{"hit.ogg", "no sound here\n"}}},
                            "assets/hit.ogg: OggVorbisError \"openFile\" ENotVorbis"},
                    Failure{"StartedFromAnotherFolder",
                            {},
                            "./assets/sprites.png: No such file or directory",
                            false,
                            false,
                            noAssets},
                    Failure{"MenuWithoutQuit",
                            {.assets = {{"gui/layouts/mainmenu.layout", menuWithoutQuit()}}},
                            "missing button MainMenu/Quit"},
                    Failure{"MissingTileMap",
                            {.levels = {}, .levelList = levelListText({"missing.tmx"})},
                            "assets/levels/missing.tmx",
                            true},
                    Failure{"NoDisplay", {}, "display", false, true}),
    [](testing::TestParamInfo<Failure> const& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
