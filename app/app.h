// The application frame: the entry point of the game, its start-up and the frame loop.
#pragma once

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

// The pieces runGame is made of, for programs that drive the game step by step on another
// kit (the headless runner).
//
// Start-up: the kit's settings, kit::init, the first keyboard snapshot and the title
// screen. Throws when the kit does not start.
void startUp();

// The error notice of a game that cannot go on: "an error occurred, ending". Called in a
// handler, it tells the exception's text on standard error.
void showErrorNotice();

// The frame loop. Each refresh of the display services the window's messages, runs the
// steps of the game that are due (kit::stepsDue: 60 a second of real time, one a refresh on
// a 60 Hz display) and presents the picture the last of them drew. A step is the Escape
// test, the keyboard snapshot and the current screen's step, drawn on a cleared back buffer.
//
// A program that may block (the desktop, the runner) calls step alone, which runs refreshes
// as it needs them. The page, which must hand the browser its thread back after each
// refresh, starts each refresh itself (startRefresh) and runs its steps with step while
// stepDue: the same steps, in the same order.
class FrameLoop {
  public:
    // Runs refreshes until a step is due, then runs it, and presents when it is the last of
    // its refresh. false, with the step not run, when the game ends instead: the window has
    // been closed, or Escape was down in the previous step's snapshot.
    bool step();

    // One refresh: services the window's messages and takes the steps due; presents the
    // last picture again when none is. false when the window has been closed.
    bool startRefresh();
    // Whether the current refresh has a step left to run.
    bool stepDue() const { return stepsLeft > 0; }

  private:
    int stepsLeft = 0; // in the current refresh
};
