/*
 * Resetting replaces the whole game state; a fresh PlayState keeps only bestOfRun.
 */
#include "game/game.h"

GameState gameState;

void resetGame() {
    gameState = GameState{};
}

PlayState freshStart() {
    PlayState fresh;
    fresh.bestOfRun = bestOfRun;
    return fresh;
}
