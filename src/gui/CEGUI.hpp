#pragma once

// The program's only way into the GUI: a typed binding over our C interface to CEGUI
// (cegui-c/cegui_c.h). It marshals values across, turns program handlers into C callbacks and
// keeps the text rules: text goes to the GUI as UTF-8 with anything that is not valid UTF-8
// left out, and comes back as UTF-8 with malformed bytes read as U+FFFD.
//
// Handles are passed on as the GUI gives them; a null handle means "no such thing". The C side
// treats a null or stale handle as a harmless no-op, so nothing here checks handles.
//
// Handlers of input events (such as "Clicked") and of the sheet change run only inside
// setGuiSheet and the inject* operations. Handlers run on the calling thread and may
// themselves call any operation here.

#include "cegui-c/cegui_c.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Gui {

using GuiWindow = cegui_window*;
using GuiFont = cegui_font*;
using GuiListItem = cegui_list_item*;
using GuiStringObject = cegui_string*;

// One GUI dimension: a part of the parent's size plus pixels.
struct UDim {
    float scale;
    float offset;
    bool operator==(UDim const&) const = default;
};

// A GUI position or size: horizontal, then vertical.
struct UVector2 {
    UDim xDim;
    UDim yDim;
    bool operator==(UVector2 const&) const = default;
};

// A position or size in whole pixels.
[[nodiscard]] UVector2 absoluteUVector2(float x, float y);

// The GUI's mouse-button codes; the number is what the library receives.
enum class MouseButton : std::int32_t {
    LeftButton = 0,
    RightButton = 1,
    MiddleButton = 2,
    X1Button = 3,
    X2Button = 4,
};

inline constexpr std::string_view eventClicked = "Clicked";
inline constexpr std::string_view eventKeyUp = "KeyUp";
inline constexpr std::string_view eventGUISheetChanged = "GUISheetChanged";

// ---- Text at the boundary ----------------------------------------------------------------

// The bytes handed to the GUI for a program text: valid UTF-8 passes, the rest is left out.
[[nodiscard]] std::string encodeForGui(std::string_view text);

// A program text from bytes the GUI gave: UTF-8, malformed input read as U+FFFD.
[[nodiscard]] std::string decodeFromGui(std::string_view bytes);

// The text of a string object: its length, one buffer of exactly that many bytes, the copy.
[[nodiscard]] std::string peekCeguiString(GuiStringObject string);

// ---- Windows, sheet, layouts, properties, texts, cursor ----------------------------------

// The window of this exact name (for example "MainMenu/Play"), or null.
[[nodiscard]] GuiWindow getWindow(std::string_view name);

// Loads a layout from the "layouts" group (or the given group) and returns its root window,
// unchecked: null when it could not be loaded.
GuiWindow loadWindowLayout(std::string_view layoutFile,
                           std::optional<std::string_view> resourceGroup = std::nullopt);

// Makes the window the GUI sheet and returns the one it replaced. May run handlers: a change
// of sheet raises the system event eventGUISheetChanged.
GuiWindow setGuiSheet(GuiWindow window);

// The current GUI sheet, or nothing when none is set.
[[nodiscard]] std::optional<GuiWindow> getGuiSheet();

void addChildWindow(GuiWindow parent, GuiWindow child);
void removeChildWindow(GuiWindow parent, GuiWindow child);

// Destroys the window of this name with its children; true when there was one. The window
// goes away at the next renderGui, so a handler may destroy its own window.
bool destroyWindow(std::string_view name);

void setProperty(GuiWindow window, std::string_view name, std::string_view value);

// The property's text, or nothing when the window has no such property.
[[nodiscard]] std::optional<std::string> getProperty(GuiWindow window, std::string_view name);

void windowSetText(GuiWindow window, std::string_view text);
[[nodiscard]] std::string windowGetText(GuiWindow window);

void setMouseCursorVisible(bool visible);
[[nodiscard]] bool mouseCursorIsVisible();

// Asks for the whole GUI to be drawn anew.
void signalRedraw();

GuiWindow createWindow(std::string_view type, std::string_view name);
GuiWindow windowSetFont(GuiFont font, GuiWindow window);
GuiWindow windowSetPosition(UVector2 position, GuiWindow window);
GuiWindow windowSetSize(UVector2 size, GuiWindow window);

// ---- Events ------------------------------------------------------------------------------

// A program handler of a GUI event: receives the address of the library's event-argument
// record (which no handler of the game reads) and returns true when it handled the event.
using GuiEventHandler = std::function<bool(void const* eventArgs)>;

// Subscribes the handler to a named event of the window. Each subscription gets a C callback
// of its own; the library releases it (and the handler with whatever it holds) exactly once,
// when the window is deleted or the GUI system ends.
//
// A handler that throws ends the program: its message goes to standard error (standard output
// and standard error are flushed first) and the process exits with status 1 at once, without
// unwinding anything, since the failure cannot travel back through the library.
void windowSubscribeEvent(GuiWindow window, std::string_view eventName, GuiEventHandler handler);

// The same for an event of the GUI system as a whole.
void systemSubscribeEvent(std::string_view eventName, GuiEventHandler handler);

// ---- Input -------------------------------------------------------------------------------

// Each may run event handlers before it returns.

// The pointer position in window pixels; true when the GUI used it.
bool injectMousePosition(std::int64_t x, std::int64_t y);

void injectMouseButton(MouseButton button, bool pressed);

// The window system's mouse-button handler: buttons 0, 1 and 2 (left, right, middle) go to
// the GUI, any other button is ignored.
void mouseButtonCallback(int glfwButton, bool pressed);

// A key by its GUI scan code; the GUI's answer.
bool injectKey(std::uint32_t scanCode, bool pressed);

// A typed character by its code point.
void injectChar(std::uint32_t codePoint);

// The time since the last pulse, in seconds; true when the GUI used it.
bool injectTimePulse(double seconds);

// ---- Lists -------------------------------------------------------------------------------

// A text item for a list. Once placed, the list owns it; an item is placed only once.
[[nodiscard]] GuiListItem listboxItemNewText(std::string_view text);
void listboxAddItem(GuiWindow listbox, GuiListItem item);

// Removes every row of a multi-column list (its columns stay).
void multilistReset(GuiWindow list);
void multilistAddColumn(GuiWindow list, std::string_view title, std::int64_t columnId, UDim width);

// Adds an empty row (row id 0 when none is given) and returns its index.
std::uint32_t multilistAddRow(GuiWindow list, std::optional<std::int64_t> rowId = std::nullopt);

// Puts the item into the cell of a column (by id) and a row (by index).
void multilistSetItem(GuiWindow list, GuiListItem item, std::int64_t columnId,
                      std::int64_t rowIndex);

// ---- The GUI system and its resources ----------------------------------------------------

// Starts the GUI system on the current OpenGL context, whose viewport must already have the
// window's size. Throws std::runtime_error when the system cannot start.
void bootstrapOpenGL();

// Ends the GUI system started by bootstrapOpenGL, while the OpenGL context still exists.
void destroySystemOpenGL();

// Draws the GUI (and deletes the windows destroyed since the last call).
void renderGui();
// Whether the GUI has changed since renderGui last drew it; its cursor does not count.
[[nodiscard]] bool guiNeedsRedraw();
// Draws the GUI's cursor alone, as renderGui draws it (and deletes the windows destroyed since
// the last call).
void renderGuiCursor();

void setResourceGroupDirectory(std::string_view group, std::string_view directory);
// Each gives false when the GUI refuses (a missing file or image); lastGuiError says why.
bool createSchemeManager(std::string_view schemeFile);
bool setDefaultFont(std::string_view fontName);
bool setDefaultMouseCursor(std::string_view imageset, std::string_view image);

GuiFont createFont(std::optional<std::string_view> resourceGroup, std::string_view fontFile);
[[nodiscard]] GuiFont getFont(std::string_view name);
[[nodiscard]] bool fontExists(std::string_view name);

// The description of the GUI library's most recent failure ("" when none); for diagnostics.
[[nodiscard]] std::string lastGuiError();

// Runs the action between bootstrapOpenGL and destroySystemOpenGL; the system ends also when
// the action fails.
template <class Action>
auto withGuiSystem(Action&& action) {
    bootstrapOpenGL();
    struct End {
        ~End() { destroySystemOpenGL(); }
    } const end;
    return std::forward<Action>(action)();
}

// For headless use only (tests and tools): the GUI system on CEGUI's NullRenderer, with a
// display of the given size. Everything but drawing works as with OpenGL. The scope ends the
// system when it goes, also on failure. Throws std::runtime_error when the system cannot start.
class HeadlessGuiSystem {
public:
    HeadlessGuiSystem(float width, float height);
    HeadlessGuiSystem(HeadlessGuiSystem const&) = delete;
    HeadlessGuiSystem& operator=(HeadlessGuiSystem const&) = delete;
    ~HeadlessGuiSystem();
};

} // namespace Gui
