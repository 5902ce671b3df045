/*
 * Builds the screens that play the levels. gameWire takes the next level, startLevel shows the
 * game sheet and loads its tile map, and playWire then steps a PlayPipeline each frame. The
 * pipeline flips device input into level coordinates, dismisses the start message, runs the level,
 * plays sounds, updates the score panel and renders. The World each step produces picks the next
 * screen: keep playing, start the next level with that World, end the game, or pause on Escape.
 * Every wire returns its successor, so running state such as the shown score lives in captured
 * values.
 */
#include "shell/Shell.hpp"

#include <exception>
#include <string>
#include <utility>

namespace Main {

namespace {

using wire::NoContext;

// The pointer's y counted upwards from the window's bottom edge, as the game counts it.
[[nodiscard]] wire::Wire<UserInput, UserInput> toLevelInput(std::int32_t windowHeight) {
    return wire::lift<UserInput, UserInput>([windowHeight](UserInput const& input) {
        UserInput level = input;
        // With a height of 600, a pointer at y 100 becomes 500.
        level.mousePos.second = windowHeight - input.mousePos.second;
        return level;
    });
}

// Hides the start message at the level's first launch; afterwards it only passes the input on.
[[nodiscard]] wire::Wire<UserInput, UserInput>
dismissStartMessage(Gui::GuiWindow message, wire::Wire<UserInput, UserInput> launch) {
    return wire::Wire<UserInput, UserInput>([message, launch](NoContext&, double dt,
                                                              UserInput const& input) {
        // The launch wire is stepped every frame until it produces; after that the identity wire
        // replaces this one, so the message is hidden once and never touched again.
        auto const [signal, nextLaunch] = launch.step(dt, input);
        if (wire::produced(signal)) {
            Gui::setProperty(message, text::visible, text::hidden);
            return wire::Step<UserInput, UserInput>{input, wire::identity<UserInput>()};
        }
        return wire::Step<UserInput, UserInput>{input, dismissStartMessage(message, nextLaunch)};
    });
}

[[nodiscard]] wire::Wire<LevelOutput, World> runSoundActions(ShellSounds const& sounds) {
    return wire::lift<LevelOutput, World>([play = sounds.runSoundActions](LevelOutput const& out) {
        // A step without sounds leaves the sound manager alone.
        if (!out.sounds.empty())
            play(out.sounds);
        return out.world;
    });
}

// Writes the score into the panel in the level's first play step and whenever it changes.
[[nodiscard]] wire::Wire<World, World> updateScoreText(Gui::GuiWindow panel,
                                                       std::optional<std::int32_t> shown) {
    // shown starts as nullopt, so the first step always writes the score.
    return wire::Wire<World, World>([panel, shown](NoContext&, double, World const& world) {
        if (shown != world.score)
            Gui::setProperty(present(panel), text::textProperty, std::to_string(world.score));
        return wire::Step<World, World>{world, updateScoreText(panel, world.score)};
    });
}

[[nodiscard]] wire::Wire<World, World> renderWorld(RenderWire frame) {
    return wire::Wire<World, World>([frame](NoContext&, double dt, World const& world) {
        // The frame wire's output is dropped; only its next wire is kept, and the World passes
        // through unchanged.
        return wire::Step<World, World>{world, renderWorld(frame.step(dt, world).next)};
    });
}

[[nodiscard]] UserInput readUserInput(Devices const& devices) {
    IntPair const position = devices.cursorPosition();
    bool const left = devices.leftButtonDown();
    bool const space = devices.keyDown(PolledKey::Space);
    return UserInput{position, left, space};
}

// Plain pauses whenever Escape is down. Edge pauses only when it was up on the previous step, so a
// held key does not pause again. Any other mode never pauses.
[[nodiscard]] bool pausesNow(EscapeMode const& mode, bool escape) {
    if (std::holds_alternative<Plain>(mode))
        return escape;
    if (auto const* edge = std::get_if<Edge>(&mode))
        return escape && !edge->escapeWasDown;
    return false;
}

// Edge records this step's Escape state for the next comparison.
[[nodiscard]] EscapeMode modeAfter(EscapeMode const& mode, bool escape) {
    if (std::holds_alternative<Plain>(mode))
        return Plain{};
    return Edge{escape};
}

// What follows a play step that did not pause, by the state of its World.
[[nodiscard]] Screen afterPlayStep(ShellRef const& shell, std::vector<Level> const& levelsLeft,
                                   PlayPipeline const& pipeline, EscapeMode const& mode,
                                   bool escape, World const& world) {
    switch (world.gameState) {
    case GameState::StatePlaying:
        return playWire(shell, levelsLeft, pipeline, modeAfter(mode, escape));
    case GameState::StateWin:
        return gameWire(shell, levelsLeft, world);
    case GameState::StateLose:
        return endGameScreen(shell, text::gameOver, world);
    }
    // Reached only for a gameState outside the three cases.
    std::terminate();
}

[[nodiscard]] Screen startLevel(ShellRef shell, Level level, std::vector<Level> levelsLeft,
                                std::optional<World> previousWorld) {
    // The setup runs on the screen's first step. A failed tile map load passes up an inhibition
    // holding the exception and returns to the menu.
    return Screen([=](NoContext&, double, std::monostate) {
        Gui::setGuiSheet(present(Gui::getWindow(names::gameSheet)));
        Gui::setMouseCursorVisible(false);
        Gui::setProperty(present(Gui::getWindow(names::startMessage)), text::visible, text::shown);
        std::optional<TileMap> map;
        try {
            map = shell->loadTileMap(level);
        } catch (...) {
            return ScreenStep{wire::Inhibition{std::current_exception()}, menuWire(shell)};
        }
        // Every level starts in Plain mode.
        return ScreenStep{
            false, playWire(shell, levelsLeft, playPipeline(shell, *map, previousWorld), Plain{})};
    });
}

} // namespace

// Stages run in order: input, level, sounds, score panel, rendering. previousWorld lets the level
// continue from the last level's World.
PlayPipeline playPipeline(ShellRef shell, TileMap const& map,
                          std::optional<World> const& previousWorld) {
    Config const& config = shell->config;
    auto const input = wire::compose(
        toLevelInput(config.screenConfig.windowSize.second),
        dismissStartMessage(present(Gui::getWindow(names::startMessage)), clickOrSpaceEvent()));
    auto const game = wire::compose(input, shell->levelWire(map, previousWorld));
    auto const sounded = wire::compose(game, runSoundActions(config.sounds));
    auto const scored =
        wire::compose(sounded, updateScoreText(Gui::getWindow(names::scorePanel), std::nullopt));
    return wire::compose(scored, renderWorld(shell->newFrame()));
}

Screen playWire(ShellRef shell, std::vector<Level> levelsLeft, PlayPipeline pipeline,
                EscapeMode mode) {
    return Screen([=](NoContext&, double dt, std::monostate) {
        UserInput const input = readUserInput(shell->devices);
        auto const [signal, nextPipeline] = pipeline.step(dt, input);
        // Read after the frame's swap has taken in this frame's keys.
        bool const escape = escapePressed(*shell);
        World const* world = wire::produced(signal);
        // An inhibited step produces no World. The inhibition is passed up and play goes on in
        // Edge mode, so a held Escape does not pause on the next step.
        if (world == nullptr)
            return ScreenStep{std::get<wire::Inhibition>(signal),
                              playWire(shell, levelsLeft, nextPipeline, Edge{escape})};
        // Pausing is checked before the World's state, so Escape wins over a win or loss in the
        // same step.
        if (pausesNow(mode, escape))
            return ScreenStep{false, pauseScreen(shell, levelsLeft, nextPipeline, *world)};
        return ScreenStep{false,
                          afterPlayStep(shell, levelsLeft, nextPipeline, mode, escape, *world)};
    });
}

Screen gameWire(ShellRef shell, std::vector<Level> levelsLeft, std::optional<World> previousWorld) {
    // With no levels left and no World, as with an empty configured list, play goes back to the
    // menu. With no levels left but a World, the game has been won. Otherwise the front level
    // starts: for levels [A, B], A runs with [B] still left.
    if (levelsLeft.empty() && !previousWorld)
        return menuWire(shell);
    if (levelsLeft.empty())
        return endGameScreen(shell, text::youWin, *previousWorld);
    Level const level = levelsLeft.front();
    levelsLeft.erase(levelsLeft.begin());
    return startLevel(shell, level, std::move(levelsLeft), std::move(previousWorld));
}

Screen newGameWire(ShellRef shell) {
    // Copies the configured list; a new game starts without a previous World.
    std::vector<Level> levels = shell->config.levels;
    return gameWire(std::move(shell), std::move(levels), std::nullopt);
}

} // namespace Main
