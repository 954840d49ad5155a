// Play: the rules of the river, the masu and the kaeru, from the start of a game (startGame,
// game/game.h) to its end, on the play state of game/game.h.
#pragma once

#include "game/game.h"

// The control of each piece, for one step in which it is under control.
void updateMasu();
void updateKaeru();

// What the rules share.
//
// The kaeru standing on the left bank in row 2, as every game starts it and as it comes
// back after a crossing or a fall.
void putKaeruAtStart();
// The cell is on the board and holds kind.
bool holds(Cell cell, CellKind kind);
// Z, C or Space newly pressed: hand control to the other piece.
bool switchKeyPressed();
// Draws the whole playfield from the play state, which it leaves alone.
void drawPlayfield();
