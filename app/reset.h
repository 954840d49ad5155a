// Puts the game back as it is when the program starts, for programs that run the game
// more than once in one process: the game's tests and the headless runner. The game
// itself never calls it, and its own build leaves it out.
#pragma once

// Every global of the game to its value at program start: the scene, the menu cursors,
// every asset handle and the play group's flag, the keyboard snapshot and the play state.
// A global added to the game belongs here as well.
void resetGame();
