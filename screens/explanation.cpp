#include "kit/kit.h"
#include "screens/screens.h"

void enterExplanation() {
    loadExplanationAssets();
    currentScene = SceneId::Explanation;
}

// Unlike the other screens this one draws before it reads the keys, and its confirm sound
// does not hold the game up.
void updateExplanation() {
    kit::drawPicture(0, 0, assets.explanationPicture, false);
    const KeyInputData& keys = KeyInputData::instance();
    if (keys.newlyPressed(Key::Z) || keys.newlyPressed(Key::Return)) {
        kit::playSound(assets.explanationConfirmSound, kit::PlayBackground, true);
        // The title music never stopped, so it goes on without a break.
        enterScreen(SceneId::Title);
    }
}
