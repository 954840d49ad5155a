#include "play/play.h"

#include "app/assets.h"
#include "scene/scene.h"

// Not written yet: the board, the pieces, the score, the clock and the game music.
void startGame() {
    loadPlayAssets();
    currentScene = SceneId::Play;
}

// Not written yet: the river, the pieces and the end of a game. The frame stays black.
void updatePlay() {}
