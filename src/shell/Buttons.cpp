/*
 * Helpers the shell's screens use to reach GUI windows and input devices. A named button's clicks
 * become a poll function, and the cursor helpers pin a captured pointer inside the window or place
 * it for a menu. Capture state lives in the Shell's shared cursorCaptured flag, which
 * captureCursor sets and keepCursorInWindow reads.
 */
#include "core/Errors.hpp"
#include "shell/Shell.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace Main {

// Returns the window unchanged so a lookup can be wrapped inline; a null window throws
// AbsentWindow.
Gui::GuiWindow present(Gui::GuiWindow window) {
    if (window == nullptr)
        throw AbsentWindow();
    return window;
}

// The action runs inside the click handler, before any poll sees the click. A missing button
// throws with its name appended to the message.
Poll getButton(std::function<void()> action, std::string_view name) {
    // Set by each click, cleared by the poll: two clicks between two polls count as one.
    auto const clicked = std::make_shared<bool>(false);
    Gui::GuiWindow const button = Gui::getWindow(name);
    if (button == nullptr)
        throw GenericException(std::string(text::missingButton) + std::string(name));
    Gui::windowSubscribeEvent(button, Gui::eventClicked,
                              [clicked, action = std::move(action)](void const*) {
                                  *clicked = true;
                                  action();
                                  return true;
                              });
    return [clicked] { return std::exchange(*clicked, false); };
}

void captureCursor(Shell const& shell, bool captured) {
    shell.devices.captureCursor(captured);
    *shell.cursorCaptured = captured;
}

// Only a captured cursor is moved. With a width of 800, x of -5 becomes 0 and x of 800 becomes
// 799.
void keepCursorInWindow(Shell const& shell) {
    if (!*shell.cursorCaptured)
        return;
    auto const [width, height] = shell.config.screenConfig.windowSize;
    IntPair const position = shell.devices.cursorPosition();
    IntPair const inside{std::clamp(position.first, 0, width - 1),
                         std::clamp(position.second, 0, height - 1)};
    if (inside != position)
        shell.devices.setCursorPosition(inside);
}

bool resetMousePosition(Shell const& shell, std::int32_t width, std::int32_t height) {
    auto const [x, y] = shell.devices.cursorPosition();
    // x is kept within 0..width and y goes to the middle, e.g. a height of 600 gives 300.
    IntPair const placed{std::clamp(x, 0, width), height / 2};
    // Moved while it stays captured: freeing and capturing it again would make the next
    // reported position jump.
    shell.devices.setCursorPosition(placed);
    return Gui::injectMousePosition(placed.first, placed.second);
}

bool escapePressed(Shell const& shell) {
    return shell.devices.keyDown(PolledKey::Escape);
}

} // namespace Main
