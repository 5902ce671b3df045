/*
 * Translates GLFW 3 key events into what the GUI takes, through one table that holds a row for
 * each key kind. keyKindOf sorts a window key code into a character key, a listed kind or an
 * unknown key. keyToScanCode reads a kind's scan code by using the kind as the row index.
 * keyInjection combines the two for each key event. A compile-time check keeps the rows in the
 * enum's order, which that indexing relies on.
 */
#include "view/KeyMap.hpp"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// One kind, the window key that finds it, and the scan code the GUI receives, which is 0 where the
// GUI has none.
struct KeyRow {
    KeyKind kind;
    std::optional<int> windowKey; // the GLFW 3 key of the row, when one reaches it
    std::uint32_t scanCode;
};

// Rows that no window key reaches store this. An engaged optional never equals it, so keyKindOf
// never returns those rows.
constexpr std::optional<int> none = std::nullopt;

// One row per key kind, in the order of KeyKind.
constexpr std::array<KeyRow, keyKindCount> keyTable{{
    {KeyKind::CharacterKey, none, 0},
    {KeyKind::UnknownKey, none, 0},
    {KeyKind::Space, none, 0},
    {KeyKind::SpecialKey, none, 0},
    {KeyKind::Esc, GLFW_KEY_ESCAPE, 0x01},
    {KeyKind::F1, GLFW_KEY_F1, 0x3B},
    {KeyKind::F2, GLFW_KEY_F2, 0x3C},
    {KeyKind::F3, GLFW_KEY_F3, 0x3D},
    {KeyKind::F4, GLFW_KEY_F4, 0x3E},
    {KeyKind::F5, GLFW_KEY_F5, 0x3F},
    {KeyKind::F6, GLFW_KEY_F6, 0x40},
    {KeyKind::F7, GLFW_KEY_F7, 0x41},
    {KeyKind::F8, GLFW_KEY_F8, 0x42},
    {KeyKind::F9, GLFW_KEY_F9, 0x43},
    {KeyKind::F10, GLFW_KEY_F10, 0x44},
    {KeyKind::F11, GLFW_KEY_F11, 0x57},
    {KeyKind::F12, GLFW_KEY_F12, 0x58},
    {KeyKind::F13, GLFW_KEY_F13, 0x64},
    {KeyKind::F14, GLFW_KEY_F14, 0x65},
    {KeyKind::F15, GLFW_KEY_F15, 0x66},
    {KeyKind::F16, GLFW_KEY_F16, 0},
    {KeyKind::F17, GLFW_KEY_F17, 0},
    {KeyKind::F18, GLFW_KEY_F18, 0},
    {KeyKind::F19, GLFW_KEY_F19, 0},
    {KeyKind::F20, GLFW_KEY_F20, 0},
    {KeyKind::F21, GLFW_KEY_F21, 0},
    {KeyKind::F22, GLFW_KEY_F22, 0},
    {KeyKind::F23, GLFW_KEY_F23, 0},
    {KeyKind::F24, GLFW_KEY_F24, 0},
    {KeyKind::F25, GLFW_KEY_F25, 0},
    {KeyKind::Up, GLFW_KEY_UP, 0xC8},
    {KeyKind::Down, GLFW_KEY_DOWN, 0xD0},
    {KeyKind::Left, GLFW_KEY_LEFT, 0xCB},
    {KeyKind::Right, GLFW_KEY_RIGHT, 0xCD},
    {KeyKind::LeftShift, GLFW_KEY_LEFT_SHIFT, 0x2A},
    {KeyKind::RightShift, GLFW_KEY_RIGHT_SHIFT, 0x36},
    {KeyKind::LeftCtrl, GLFW_KEY_LEFT_CONTROL, 0x1D},
    {KeyKind::RightCtrl, GLFW_KEY_RIGHT_CONTROL, 0x9D},
    {KeyKind::LeftAlt, GLFW_KEY_LEFT_ALT, 0x38},
    {KeyKind::RightAlt, GLFW_KEY_RIGHT_ALT, 0xB8},
    {KeyKind::Tab, GLFW_KEY_TAB, 0x0F},
    {KeyKind::Enter, GLFW_KEY_ENTER, 0x1C},
    {KeyKind::Backspace, GLFW_KEY_BACKSPACE, 0x0E},
    {KeyKind::Insert, GLFW_KEY_INSERT, 0xD2},
    {KeyKind::Delete, GLFW_KEY_DELETE, 0xD3},
    {KeyKind::PageUp, GLFW_KEY_PAGE_UP, 0xC9},
    {KeyKind::PageDown, GLFW_KEY_PAGE_DOWN, 0xD1},
    {KeyKind::Home, GLFW_KEY_HOME, 0xC7},
    {KeyKind::End, GLFW_KEY_END, 0xCF},
    {KeyKind::Keypad0, GLFW_KEY_KP_0, 0},
    {KeyKind::Keypad1, GLFW_KEY_KP_1, 0},
    {KeyKind::Keypad2, GLFW_KEY_KP_2, 0},
    {KeyKind::Keypad3, GLFW_KEY_KP_3, 0},
    {KeyKind::Keypad4, GLFW_KEY_KP_4, 0},
    {KeyKind::Keypad5, GLFW_KEY_KP_5, 0},
    {KeyKind::Keypad6, GLFW_KEY_KP_6, 0},
    {KeyKind::Keypad7, GLFW_KEY_KP_7, 0},
    {KeyKind::Keypad8, GLFW_KEY_KP_8, 0},
    {KeyKind::Keypad9, GLFW_KEY_KP_9, 0},
    {KeyKind::KeypadDivide, GLFW_KEY_KP_DIVIDE, 0},
    {KeyKind::KeypadMultiply, GLFW_KEY_KP_MULTIPLY, 0},
    {KeyKind::KeypadMinus, GLFW_KEY_KP_SUBTRACT, 0},
    {KeyKind::KeypadPlus, GLFW_KEY_KP_ADD, 0},
    {KeyKind::KeypadDecimal, GLFW_KEY_KP_DECIMAL, 0},
    {KeyKind::KeypadEqual, GLFW_KEY_KP_EQUAL, 0},
    {KeyKind::KeypadEnter, GLFW_KEY_KP_ENTER, 0x9C},
}};

// True only if row i holds kind i for every row. It is evaluated during compilation.
constexpr bool rowsInKindOrder() {
    for (std::size_t i = 0; i < keyTable.size(); ++i)
        if (static_cast<std::size_t>(keyTable[i].kind) != i)
            return false;
    return true;
}
// A row that is added, dropped or moved out of order stops the build here, instead of handing out
// another key's scan code at run time.
static_assert(rowsInKindOrder(), "keyToScanCode indexes the table by kind");

// GLFW 3 gives every printable key a code below this one, and every special key one above.
constexpr int firstSpecialKey = 256;

} // namespace

std::uint32_t keyToScanCode(KeyKind kind) {
    // There is no range check, because the assertion above ties each declared kind to its own row.
    return keyTable[static_cast<std::size_t>(kind)].scanCode;
}

KeyKind keyKindOf(int windowKey) {
    // GLFW_KEY_A is 65, below 256, so it returns CharacterKey without searching the table.
    if (windowKey < firstSpecialKey)
        return KeyKind::CharacterKey;
    // This is a linear search over all 66 rows, comparing each row's window key.
    auto const row = std::ranges::find(keyTable, std::optional<int>(windowKey), &KeyRow::windowKey);
    // A special code with no row becomes UnknownKey, whose scan code is 0.
    return row == keyTable.end() ? KeyKind::UnknownKey : row->kind;
}

// Press and repeat both count as pressed, and only GLFW_RELEASE counts as up. An unknown key still
// yields an injection, with scan code 0.
std::optional<KeyInjection> keyInjection(int windowKey, int windowAction) {
    auto const kind = keyKindOf(windowKey);
    // Printable keys reach the GUI through the character handler instead, so they yield no key
    // event here.
    if (kind == KeyKind::CharacterKey)
        return std::nullopt;
    // A held key repeats as key-downs, so a held Backspace erases as a held letter types.
    return KeyInjection{keyToScanCode(kind), windowAction != GLFW_RELEASE};
}
