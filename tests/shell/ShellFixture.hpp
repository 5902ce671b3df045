#pragma once

#include "shell/Shell.hpp"
#include "support/DataHome.hpp"
#include "support/GuiFixture.hpp"

// After the game's headers: the GUI library defines a macro of one of the game's exception names.
#include "support/GuiLists.hpp"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The shell over the real GUI (CEGUI's NullRenderer, the game's own layouts) with everything
// else faked: the window system, the frame, the sounds, the tile maps and the level wire. Each
// fake writes down what the shell did with it.

// What the fakes saw and what they will answer.
struct FakeWorld {
    // Window system.
    IntPair cursor{400, 300};
    std::vector<IntPair> cursorMoves;
    bool captured = false;
    std::vector<bool> captureChanges;
    bool escape = false;
    bool space = false;
    bool leftButton = false;
    bool windowOpen = true;
    std::vector<double> sleeps;

    // Frames: what each drew (nothing for the main menu).
    std::vector<std::optional<World>> frames;
    // Sounds.
    int clicks = 0;
    std::vector<SoundLog> soundSteps;
    int upkeeps = 0;

    // Levels: the maps loaded, the World each level wire started from, the input of every step,
    // and the outputs the level wires will give (a playing World once the script runs out).
    std::vector<std::string> mapsLoaded;
    std::vector<std::optional<World>> levelStarts;
    std::vector<UserInput> levelInputs;
    std::deque<LevelOutput> script;
    std::optional<std::string> missingMap;
};

[[nodiscard]] inline World playingWorld(std::int32_t score = 0, std::int32_t lives = 3) {
    return World{{{400, 40}}, {344, 5}, {}, GameState::StatePlaying, score, lives, RandomGen{7}};
}

[[nodiscard]] inline World worldIn(GameState state, std::int32_t score = 0) {
    World world = playingWorld(score);
    world.gameState = state;
    return world;
}

class ShellTest : public testing::Test {
protected:
    // A fresh GUI, set up as the game sets it up, with no layout loaded.
    void startGui() {
        m_screen = wire::inhibit<std::monostate, bool>();
        m_shell.reset();
        m_gui.reset();
        m_gui.emplace(800.0f, 600.0f);
        setUpGuiResources();
        m_fake = std::make_shared<FakeWorld>();
    }

    // A fresh GUI and the shell as the start-up builds it, over these levels.
    void start(std::vector<std::string> const& levelFiles = {"one.tmx"}) {
        startGui();
        auto shell = std::make_shared<Main::Shell>();
        shell->devices = fakeDevices();
        shell->newFrame = [fake = m_fake] { return fakeFrame(fake); };
        shell->loadTileMap = [fake = m_fake](Level const& level) {
            fake->mapsLoaded.push_back(level.levelFile);
            if (fake->missingMap == level.levelFile)
                throw std::runtime_error(level.levelFile + ": No such file or directory");
            return TileMap{};
        };
        shell->levelWire = [fake = m_fake](TileMap const&, std::optional<World> const& previous) {
            fake->levelStarts.push_back(previous);
            return fakeLevel(fake);
        };
        std::vector<Level> levels;
        for (auto const& file : levelFiles)
            levels.push_back(Level{file});
        shell->config = Main::startScreens(screenConfig, fakeSounds(), [levels] { return levels; });
        Main::captureCursor(*shell, true);
        m_shell = shell;
    }

    // Steps the wire once with a frame's time; gives the quit flag (nothing when it inhibited).
    std::optional<bool> step(double dt = 1.0 / 60) {
        auto [signal, next] = m_screen.step(dt, {});
        m_screen = next;
        if (auto const* quit = wire::produced(signal))
            return *quit;
        m_inhibition = std::get<wire::Inhibition>(signal);
        return std::nullopt;
    }

    void steps(int count) {
        for (int i = 0; i < count; ++i)
            step();
    }

    // Clicks a button the way the player does, at its centre. The click arrives as it would
    // during a frame's swap; the screen polls it at its next step.
    static void click(std::string_view button) {
        CEGUI::Window const* const window = ceguiWindow(button);
        ASSERT_NE(window, nullptr) << button;
        CEGUI::Rectf const area = window->getUnclippedOuterRect().get();
        // A quick second press at the same place is a double click, which buttons ignore.
        static int clicks = 0;
        float const x = area.getPosition().d_x + area.getWidth() / 2 + ((++clicks % 2) ? 8 : -8);
        float const y = area.getPosition().d_y + area.getHeight() / 2;
        // The GUI finds the window under the pointer only when the pointer moves.
        Gui::injectMousePosition(0, 0);
        Gui::injectMousePosition(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y));
        Gui::injectMouseButton(Gui::MouseButton::LeftButton, true);
        Gui::injectMouseButton(Gui::MouseButton::LeftButton, false);
    }

    [[nodiscard]] static bool shown(std::string_view window) {
        return Gui::getProperty(Gui::getWindow(window), "Visible") == "true";
    }

    [[nodiscard]] static std::string sheetName() {
        auto const sheet = Gui::getGuiSheet();
        return sheet ? Gui::getProperty(*sheet, "Name").value_or("?") : "none";
    }

    // From the main menu into the first play step of a new game.
    void intoPlay() {
        m_screen = Main::menuWire(m_shell);
        step();
        click(Main::names::play);
        step(); // the menu takes the click
        step(); // the level starts
    }

    std::optional<Gui::HeadlessGuiSystem> m_gui;
    std::shared_ptr<FakeWorld> m_fake = std::make_shared<FakeWorld>();
    Main::ShellRef m_shell;
    Main::Screen m_screen = wire::inhibit<std::monostate, bool>();
    std::optional<wire::Inhibition> m_inhibition;
    DataHome m_dataHome;

private:
    [[nodiscard]] Main::Devices fakeDevices() const {
        auto fake = m_fake;
        return Main::Devices{
            [fake] { return fake->cursor; },
            [fake](IntPair position) {
                fake->cursor = position;
                fake->cursorMoves.push_back(position);
            },
            [fake](bool captured) {
                fake->captured = captured;
                fake->captureChanges.push_back(captured);
            },
            [fake](PolledKey key) { return key == PolledKey::Escape ? fake->escape : fake->space; },
            [fake] { return fake->leftButton; },
            [fake] { return fake->windowOpen; },
            [fake](double seconds) { fake->sleeps.push_back(seconds); },
        };
    }

    [[nodiscard]] Main::ShellSounds fakeSounds() const {
        auto fake = m_fake;
        return Main::ShellSounds{[fake] { ++fake->clicks; },
                                 [fake](SoundLog const& log) { fake->soundSteps.push_back(log); },
                                 [fake] { ++fake->upkeeps; }};
    }

    [[nodiscard]] static RenderWire fakeFrame(std::shared_ptr<FakeWorld> fake) {
        return RenderWire([fake](wire::NoContext&, double, std::optional<World> const& world) {
            fake->frames.push_back(world);
            return wire::Step<std::optional<World>, std::monostate>{std::monostate{},
                                                                    fakeFrame(fake)};
        });
    }

    [[nodiscard]] static Main::LevelWire fakeLevel(std::shared_ptr<FakeWorld> fake) {
        return Main::LevelWire([fake](wire::NoContext&, double, UserInput const& input) {
            fake->levelInputs.push_back(input);
            LevelOutput out{playingWorld(), {}};
            if (!fake->script.empty()) {
                out = fake->script.front();
                fake->script.pop_front();
            }
            return wire::Step<UserInput, LevelOutput>{out, fakeLevel(fake)};
        });
    }
};

class EndWindowTest : public ShellTest {
protected:
    // Plays into the end window: a game lost in its first play step with this score.
    void loseWith(std::int32_t score) {
        start({"first.tmx"});
        intoPlay();
        m_fake->script = {LevelOutput{worldIn(GameState::StateLose, score), {}}};
        step();
        step();
    }
};
