#include "GameSession.hpp"

#include "support/DisplayHold.hpp"

#include <X11/keysym.h>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#ifndef VURN_PROGRAM
#error "VURN_PROGRAM names the game's program"
#endif

namespace e2e {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

fs::path const sourceFolder = VURN_SOURCE_DIR;
fs::path const program = VURN_PROGRAM;
fs::path const artifactsFolder = E2E_ARTIFACTS;

constexpr milliseconds pollPeriod{100};
// The first picture of a program that is only starting, on a busy machine, under the sanitizers.
constexpr milliseconds startLimit{40000};
// Screenshots kept for the artifacts, the latest last.
constexpr std::size_t keptShots = 40;

// The largest relative move that stays inside the window from its centre, where the game
// puts the pointer back after each frame's motion.
constexpr int stepX = 399;
constexpr int stepY = 299;

// The life icons: 16 pixels wide, 26 apart from the right edge, in the strip below the field.
constexpr int lifeSlots = 3;
constexpr int lifeRight = 774;
constexpr int lifePitch = 26;
constexpr int lifeTop = 576;
constexpr int lifeSize = 16;
// A stretch of the same strip that never shows an icon or a text.
constexpr int stripNeutral = 560;

// A copy of `from` where each entry is a link to the real one, except the paths that
// `changes` names (relative to `from`): written with the given content, or left out.
void linkTree(fs::path const& from, fs::path const& to,
              std::map<std::string, std::optional<std::string>> const& changes,
              fs::path const& at = {}) {
    fs::create_directories(to);
    for (auto const& entry : fs::directory_iterator(from)) {
        fs::path const relative = at / entry.path().filename();
        std::string const key = relative.generic_string();
        auto const change = changes.find(key);
        if (change != changes.end()) {
            if (change->second)
                writeFile(to / entry.path().filename(), *change->second);
            continue;
        }
        bool const changedInside = std::any_of(changes.begin(), changes.end(), [&](auto const& c) {
            return c.first.rfind(key + "/", 0) == 0;
        });
        if (changedInside && entry.is_directory())
            linkTree(entry.path(), to / entry.path().filename(), changes, relative);
        else
            fs::create_symlink(entry.path(), to / entry.path().filename());
    }
    // New files that the real folder does not have.
    for (auto const& [key, content] : changes) {
        fs::path const path(key);
        if (content && path.parent_path() == at && !fs::exists(to / path.filename()))
            writeFile(to / path.filename(), *content);
    }
}

std::string fileName(std::string text) {
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

// The left part of each menu button, which holds no text.
Rect menuButtonEdge(button::Point centre) {
    return {centre.x - 88, centre.y - 17, 60, 34};
}

// Mesa's libraries would be unloaded when the window closes, and what they hold would then
// look lost to the leak checker: preloaded, they stay to the end (see mesaLibraries), beside
// any the scenario preloads. The checker is told that its own library is then not the first
// one loaded.
void keepMesaUnderTheLeakChecker([[maybe_unused]] Environment& environment) {
#if defined(__SANITIZE_ADDRESS__)
    std::string preload = environment["LD_PRELOAD"].value_or("");
    for (auto const& library : mesaLibraries())
        preload += (preload.empty() ? "" : ":") + library;
    environment["LD_PRELOAD"] = preload;
    char const* const options = std::getenv("ASAN_OPTIONS");
    environment["ASAN_OPTIONS"] = std::string(options ? options : "") + ":verify_asan_link_order=0";
#endif
}

} // namespace

int lifeIcons(Image const& window) {
    Image const neutral = window.crop({stripNeutral, lifeTop, lifeSize, lifeSize});
    int count = 0;
    for (int slot = 0; slot < lifeSlots; ++slot) {
        Image const icon = window.crop({lifeRight - lifePitch * slot, lifeTop, lifeSize, lifeSize});
        if (differingShare(icon, neutral) > 0.2)
            ++count;
    }
    return count;
}

bool sanitizerReport(std::string const& errors) {
    for (char const* mark : {"Sanitizer", "runtime error:", "Assertion", "terminate called",
                             "Aborted", "Segmentation fault"})
        if (errors.find(mark) != std::string::npos)
            return true;
    return false;
}

void GameSession::prepare(PlayFolder const& setup) {
    auto changes = setup.assets;
    // The scenario's own levels replace the real ones.
    for (auto const& entry : fs::directory_iterator(sourceFolder / "assets" / "levels"))
        changes.try_emplace("levels/" + entry.path().filename().string(), std::nullopt);
    std::vector<std::string> files;
    for (auto const& level : setup.levels) {
        changes["levels/" + level.file] = mapText(level);
        files.push_back(level.file);
    }
    changes["levels/levels.xml"] = setup.levelList.value_or(levelListText(files));
    linkTree(sourceFolder / "assets", playFolder() / "assets", changes);
    fs::create_directories(scratch() / "home");
}

void GameSession::start(Environment const& environment) {
    startOnDisplay({.program = program}, environment);
}

void GameSession::startThroughPlayCommand(Environment const& environment) {
    startOnDisplay({.program = sourceFolder / "scripts" / "launch",
                    .arguments = {program.parent_path().string()}},
                   environment);
}

void GameSession::startOnDisplay(Launch const& command, Environment const& environment) {
    m_display = std::make_unique<VirtualDisplay>();
    Environment variables{{"DISPLAY", m_display->name()}};
    for (auto const& [name, value] : environment)
        variables[name] = value;
    launchGame(command, variables);
}

Environment GameSession::waveOutput() const {
    auto const settings = scratch() / "alsoft.conf";
    writeFile(settings, "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\n"
                        "frequency = 44100\n\n[wave]\nfile = " +
                            mixFile().string() + "\n");
    return {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", settings.string()}};
}

void GameSession::startWithoutDisplay() {
    launchGame({.program = program}, {{"DISPLAY", std::nullopt}});
}

// The scratch home and data folder, no audio device but OpenAL Soft's null output, and
// nothing of the user's own settings.
void GameSession::launchGame(Launch const& command, Environment const& changes) {
    if (!fs::exists(playFolder()))
        prepare({});
    Environment environment{{"WAYLAND_DISPLAY", std::nullopt},
                            {"HOME", (scratch() / "home").string()},
                            {"XDG_DATA_HOME", dataHome().string()},
                            {"ALSOFT_DRIVERS", "null"},
                            {"ALSOFT_CONF", "/dev/null"}};
    for (auto const& [name, value] : changes)
        environment[name] = value;
    keepMesaUnderTheLeakChecker(environment);
    Launch launch = command;
    launch.folder = playFolder();
    launch.environment = environment;
    launch.output = scratch() / "stdout.txt";
    launch.errors = scratch() / "stderr.txt";
    m_game = std::make_unique<ChildProcess>(launch);
}

void GameSession::TearDown() {
    if (m_game)
        m_game->stop();
    // Whatever else a scenario expects, these lines never belong on standard output.
    for (auto const& line : linesOf(output())) {
        EXPECT_NE(line.rfind("Error ", 0), 0u) << "an OpenGL error: " << line;
        EXPECT_NE(line, "out of sources");
    }
    if (HasFailure())
        keepArtifacts();
    m_game.reset();
    m_display.reset();
}

void GameSession::keepArtifacts() {
    auto const* const info = testing::UnitTest::GetInstance()->current_test_info();
    fs::path const folder =
        artifactsFolder / fileName(std::string(info->test_suite_name()) + "." + info->name());
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    for (std::size_t i = 0; i < m_shots.size(); ++i) {
        char number[24];
        std::snprintf(number, sizeof number, "%02zu-", i);
        savePng(m_shots[i].second, folder / (number + fileName(m_shots[i].first) + ".png"));
    }
    for (char const* name : {"stdout.txt", "stderr.txt"})
        fs::copy_file(scratch() / name, folder / name, fs::copy_options::overwrite_existing,
                      ignored);
    std::cerr << "artifacts kept in " << folder.string() << "\n";
}

Image GameSession::shot(std::string const& label) {
    Image image = m_display->capture(area::window);
    keep(label, image);
    return image;
}

void GameSession::keep(std::string const& label, Image const& image) {
    if (m_shots.size() == keptShots)
        m_shots.erase(m_shots.begin());
    m_shots.emplace_back(label, image);
}

bool GameSession::running() {
    return m_game && !m_game->poll();
}

bool GameSession::waitFor(std::string const& label, std::function<bool(Image const&)> const& holds,
                          milliseconds limit) {
    return poll(label, holds, std::nullopt, limit).has_value();
}

bool GameSession::waitUntil(std::string const& what, std::function<bool()> const& holds,
                            milliseconds limit) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "no " << what << " in time";
            return false;
        }
        std::this_thread::sleep_for(pollPeriod);
    }
    return true;
}

std::optional<Image> GameSession::waitForSteady(std::string const& label, Rect const& region,
                                                std::function<bool(Image const&)> const& holds,
                                                milliseconds limit) {
    return poll(label, holds, region, limit);
}

std::optional<Image> GameSession::poll(std::string const& label,
                                       std::function<bool(Image const&)> const& holds,
                                       std::optional<Rect> const& steady, milliseconds limit) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    std::optional<Image> before;
    for (;;) {
        bool const alive = running();
        Image const now = m_display->capture(area::window);
        bool const still =
            !steady || (before && alike(before->crop(*steady), now.crop(*steady), 0.0005));
        if (still && holds(now)) {
            keep(label, now);
            return now;
        }
        if (!alive || std::chrono::steady_clock::now() > deadline) {
            keep(label + "-timeout", now);
            ADD_FAILURE() << "no " << label
                          << (alive ? " on the screen in time" : ": the game ended");
            return std::nullopt;
        }
        before = now;
        std::this_thread::sleep_for(pollPeriod);
    }
}

std::optional<Image> GameSession::waitForMenu() {
    auto const menuShown = [](Image const& window) {
        Image const first = window.crop(menuButtonEdge(button::play));
        if (inkPixels(first, 8) < 100)
            return false;
        for (auto const other : {button::scores, button::credits, button::quit})
            if (!alike(first, window.crop(menuButtonEdge(other)), 0.01))
                return false;
        return true;
    };
    if (!waitForSteady("menu", area::menuTray, menuShown, startLimit))
        return std::nullopt;
    // The pointer out of the way, so that the menu's picture holds no cursor.
    park();
    return waitForSteady("menu-parked", area::menuTray, menuShown);
}

std::optional<Image> GameSession::waitForGameScreen() {
    return waitForSteady("game-screen", area::startMessage,
                         [](Image const& window) { return lifeIcons(window) == 3; });
}

bool GameSession::waitForFrames(int frames, milliseconds limit) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    // The first answer marks the input taken in; each further one a whole frame after it.
    for (int answer = 0; answer <= frames; ++answer) {
        auto const left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!running() || !m_display->ping(left))
            return false;
    }
    return true;
}

// The game takes in a move at its next frame and then puts the pointer back in the middle of
// the window; a move made before that would run into the window's edge and be cut short. So
// each move waits until the game has taken it in and drawn what it did.
bool GameSession::moveBy(int dx, int dy) {
    Image const before = m_display->capture(area::window);
    m_display->moveBy(dx, dy);
    if (!waitForFrames(1))
        ADD_FAILURE() << "the game did not take in a pointer move";
    return m_display->capture(area::window).pixels != before.pixels;
}

// Two moves reach the corner from anywhere in the window; a move that changes nothing finds
// the pointer there already.
void GameSession::park() {
    for (int i = 0; i < 3 && moveBy(-stepX, -stepY); ++i) {
    }
}

void GameSession::pointAt(button::Point target) {
    park();
    int x = target.x;
    int y = target.y;
    while (x > 0 || y > 0) {
        int const dx = std::min(x, stepX);
        int const dy = std::min(y, stepY);
        moveBy(dx, dy);
        x -= dx;
        y -= dy;
    }
}

void GameSession::clickAt(button::Point target) {
    pointAt(target);
    m_display->click();
    waitForFrames(1);
}

void GameSession::withKeyHeld(unsigned long keySym, std::function<void()> const& meanwhile) {
    m_display->pressKey(keySym, true);
    // The key may end the program: what it does is for `meanwhile` to judge.
    waitForFrames(1);
    meanwhile();
    m_display->pressKey(keySym, false);
}

bool GameSession::launch() {
    m_display->pressButton(1, true);
    waitForFrames(1);
    bool const launched = waitForMotion("launched");
    m_display->pressButton(1, false);
    return launched;
}

std::optional<Ending> GameSession::quitWithEscape() {
    std::optional<Ending> ending;
    withKeyHeld(XK_Escape, [&] { ending = waitForEnd(); });
    return ending;
}

bool GameSession::waitForMotion(std::string const& label) {
    std::optional<Image> before;
    return waitFor(label, [&](Image const& now) {
        bool const moved =
            before && differingShare(before->crop(area::field), now.crop(area::field), 8) > 0;
        before = now;
        return moved;
    });
}

std::optional<Ending> GameSession::waitForEnd(milliseconds limit) {
    return m_game->wait(limit);
}

void GameSession::expectCleanEnd(std::optional<Ending> const& ending) {
    ASSERT_TRUE(ending.has_value()) << "the game is still running";
    EXPECT_FALSE(ending->signalled) << "ended by signal " << ending->code;
    EXPECT_EQ(ending->code, 0);
    EXPECT_EQ(errors(), "");
}

std::string GameSession::output() const {
    return readFile(scratch() / "stdout.txt");
}

std::string GameSession::errors() const {
    return readFile(scratch() / "stderr.txt");
}

} // namespace e2e
