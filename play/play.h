// Play: a game on the river, from its start to its end.
#pragma once

// Begins a game: loads the play assets on the first game of the run and makes play the
// current screen.
void startGame();
// One frame of play.
void updatePlay();
