#pragma once

#include <string>
#include <vector>

// The paths of Mesa's GLX library and its software driver, as this process would load them;
// empty when there are none. A program under the leak checker that has them preloaded keeps
// them, and what they hold, to its end.
[[nodiscard]] std::vector<std::string> mesaLibraries();

// A connection to the X display held for as long as a test runs. An X server that is not told
// otherwise resets when its last client leaves and refuses connections meanwhile; holding a
// connection of its own, taken with a few retries, keeps the server up while the window
// scopes under test come and go. It also keeps Mesa's libraries loaded between windows, so
// that the leak checker can tell what they hold.
class DisplayHold {
public:
    DisplayHold();
    ~DisplayHold();
    DisplayHold(DisplayHold const&) = delete;
    DisplayHold& operator=(DisplayHold const&) = delete;

    [[nodiscard]] bool connected() const { return m_display != nullptr; }

private:
    void* m_display; // the X connection (Display*), kept opaque from the X headers
};
