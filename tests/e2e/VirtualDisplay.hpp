#pragma once

#include "Image.hpp"
#include "Process.hpp"

#include <chrono>
#include <memory>
#include <string>

// An X display of its own for one scenario (Xvfb on a display number it picks itself, so that
// scenarios run side by side never meet), with no window manager: a window maps at 0,0 and
// takes the focus. The scenario plays on it through the X test extension, as a player's mouse
// and keyboard would, and reads back what the screen shows.

typedef struct _XDisplay Display;

namespace e2e {

class VirtualDisplay {
public:
    VirtualDisplay();
    VirtualDisplay(VirtualDisplay const&) = delete;
    VirtualDisplay& operator=(VirtualDisplay const&) = delete;
    ~VirtualDisplay();

    // The value of DISPLAY for the programs that play on it, such as ":3".
    [[nodiscard]] std::string const& name() const { return m_name; }

    // The screen's pixels in `area`.
    [[nodiscard]] Image capture(Rect const& area) const;

    // Pointer motion by (dx, dy) from wherever the pointer is.
    void moveBy(int dx, int dy) const;
    // The pointer to a place on the screen (only meaningful while no window holds it).
    void moveTo(int x, int y) const;
    // Mouse button 1 is the left button.
    void pressButton(unsigned button, bool down) const;
    void click(unsigned button = 1) const;
    void holdButton(unsigned button, std::chrono::milliseconds length) const;
    // A key held down for `length`, by its X key symbol (such as XK_Escape).
    void holdKey(unsigned long keySym, std::chrono::milliseconds length) const;
    void pressKey(unsigned long keySym, bool down) const;
    // Types UTF-8 text key by key, with Shift where a character needs it. Characters that the
    // keyboard lacks are given keys of their own when the display starts (see the source).
    void type(std::string const& text) const;

    // Asks every top-level window to close, as a window manager's close button does: the
    // WM_DELETE_WINDOW message of the ICCCM. Gives the number of windows asked.
    int closeWindows() const;
    // Sends the window manager's ping (_NET_WM_PING) to every top-level window and waits for
    // each answer. A program answers from its event loop, after it has taken in everything
    // sent to it before, so a ping answered marks a point in its frames. False when a window
    // has not answered within `limit` or went away first, or there is no window.
    bool ping(std::chrono::milliseconds limit) const;

private:
    void sync() const;
    void tapKeyCode(unsigned keyCode, bool shifted) const;

    std::unique_ptr<ChildProcess> m_server;
    std::string m_name;
    Display* m_display;
    mutable long m_pings = 0;
};

} // namespace e2e
