/*
 * Polls the keyboard into two alternating buffers and compares them to tell presses from holds.
 */
#include "game/game.h"

#include <utility>

KeyInputData& KeyInputData::instance() {
    static KeyInputData keys;
    return keys;
}

KeyInputData::KeyInputData() : current(keyArrays[0].data()), previous(keyArrays[1].data()) {}

void KeyInputData::update() {
    // Swapping first makes the read overwrite the older snapshot; the latest survives as previous.
    std::swap(current, previous);
    kit::readKeyboard(current);
}

bool KeyInputData::held(Key key) const {
    return current[static_cast<int>(key)] == 1;
}

bool KeyInputData::newlyPressed(Key key) const {
    const int code = static_cast<int>(key);
    return current[code] == 1 && previous[code] != 1;
}
