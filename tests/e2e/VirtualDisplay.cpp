/*
 * Runs a private Xvfb server and drives it as a test user would. The constructor starts Xvfb,
 * reads its display number from a pipe, connects with Xlib, checks for XTEST, gives the extra
 * characters free key codes and listens on the root window. Mouse and key methods inject XTEST
 * events and sync after them, so the server has handled each event before the call returns.
 * `capture` reads the root window's pixels. `closeWindows` and `ping` send window-manager protocol
 * messages to the viewable windows. The destructor closes the connection before stopping Xvfb.
 */
#include "VirtualDisplay.hpp"

#include "WindowScan.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <vector>

namespace e2e {

namespace {

using std::chrono::milliseconds;

// Letters the scenarios type that a US keyboard has no key for; each gets a spare key code
// before any program connects, so that no client has to pick up a changed keyboard map.
constexpr char32_t const extraCharacters[] = {U'é'};

// Xvfb answers within a second on an idle machine; on two cores shared with builds and other
// suites it has taken longer than ten. The limit only ends a start that never comes.
constexpr milliseconds startLimit{60000};
// The pause after each press and after each release in tapKeyCode, so every typed character takes
// at least 50 ms.
constexpr milliseconds keyGap{25};

// Searches PATH from left to right and returns the first executable match. When PATH is unset it
// uses /usr/bin:/bin.
std::filesystem::path findProgram(std::string const& name) {
    std::string const path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        auto const candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    throw std::runtime_error(name + " is not installed (scripts/setup installs it)");
}

// The display number that Xvfb writes on the pipe once it listens.
std::string readDisplayNumber(int fd) {
    // Reads one byte at a time, each after a poll of up to 100 ms, and returns the text before the
    // newline. If read returns zero or fails, for example when Xvfb has exited, the loop stops and
    // the function throws.
    std::string number;
    auto const deadline = std::chrono::steady_clock::now() + startLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return number;
        number += c;
    }
    throw std::runtime_error("Xvfb did not start");
}

// Latin-1 printable code points are their own keysyms, so é (U+00E9) gives 0xe9. Any other code
// point gets the Unicode keysym 0x01000000 | code, so U+20AC gives 0x010020ac.
unsigned long keySymFor(char32_t codePoint) {
    bool const latin1 =
        (codePoint >= 0x20 && codePoint < 0x7f) || (codePoint >= 0xa0 && codePoint <= 0xff);
    return latin1 ? codePoint : 0x01000000ul | codePoint;
}

// The lead byte decides how many continuation bytes follow. For "é", encoded 0xC3 0xA9: extra = 1,
// code = 0xC3 & 0x1f = 3, then (3 << 6) | 0x29 = 0xE9.
std::u32string decodeUtf8(std::string const& text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto const lead = static_cast<unsigned char>(text[i]);
        int const extra = lead < 0x80 ? 0 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
        char32_t code = extra == 0 ? lead : lead & (0x3f >> extra);
        for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < text.size(); ++k)
            code = (code << 6) |
                   (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3f);
        out += code;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Gives each extra character a key code that has no symbol yet: the lower case on the plain
// level, the upper case with Shift.
void addKeys(Display* display) {
    // Searches downward from the highest key code for one whose first symbol is NoSymbol. A
    // character that already has a key is skipped. Once no free code is left, the remaining
    // characters get none.
    int low = 0;
    int high = 0;
    XDisplayKeycodes(display, &low, &high);
    int perCode = 0;
    KeySym* const map =
        XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
    int code = high;
    for (char32_t const letter : extraCharacters) {
        unsigned long const sym = keySymFor(letter);
        if (XKeysymToKeycode(display, sym) != 0)
            continue;
        // Each key code owns perCode keysyms in the returned table, starting at (code - low) *
        // perCode.
        while (code >= low && map[(code - low) * perCode] != NoSymbol)
            --code;
        if (code < low)
            break;
        KeySym lower = 0;
        KeySym upper = 0;
        XConvertCase(sym, &lower, &upper);
        KeySym pair[2] = {lower, upper};
        // Writes two keysyms to one key code: lower case at the plain level, upper case at the
        // shifted level.
        XChangeKeyboardMapping(display, code, 2, pair, 1);
        --code;
    }
    XFree(map);
    // Ensures the new mapping reaches the server before any client connects.
    XSync(display, False);
}

} // namespace

VirtualDisplay::VirtualDisplay() : m_display(nullptr) {
    int ends[2];
    // O_CLOEXEC keeps both pipe ends out of children. The write end alone survives into Xvfb
    // through passFd, and -displayfd tells Xvfb to write its display number to it.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    Launch const launch{.program = findProgram("Xvfb"),
                        .arguments = {"-displayfd", std::to_string(ends[1]), "-screen", "0",
                                      "1024x768x24", "-br", "-nolisten", "tcp", "-noreset"},
                        .passFd = ends[1]};
    try {
        // If the constructor throws, the already constructed m_server is destroyed, which kills
        // and reaps Xvfb.
        m_server = std::make_unique<ChildProcess>(launch);
        ::close(ends[1]);
        m_name = ":" + readDisplayNumber(ends[0]);
    } catch (...) {
        ::close(ends[0]);
        throw;
    }
    ::close(ends[0]);
    m_display = XOpenDisplay(m_name.c_str());
    if (!m_display)
        throw std::runtime_error("cannot connect to Xvfb on " + m_name);
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // Every mouse and key method below injects its events through XTEST.
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor))
        throw std::runtime_error("the X server lacks the XTEST extension");
    addKeys(m_display);
    // A program answers a ping by sending it on to the root window, to whoever listens there.
    XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    sync();
}

// The server is stopped with ChildProcess's default grace period.
VirtualDisplay::~VirtualDisplay() {
    if (m_display)
        XCloseDisplay(m_display);
    if (m_server)
        m_server->stop();
}

void VirtualDisplay::sync() const {
    XSync(m_display, False);
}

// Returns the area's pixels row by row. When the image is 32-bit, least-significant byte first,
// with red in 0xff0000, rows are read directly through bytes_per_line. Otherwise each pixel is
// fetched with XGetPixel. The top byte is always masked off.
Image VirtualDisplay::capture(Rect const& area) const {
    XImage* const shot = XGetImage(m_display, DefaultRootWindow(m_display), area.x, area.y,
                                   static_cast<unsigned>(area.width),
                                   static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (!shot)
        throw std::runtime_error("cannot read the screen of " + m_name);
    Image image{area.width, area.height, {}};
    image.pixels.reserve(static_cast<std::size_t>(area.width * area.height));
    bool const direct =
        shot->bits_per_pixel == 32 && shot->byte_order == LSBFirst && shot->red_mask == 0xff0000;
    for (int y = 0; y < area.height; ++y) {
        auto const* const row =
            reinterpret_cast<std::uint32_t const*>(shot->data + y * shot->bytes_per_line);
        for (int x = 0; x < area.width; ++x)
            image.pixels.push_back(
                (direct ? row[x] : static_cast<std::uint32_t>(XGetPixel(shot, x, y))) & 0xffffffu);
    }
    XDestroyImage(shot);
    return image;
}

void VirtualDisplay::moveBy(int dx, int dy) const {
    XTestFakeRelativeMotionEvent(m_display, dx, dy, CurrentTime);
    sync();
}

void VirtualDisplay::moveTo(int x, int y) const {
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
    sync();
}

void VirtualDisplay::pressButton(unsigned button, bool down) const {
    XTestFakeButtonEvent(m_display, button, down ? True : False, CurrentTime);
    sync();
}

// A click holds the button down for 40 ms.
void VirtualDisplay::click(unsigned button) const {
    holdButton(button, milliseconds(40));
}

void VirtualDisplay::holdButton(unsigned button, milliseconds length) const {
    pressButton(button, true);
    std::this_thread::sleep_for(length);
    pressButton(button, false);
}

void VirtualDisplay::holdKey(unsigned long keySym, milliseconds length) const {
    pressKey(keySym, true);
    std::this_thread::sleep_for(length);
    pressKey(keySym, false);
}

void VirtualDisplay::pressKey(unsigned long keySym, bool down) const {
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keySym), down ? True : False,
                      CurrentTime);
    sync();
}

// Shift goes down before the key and comes up after it. The sync before each sleep makes the gap
// fall between events the server has already handled.
void VirtualDisplay::tapKeyCode(unsigned keyCode, bool shifted) const {
    KeyCode const shift = XKeysymToKeycode(m_display, XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
    XTestFakeKeyEvent(m_display, keyCode, True, CurrentTime);
    sync();
    std::this_thread::sleep_for(keyGap);
    XTestFakeKeyEvent(m_display, keyCode, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    sync();
    std::this_thread::sleep_for(keyGap);
}

void VirtualDisplay::type(std::string const& text) const {
    for (char32_t const letter : decodeUtf8(text)) {
        unsigned long const sym = keySymFor(letter);
        KeyCode const code = XKeysymToKeycode(m_display, sym);
        if (code == 0)
            throw std::runtime_error("no key types the character U+" + std::to_string(letter));
        // Shift is needed when the key's plain-level symbol is not the wanted one, for example 'A'
        // on the 'a' key, or 'É' on the key added for é.
        bool const shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym;
        tapKeyCode(code, shifted);
    }
}

// Returns how many viewable windows sendProtocol reported as asked to close.
int VirtualDisplay::closeWindows() const {
    Atom const deleteWindow = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
    int asked = 0;
    for (Window const window : viewableWindows(m_display))
        asked += sendProtocol(m_display, window, deleteWindow, CurrentTime) ? 1 : 0;
    return asked;
}

// Returns true only when every viewable window answers this round's ping in time. It returns false
// when there is no window, when a send fails, when a waiting window is destroyed or unmapped, or
// when time runs out. Answers arrive on the root window, which the constructor selected for.
bool VirtualDisplay::ping(milliseconds limit) const {
    Atom const pingAtom = XInternAtom(m_display, "_NET_WM_PING", False);
    auto waiting = viewableWindows(m_display);
    if (waiting.empty())
        return false;
    // Each round of pings has its own number in the time field, which the answer carries back.
    long const round = ++m_pings;
    for (Window const window : waiting)
        if (!sendProtocol(m_display, window, pingAtom, round))
            return false;
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!waiting.empty()) {
        // Every queued event is handled before the deadline is checked, so answers that have
        // already arrived still count.
        while (XPending(m_display) > 0) {
            XEvent event{};
            XNextEvent(m_display, &event);
            // A window that goes away answers no more.
            Window const gone = event.type == DestroyNotify ? event.xdestroywindow.window
                                : event.type == UnmapNotify ? event.xunmap.window
                                                            : None;
            if (gone != None && std::ranges::count(waiting, gone) > 0)
                return false;
            if (event.type != ClientMessage ||
                static_cast<Atom>(event.xclient.data.l[0]) != pingAtom ||
                event.xclient.data.l[1] != round)
                continue;
            // The answer names the answering window in data.l[2].
            std::erase(waiting, static_cast<Window>(event.xclient.data.l[2]));
        }
        auto const left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (waiting.empty() || left.count() <= 0)
            break;
        // Sleeps until the connection has data, waiting at most 100 ms or the time left, whichever
        // is shorter; with 250 ms left it waits up to 100 ms.
        pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    }
    return waiting.empty();
}

} // namespace e2e
