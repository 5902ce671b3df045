/*
 * Holds an X display connection for the object's lifetime: opened with retries, closed on
 * destruction when one was opened.
 */
#include "DisplayHold.hpp"

#include <X11/Xlib.h>
#include <chrono>
#include <thread>

DisplayHold::DisplayHold() : m_display(nullptr) {
    // Up to 50 tries, 100 milliseconds apart; if all fail, m_display stays null and no error is
    // raised.
    for (int attempt = 0; attempt < 50 && !m_display; ++attempt) {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

DisplayHold::~DisplayHold() {
    if (m_display)
        XCloseDisplay(static_cast<Display*>(m_display));
}
