#pragma once

#include <X11/Xlib.h>
#include <vector>

// The harness's requests on the windows of the programs under test. Such a window may go at any
// moment, between the scan that found it and the request that names it (a program makes and
// drops windows as it starts and ends); Xlib's own handler would end the test program for the
// error that follows. Here the window is skipped instead.

namespace e2e {

// The top-level windows that are mapped: the programs' own, as there is no window manager.
[[nodiscard]] std::vector<Window> viewableWindows(Display* display);
// Those of `windows` that are mapped, in the same order; one that has gone is left out.
[[nodiscard]] std::vector<Window> viewableAmong(Display* display,
                                                std::vector<Window> const& windows);
// A WM_PROTOCOLS message, as a window manager sends it; false when the window has gone.
bool sendProtocol(Display* display, Window window, Atom protocol, long time);

} // namespace e2e
