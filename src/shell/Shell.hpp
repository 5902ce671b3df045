#pragma once

#include "core/Config.hpp"
#include "game/Game.hpp"
#include "gui/CEGUI.hpp"
#include "levels/Levels.hpp"
#include "scores/Scores.hpp"
#include "view/View.hpp"
#include "wire/Clock.hpp"
#include "wire/Wire.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The application shell: the screens the player moves between (main menu, game screen, pause,
// end-of-game window), the records they share, and the loop that steps them once per frame.
//
// A screen is a wire stepped once per frame; its input is nothing and its output is the quit
// flag. Every screen is built from the same Shell: the frame, the window system, the sounds,
// the levels and the GUI windows loaded at start-up. The game binds them to the real window and
// audio device; the tests bind them to fakes.

namespace Main {

// Texts the shell writes into the GUI or reports, word for word: they are output, not
// references, and players' scripts and the tests read them.
namespace text {
inline constexpr std::string_view visible = "Visible";
inline constexpr std::string_view shown = "true";
inline constexpr std::string_view hidden = "false";
inline constexpr std::string_view shownCapitalised = "True";
inline constexpr std::string_view hiddenCapitalised = "False";
inline constexpr std::string_view textProperty = "Text";
inline constexpr std::string_view youWin = "You Win!";
inline constexpr std::string_view gameOver = "Game Over!";
inline constexpr std::string_view yourScore = "Your score: ";
inline constexpr std::string_view scoreNotSaved = "Your score was not saved: ";
inline constexpr std::string_view missingButton = "missing button ";
inline constexpr std::string_view missingRoot = "missing CEGUI root";
inline constexpr std::string_view absentWindow = "Maybe.fromJust: Nothing";
inline constexpr std::string_view noCreditsClose =
    "Pattern match failure in do expression at src\\Main:387:3-10";
} // namespace text

// Window names and layout files.
namespace names {
inline constexpr std::string_view gameSheet = "GameWindow";
inline constexpr std::string_view startMessage = "GameWindow/StartMessage";
inline constexpr std::string_view scorePanel = "GameWindow/ChromePanel/Score";
inline constexpr std::string_view endWindow = "GameWindow/EndGameWindow";
inline constexpr std::string_view endScores = "GameWindow/EndGameWindow/Scores";
inline constexpr std::string_view playerScore = "GameWindow/EndGameWindow/PlayerScore";
inline constexpr std::string_view addScoreGroup = "GameWindow/EndGameWindow/AddScoreGroup";
inline constexpr std::string_view saveFailure = "GameWindow/EndGameWindow/SaveFailure";
inline constexpr std::string_view endMessage = "GameWindow/EndGameWindow/Text";
inline constexpr std::string_view playerName = "GameWindow/EndGameWindow/Name";
inline constexpr std::string_view maxTextLength = "MaxTextLength"; // a property of the name box
inline constexpr std::string_view addScore = "GameWindow/EndGameWindow/AddScore";
inline constexpr std::string_view playAgain = "GameWindow/EndGameWindow/PlayAgain";
inline constexpr std::string_view exit = "GameWindow/EndGameWindow/Exit";
inline constexpr std::string_view play = "MainMenu/Play";
inline constexpr std::string_view scores = "MainMenu/Scores";
inline constexpr std::string_view credits = "MainMenu/Credits";
inline constexpr std::string_view quit = "MainMenu/Quit";
inline constexpr std::string_view creditsRoot = "Credits";
inline constexpr std::string_view creditsClose = "Credits/Close";
inline constexpr std::string_view gameLayout = "gamescreen.layout";
inline constexpr std::string_view menuLayout = "mainmenu.layout";
inline constexpr std::string_view pauseLayout = "pause.layout";
inline constexpr std::string_view creditsLayout = "credits.layout";
inline constexpr std::string_view levelList = "assets/levels/levels.xml";
} // namespace names

// A name longer than this would not fit the score lists.
inline constexpr int nameLengthLimit = 24;

// A GUI window that the layout should have held is not there.
class AbsentWindow : public std::runtime_error {
public:
    AbsentWindow() : std::runtime_error(std::string(text::absentWindow)) {}
};

// The window, or AbsentWindow when the look-up found none.
[[nodiscard]] Gui::GuiWindow present(Gui::GuiWindow window);

// True when the button was clicked since the poll last ran; running it clears the click.
using Poll = std::function<bool()>;

struct MainMenu {
    Gui::GuiWindow menuRoot;
    Poll playClicked;
    Poll scoresClicked;
    Poll creditsClicked;
    Poll quitClicked;
};

struct EndGameWindow {
    Gui::GuiWindow endWindow;
    Poll playAgainClicked;
    Poll exitClicked;
    Gui::GuiWindow playerScoreWindow;
    Gui::GuiWindow messageWindow;
    std::shared_ptr<std::int32_t> lastScore; // the last finished game's points; 0 until then
    Gui::GuiWindow addScoreGroup;
};

// What the screens play: the click of every button, a play step's sounds in order (all of them
// in one go on the sound manager), and the periodic upkeep that keeps the music flowing.
struct ShellSounds {
    std::function<void()> playClick;
    std::function<void(SoundLog const&)> runSoundActions;
    std::function<void()> updateSounds;
};

// Built once at start-up and read by every screen.
struct Config {
    ScreenConfig screenConfig;
    MainMenu mainMenu;
    ShellSounds sounds;
    EndGameWindow endGameWindow;
    std::vector<Level> levels;
    Gui::GuiWindow pauseWindow;
};

// The window system as the screens use it.
struct Devices {
    std::function<IntPair()> cursorPosition;
    std::function<void(IntPair)> setCursorPosition;
    std::function<void(bool)> captureCursor;
    std::function<bool(PolledKey)> keyDown;
    std::function<bool()> leftButtonDown;
    std::function<bool()> windowOpen;
    std::function<void(double)> sleep;
};

using LevelWire = wire::Wire<UserInput, LevelOutput>;

// Everything a screen is built from.
struct Shell {
    std::function<RenderWire()> newFrame; // a frame wire begun afresh
    Devices devices;
    std::function<TileMap(Level const&)> loadTileMap; // throws when the map cannot be read
    std::function<LevelWire(TileMap const&, std::optional<World> const&)> levelWire;
    Config config;
    // Whether the system cursor is captured now; the shell alone changes it.
    std::shared_ptr<bool> cursorCaptured = std::make_shared<bool>(false);
};

using ShellRef = std::shared_ptr<Shell const>;

// A screen: stepped once per frame with nothing, outputs the quit flag.
using Screen = wire::Wire<std::monostate, bool>;
using ScreenStep = wire::Step<std::monostate, bool>;

// --- Buttons, pointer, keys ----------------------------------------------------------------

// Subscribes the button's "Clicked" event: each click sets the button's flag and runs `action`.
// Throws GenericException "missing button <name>" when there is no such window.
[[nodiscard]] Poll getButton(std::function<void()> action, std::string_view name);

// Captures or frees the system cursor.
void captureCursor(Shell const& shell, bool captured);
// While the cursor is captured its position runs without bound: holds it inside the window.
void keepCursorInWindow(Shell const& shell);
// Puts the pointer at mid-height with its x kept within 0..width and tells the GUI; returns
// the GUI's answer.
bool resetMousePosition(Shell const& shell, std::int32_t width, std::int32_t height);
[[nodiscard]] bool escapePressed(Shell const& shell);

// --- Score entry ---------------------------------------------------------------------------

// What the AddScore button's handler is bound to at start-up.
struct ScoreEntry {
    std::function<void()> playClick;
    Gui::GuiWindow addScoreGroup;
    std::shared_ptr<std::int32_t const> lastScore;
    Gui::GuiWindow nameWindow;
};

// The name as it is stored: control characters, which the scores file cannot hold, left out.
[[nodiscard]] std::string storableName(std::string_view typed);
// What the entry group says when a score was not stored, for the reason the save gave: a byte
// that is not UTF-8 as U+FFFD, and a long reason shortened in its middle.
[[nodiscard]] std::string saveFailureText(std::string_view why);
// Stores the last score under the typed name, hides the entry group once the file is written
// and refreshes the end window's list. When the score could not be stored, the group stays and
// says why. Returns true (the click is handled).
bool onAddScoreClicked(ScoreEntry const& entry);
// Refills the end window's score list from the scores file.
void showEndGameScores();

// --- Screens -------------------------------------------------------------------------------

[[nodiscard]] Screen menuWire(ShellRef shell);
// The levels still to play and the World of the level before, if any.
[[nodiscard]] Screen gameWire(ShellRef shell, std::vector<Level> levelsLeft,
                              std::optional<World> previousWorld);
[[nodiscard]] Screen newGameWire(ShellRef shell);

// A level's play: input in, the World of the step out.
using PlayPipeline = wire::Wire<UserInput, World>;
[[nodiscard]] PlayPipeline playPipeline(ShellRef shell, TileMap const& map,
                                        std::optional<World> const& previousWorld);

// How a play step treats Escape: it pauses when Escape is down (plain), never (the first step
// after a pause), or when Escape went down since the play step before (edge).
struct Plain {};
struct FirstAfterPause {};
struct Edge {
    bool escapeWasDown;
};
using EscapeMode = std::variant<Plain, FirstAfterPause, Edge>;

[[nodiscard]] Screen playWire(ShellRef shell, std::vector<Level> levelsLeft, PlayPipeline pipeline,
                              EscapeMode mode);
[[nodiscard]] Screen pauseScreen(ShellRef shell, std::vector<Level> levelsLeft,
                                 PlayPipeline pipeline, World frozen);

[[nodiscard]] bool scoreQualifies(std::int32_t score, ScoreTable const& table);
[[nodiscard]] Screen endGameScreen(ShellRef shell, std::string_view message, World world);

// --- Start-up ------------------------------------------------------------------------------

// The GUI side of the start-up, in its fixed order: the game and menu layouts, the buttons, the
// end window's windows and the AddScore handler, the level list, the pause layout. A missing
// button, a layout that cannot be loaded and the level list's failure end it.
[[nodiscard]] Config startScreens(ScreenConfig const& screen, ShellSounds sounds,
                                  std::function<std::vector<Level>()> const& loadLevelList);

// --- The loop ------------------------------------------------------------------------------

inline constexpr double upkeepPeriod = 0.5;
inline constexpr double framePause = 1.0 / 60.0;

// Runs the sound upkeep once each time another half second of step time has passed.
[[nodiscard]] Screen soundUpkeepWire(ShellRef shell, double remaining = upkeepPeriod);
// The upkeep, then the cursor kept in the window, then the current screen, from the menu on.
[[nodiscard]] Screen topWire(ShellRef shell);
// Steps the wire once per frame until it outputs true or the window is closed, pausing 1/60 s
// after each step. An inhibition is rethrown.
void mainLoop(wire::Clock clock, Screen wire, Devices const& devices);

} // namespace Main
