/*
 * Assigns freshly made values to the game's globals and zeroes both key arrays, so that neither
 * current nor previous keys carry over.
 */
#include "tests/support/reset.h"

#include "game/game.h"
#include "screens/screens.h"

#include <algorithm>

void resetGame() {
    currentScene = SceneId::Title;
    titleCursor = 0;
    resultCursor = 0;
    assets = Assets{};
    playState = PlayState{};

    KeyInputData& keys = KeyInputData::instance();
    std::fill_n(keys.current, kit::KeyCount, std::uint8_t{0});
    std::fill_n(keys.previous, kit::KeyCount, std::uint8_t{0});
}
