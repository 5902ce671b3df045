#include "DataHome.hpp"
#include "DisplayHold.hpp"
#include "PrivateDisplay.hpp"

#include <gtest/gtest.h>

// After the test library: the X headers define macros that collide with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The program itself, started from the repository folder on a display of its own: its window
// shows the main menu, and it ends with success when the player presses Escape or closes the
// window.

namespace {

using namespace std::chrono_literals;

// Waits for a condition, looking every 100 ms, for at most the given time.
bool waitFor(std::function<bool()> const& condition, std::chrono::milliseconds limit) {
    auto const end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

// Under the leak checker the game keeps Mesa loaded to its end (see mesaLibraries); the checker
// is told that its own library is then not the first one loaded.
void keepMesaUnderTheLeakChecker() {
#if defined(__SANITIZE_ADDRESS__)
    std::string preload;
    for (auto const& library : mesaLibraries())
        preload += (preload.empty() ? "" : ":") + library;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    char const* options = std::getenv("ASAN_OPTIONS");
    std::string const asan = std::string(options ? options : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
#endif
}

// The game, running as a child process with a data folder of its own and no sound card.
class Game {
public:
    explicit Game(DataHome const&) {
        m_pid = fork();
        if (m_pid == 0) {
            keepMesaUnderTheLeakChecker();
            setenv("ALSOFT_DRIVERS", "null", 1);
            execl(VURN_PROGRAM, VURN_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    Game(Game const&) = delete;
    Game& operator=(Game const&) = delete;
    ~Game() {
        if (!m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // The exit status once the program has ended, within the limit.
    std::optional<int> exitStatus(std::chrono::milliseconds limit) {
        waitFor(
            [this] {
                int status = 0;
                if (!m_status && waitpid(m_pid, &status, WNOHANG) == m_pid)
                    m_status = status;
                return m_status.has_value();
            },
            limit);
        if (m_status && WIFEXITED(*m_status))
            return WEXITSTATUS(*m_status);
        return std::nullopt;
    }

private:
    pid_t m_pid;
    std::optional<int> m_status;
};

class X {
public:
    X() : m_display(XOpenDisplay(nullptr)) {}

    [[nodiscard]] bool connected() const { return m_display != nullptr; }
    ~X() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    X(X const&) = delete;
    X& operator=(X const&) = delete;

    [[nodiscard]] unsigned long pixel(int x, int y) const {
        XImage* image =
            XGetImage(m_display, DefaultRootWindow(m_display), x, y, 1, 1, AllPlanes, ZPixmap);
        unsigned long const value = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return value;
    }

    // Held long enough for the game's once-a-frame look at the keys to see it.
    void holdKey(KeySym key) const {
        KeyCode const code = XKeysymToKeycode(m_display, key);
        XTestFakeKeyEvent(m_display, code, True, 0);
        XFlush(m_display);
        std::this_thread::sleep_for(150ms);
        XTestFakeKeyEvent(m_display, code, False, 0);
        XFlush(m_display);
    }

    // Asks every top-level window that takes the request to close, as a window manager does.
    void askWindowsToClose() const {
        Atom const protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        Atom const deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(deleteWindow);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(m_display, children[i], False, NoEventMask, &event);
        }
        XFree(children);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

// The centre of the Play button and a point of the cleared window far from any GUI window.
constexpr int playX = 400;
constexpr int playY = 213;

class ProgramTest : public testing::Test {
protected:
    void SetUp() override {
        if (m_display.name().empty())
            GTEST_SKIP() << "Xvfb could not be started";
        ASSERT_TRUE(m_x.connected());
    }

    // Starts the game and waits for its main menu: the Play button differs from the cleared
    // window around it.
    void startAndSeeTheMenu() {
        m_game.emplace(m_home);
        ASSERT_TRUE(waitFor([this] { return m_x.pixel(playX, playY) != m_x.pixel(20, 20); }, 30s))
            << "no main menu";
    }

    PrivateDisplay const m_display;
    ScopedVariable const m_displayName{"DISPLAY", m_display.name()};
    DataHome const m_home;
    X const m_x;
    std::optional<Game> m_game;
};

TEST_F(ProgramTest, ShowsTheMainMenuAndEndsWithSuccessOnEscape) {
    startAndSeeTheMenu();
    m_x.holdKey(XK_Escape);
    EXPECT_EQ(m_game->exitStatus(20s), 0);
}

TEST_F(ProgramTest, EndsWithSuccessWhenItsWindowIsAskedToClose) {
    startAndSeeTheMenu();
    m_x.askWindowsToClose();
    EXPECT_EQ(m_game->exitStatus(20s), 0);
}

TEST(Program, WithoutADisplayEndsWithOneLineThatSaysSo) {
    std::string const command =
        "env -u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null " VURN_PROGRAM " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        printed += buffer;
    int const status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find("DISPLAY"), std::string::npos) << printed;
    EXPECT_NE(printed.find("the game window could not be opened"), std::string::npos) << printed;
}

} // namespace
