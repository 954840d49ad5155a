/*
 * Tells a new key press from a held key by comparing two keyboard snapshots, which trade places at
 * each update.
 */
#include "game/game.h"

#include <utility>

KeyInputData& KeyInputData::instance() {
    return gameState.keys;
}

KeyInputData::KeyInputData() : current(keyArrays[0].data()), previous(keyArrays[1].data()) {}

KeyInputData::KeyInputData(const KeyInputData& other) : KeyInputData() {
    *this = other;
}

KeyInputData& KeyInputData::operator=(const KeyInputData& other) {
    keyArrays = other.keyArrays;
    // Pointers copied as they are would aim into other's arrays, so only which array is current
    // carries over.
    const bool onFirst = other.current == other.keyArrays[0].data();
    current = keyArrays[onFirst ? 0 : 1].data();
    previous = keyArrays[onFirst ? 1 : 0].data();
    return *this;
}

void KeyInputData::update() {
    // The older snapshot becomes the buffer that readKeyboard overwrites.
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
