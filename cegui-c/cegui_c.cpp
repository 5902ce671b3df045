// The C interface over CEGUI 0.8. Every exported function runs its work through `guarded`, so
// that no C++ exception crosses into C and every failure leaves its text behind.

#include "cegui-c/cegui_c.h"

#include "utf8/Utf8.hpp"

#include <CEGUI/CEGUI.h>
#include <CEGUI/RendererModules/Null/Renderer.h>
#include <CEGUI/RendererModules/OpenGL/GLRenderer.h>
#include <GL/glew.h>
#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// ---- Failures ----------------------------------------------------------------------------

std::string lastError;

// Thrown for what this interface itself refuses (a dead handle, no system); caught by guarded.
struct Refusal : std::exception {
    explicit Refusal(char const* text) : text(text) {}
    char const* what() const noexcept override { return text; }
    char const* text;
};

template <class Work>
auto guarded(decltype(std::declval<Work>()()) nothing, Work&& work) noexcept {
    try {
        return work();
    } catch (CEGUI::Exception const& failure) {
        lastError = failure.getMessage().c_str();
    } catch (std::exception const& failure) {
        lastError = failure.what();
    } catch (...) {
        lastError = "unknown failure";
    }
    return nothing;
}

template <class Work>
void guardedVoid(Work&& work) noexcept {
    guarded(0, [&] {
        work();
        return 0;
    });
}

// ---- Text --------------------------------------------------------------------------------

CEGUI::String toGui(char const* text) {
    CEGUI::String out;
    if (text == nullptr)
        return out;
    for (char32_t const c : utf8::decode(text, utf8::Malformed::Replace))
        out.push_back(static_cast<CEGUI::utf32>(c));
    return out;
}

std::string fromGui(CEGUI::String const& text) {
    std::u32string codes;
    codes.reserve(text.length());
    for (CEGUI::String::size_type i = 0; i < text.length(); ++i)
        codes.push_back(static_cast<char32_t>(text[i]));
    return utf8::encode(codes);
}

// ---- The quiet logger --------------------------------------------------------------------

// The game writes no file but its scores, so CEGUI's log (CEGUI.log by default) goes nowhere.
// It must exist before the system is created, or CEGUI makes its own file logger.
class QuietLogger final : public CEGUI::Logger {
public:
    void logEvent(CEGUI::String const&, CEGUI::LoggingLevel) override {}
    void setLogFilename(CEGUI::String const&, bool) override {}
};

// ---- Serial numbers ----------------------------------------------------------------------

// Handles are serial numbers, never reused, rather than addresses: CEGUI reuses the memory of
// a deleted object for the next one, and a stale handle must not reach the newcomer.
using Serial = std::uintptr_t;
Serial nextSerial = 1;

template <class Handle>
Handle* handleOf(Serial serial) {
    return reinterpret_cast<Handle*>(serial);
}

template <class Handle>
Serial serialOf(Handle* handle) {
    return reinterpret_cast<Serial>(handle);
}

// ---- List items --------------------------------------------------------------------------

// A text item that knows whether it is still alive, so that a handle to an item that a list
// has deleted is recognised as dead.
class TrackedItem;
std::unordered_map<Serial, TrackedItem*> liveItems;

class TrackedItem final : public CEGUI::ListboxTextItem {
public:
    explicit TrackedItem(CEGUI::String const& text)
        : CEGUI::ListboxTextItem(text), serial(nextSerial++) {
        // CEGUI draws list texts white by default, which vanishes on OgreTray's pale lists.
        setTextColours(CEGUI::Colour(0xFF000000));
        liveItems.emplace(serial, this);
    }
    ~TrackedItem() override { liveItems.erase(serial); }
    Serial const serial;
    bool placed = false;
};

// ---- The system --------------------------------------------------------------------------

enum class RendererKind { OpenGL, Null };

struct GuiSystem {
    RendererKind kind;
    CEGUI::Renderer* renderer;
    std::unique_ptr<QuietLogger> logger;
    std::unique_ptr<CEGUI::DefaultResourceProvider> provider;
};

std::optional<GuiSystem> guiSystem;

// String objects handed out, by serial; the oldest is dropped when a 17th is made.
constexpr std::size_t keptStrings = 16;
std::deque<std::pair<Serial, std::string>> strings;

// The windows handed out, by serial. Each window handed out carries its serial as a user
// string, so that a window born at a dead one's address is told apart.
std::unordered_map<Serial, CEGUI::Window*> windowsOut;
CEGUI::String const serialTag = "cegui-c handle";

// The system event raised when the GUI sheet changes.
CEGUI::String const sheetChanged = "GUISheetChanged";

void requireSystem() {
    if (!guiSystem)
        throw Refusal("the GUI system is not started");
}

CEGUI::GUIContext& context() {
    requireSystem();
    return CEGUI::System::getSingleton().getDefaultGUIContext();
}

// CEGUI marks its context dirty for some changes of a window but not all: a window moved over a
// parent that has no surface of its own only has its drawing shifted. A caller that keeps a
// still frame while cegui_needs_redraw says 0 must hear of every change made through this
// interface, so each of them marks the context itself.
void markChanged() {
    context().markAsDirty();
}

template <class Change>
void guardedChange(Change&& change) noexcept {
    guardedVoid([&] {
        change();
        markChanged();
    });
}

void setDefaultResourceGroups() {
    CEGUI::ImageManager::setImagesetDefaultResourceGroup("imagesets");
    CEGUI::Font::setDefaultResourceGroup("fonts");
    CEGUI::Scheme::setDefaultResourceGroup("schemes");
    CEGUI::WidgetLookManager::setDefaultResourceGroup("looknfeel");
    CEGUI::WindowManager::setDefaultResourceGroup("layouts");
}

void destroyRenderer(RendererKind kind, CEGUI::Renderer* renderer) {
    switch (kind) {
    case RendererKind::OpenGL:
        CEGUI::OpenGLRenderer::destroy(*static_cast<CEGUI::OpenGLRenderer*>(renderer));
        return;
    case RendererKind::Null:
        CEGUI::NullRenderer::destroy(*static_cast<CEGUI::NullRenderer*>(renderer));
        return;
    }
}

template <class MakeRenderer>
int bootstrap(RendererKind kind, MakeRenderer makeRenderer) {
    return guarded(0, [&] {
        if (guiSystem)
            return 1;
        CEGUI::Exception::setStdErrEnabled(false);
        auto logger = std::make_unique<QuietLogger>();
        CEGUI::Renderer* renderer = makeRenderer();
        auto provider = std::make_unique<CEGUI::DefaultResourceProvider>();
        try {
            CEGUI::System::create(*renderer, provider.get());
        } catch (...) {
            destroyRenderer(kind, renderer);
            throw;
        }
        setDefaultResourceGroups();
        guiSystem = GuiSystem{kind, renderer, std::move(logger), std::move(provider)};
        return 1;
    });
}

void destroySystem(RendererKind kind) {
    guardedVoid([&] {
        if (!guiSystem || guiSystem->kind != kind)
            return;
        GuiSystem ending = std::move(*guiSystem);
        guiSystem.reset();
        // Deleting the windows deletes the items placed in lists and releases every
        // subscription; the items never placed are ours to delete.
        CEGUI::System::destroy();
        destroyRenderer(ending.kind, ending.renderer);
        std::vector<TrackedItem*> unplaced;
        for (auto const& [serial, item] : liveItems)
            unplaced.push_back(item);
        for (TrackedItem* item : unplaced)
            delete item;
        strings.clear();
        windowsOut.clear();
    });
}

// ---- Handles -----------------------------------------------------------------------------

Serial taggedSerial(CEGUI::Window const& window) {
    if (!window.isUserStringDefined(serialTag))
        return 0;
    return std::stoull(window.getUserString(serialTag).c_str());
}

CEGUI::Window* liveWindow(cegui_window* handle) {
    requireSystem();
    auto const found = windowsOut.find(serialOf(handle));
    if (found == windowsOut.end())
        throw Refusal("no such window");
    CEGUI::Window* window = found->second;
    if (!CEGUI::WindowManager::getSingleton().isAlive(window) ||
        taggedSerial(*window) != found->first) {
        windowsOut.erase(found);
        throw Refusal("no such window");
    }
    return window;
}

cegui_window* windowHandle(CEGUI::Window* window) {
    if (window == nullptr)
        return nullptr;
    Serial serial = taggedSerial(*window);
    if (serial == 0) {
        serial = nextSerial++;
        window->setUserString(serialTag, std::to_string(serial).c_str());
        windowsOut.emplace(serial, window);
    }
    return handleOf<cegui_window>(serial);
}

template <class Widget>
Widget& liveWidget(cegui_window* handle) {
    auto* widget = dynamic_cast<Widget*>(liveWindow(handle));
    if (widget == nullptr)
        throw Refusal("the window is not a list of that kind");
    return *widget;
}

CEGUI::Window* findWindow(char const* name) {
    requireSystem();
    CEGUI::String const wanted = toGui(name);
    for (auto windows = CEGUI::WindowManager::getSingleton().getIterator(); !windows.isAtEnd();
         ++windows) {
        if (windows.getCurrentValue()->getName() == wanted)
            return windows.getCurrentValue();
    }
    return nullptr;
}

CEGUI::Font* liveFont(cegui_font* handle) {
    requireSystem();
    auto* font = reinterpret_cast<CEGUI::Font*>(handle);
    for (auto fonts = CEGUI::FontManager::getSingleton().getIterator(); !fonts.isAtEnd(); ++fonts) {
        if (fonts.getCurrentValue() == font)
            return font;
    }
    throw Refusal("no such font");
}

TrackedItem& liveItem(cegui_list_item* handle) {
    auto const found = liveItems.find(serialOf(handle));
    if (found == liveItems.end())
        throw Refusal("no such list item");
    return *found->second;
}

TrackedItem& unplacedItem(cegui_list_item* handle) {
    TrackedItem& item = liveItem(handle);
    if (item.placed)
        throw Refusal("the list item is already in a list");
    return item;
}

std::string const* liveString(cegui_string const* handle) {
    auto const found = std::find_if(strings.begin(), strings.end(), [&](auto const& kept) {
        return kept.first == serialOf(handle);
    });
    return found == strings.end() ? nullptr : &found->second;
}

cegui_string* keepString(std::string text) {
    Serial const serial = nextSerial++;
    strings.emplace_back(serial, std::move(text));
    if (strings.size() > keptStrings)
        strings.pop_front();
    return handleOf<cegui_string>(serial);
}

// ---- Events ------------------------------------------------------------------------------

// One subscription. CEGUI copies its subscriber objects, so the release hangs on the last
// copy's destruction rather than on any one copy.
struct Subscription {
    Subscription(cegui_event_callback callback, cegui_release_callback release)
        : callback(callback), release(release) {}
    Subscription(Subscription const&) = delete;
    Subscription& operator=(Subscription const&) = delete;
    ~Subscription() {
        if (release != nullptr)
            release(callback);
    }
    cegui_event_callback callback;
    cegui_release_callback release;
};

struct SubscriberFunctor {
    std::shared_ptr<Subscription> subscription;
    bool operator()(CEGUI::EventArgs const& args) const {
        return subscription->callback(&args) != 0;
    }
};

// Subscribes to an event of the event set that `target` finds. The set is found first: once a
// CEGUI subscriber exists, only its own cleanup frees what it holds.
template <class Target>
void subscribe(char const* eventName, cegui_event_callback callback, cegui_release_callback release,
               Target target) {
    // Made before anything else can fail, so that a subscription that cannot be made is
    // released at once, on the way out.
    std::shared_ptr<Subscription> subscription;
    guardedVoid([&] {
        try {
            subscription = std::make_shared<Subscription>(callback, release);
        } catch (...) {
            if (release != nullptr)
                release(callback);
            throw;
        }
        if (callback == nullptr)
            throw Refusal("no callback");
        CEGUI::EventSet& events = target();
        CEGUI::String const name = toGui(eventName);
        CEGUI::Event::Subscriber subscriber(SubscriberFunctor{std::move(subscription)});
        try {
            events.subscribeEvent(name, subscriber);
        } catch (...) {
            subscriber.cleanup();
            throw;
        }
    });
}

// The button of each code, in code order.
constexpr CEGUI::MouseButton mouseButtons[] = {
    CEGUI::LeftButton, CEGUI::RightButton, CEGUI::MiddleButton, CEGUI::X1Button, CEGUI::X2Button};

std::optional<CEGUI::MouseButton> mouseButton(int32_t code) {
    if (code < 0 || code >= static_cast<int32_t>(std::size(mouseButtons)))
        return std::nullopt;
    return mouseButtons[code];
}

uint8_t byte(bool value) {
    return value ? 1 : 0;
}

// CEGUI's scan codes are one byte wide.
CEGUI::Key::Scan scan(int32_t code) {
    if (code < 0 || code > 0xFF)
        throw Refusal("no such scan code");
    return static_cast<CEGUI::Key::Scan>(code);
}

// A buffer left bound while CEGUI's fixed-function renderer draws makes its client-side
// vertex arrays read from that buffer instead, so nothing of the GUI appears.
class UnboundBuffers {
public:
    UnboundBuffers() {
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &m_array);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &m_elements);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    UnboundBuffers(UnboundBuffers const&) = delete;
    UnboundBuffers& operator=(UnboundBuffers const&) = delete;
    ~UnboundBuffers() {
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(m_array));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(m_elements));
    }

private:
    GLint m_array = 0;
    GLint m_elements = 0;
};

} // namespace

// ---- The GUI system ----------------------------------------------------------------------

int cegui_bootstrap_opengl(void) {
    return bootstrap(RendererKind::OpenGL, [] {
        // Our own calls to buffer functions below go through GLEW as well.
        if (glewInit() != GLEW_OK)
            throw Refusal("OpenGL extensions cannot be loaded (no current context?)");
        return &CEGUI::OpenGLRenderer::create();
    });
}

void cegui_destroy_system_opengl(void) {
    destroySystem(RendererKind::OpenGL);
}

int cegui_bootstrap_null(float width, float height) {
    return bootstrap(RendererKind::Null, [&] {
        // The display size must be right before the system exists: the root context takes
        // its size from it.
        CEGUI::NullRenderer& renderer = CEGUI::NullRenderer::create();
        renderer.setDisplaySize(CEGUI::Sizef(width, height));
        return &renderer;
    });
}

void cegui_destroy_system_null(void) {
    destroySystem(RendererKind::Null);
}

namespace {

// Runs one of CEGUI's drawing calls; on OpenGL with the program's buffers unbound, as CEGUI's
// renderer expects.
template <class Draw>
void drawGui(Draw const& draw) {
    requireSystem();
    switch (guiSystem->kind) {
    case RendererKind::OpenGL: {
        UnboundBuffers const unbound;
        draw();
        break;
    }
    case RendererKind::Null:
        draw();
        break;
    }
}

} // namespace

void cegui_render(void) {
    guardedVoid([] { drawGui([] { CEGUI::System::getSingleton().renderAllGUIContexts(); }); });
}

uint8_t cegui_needs_redraw(void) {
    return guarded(uint8_t{1}, [] { return static_cast<uint8_t>(context().isDirty() ? 1 : 0); });
}

void cegui_render_mouse_cursor(void) {
    guardedVoid([] {
        drawGui([] {
            CEGUI::GUIContext& gui = context();
            CEGUI::Renderer& renderer = *CEGUI::System::getSingleton().getRenderer();
            renderer.beginRendering();
            gui.getRenderTarget().activate();
            gui.getMouseCursor().draw();
            gui.getRenderTarget().deactivate();
            renderer.endRendering();
        });
        CEGUI::WindowManager::getSingleton().cleanDeadPool();
    });
}

void cegui_signal_redraw(void) {
    guardedVoid([] { context().markAsDirty(); });
}

void cegui_set_resource_group_directory(char const* group, char const* directory) {
    guardedVoid([&] {
        requireSystem();
        guiSystem->provider->setResourceGroupDirectory(toGui(group), toGui(directory));
    });
}

uint8_t cegui_create_scheme_manager(char const* scheme_file) {
    return guarded(uint8_t{0}, [&] {
        requireSystem();
        CEGUI::SchemeManager::getSingleton().createFromFile(toGui(scheme_file));
        return uint8_t{1};
    });
}

uint8_t cegui_set_default_font(char const* font_name) {
    return guarded(uint8_t{0}, [&] {
        requireSystem();
        CEGUI::String const name = toGui(font_name);
        CEGUI::FontManager& fonts = CEGUI::FontManager::getSingleton();
        if (!fonts.isDefined(name))
            fonts.createFromFile(name + ".font");
        context().setDefaultFont(name);
        markChanged();
        return uint8_t{1};
    });
}

uint8_t cegui_set_default_mouse_cursor(char const* imageset, char const* image) {
    return guarded(uint8_t{0}, [&] {
        // In CEGUI 0.8 an image's full name is its image set's name, "/", and its own name.
        context().getMouseCursor().setDefaultImage(toGui(imageset) + "/" + toGui(image));
        return uint8_t{1};
    });
}

void cegui_mouse_cursor_set_visible(int visible) {
    guardedVoid([&] { context().getMouseCursor().setVisible(visible != 0); });
}

uint8_t cegui_mouse_cursor_is_visible(void) {
    return guarded(uint8_t{0}, [] { return byte(context().getMouseCursor().isVisible()); });
}

char const* cegui_last_error(void) {
    return lastError.c_str();
}

// ---- Windows -----------------------------------------------------------------------------

cegui_window* cegui_set_gui_sheet(cegui_window* window) {
    return guarded(static_cast<cegui_window*>(nullptr), [&] {
        CEGUI::Window* sheet = window == nullptr ? nullptr : liveWindow(window);
        CEGUI::GUIContext& gui = context();
        CEGUI::Window* previous = gui.getRootWindow();
        gui.setRootWindow(sheet);
        markChanged();
        if (sheet != previous) {
            // CEGUI 0.8 tells only its GUI context, whose events no caller can reach; the
            // system's own "GUISheetChanged" is the event callers subscribe to.
            CEGUI::WindowEventArgs changed(sheet);
            CEGUI::System::getSingleton().fireEvent(sheetChanged, changed);
        }
        return windowHandle(previous);
    });
}

cegui_window* cegui_get_gui_sheet(void) {
    return guarded(static_cast<cegui_window*>(nullptr),
                   [] { return windowHandle(context().getRootWindow()); });
}

cegui_window* cegui_load_window_layout(char const* resource_group, char const* layout_file) {
    return guarded(static_cast<cegui_window*>(nullptr), [&] {
        requireSystem();
        return windowHandle(CEGUI::WindowManager::getSingleton().loadLayoutFromFile(
            toGui(layout_file), toGui(resource_group)));
    });
}

cegui_window* cegui_create_window(char const* type, char const* name) {
    return guarded(static_cast<cegui_window*>(nullptr), [&] {
        requireSystem();
        return windowHandle(
            CEGUI::WindowManager::getSingleton().createWindow(toGui(type), toGui(name)));
    });
}

uint8_t cegui_destroy_window(char const* name) {
    return guarded(uint8_t{0}, [&] {
        CEGUI::Window* window = findWindow(name);
        if (window == nullptr)
            return uint8_t{0};
        CEGUI::WindowManager::getSingleton().destroyWindow(window);
        markChanged();
        return uint8_t{1};
    });
}

cegui_window* cegui_get_window(char const* name) {
    return guarded(static_cast<cegui_window*>(nullptr),
                   [&] { return windowHandle(findWindow(name)); });
}

void cegui_add_child_window(cegui_window* parent, cegui_window* child) {
    guardedChange([&] { liveWindow(parent)->addChild(liveWindow(child)); });
}

void cegui_remove_child_window(cegui_window* parent, cegui_window* child) {
    guardedChange([&] { liveWindow(parent)->removeChild(liveWindow(child)); });
}

void cegui_set_property(cegui_window* window, char const* name, char const* value) {
    guardedChange([&] { liveWindow(window)->setProperty(toGui(name), toGui(value)); });
}

cegui_string* cegui_get_property(cegui_window* window, char const* name) {
    return guarded(static_cast<cegui_string*>(nullptr), [&]() -> cegui_string* {
        CEGUI::Window* live = liveWindow(window);
        CEGUI::String const property = toGui(name);
        if (!live->isPropertyPresent(property))
            return nullptr;
        return keepString(fromGui(live->getProperty(property)));
    });
}

void cegui_window_set_text(cegui_window* window, char const* text) {
    guardedChange([&] { liveWindow(window)->setText(toGui(text)); });
}

cegui_string* cegui_window_get_text(cegui_window* window) {
    // Callers read the result without a null check, so even a dead window gives a text.
    cegui_string* const text = guarded(static_cast<cegui_string*>(nullptr), [&] {
        return keepString(fromGui(liveWindow(window)->getText()));
    });
    if (text != nullptr)
        return text;
    return guarded(static_cast<cegui_string*>(nullptr), [] { return keepString(""); });
}

void cegui_window_set_font(cegui_window* window, cegui_font* font) {
    guardedChange([&] { liveWindow(window)->setFont(liveFont(font)); });
}

namespace {

CEGUI::UVector2 uvector2(cegui_uvector2 const* vector) {
    if (vector == nullptr)
        throw Refusal("no vector");
    return CEGUI::UVector2(CEGUI::UDim(vector->x.scale, vector->x.offset),
                           CEGUI::UDim(vector->y.scale, vector->y.offset));
}

} // namespace

void cegui_window_set_position(cegui_window* window, cegui_uvector2 const* position) {
    guardedChange([&] { liveWindow(window)->setPosition(uvector2(position)); });
}

void cegui_window_set_size(cegui_window* window, cegui_uvector2 const* size) {
    guardedChange([&] {
        CEGUI::UVector2 const wanted = uvector2(size);
        liveWindow(window)->setSize(CEGUI::USize(wanted.d_x, wanted.d_y));
    });
}

// ---- String objects ----------------------------------------------------------------------

int32_t cegui_string_len(cegui_string const* string) {
    return guarded(int32_t{0}, [&] {
        std::string const* text = liveString(string);
        return text == nullptr ? int32_t{0} : static_cast<int32_t>(text->size());
    });
}

int32_t cegui_string_copy(cegui_string const* string, char* buffer, int32_t capacity) {
    return guarded(int32_t{0}, [&] {
        std::string const* text = liveString(string);
        if (text == nullptr || buffer == nullptr || capacity <= 0)
            return int32_t{0};
        std::size_t const count = std::min(text->size(), static_cast<std::size_t>(capacity));
        std::copy_n(text->data(), count, buffer);
        return static_cast<int32_t>(count);
    });
}

// ---- Fonts -------------------------------------------------------------------------------

cegui_font* cegui_font_create(char const* resource_group, char const* font_file) {
    return guarded(static_cast<cegui_font*>(nullptr), [&] {
        requireSystem();
        return reinterpret_cast<cegui_font*>(&CEGUI::FontManager::getSingleton().createFromFile(
            toGui(font_file), toGui(resource_group)));
    });
}

cegui_font* cegui_font_get(char const* name) {
    return guarded(static_cast<cegui_font*>(nullptr), [&]() -> cegui_font* {
        requireSystem();
        CEGUI::FontManager& fonts = CEGUI::FontManager::getSingleton();
        CEGUI::String const wanted = toGui(name);
        if (!fonts.isDefined(wanted))
            return nullptr;
        return reinterpret_cast<cegui_font*>(&fonts.get(wanted));
    });
}

uint8_t cegui_font_exists(char const* name) {
    return guarded(uint8_t{0}, [&] {
        requireSystem();
        return byte(CEGUI::FontManager::getSingleton().isDefined(toGui(name)));
    });
}

// ---- Events ------------------------------------------------------------------------------

void cegui_window_subscribe_event(cegui_window* window, char const* event_name,
                                  cegui_event_callback callback, cegui_release_callback release) {
    subscribe(event_name, callback, release,
              [&]() -> CEGUI::EventSet& { return *liveWindow(window); });
}

void cegui_system_subscribe_event(char const* event_name, cegui_event_callback callback,
                                  cegui_release_callback release) {
    subscribe(event_name, callback, release, []() -> CEGUI::EventSet& {
        requireSystem();
        return CEGUI::System::getSingleton();
    });
}

// ---- Input -------------------------------------------------------------------------------

uint8_t cegui_inject_mouse_position(float x, float y) {
    return guarded(uint8_t{0}, [&] { return byte(context().injectMousePosition(x, y)); });
}

void cegui_inject_mouse_button_down(int32_t button) {
    guardedVoid([&] {
        if (auto const code = mouseButton(button))
            context().injectMouseButtonDown(*code);
    });
}

void cegui_inject_mouse_button_up(int32_t button) {
    guardedVoid([&] {
        if (auto const code = mouseButton(button))
            context().injectMouseButtonUp(*code);
    });
}

uint8_t cegui_inject_key_down(int32_t scan_code) {
    return guarded(uint8_t{0}, [&] { return byte(context().injectKeyDown(scan(scan_code))); });
}

uint8_t cegui_inject_key_up(int32_t scan_code) {
    return guarded(uint8_t{0}, [&] { return byte(context().injectKeyUp(scan(scan_code))); });
}

void cegui_inject_char(int32_t code_point) {
    guardedVoid([&] {
        if (code_point < 0 || !utf8::isScalar(static_cast<char32_t>(code_point)))
            return;
        context().injectChar(static_cast<CEGUI::String::value_type>(code_point));
    });
}

uint8_t cegui_inject_time_pulse(float seconds) {
    return guarded(uint8_t{0}, [&] {
        CEGUI::GUIContext& gui = context();
        CEGUI::System::getSingleton().injectTimePulse(seconds);
        return byte(gui.injectTimePulse(seconds));
    });
}

// ---- Lists -------------------------------------------------------------------------------

cegui_list_item* cegui_listbox_item_newtext(char const* text) {
    return guarded(static_cast<cegui_list_item*>(nullptr), [&] {
        requireSystem();
        return handleOf<cegui_list_item>((new TrackedItem(toGui(text)))->serial);
    });
}

void cegui_listbox_add_item(cegui_window* listbox, cegui_list_item* item) {
    guardedChange([&] {
        auto& list = liveWidget<CEGUI::Listbox>(listbox);
        TrackedItem& entry = unplacedItem(item);
        list.addItem(&entry);
        entry.placed = true;
    });
}

void cegui_multilist_reset(cegui_window* list) {
    guardedChange([&] { liveWidget<CEGUI::MultiColumnList>(list).resetList(); });
}

void cegui_multilist_add_column(cegui_window* list, char const* title, uint32_t column_id,
                                cegui_udim const* width) {
    guardedChange([&] {
        if (width == nullptr)
            throw Refusal("no column width");
        liveWidget<CEGUI::MultiColumnList>(list).addColumn(
            toGui(title), column_id, CEGUI::UDim(width->scale, width->offset));
    });
}

uint32_t cegui_multilist_add_row(cegui_window* list, uint32_t row_id) {
    return guarded(uint32_t{0}, [&] {
        uint32_t const index = liveWidget<CEGUI::MultiColumnList>(list).addRow(row_id);
        markChanged();
        return index;
    });
}

void cegui_multilist_set_item(cegui_window* list, cegui_list_item* item, uint32_t column_id,
                              uint32_t row_index) {
    guardedChange([&] {
        auto& columns = liveWidget<CEGUI::MultiColumnList>(list);
        TrackedItem& entry = unplacedItem(item);
        columns.setItem(&entry, column_id, row_index);
        entry.placed = true;
    });
}
