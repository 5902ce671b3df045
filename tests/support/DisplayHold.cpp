#include "DisplayHold.hpp"

#include <X11/Xlib.h>
#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <thread>

std::vector<std::string> mesaLibraries() {
    void* const glx = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NODELETE);
    if (!glx)
        return {};
    link_map* library = nullptr;
    if (dlinfo(glx, RTLD_DI_LINKMAP, &library) != 0 || !library)
        return {};
    auto const driver = std::filesystem::path(library->l_name).parent_path() / "dri/swrast_dri.so";
    return {library->l_name, driver.string()};
}

namespace {

// Mesa's GLX library and its software driver are unloaded when the last window closes, and
// the leak checker then sees what they keep for the whole process as lost, with no names to
// suppress it by. Loaded here for good, they stay, and what they hold stays reachable.
void pinMesa() {
    for (auto const& library : mesaLibraries())
        dlopen(library.c_str(), RTLD_NOW | RTLD_NODELETE);
}

} // namespace

DisplayHold::DisplayHold() : m_display(nullptr) {
    pinMesa();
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
