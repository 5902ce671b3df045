#include "WindowScan.hpp"

namespace e2e {

namespace {

// Xlib reports an error through one handler for the whole process, after the request, when it
// next hears from the server. For the span of a scope, the errors of a window that has gone are
// counted instead; a round trip at the end makes those of the scope's requests arrive within
// it. Any other error goes to the handler that was there before.
class GoneWindowTrap {
public:
    explicit GoneWindowTrap(Display* display) : m_display(display) {
        XSync(display, False);
        s_gone = 0;
        s_previous = XSetErrorHandler(&GoneWindowTrap::handle);
    }
    GoneWindowTrap(GoneWindowTrap const&) = delete;
    GoneWindowTrap& operator=(GoneWindowTrap const&) = delete;
    ~GoneWindowTrap() {
        XSync(m_display, False);
        XSetErrorHandler(s_previous);
    }

    // Whether a window named by the scope's requests so far had gone.
    [[nodiscard]] bool windowGone() const {
        XSync(m_display, False);
        return s_gone > 0;
    }

private:
    static int handle(Display* display, XErrorEvent* error) {
        if (error->error_code != BadWindow && error->error_code != BadDrawable)
            return s_previous(display, error);
        ++s_gone;
        return 0;
    }

    Display* m_display;
    static inline int s_gone = 0;
    static inline XErrorHandler s_previous = nullptr;
};

} // namespace

std::vector<Window> viewableWindows(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    std::vector<Window> const listed(children, children + count);
    if (children)
        XFree(children);
    return viewableAmong(display, listed);
}

std::vector<Window> viewableAmong(Display* display, std::vector<Window> const& windows) {
    std::vector<Window> viewable;
    for (Window const window : windows) {
        GoneWindowTrap const trap(display);
        XWindowAttributes attributes{};
        bool const read = XGetWindowAttributes(display, window, &attributes) != 0;
        if (read && !trap.windowGone() && attributes.map_state == IsViewable)
            viewable.push_back(window);
    }
    return viewable;
}

bool sendProtocol(Display* display, Window window, Atom protocol, long time) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(protocol);
    message.xclient.data.l[1] = time;
    message.xclient.data.l[2] = static_cast<long>(window);
    GoneWindowTrap const trap(display);
    XSendEvent(display, window, False, NoEventMask, &message);
    return !trap.windowGone();
}

} // namespace e2e
