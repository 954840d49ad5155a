#include "kit/kit.h"
#include "screens/screens.h"

#include <string>

void enterResult() {
    resultCursor = 0;
    currentScene = SceneId::Result;
    loadResultAssets();
    // Raised first, so that a second end of the game in the same step writes nothing.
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
        enterScreen(SceneId::Title);
    } else {
        openShareLink();
    }
}

// Between the menu and the line of keys, clear of the kaeru and the masu.
void drawNote() {
    if (assets.resultNoteFont == kit::NoHandle) {
        assets.resultNoteFont =
            kit::createFont("MS ゴシック", 20, 5, 0, -1, -1, false, kit::NoHandle);
    }
    // The text is a format for the kit: a percent sign in it stands for itself.
    std::string format;
    for (char c : resultNote) {
        format += c == '%' ? "%%" : std::string(1, c);
    }
    kit::drawText(150, 396, kit::color(255, 255, 255), assets.resultNoteFont, format.c_str(), 0);
}

} // namespace

void updateResult() {
    if (stepMenu(resultCursor)) {
        confirmResultEntry();
    }
    kit::drawPicture(0, 0, assets.resultPicture, true);
    kit::drawText(200, 180, kit::color(255, 255, 255), assets.resultFont, "SCORE : %d", score);
    kit::drawPicture(200, 255 + 63 * resultCursor, assets.resultCursorImage, true);
    if (!resultNote.empty()) {
        drawNote();
    }
}
