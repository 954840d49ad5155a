// The keyboard as the game sees it: one snapshot of every key per frame, and the one
// before it, so that a screen can tell a key held down from a key newly pressed.
#pragma once

#include "kit/kit.h"

#include <array>
#include <cstdint>

// The keys the game reads, by their scan codes (the kit's key codes).
enum class Key : std::uint8_t {
    Escape = 0x01,
    Return = 0x1C,
    Z = 0x2C,
    C = 0x2E,
    Space = 0x39,
    Up = 0xC8,
    Left = 0xCB,
    Right = 0xCD,
    Down = 0xD0,
};

class KeyInputData {
    // The two snapshots; current and previous take turns pointing at them.
    std::array<std::array<std::uint8_t, kit::KeyCount>, 2> keyArrays{};

  public:
    // The one snapshot of the run, created on the first call.
    static KeyInputData& instance();

    // Takes a new snapshot: the latest becomes the previous one, without copying.
    void update();

    // Down in the latest snapshot.
    bool held(Key key) const;
    // Down in the latest snapshot and not in the one before: true in exactly one frame per
    // press, however long the key is held.
    bool newlyPressed(Key key) const;

    // One byte per scan code, 1 = down: the latest snapshot and the one before it. They
    // always point to different arrays.
    std::uint8_t* current;
    std::uint8_t* previous;

  private:
    KeyInputData();
};
