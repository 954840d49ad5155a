// The game's own run, on the desktop and in the page: its locale, then the frame loop
// (loop/loop.h) with every game recorded.
#pragma once

#include "loop/loop.h"
#include "replay/replay.h"

#include <locale>
#include <span>
#include <vector>

// Starts the kit, enters the title screen and runs the frame loop until Escape or the window
// is closed, recording every game; the kit is ended on every
// way out. With a replay, plays it first (playReplay). 0 after a normal end, -1 after the
// error notice, 2 or 3 after a replay that cannot be played or does not agree.
int runGame(const std::vector<replay::Line>& replayFirst = {});

// The locale the game runs in: the user's locale (the classic one when the user's is
// missing), with collation and character classes from the first of japaneseLocales that
// the system has.
std::locale gameLocale(std::span<const char* const> japaneseLocales);

// Installs the game's locale (gameLocale, Shift_JIS first) as the program's, the C
// library's too: the first step of the game's own start, on the desktop and in the page,
// where the SDL kit and the libraries under it may read it. The runner and the board's
// verifier leave the C locale: nothing on the recording kit reads it.
void setGameLocale();
