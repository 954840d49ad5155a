// The two-entry menus of the title and the result screens.
#include "screens/screens.h"

bool stepMenu(std::int32_t& cursor) {
    const KeyInputData& keys = KeyInputData::instance();
    if (keys.newlyPressed(Key::Up)) {
        cursor = 0;
    }
    if (keys.newlyPressed(Key::Down)) {
        cursor = 1;
    }
    return keys.newlyPressed(Key::Z) || keys.newlyPressed(Key::Return);
}
