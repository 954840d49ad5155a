#include "app/assets.h"
#include "kit/kit.h"
#include "play/play.h"
#include "scene/scene.h"
#include "screens/screens.h"

std::int32_t resultCursor = 0;

void enterResult() {
    resultCursor = 0;
    currentScene = SceneId::Result;
    loadResultAssets();
    // Raised first, so that a second end of the game in the same frame writes nothing.
    if (score > bestScore) {
        bestScore = score;
        saveBestScore(bestScore);
    }
}

namespace {

void confirmResultEntry() {
    kit::playSound(resultConfirmSound, kit::PlayBackground, true);
    if (resultCursor == 0) {
        // Stopped where it is, not rewound: the next game starts it from its beginning.
        kit::stopSound(gameMusic);
        enterTitle();
    } else {
        openShareLink();
    }
}

} // namespace

void updateResult() {
    if (stepMenu(resultCursor)) {
        confirmResultEntry();
    }
    kit::drawPicture(0, 0, resultPicture, true);
    kit::drawText(200, 180, kit::color(255, 255, 255), resultFont, "SCORE : %d", score);
    kit::drawPicture(200, 255 + 63 * resultCursor, resultCursorImage, true);
}
