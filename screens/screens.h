// The screens around play: the title (the hub), the explanation and the result.
#pragma once

#include "game/game.h"

#include <cstdint>
#include <string>

// The title's menu entry under the cursor: 0 = start a game, 1 = explanation.
extern std::int32_t titleCursor;
// The result's menu entry under the cursor: 0 = back to the title, 1 = share.
extern std::int32_t resultCursor;
// A line the result screen adds under its menu: what the online board made of the game. The
// game without a board leaves it empty, and the screen as it always was.
extern std::string resultNote;

// The step of a two-entry menu: a newly pressed Up takes the cursor to the first entry and
// Down to the second, Up first, so that both together end on the second; the cursor does not
// wrap. Whether Z or Return confirms the entry under it.
bool stepMenu(std::int32_t& cursor);

// Each entry routine loads its screen's assets on first need, resets its cursor and makes
// its screen the current one; each update reads the keys and draws the whole screen.
// enterResult, which play calls, is declared in game/game.h.
void enterTitle();
void updateTitle();
void updateExplanation();
void updateResult();

// The address of the service's page for a new post, its text filled in with the score and
// percent-encoded as UTF-8, so that the address itself is plain ASCII.
std::string shareAddress(std::int32_t gameScore);
// Opens the share address for the current score in the user's browser; the game goes on.
void openShareLink();
