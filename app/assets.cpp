/*
 * Gives the game's asset handles their storage and fills them as the screens open. Each handle
 * starts as NoHandle. The title, explanation and result loads pass their handles one at a time
 * through loadIfMissing, so they can run on each entry and fill only the gaps. loadPlayAssets
 * rests instead on playAssetsLoaded, one flag for its whole group.
 */
#include "app/assets.h"

kit::Handle titlePicture = kit::NoHandle;
kit::Handle titleCursorImage = kit::NoHandle;
kit::Handle titleMusic = kit::NoHandle;
kit::Handle titleConfirmSound = kit::NoHandle;

kit::Handle explanationPicture = kit::NoHandle;
kit::Handle explanationConfirmSound = kit::NoHandle;

kit::Handle resultPicture = kit::NoHandle;
kit::Handle resultCursorImage = kit::NoHandle;
kit::Handle resultConfirmSound = kit::NoHandle;
kit::Handle resultFont = kit::NoHandle;

kit::Handle grassImage = kit::NoHandle;
kit::Handle riverImage = kit::NoHandle;
kit::Handle uiImage = kit::NoHandle;
kit::Handle gameFont = kit::NoHandle;
std::array<kit::Handle, 4> masuTiles{kit::NoHandle, kit::NoHandle, kit::NoHandle, kit::NoHandle};
std::array<kit::Handle, 8> kaeruTiles{kit::NoHandle, kit::NoHandle, kit::NoHandle, kit::NoHandle,
                                      kit::NoHandle, kit::NoHandle, kit::NoHandle, kit::NoHandle};
kit::Handle hasuImage = kit::NoHandle;
kit::Handle chooseImage = kit::NoHandle;
kit::Handle gameMusic = kit::NoHandle;
kit::Handle jumpSound = kit::NoHandle;
kit::Handle itemSound = kit::NoHandle;
// Once true, loadPlayAssets returns at once, even when some of its handles hold nothing.
bool playAssetsLoaded = false;

namespace {

kit::Handle picture(const char* file) {
    return kit::loadPicture(file, false);
}

// Three play buffers, so that up to three plays of the sound overlap.
kit::Handle sound(const char* file) {
    return kit::loadSound(file, 3, kit::NoHandle);
}

// The rule of the screens' groups: only a handle that holds nothing is loaded.
template <typename Load> void loadIfMissing(kit::Handle& handle, Load load) {
    // load runs only inside this test, so a filled handle costs no kit call and is not
    // overwritten.
    if (handle == kit::NoHandle) {
        handle = load();
    }
}

} // namespace

void loadTitleAssets() {
    loadIfMissing(titlePicture, [] { return picture("image/title.png"); });
    loadIfMissing(titleCursorImage, [] { return picture("image/cursor.png"); });
    loadIfMissing(titleMusic, [] { return sound("sound/title_bgm.mp3"); });
    loadIfMissing(titleConfirmSound, [] { return sound("sound/kaeru.mp3"); });
}

void loadExplanationAssets() {
    loadIfMissing(explanationPicture, [] { return picture("image/explain_back.png"); });
    // The same file as the title's confirm sound, but in a handle of its own, so this load does
    // not depend on how the title's went.
    loadIfMissing(explanationConfirmSound, [] { return sound("sound/kaeru.mp3"); });
}

void loadResultAssets() {
    loadIfMissing(resultPicture, [] { return picture("image/result.png"); });
    loadIfMissing(resultCursorImage, [] { return picture("image/cursor.png"); });
    loadIfMissing(resultConfirmSound, [] { return sound("sound/kaeru.mp3"); });
    loadIfMissing(resultFont, [] {
        return kit::createFont("ＭＳ 明朝", 40, 5, 0, -1, -1, false, kit::NoHandle);
    });
}

void loadPlayAssets() {
    if (playAssetsLoaded) {
        return;
    }
    grassImage = picture("image/grass.png");
    riverImage = picture("image/river.png");
    uiImage = picture("image/ui.png");
    gameFont = kit::createFont("MS ゴシック", 32, 2, -1, -1, -1, false, kit::NoHandle);
    // The count has to agree with the grid and with the array: 4 x 1 = 4 tiles of 64 x 64 for the
    // 4 handles of masuTiles. The call gets a bare pointer, which does not carry the array's size.
    kit::loadTiles("image/masu.png", 4, 4, 1, 64, 64, masuTiles.data(), false);
    // Likewise 4 x 2 = 8 tiles for the 8 handles of kaeruTiles.
    kit::loadTiles("image/kaeru.png", 8, 4, 2, 64, 64, kaeruTiles.data(), false);
    hasuImage = picture("image/hasu.png");
    chooseImage = picture("image/choose.png");
    playAssetsLoaded = true;
    // Music and sound effects come after the flag; a failure here is not retried either.
    gameMusic = kit::loadStreamedSound("sound/game_bgm.mp3");
    jumpSound = sound("sound/jump.mp3");
    itemSound = sound("sound/item.mp3");
}
