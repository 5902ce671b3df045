#include "GameSession.hpp"

#include <X11/keysym.h>
#include <functional>

namespace e2e {
namespace {

// Each way out of the main menu ends the program with status 0 and prints nothing.
struct WayOut {
    char const* name;
    std::function<void(GameSession&)> take;
};

void PrintTo(WayOut const& way, std::ostream* out) {
    *out << way.name;
}

class LeavingTheMenu : public GameSession, public testing::WithParamInterface<WayOut> {
public:
    void holdEscape() { holdKey(XK_Escape); }
    void clickQuit() { clickAt(button::quit); }
    void closeWindow() { EXPECT_EQ(display().closeWindows(), 1); }
};

TEST_P(LeavingTheMenu, EndsTheProgramCleanly) {
    start();
    ASSERT_TRUE(waitForMenu());
    GetParam().take(*this);
    expectCleanEnd(waitForEnd());
    EXPECT_EQ(output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Scenario, LeavingTheMenu,
    testing::Values(
        WayOut{"EscapeHeld", [](GameSession& s) { static_cast<LeavingTheMenu&>(s).holdEscape(); }},
        WayOut{"QuitClicked", [](GameSession& s) { static_cast<LeavingTheMenu&>(s).clickQuit(); }},
        WayOut{"WindowClosed",
               [](GameSession& s) { static_cast<LeavingTheMenu&>(s).closeWindow(); }}),
    [](testing::TestParamInfo<WayOut> const& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
