// Puts the game back as it is when the program starts, for programs that run the game
// more than once in one process: the game's tests, the headless runner and the benchmarks.
// The game itself never calls it.
#pragma once

// Every global of the game to its value at program start: the scene, the menu cursors,
// the asset handles, the keyboard snapshot and the play state.
void resetGame();
