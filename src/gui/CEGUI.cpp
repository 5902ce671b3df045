/*
 * Wraps the C interface of the CEGUI library for the rest of the program. Text going in is
 * re-encoded as UTF-8 with malformed bytes dropped, and text coming out has them replaced. Event
 * handlers become plain C function pointers through libffi closures, each kept alive in a table
 * keyed by its entry address until the library calls the release routine. Most other functions
 * forward one call, turning their strings into temporaries that live to the end of that call's
 * full expression. A start that fails throws with the library's last error text.
 */
#include "gui/CEGUI.hpp"

#include "utf8/Utf8.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ffi.h>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace Gui {

namespace {

// ---- Text --------------------------------------------------------------------------------

// A text encoded for one call; it lives as long as the call's full expression.
std::string gui(std::string_view text) {
    return encodeForGui(text);
}

// ---- C callbacks -------------------------------------------------------------------------

// Each subscription gets a C entry point of its own, with the handler bound into it: the C
// interface hands a callback nothing but the event-argument address.
// The callback owns its closure, so that the closure goes with it on every way out, a
// registration that throws included.
struct Callback {
    // Not copyable, because the destructor frees the closure; a copy would free it twice.
    Callback() = default;
    Callback(Callback const&) = delete;
    Callback& operator=(Callback const&) = delete;
    ~Callback() {
        if (closure != nullptr)
            ffi_closure_free(closure);
    }

    // Called by runHandler with the event-argument address; its boolean answer goes back to the
    // library.
    GuiEventHandler handler;
    // Describes the C signature of the entry point: one pointer argument and an 8-bit unsigned
    // result.
    ffi_cif cif{};
    // Lives inside the Callback because ffi_prep_cif keeps a pointer to this array rather than
    // copying it.
    ffi_type* argumentTypes[1]{};
    // Null until allocation succeeds, so a Callback destroyed after an early throw frees nothing.
    ffi_closure* closure = nullptr;
    // The executable address libffi hands back; it is both the key in callbacks() and the function
    // pointer given to the library.
    void* entry = nullptr;
};

// The callbacks alive, by entry address, so that a release finds what to free.
std::unordered_map<void*, std::unique_ptr<Callback>>& callbacks() {
    // A function-local static, so the table is built on first use. Erasing an entry destroys its
    // Callback and with it the closure.
    static std::unordered_map<void*, std::unique_ptr<Callback>> alive;
    return alive;
}

// A failure cannot travel back through the C library, so it ends the program here, with
// nothing of the diagnostics written so far left in a buffer.
[[noreturn]] void endFromHandler(char const* message) {
    // Standard output is flushed before the message goes to standard error, so earlier output
    // comes first. _Exit runs no destructors or atexit handlers, so nothing else would flush these
    // buffers.
    std::cout.flush();
    std::fflush(stdout);
    std::cerr << message << '\n';
    std::cerr.flush();
    std::fflush(stderr);
    std::_Exit(1);
}

// libffi calls this for every call through an entry point; data is the Callback bound in
// mkEventHandler. arguments[0] points at the argument slot, so one dereference yields the
// event-argument pointer itself.
void runHandler(ffi_cif*, void* result, void** arguments, void* data) {
    auto const& callback = *static_cast<Callback const*>(data);
    void const* eventArgs = *static_cast<void const* const*>(arguments[0]);
    bool handled = false;
    try {
        // Any exception is caught here so that none unwinds through the C library's frames.
        handled = callback.handler(eventArgs);
    } catch (std::exception const& failure) {
        endFromHandler(failure.what());
    } catch (...) {
        endFromHandler("unknown exception in a GUI event handler");
    }
    // libffi widens small integer results to a whole ffi_arg.
    *static_cast<ffi_arg*>(result) = handled ? 1 : 0;
}

// Each step either completes or throws, and the unique_ptr then destroys the partly built
// Callback. It enters the table only after the closure is fully prepared, so the release routine
// never sees a half-made callback.
cegui_event_callback mkEventHandler(GuiEventHandler handler) {
    auto callback = std::make_unique<Callback>();
    callback->handler = std::move(handler);
    callback->argumentTypes[0] = &ffi_type_pointer;
    if (ffi_prep_cif(&callback->cif, FFI_DEFAULT_ABI, 1, &ffi_type_uint8,
                     callback->argumentTypes) != FFI_OK)
        throw std::runtime_error("cannot describe a GUI event callback");
    callback->closure =
        static_cast<ffi_closure*>(ffi_closure_alloc(sizeof(ffi_closure), &callback->entry));
    if (callback->closure == nullptr)
        throw std::bad_alloc();
    if (ffi_prep_closure_loc(callback->closure, &callback->cif, runHandler, callback.get(),
                             callback->entry) != FFI_OK)
        throw std::runtime_error("cannot make a GUI event callback");
    // Read before the move, since the unique_ptr is empty after emplace.
    void* const entry = callback->entry;
    callbacks().emplace(entry, std::move(callback));
    return reinterpret_cast<cegui_event_callback>(entry);
}

// The release routine the library calls once per subscription.
void freeEventCallback(cegui_event_callback entry) {
    auto& alive = callbacks();
    // An entry that is not in the table is ignored, so a second release of the same entry does
    // nothing.
    auto const found = alive.find(reinterpret_cast<void*>(entry));
    if (found == alive.end())
        return;
    // The callback, and with it the closure, goes once it is out of the table.
    std::unique_ptr<Callback> const callback = std::move(found->second);
    // The moved-out pointer keeps the Callback alive past the erase; it and its closure are freed
    // when the function returns.
    alive.erase(found);
}

cegui_uvector2 toC(UVector2 vector) {
    // Each UDim goes out as its scale, then its offset, with x before y.
    return {{vector.xDim.scale, vector.xDim.offset}, {vector.yDim.scale, vector.yDim.offset}};
}

// Whole numbers go out as their 32-bit two's-complement bit pattern.
std::uint32_t bits32(std::int64_t value) {
    // Only the low 32 bits are kept: -1 becomes 0xFFFFFFFF, and 2^32 + 5 becomes 5.
    return static_cast<std::uint32_t>(value);
}

void requireStarted(int started) {
    // The library reports a start as an int, with zero meaning failure.
    if (started == 0)
        throw std::runtime_error("the GUI system cannot start: " + lastGuiError());
}

} // namespace

UVector2 absoluteUVector2(float x, float y) {
    // Zero scale with the values as offsets places a window at absolute pixels, independent of its
    // parent's size.
    return {{0, x}, {0, y}};
}

// ---- Text at the boundary ----------------------------------------------------------------

std::string encodeForGui(std::string_view text) {
    // Decoding with Drop and then re-encoding leaves only well-formed sequences, so the library
    // never receives invalid UTF-8.
    return utf8::encode(utf8::decode(text, utf8::Malformed::Drop));
}

std::string decodeFromGui(std::string_view bytes) {
    return utf8::encode(utf8::decode(bytes, utf8::Malformed::Replace));
}

std::string peekCeguiString(GuiStringObject string) {
    // A negative length is treated as empty. The copy count is clamped to [0, length], so the
    // buffer keeps only bytes actually written: length 10 with 7 copied gives 7 bytes.
    std::int32_t const length = std::max(cegui_string_len(string), std::int32_t{0});
    std::string buffer(static_cast<std::size_t>(length), '\0');
    std::int32_t const copied = cegui_string_copy(string, buffer.data(), length);
    buffer.resize(static_cast<std::size_t>(std::clamp(copied, std::int32_t{0}, length)));
    return decodeFromGui(buffer);
}

// ---- Windows, sheet, layouts, properties, texts, cursor ----------------------------------

GuiWindow getWindow(std::string_view name) {
    return cegui_get_window(gui(name).c_str());
}

GuiWindow loadWindowLayout(std::string_view layoutFile,
                           std::optional<std::string_view> resourceGroup) {
    // An absent resource group is sent as an empty string.
    std::string const group = gui(resourceGroup.value_or(""));
    std::string const file = gui(layoutFile);
    return cegui_load_window_layout(group.c_str(), file.c_str());
}

GuiWindow setGuiSheet(GuiWindow window) {
    return cegui_set_gui_sheet(window);
}

std::optional<GuiWindow> getGuiSheet() {
    // A null sheet from the library becomes an empty optional instead of a null handle.
    GuiWindow const sheet = cegui_get_gui_sheet();
    if (sheet == nullptr)
        return std::nullopt;
    return sheet;
}

void addChildWindow(GuiWindow parent, GuiWindow child) {
    cegui_add_child_window(parent, child);
}

void removeChildWindow(GuiWindow parent, GuiWindow child) {
    cegui_remove_child_window(parent, child);
}

bool destroyWindow(std::string_view name) {
    return cegui_destroy_window(gui(name).c_str()) != 0;
}

void setProperty(GuiWindow window, std::string_view name, std::string_view value) {
    std::string const property = gui(name);
    std::string const text = gui(value);
    cegui_set_property(window, property.c_str(), text.c_str());
}

std::optional<std::string> getProperty(GuiWindow window, std::string_view name) {
    // The encoded name is a temporary that lives until the C call returns, so its c_str stays
    // valid throughout.
    GuiStringObject const value = cegui_get_property(window, gui(name).c_str());
    if (value == nullptr)
        return std::nullopt;
    return peekCeguiString(value);
}

void windowSetText(GuiWindow window, std::string_view text) {
    cegui_window_set_text(window, gui(text).c_str());
}

std::string windowGetText(GuiWindow window) {
    return peekCeguiString(cegui_window_get_text(window));
}

void setMouseCursorVisible(bool visible) {
    cegui_mouse_cursor_set_visible(visible ? 1 : 0);
}

bool mouseCursorIsVisible() {
    return cegui_mouse_cursor_is_visible() != 0;
}

void signalRedraw() {
    cegui_signal_redraw();
}

GuiWindow createWindow(std::string_view type, std::string_view name) {
    std::string const widgetType = gui(type);
    std::string const windowName = gui(name);
    return cegui_create_window(widgetType.c_str(), windowName.c_str());
}

GuiWindow windowSetFont(GuiFont font, GuiWindow window) {
    cegui_window_set_font(window, font);
    return window;
}

GuiWindow windowSetPosition(UVector2 position, GuiWindow window) {
    cegui_uvector2 const block = toC(position);
    cegui_window_set_position(window, &block);
    return window;
}

GuiWindow windowSetSize(UVector2 size, GuiWindow window) {
    cegui_uvector2 const block = toC(size);
    cegui_window_set_size(window, &block);
    return window;
}

// ---- Events ------------------------------------------------------------------------------

void windowSubscribeEvent(GuiWindow window, std::string_view eventName, GuiEventHandler handler) {
    // The closure is made before subscribing. freeEventCallback goes along with it as the routine
    // the library calls to release it.
    cegui_event_callback const callback = mkEventHandler(std::move(handler));
    cegui_window_subscribe_event(window, gui(eventName).c_str(), callback, freeEventCallback);
}

void systemSubscribeEvent(std::string_view eventName, GuiEventHandler handler) {
    cegui_event_callback const callback = mkEventHandler(std::move(handler));
    cegui_system_subscribe_event(gui(eventName).c_str(), callback, freeEventCallback);
}

// ---- Input -------------------------------------------------------------------------------

bool injectMousePosition(std::int64_t x, std::int64_t y) {
    // Integer pixel coordinates are converted to float, which the C interface takes.
    return cegui_inject_mouse_position(static_cast<float>(x), static_cast<float>(y)) != 0;
}

void injectMouseButton(MouseButton button, bool pressed) {
    auto const code = static_cast<std::int32_t>(button);
    if (pressed)
        cegui_inject_mouse_button_down(code);
    else
        cegui_inject_mouse_button_up(code);
}

void mouseButtonCallback(int glfwButton, bool pressed) {
    // Only the three main buttons reach the GUI, with the same numbers as the window system's.
    constexpr MouseButton forwarded[] = {MouseButton::LeftButton, MouseButton::RightButton,
                                         MouseButton::MiddleButton};
    // Buttons outside 0 to 2 are dropped. Inside that range the index maps 0 to left, 1 to right
    // and 2 to middle.
    if (glfwButton < 0 || glfwButton >= static_cast<int>(std::size(forwarded)))
        return;
    injectMouseButton(forwarded[glfwButton], pressed);
}

bool injectKey(std::uint32_t scanCode, bool pressed) {
    auto const code = static_cast<std::int32_t>(scanCode);
    // The C call's int answer becomes a bool, with any nonzero value meaning true.
    return (pressed ? cegui_inject_key_down(code) : cegui_inject_key_up(code)) != 0;
}

void injectChar(std::uint32_t codePoint) {
    cegui_inject_char(static_cast<std::int32_t>(codePoint));
}

bool injectTimePulse(double seconds) {
    // Seconds are narrowed to float for the C interface.
    return cegui_inject_time_pulse(static_cast<float>(seconds)) != 0;
}

// ---- Lists -------------------------------------------------------------------------------

GuiListItem listboxItemNewText(std::string_view text) {
    return cegui_listbox_item_newtext(gui(text).c_str());
}

void listboxAddItem(GuiWindow listbox, GuiListItem item) {
    cegui_listbox_add_item(listbox, item);
}

void multilistReset(GuiWindow list) {
    cegui_multilist_reset(list);
}

void multilistAddColumn(GuiWindow list, std::string_view title, std::int64_t columnId, UDim width) {
    cegui_udim const block{width.scale, width.offset};
    cegui_multilist_add_column(list, gui(title).c_str(), bits32(columnId), &block);
}

std::uint32_t multilistAddRow(GuiWindow list, std::optional<std::int64_t> rowId) {
    // An absent row id is sent as 0.
    return cegui_multilist_add_row(list, bits32(rowId.value_or(0)));
}

void multilistSetItem(GuiWindow list, GuiListItem item, std::int64_t columnId,
                      std::int64_t rowIndex) {
    cegui_multilist_set_item(list, item, bits32(columnId), bits32(rowIndex));
}

// ---- The GUI system and its resources ----------------------------------------------------

void bootstrapOpenGL() {
    // Throws, with the library's last error, when the OpenGL system fails to start.
    requireStarted(cegui_bootstrap_opengl());
}

void destroySystemOpenGL() {
    cegui_destroy_system_opengl();
}

void renderGui() {
    cegui_render();
}

bool guiNeedsRedraw() {
    return cegui_needs_redraw() != 0;
}

void renderGuiCursor() {
    cegui_render_mouse_cursor();
}

void setResourceGroupDirectory(std::string_view group, std::string_view directory) {
    std::string const name = gui(group);
    std::string const folder = gui(directory);
    cegui_set_resource_group_directory(name.c_str(), folder.c_str());
}

bool createSchemeManager(std::string_view schemeFile) {
    return cegui_create_scheme_manager(gui(schemeFile).c_str()) != 0;
}

bool setDefaultFont(std::string_view fontName) {
    return cegui_set_default_font(gui(fontName).c_str()) != 0;
}

bool setDefaultMouseCursor(std::string_view imageset, std::string_view image) {
    std::string const set = gui(imageset);
    std::string const name = gui(image);
    return cegui_set_default_mouse_cursor(set.c_str(), name.c_str()) != 0;
}

GuiFont createFont(std::optional<std::string_view> resourceGroup, std::string_view fontFile) {
    std::string const group = gui(resourceGroup.value_or(""));
    std::string const file = gui(fontFile);
    return cegui_font_create(group.c_str(), file.c_str());
}

GuiFont getFont(std::string_view name) {
    return cegui_font_get(gui(name).c_str());
}

bool fontExists(std::string_view name) {
    return cegui_font_exists(gui(name).c_str()) != 0;
}

std::string lastGuiError() {
    return cegui_last_error();
}

HeadlessGuiSystem::HeadlessGuiSystem(float width, float height) {
    // Starts the GUI system without a real renderer, at the given display size, and throws if that
    // fails; the destructor below tears it down, so one object spans one started system.
    requireStarted(cegui_bootstrap_null(width, height));
}

HeadlessGuiSystem::~HeadlessGuiSystem() {
    cegui_destroy_system_null();
}

} // namespace Gui
