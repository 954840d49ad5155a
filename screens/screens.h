// The screens around play: the title (the hub), the explanation and the result.
#pragma once

#include <cstdint>

// The title's menu entry under the cursor: 0 = start a game, 1 = explanation.
extern std::int32_t titleCursor;
// The result's menu entry under the cursor: 0 = back to the title, 1 = share.
extern std::int32_t resultCursor;

// Each entry routine loads its screen's assets on first need, resets its cursor and makes
// its screen the current one; each update reads the keys and draws the whole screen.
void enterTitle();
void updateTitle();
void updateExplanation();
void enterResult();
void updateResult();
