#include "app/assets.h"
#include "kit/kit.h"
#include "scene/scene.h"
#include "screens/screens.h"

std::int32_t resultCursor = 0;

// Not written yet: saving a new best score.
void enterResult() {
    resultCursor = 0;
    currentScene = SceneId::Result;
    loadResultAssets();
}

// Not written yet: the menu keys and the score line, which comes with the play state.
void updateResult() {
    kit::drawPicture(0, 0, resultPicture, true);
    kit::drawPicture(200, 255 + 63 * resultCursor, resultCursorImage, true);
}
