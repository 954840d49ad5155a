#include "game/game.h"

#include <cstdio>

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
    if (handle == kit::NoHandle) {
        handle = load();
    }
}

} // namespace

void loadTitleAssets() {
    loadIfMissing(assets.titlePicture, [] { return picture("image/title.png"); });
    // Without it the player faces a black window and cannot tell why: the game's data is
    // not where the game looked, or is damaged.
    if (assets.titlePicture == kit::NoHandle && !assets.titlePictureMissingTold) {
        std::fputs("Lilyhop: image/title.png did not load; the game's data is missing or "
                   "damaged\n",
                   stderr);
        assets.titlePictureMissingTold = true;
    }
    loadIfMissing(assets.titleCursorImage, [] { return picture("image/cursor.png"); });
    loadIfMissing(assets.titleMusic, [] { return sound("sound/title_bgm.mp3"); });
    loadIfMissing(assets.titleConfirmSound, [] { return sound("sound/kaeru.mp3"); });
}

void loadExplanationAssets() {
    loadIfMissing(assets.explanationPicture, [] { return picture("image/explain_back.png"); });
    loadIfMissing(assets.explanationConfirmSound, [] { return sound("sound/kaeru.mp3"); });
}

void loadResultAssets() {
    loadIfMissing(assets.resultPicture, [] { return picture("image/result.png"); });
    loadIfMissing(assets.resultCursorImage, [] { return picture("image/cursor.png"); });
    loadIfMissing(assets.resultConfirmSound, [] { return sound("sound/kaeru.mp3"); });
    loadIfMissing(assets.resultFont, [] {
        return kit::createFont("ＭＳ 明朝", 40, 5, 0, -1, -1, false, kit::NoHandle);
    });
}

void loadPlayAssets() {
    if (assets.playAssetsLoaded) {
        return;
    }
    assets.grassImage = picture("image/grass.png");
    assets.riverImage = picture("image/river.png");
    assets.uiImage = picture("image/ui.png");
    assets.gameFont = kit::createFont("MS ゴシック", 32, 2, -1, -1, -1, false, kit::NoHandle);
    kit::loadTiles("image/masu.png", 4, 4, 1, 64, 64, assets.masuTiles.data(), false);
    kit::loadTiles("image/kaeru.png", 8, 4, 2, 64, 64, assets.kaeruTiles.data(), false);
    assets.hasuImage = picture("image/hasu.png");
    assets.chooseImage = picture("image/choose.png");
    assets.playAssetsLoaded = true;
    // Music and sound effects come after the flag; a failure here is not retried either.
    assets.gameMusic = kit::loadStreamedSound("sound/game_bgm.mp3");
    assets.jumpSound = sound("sound/jump.mp3");
    assets.itemSound = sound("sound/item.mp3");
}
