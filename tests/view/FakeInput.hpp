#pragma once

// Keys, buttons and pointer motion sent through the X test extension to the display named by
// DISPLAY, as if the player used them. Kept apart from the X headers, whose names collide with
// the game's.
class FakeInput {
public:
    enum class Key { Escape, Space };

    FakeInput();
    ~FakeInput();
    FakeInput(FakeInput const&) = delete;
    FakeInput& operator=(FakeInput const&) = delete;

    [[nodiscard]] bool connected() const { return m_display != nullptr; }
    // Each waits until the server has taken the event.
    void key(Key key, bool down) const;
    void leftButton(bool down) const;
    void moveTo(int x, int y) const;

private:
    void* m_display; // Display*
};
