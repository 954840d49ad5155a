/*
 * Overwrites the game's globals in one pass with plain assignments, in no needed order. Asset
 * handles are only set to kit::NoHandle and no kit function is called, so nothing they named is
 * released here.
 */
#include "app/reset.h"

#include "app/assets.h"
#include "app/keyinputdata.h"
#include "kit/kit.h"
#include "play/play.h"
#include "scene/scene.h"
#include "screens/screens.h"

#include <algorithm>

void resetGame() {
    currentScene = SceneId::Title;
    titleCursor = 0;
    resultCursor = 0;

    for (kit::Handle* handle :
         {&titlePicture, &titleCursorImage, &titleMusic, &titleConfirmSound, &explanationPicture,
          &explanationConfirmSound, &resultPicture, &resultCursorImage, &resultConfirmSound,
          &resultFont, &grassImage, &riverImage, &uiImage, &gameFont, &hasuImage, &chooseImage,
          &gameMusic, &jumpSound, &itemSound}) {
        *handle = kit::NoHandle;
    }
    masuTiles.fill(kit::NoHandle);
    kaeruTiles.fill(kit::NoHandle);
    // Goes back together with the handles above, so that the flag does not outlive them.
    playAssetsLoaded = false;

    KeyInputData& keys = KeyInputData::instance();
    // With both snapshots zero, a comparison of the two shows no change of any key.
    std::fill_n(keys.current, kit::KeyCount, std::uint8_t{0});
    std::fill_n(keys.previous, kit::KeyCount, std::uint8_t{0});

    board = {};
    masu = Piece{};
    kaeru = Piece{};
    kaeruSelected = true;
    scrollFraction = 0;
    riverPhase = 0;
    score = 0;
    bestScore = 0;
    startTime = 0;
    elapsedMs = 0;
}
