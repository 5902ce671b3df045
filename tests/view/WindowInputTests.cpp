#include "FakeInput.hpp"
#include "PrivateDisplay.hpp"
#include "support/DataHome.hpp"
#include "view/View.hpp"

#include <GLFW/glfw3.h>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <thread>

// What the shell reads of the window: the pointer, its capture, the polled keys and button, and
// whether the player asked to close the window. On a display of the test's own, since the input
// sent here would reach other tests' windows on the shared one.

namespace {

using namespace std::chrono_literals;

class WindowInputTest : public testing::Test {
protected:
    void SetUp() override {
        if (m_display.name().empty())
            GTEST_SKIP() << "Xvfb could not be started";
        m_input.emplace();
        ASSERT_TRUE(m_input->connected());
    }

    // Takes in what the window system delivers until `holds` is true; false when it is not by
    // a limit that only stops a hang.
    static bool deliverUntil(Window const& window, std::function<bool()> const& holds) {
        auto const deadline = std::chrono::steady_clock::now() + 20s;
        for (window.pollEvents(); !holds(); window.pollEvents()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    PrivateDisplay const m_display;
    ScopedVariable const m_displayName{"DISPLAY", m_display.name()};
    std::optional<FakeInput> m_input;
};

TEST_F(WindowInputTest, PolledKeysAndTheLeftButtonReadTheirCurrentState) {
    withView(screenConfig, [this](View const&, Window const& window) {
        // With no window manager the keys go to the window under the pointer.
        m_input->moveTo(400, 300);
        struct Row {
            FakeInput::Key sent;
            PolledKey key;
            PolledKey other;
        };
        for (auto const& row : {Row{FakeInput::Key::Escape, PolledKey::Escape, PolledKey::Space},
                                Row{FakeInput::Key::Space, PolledKey::Space, PolledKey::Escape}}) {
            EXPECT_FALSE(window.keyDown(row.key));
            m_input->key(row.sent, true);
            EXPECT_TRUE(deliverUntil(window, [&] { return window.keyDown(row.key); }));
            EXPECT_FALSE(window.keyDown(row.other));
            m_input->key(row.sent, false);
            EXPECT_TRUE(deliverUntil(window, [&] { return !window.keyDown(row.key); }));
        }
        EXPECT_FALSE(window.leftButtonDown());
        m_input->leftButton(true);
        EXPECT_TRUE(deliverUntil(window, [&] { return window.leftButtonDown(); }));
        m_input->leftButton(false);
        EXPECT_TRUE(deliverUntil(window, [&] { return !window.leftButtonDown(); }));
    });
}

TEST_F(WindowInputTest, ACapturedCursorMovesWhereItIsSetAndReportsAnyPositionAsAnInteger) {
    withView(screenConfig, [](View const&, Window const& window) {
        window.captureCursor(true);
        window.pollEvents();
        EXPECT_EQ(glfwGetInputMode(window.handle(), GLFW_CURSOR), GLFW_CURSOR_DISABLED);
        window.setCursorPosition({123, 456});
        EXPECT_EQ(window.cursorPosition(), IntPair(123, 456));
        // A captured position runs without bound; far beyond the integers it is held at their
        // ends rather than converted into nonsense.
        glfwSetCursorPos(window.handle(), 1e12, -1e12);
        EXPECT_EQ(window.cursorPosition(), IntPair(std::numeric_limits<std::int32_t>::max(),
                                                   std::numeric_limits<std::int32_t>::min()));
        glfwSetCursorPos(window.handle(), -0.5, 10.75);
        EXPECT_EQ(window.cursorPosition(), IntPair(-1, 10)) << "rounded down";
        window.captureCursor(false);
        EXPECT_EQ(glfwGetInputMode(window.handle(), GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    });
}

TEST_F(WindowInputTest, TheWindowIsOpenUntilThePlayerAsksToCloseIt) {
    withView(screenConfig, [](View const&, Window const& window) {
        EXPECT_TRUE(window.open());
        glfwSetWindowShouldClose(window.handle(), GLFW_TRUE);
        EXPECT_FALSE(window.open());
    });
}

} // namespace
