#pragma once

#include "gui/CEGUI.hpp"

#include <gtest/gtest.h>
#include <string_view>
#include <utility>

// The GUI's resources as the game registers them, relative to the repository folder.
inline constexpr std::pair<std::string_view, std::string_view> guiResourceGroups[] = {
    {"imagesets", "assets/gui/imagesets"}, {"fonts", "assets/gui/fonts"},
    {"schemes", "assets/gui/schemes"},     {"looknfeel", "assets/gui/looknfeel"},
    {"layouts", "assets/gui/layouts"},
};

// Registers the resource folders and loads the scheme, default font and cursor the game uses.
inline void setUpGuiResources() {
    for (auto const& [group, directory] : guiResourceGroups)
        Gui::setResourceGroupDirectory(group, directory);
    Gui::createSchemeManager("OgreTray.scheme");
    Gui::setDefaultFont("DejaVuSans-10");
    Gui::setDefaultMouseCursor("OgreTrayImages", "MouseArrow");
}

// The real GUI, headless, on an 800 x 600 display, set up as the game sets it up.
class HeadlessGui : public ::testing::Test {
protected:
    HeadlessGui() : m_system(800, 600) { setUpGuiResources(); }

    Gui::HeadlessGuiSystem m_system;
};
