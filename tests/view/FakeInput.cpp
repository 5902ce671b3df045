/*
 * Turns each call into an X test-extension event on a display connection opened at construction
 * and closed at destruction, then calls XSync so the server has taken the event before the call
 * returns.
 */
#include "FakeInput.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

Display* display(void* handle) {
    return static_cast<Display*>(handle);
}

} // namespace

FakeInput::FakeInput() : m_display(XOpenDisplay(nullptr)) {}

FakeInput::~FakeInput() {
    if (m_display)
        XCloseDisplay(display(m_display));
}

void FakeInput::key(Key key, bool down) const {
    // Only two keys can be sent: any Key other than Escape becomes the space bar.
    KeySym const symbol = key == Key::Escape ? XK_Escape : XK_space;
    XTestFakeKeyEvent(display(m_display), XKeysymToKeycode(display(m_display), symbol), down, 0);
    XSync(display(m_display), False);
}

void FakeInput::leftButton(bool down) const {
    XTestFakeButtonEvent(display(m_display), 1, down, 0);
    XSync(display(m_display), False);
}

void FakeInput::moveTo(int x, int y) const {
    XTestFakeMotionEvent(display(m_display), 0, x, y, 0);
    XSync(display(m_display), False);
}
