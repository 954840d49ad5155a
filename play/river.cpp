#include "play/play.h"

// Not written yet: the river, the pieces and the end of a game. The frame stays black.
void updatePlay() {}
