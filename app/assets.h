// Every asset the game reads, each in its own kit handle for the whole run, and the loads
// that each screen makes on entry. A handle of -1 holds nothing; the kit draws or plays
// nothing for it.
#pragma once

#include "kit/kit.h"

#include <array>

// Title screen.
extern kit::Handle titlePicture;
extern kit::Handle titleCursorImage;
extern kit::Handle titleMusic;
extern kit::Handle titleConfirmSound;

// Explanation screen.
extern kit::Handle explanationPicture;
extern kit::Handle explanationConfirmSound;

// Result screen.
extern kit::Handle resultPicture;
extern kit::Handle resultCursorImage;
extern kit::Handle resultConfirmSound;
extern kit::Handle resultFont;

// Play.
extern kit::Handle grassImage;
extern kit::Handle riverImage;
extern kit::Handle uiImage;
extern kit::Handle gameFont;
extern std::array<kit::Handle, 4> masuTiles;  // 4 across, 1 down
extern std::array<kit::Handle, 8> kaeruTiles; // 4 across, 2 down: standing, then jumping
extern kit::Handle hasuImage;
extern kit::Handle chooseImage;
extern kit::Handle gameMusic;
extern kit::Handle jumpSound;
extern kit::Handle itemSound;
extern bool playAssetsLoaded;

// The three screens' groups: each handle that still holds -1 is loaded now, whatever the
// kit answers; a valid one is left alone. A failed load is thus tried again on the next
// entry to the screen, and a good one is never repeated.
void loadTitleAssets();
void loadExplanationAssets();
void loadResultAssets();

// The play group, loaded as a whole on the first game of the run only: a member that
// fails stays unusable for the rest of the run.
void loadPlayAssets();
