// The screens around play: the title (the hub), the explanation and the result.
#pragma once

#include <cstdint>
#include <string>

// The title's menu entry under the cursor: 0 = start a game, 1 = explanation.
extern std::int32_t titleCursor;
// The result's menu entry under the cursor: 0 = back to the title, 1 = share.
extern std::int32_t resultCursor;

// The step of a two-entry menu: a newly pressed Up takes the cursor to the first entry and
// Down to the second, Up first, so that both together end on the second; the cursor does not
// wrap. Whether Z or Return confirms the entry under it.
bool stepMenu(std::int32_t& cursor);

// Each entry routine loads its screen's assets on first need, resets its cursor and makes
// its screen the current one; each update reads the keys and draws the whole screen.
void enterTitle();
void updateTitle();
void updateExplanation();
void enterResult();
void updateResult();

// The best score, kept in "result.txt" in the working folder as the decimal digits of the
// value and nothing else.
//
// The stored value as atoi reads the file's first line, cut to 9 characters; 0 when the
// file cannot be opened or is empty.
std::int32_t loadBestScore();
// Makes value the file's whole content. A failure leaves the old file as it was and prints
// the reason on standard error; nothing else is told.
void saveBestScore(std::int32_t value);

// The address of the service's posting page with a ready-made status that holds the score.
std::string shareAddress(std::int32_t gameScore);
// Opens the share address for the current score in the user's browser; the game goes on.
void openShareLink();
