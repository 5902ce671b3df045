/*
 * Checks how GLFW key codes map to the game's KeyKind values and on to the GUI's scan codes, as
 * carried by injected key events. The everyRow table is the reference: each KeyKind appears in it
 * once, with the GLFW key that yields it, if any, and the scan code keyToScanCode must give. Keys
 * outside the table fall into two groups, checked separately: character keys, for which
 * keyInjection makes no event at all, and other keys, which reach the GUI as scan code zero. A
 * repeat is checked to inject the same key-down as a press.
 */
#include "view/KeyMap.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// windowKey is empty for kinds that no GLFW key produces, such as the four base kinds at the top
// of the table; scanCode 0 marks kinds the GUI is given no code for, for example F16 and the
// keypad digits.
struct Row {
    std::string name;
    KeyKind kind;
    std::optional<int> windowKey;
    std::uint32_t scanCode;
};

// Every kind of key, with the GLFW 3 key that reaches it and the GUI's scan code.
std::vector<Row> const everyRow{
    {"character key", KeyKind::CharacterKey, std::nullopt, 0},
    {"unknown key", KeyKind::UnknownKey, std::nullopt, 0},
    {"space as a key kind", KeyKind::Space, std::nullopt, 0},
    {"special-key base", KeyKind::SpecialKey, std::nullopt, 0},
    {"Esc", KeyKind::Esc, GLFW_KEY_ESCAPE, 0x01},
    {"F1", KeyKind::F1, GLFW_KEY_F1, 0x3B},
    {"F2", KeyKind::F2, GLFW_KEY_F2, 0x3C},
    {"F3", KeyKind::F3, GLFW_KEY_F3, 0x3D},
    {"F4", KeyKind::F4, GLFW_KEY_F4, 0x3E},
    {"F5", KeyKind::F5, GLFW_KEY_F5, 0x3F},
    {"F6", KeyKind::F6, GLFW_KEY_F6, 0x40},
    {"F7", KeyKind::F7, GLFW_KEY_F7, 0x41},
    {"F8", KeyKind::F8, GLFW_KEY_F8, 0x42},
    {"F9", KeyKind::F9, GLFW_KEY_F9, 0x43},
    {"F10", KeyKind::F10, GLFW_KEY_F10, 0x44},
    {"F11", KeyKind::F11, GLFW_KEY_F11, 0x57},
    {"F12", KeyKind::F12, GLFW_KEY_F12, 0x58},
    {"F13", KeyKind::F13, GLFW_KEY_F13, 0x64},
    {"F14", KeyKind::F14, GLFW_KEY_F14, 0x65},
    {"F15", KeyKind::F15, GLFW_KEY_F15, 0x66},
    {"F16", KeyKind::F16, GLFW_KEY_F16, 0},
    {"F17", KeyKind::F17, GLFW_KEY_F17, 0},
    {"F18", KeyKind::F18, GLFW_KEY_F18, 0},
    {"F19", KeyKind::F19, GLFW_KEY_F19, 0},
    {"F20", KeyKind::F20, GLFW_KEY_F20, 0},
    {"F21", KeyKind::F21, GLFW_KEY_F21, 0},
    {"F22", KeyKind::F22, GLFW_KEY_F22, 0},
    {"F23", KeyKind::F23, GLFW_KEY_F23, 0},
    {"F24", KeyKind::F24, GLFW_KEY_F24, 0},
    {"F25", KeyKind::F25, GLFW_KEY_F25, 0},
    {"Up", KeyKind::Up, GLFW_KEY_UP, 0xC8},
    {"Down", KeyKind::Down, GLFW_KEY_DOWN, 0xD0},
    {"Left", KeyKind::Left, GLFW_KEY_LEFT, 0xCB},
    {"Right", KeyKind::Right, GLFW_KEY_RIGHT, 0xCD},
    {"Left Shift", KeyKind::LeftShift, GLFW_KEY_LEFT_SHIFT, 0x2A},
    {"Right Shift", KeyKind::RightShift, GLFW_KEY_RIGHT_SHIFT, 0x36},
    {"Left Ctrl", KeyKind::LeftCtrl, GLFW_KEY_LEFT_CONTROL, 0x1D},
    {"Right Ctrl", KeyKind::RightCtrl, GLFW_KEY_RIGHT_CONTROL, 0x9D},
    {"Left Alt", KeyKind::LeftAlt, GLFW_KEY_LEFT_ALT, 0x38},
    {"Right Alt", KeyKind::RightAlt, GLFW_KEY_RIGHT_ALT, 0xB8},
    {"Tab", KeyKind::Tab, GLFW_KEY_TAB, 0x0F},
    {"Enter", KeyKind::Enter, GLFW_KEY_ENTER, 0x1C},
    {"Backspace", KeyKind::Backspace, GLFW_KEY_BACKSPACE, 0x0E},
    {"Insert", KeyKind::Insert, GLFW_KEY_INSERT, 0xD2},
    {"Delete", KeyKind::Delete, GLFW_KEY_DELETE, 0xD3},
    {"Page Up", KeyKind::PageUp, GLFW_KEY_PAGE_UP, 0xC9},
    {"Page Down", KeyKind::PageDown, GLFW_KEY_PAGE_DOWN, 0xD1},
    {"Home", KeyKind::Home, GLFW_KEY_HOME, 0xC7},
    {"End", KeyKind::End, GLFW_KEY_END, 0xCF},
    {"keypad 0", KeyKind::Keypad0, GLFW_KEY_KP_0, 0},
    {"keypad 1", KeyKind::Keypad1, GLFW_KEY_KP_1, 0},
    {"keypad 2", KeyKind::Keypad2, GLFW_KEY_KP_2, 0},
    {"keypad 3", KeyKind::Keypad3, GLFW_KEY_KP_3, 0},
    {"keypad 4", KeyKind::Keypad4, GLFW_KEY_KP_4, 0},
    {"keypad 5", KeyKind::Keypad5, GLFW_KEY_KP_5, 0},
    {"keypad 6", KeyKind::Keypad6, GLFW_KEY_KP_6, 0},
    {"keypad 7", KeyKind::Keypad7, GLFW_KEY_KP_7, 0},
    {"keypad 8", KeyKind::Keypad8, GLFW_KEY_KP_8, 0},
    {"keypad 9", KeyKind::Keypad9, GLFW_KEY_KP_9, 0},
    {"keypad divide", KeyKind::KeypadDivide, GLFW_KEY_KP_DIVIDE, 0},
    {"keypad multiply", KeyKind::KeypadMultiply, GLFW_KEY_KP_MULTIPLY, 0},
    {"keypad minus", KeyKind::KeypadMinus, GLFW_KEY_KP_SUBTRACT, 0},
    {"keypad plus", KeyKind::KeypadPlus, GLFW_KEY_KP_ADD, 0},
    {"keypad decimal point", KeyKind::KeypadDecimal, GLFW_KEY_KP_DECIMAL, 0},
    {"keypad equals", KeyKind::KeypadEqual, GLFW_KEY_KP_EQUAL, 0},
    {"keypad Enter", KeyKind::KeypadEnter, GLFW_KEY_KP_ENTER, 0x9C},
};

TEST(KeyMap, EveryRowGivesItsScanCodeAndIsReachedByItsKey) {
    // This size check and the set check at the end together require each KeyKind exactly once: a
    // new kind without a row changes the count, and a copied row leaves the set smaller than the
    // table.
    ASSERT_EQ(everyRow.size(), static_cast<std::size_t>(keyKindCount));
    std::set<KeyKind> kinds;
    for (auto const& row : everyRow) {
        SCOPED_TRACE(row.name);
        kinds.insert(row.kind);
        EXPECT_EQ(keyToScanCode(row.kind), row.scanCode);
        // Rows with a GLFW key also check the reverse direction, and that press and release carry
        // the same scan code and differ only in the down flag; for Esc, GLFW_PRESS must give
        // {0x01, true} and GLFW_RELEASE {0x01, false}.
        if (row.windowKey) {
            EXPECT_EQ(keyKindOf(*row.windowKey), row.kind);
            EXPECT_EQ(keyInjection(*row.windowKey, GLFW_PRESS), (KeyInjection{row.scanCode, true}));
            EXPECT_EQ(keyInjection(*row.windowKey, GLFW_RELEASE),
                      (KeyInjection{row.scanCode, false}));
        }
    }
    EXPECT_EQ(kinds.size(), everyRow.size()) << "a kind is listed twice";
}

TEST(KeyMap, CharacterKeysInjectNoKeyEvent) {
    struct Case {
        std::string name;
        int key;
    };
    // GLFW_KEY_UNKNOWN counts as a character key here, while a code past GLFW_KEY_LAST is an
    // UnknownKey in the next test, so the two out-of-range cases are handled differently.
    for (auto const& [name, key] : std::vector<Case>{{"a", GLFW_KEY_A},
                                                     {"space bar", GLFW_KEY_SPACE},
                                                     {"digit 0", GLFW_KEY_0},
                                                     {"grave accent", GLFW_KEY_GRAVE_ACCENT},
                                                     {"non-US key", GLFW_KEY_WORLD_2},
                                                     {"key GLFW cannot name", GLFW_KEY_UNKNOWN}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(keyKindOf(key), KeyKind::CharacterKey);
        // No action yields an event, so the GUI never gets a release for a key whose press it did
        // not get.
        for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_RELEASE})
            EXPECT_EQ(keyInjection(key, action), std::nullopt);
    }
}

TEST(KeyMap, SpecialKeysWithoutARowReachTheGuiAsScanCodeZero) {
    struct Case {
        std::string name;
        int key;
    };
    // Unlike character keys, these still inject events, only with scan code zero: Caps Lock
    // pressed gives {0, true}.
    for (auto const& [name, key] : std::vector<Case>{{"Caps Lock", GLFW_KEY_CAPS_LOCK},
                                                     {"Num Lock", GLFW_KEY_NUM_LOCK},
                                                     {"Print Screen", GLFW_KEY_PRINT_SCREEN},
                                                     {"Pause", GLFW_KEY_PAUSE},
                                                     {"Left Super", GLFW_KEY_LEFT_SUPER},
                                                     {"Menu", GLFW_KEY_MENU},
                                                     {"beyond the last key", GLFW_KEY_LAST + 1}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(keyKindOf(key), KeyKind::UnknownKey);
        EXPECT_EQ(keyInjection(key, GLFW_PRESS), (KeyInjection{0, true}));
        EXPECT_EQ(keyInjection(key, GLFW_RELEASE), (KeyInjection{0, false}));
    }
}

// GLFW_REPEAT gives the same key-down as GLFW_PRESS, so a held key sends the GUI repeated
// key-downs with no key-up between them.
TEST(KeyMap, HeldKeyRepeatsAsKeyDowns) {
    EXPECT_EQ(keyInjection(GLFW_KEY_BACKSPACE, GLFW_REPEAT), (KeyInjection{0x0E, true}));
    EXPECT_EQ(keyInjection(GLFW_KEY_LEFT, GLFW_REPEAT), (KeyInjection{0xCB, true}));
}

} // namespace
