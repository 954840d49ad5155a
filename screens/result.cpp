#include "kit/kit.h"
#include "screens/screens.h"

std::int32_t resultCursor = 0;

void enterResult() {
    resultCursor = 0;
    currentScene = SceneId::Result;
    loadResultAssets();
    // Raised first, so that a second end of the game in the same frame writes nothing.
    if (score > bestScore) {
        bestScore = bestOfRun = score;
        saveBestScore(bestScore);
    }
}

namespace {

void confirmResultEntry() {
    kit::playSound(assets.resultConfirmSound, kit::PlayBackground, true);
    if (resultCursor == 0) {
        // Stopped where it is, not rewound: the next game starts it from its beginning.
        kit::stopSound(assets.gameMusic);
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
    kit::drawPicture(0, 0, assets.resultPicture, true);
    kit::drawText(200, 180, kit::color(255, 255, 255), assets.resultFont, "SCORE : %d", score);
    kit::drawPicture(200, 255 + 63 * resultCursor, assets.resultCursorImage, true);
}
