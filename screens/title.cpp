#include "kit/kit.h"
#include "screens/screens.h"

void enterTitle() {
    loadTitleAssets();
    titleCursor = 0;
    currentScene = SceneId::Title;
    // Music still playing (back from the explanation) goes on without a break; music that
    // failed to load answers -1 and stays silent.
    if (kit::soundStatus(assets.titleMusic) == 0) {
        kit::playSound(assets.titleMusic, kit::PlayLoop, false);
    }
}

namespace {

void confirmTitleEntry() {
    // The whole game waits for the sound to end.
    kit::playSound(assets.titleConfirmSound, kit::PlayWait, true);
    if (titleCursor == 0) {
        // Rewound, so that the next title entry plays it from its beginning.
        kit::stopSound(assets.titleMusic);
        kit::setSoundPosition(0, assets.titleMusic);
        enterScreen(SceneId::Play);
    } else {
        enterScreen(SceneId::Explanation);
    }
}

} // namespace

void updateTitle() {
    if (stepMenu(titleCursor)) {
        confirmTitleEntry();
    }
    kit::drawPicture(0, 0, assets.titlePicture, true);
    kit::drawPicture(200, 255 + 50 * titleCursor, assets.titleCursorImage, true);
}
