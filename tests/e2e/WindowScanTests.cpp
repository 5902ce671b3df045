// The scenarios' header brings the test framework in before the X headers, whose None and
// Bool the framework has names of its own for.
#include "GameSession.hpp"
#include "WindowScan.hpp"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The scan and the messages of the harness on a window that its program has just destroyed:
// the window is passed over and the test program goes on.

namespace e2e {
namespace {

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using Connection = std::unique_ptr<Display, CloseDisplay>;

Connection connect(VirtualDisplay const& screen) {
    Connection connection(XOpenDisplay(screen.name().c_str()));
    if (!connection)
        throw std::runtime_error("cannot connect to " + screen.name());
    return connection;
}

Window mappedWindow(Display* display) {
    Window const window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

TEST(WindowScan, AWindowThatHasGoneIsPassedOver) {
    VirtualDisplay const screen;
    Connection const program = connect(screen);
    Connection const harness = connect(screen);
    Window const kept = mappedWindow(program.get());
    Window const gone = mappedWindow(program.get());
    XDestroyWindow(program.get(), gone);
    XSync(program.get(), False);

    EXPECT_EQ(viewableAmong(harness.get(), {gone, kept}), std::vector<Window>{kept});
    EXPECT_EQ(viewableWindows(harness.get()), std::vector<Window>{kept});
    Atom const ping = XInternAtom(harness.get(), "_NET_WM_PING", False);
    EXPECT_FALSE(sendProtocol(harness.get(), gone, ping, 1));
    EXPECT_TRUE(sendProtocol(harness.get(), kept, ping, 2));
}

} // namespace
} // namespace e2e
