#include "game/game.h"

GameState gameState;

void resetGame() {
    gameState = GameState{};
}
