// The page's touch controls (web/touch.js), on a phone or a tablet. The keys they hold reach
// the game in the same keyboard snapshot as the keyboard's, so a game played by touch replays
// and scores as one played with keys. A tab that a touch asks for opens as the finger lifts:
// the browser counts a touch as the player's gesture only when it ends, and stops a tab
// opened outside one.
#include "internal.h"

#include <emscripten.h>

namespace kit::sdl {

namespace {

// clang-format off
// Marks in touched[] the SDL scancodes of the keys the controls hold, and of those pressed
// and let go since the last call, so that a tap shorter than a frame is seen too.
EM_JS(void, takeTouchKeys, (Uint8* touched, int count), {
    const controls = globalThis.touchControls;
    if (controls) {
        for (const scancode of controls.takeKeys()) {
            if (scancode >= 0 && scancode < count) {
                HEAPU8[touched + scancode] = 1;
            }
        }
    }
});

// Opens the address in a new tab, at once unless a finger is still on a control (1), or
// reports that the browser refused the tab (0).
EM_JS(int, openTab, (const char* url), {
    const address = UTF8ToString(url);
    const controls = globalThis.touchControls;
    if (controls && controls.openWhenLifted(address)) {
        return 1;
    }
    return window.open(address, "_blank") !== null ? 1 : 0;
});
// clang-format on

} // namespace

void readTouchKeys(std::array<Uint8, SDL_NUM_SCANCODES>& touched) {
    takeTouchKeys(touched.data(), static_cast<int>(touched.size()));
}

bool openInBrowser(const char* url) {
    return openTab(url) != 0;
}

} // namespace kit::sdl
