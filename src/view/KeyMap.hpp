#pragma once

#include <cstdint>
#include <optional>

// The keys the GUI learns about from the keyboard handler, and the GUI's scan code for each.
// Typed characters do not go through this table: they reach the GUI as characters.

enum class KeyKind : std::uint8_t {
    CharacterKey, // a printable key; its character is forwarded instead
    UnknownKey,   // a special key without a row of its own
    Space,
    SpecialKey, // the first special key code, which names no key
    Esc,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
    F25,
    Up,
    Down,
    Left,
    Right,
    LeftShift,
    RightShift,
    LeftCtrl,
    RightCtrl,
    LeftAlt,
    RightAlt,
    Tab,
    Enter,
    Backspace,
    Insert,
    Delete,
    PageUp,
    PageDown,
    Home,
    End,
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad5,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadDivide,
    KeypadMultiply,
    KeypadMinus,
    KeypadPlus,
    KeypadDecimal,
    KeypadEqual,
    KeypadEnter,
};

inline constexpr int keyKindCount = 66;

// The GUI's scan code of a key kind; 0 for the kinds the GUI has no code for.
[[nodiscard]] std::uint32_t keyToScanCode(KeyKind kind);

// The kind of a window-system (GLFW 3) key code: codes below 256 are character keys, codes
// above that name no row are unknown keys.
[[nodiscard]] KeyKind keyKindOf(int windowKey);

// What the keyboard handler hands the GUI for one key event: nothing for a character key,
// otherwise the key's scan code going down (a press or a repeat) or up (a release).
struct KeyInjection {
    std::uint32_t scanCode;
    bool pressed;
    bool operator==(KeyInjection const&) const = default;
};

[[nodiscard]] std::optional<KeyInjection> keyInjection(int windowKey, int windowAction);
