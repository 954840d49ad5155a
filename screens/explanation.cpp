#include "app/assets.h"
#include "kit/kit.h"
#include "screens/screens.h"

// The way back to the title with Z or Return is not written yet; Escape still ends the game.
void updateExplanation() {
    kit::drawPicture(0, 0, explanationPicture, false);
}
